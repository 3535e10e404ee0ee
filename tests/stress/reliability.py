#!/usr/bin/env python3
"""Whole runs of the Linux build where the world does its worst, counted.

Runs the program on scratch copies of the demo palmtop and checks what every run leaves:

  concurrency  groups of 2 to 16 runs started together on one drive, while a reader reads
               CALC.ENV and CALC.BAK over and over: every read is a whole file (the one
               the run found or the updated one), every run ends with 0 or with the
               run lock's status 1, and the drive ends updated;
  kills        a run killed (SIGKILL) at a random moment: Calc's file is whole (as it was,
               updated, or waiting whole as CALC.$$$), and the next run ends with 0 and
               the updated file;
  fulldisk     (root only) the drive on a tmpfs of 64 and 96 KB, filled up to leave each
               amount of room in turn: Calc's file and the configuration are whole, and a
               run that does not end with 0 says why;
  mutations    Calc's file and the configuration mutated at random (bytes changed, put in,
               taken out, cut): no run crashes or hangs, a run that fails leaves Calc's
               file as it was, and one that succeeds changes only its rate fields.

Usage: reliability.py BUILD/kambio [--groups N] [--kills N] [--mutations N] [--seed N]
Prints one line of figures per part and exits 1 at the first failure.
"""
import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples", "palmtop")
ORIGINAL = open(os.path.join(EXAMPLES, "c", "_DAT", "CALC.ENV"), "rb").read()
PAGE = open(os.path.join(EXAMPLES, "c", "RATES", "RATES.HTM"), "rb").read()
CONFIG = open(os.path.join(EXAMPLES, "kambio.cfg"), "rb").read()


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def make_drive(root, program, env=ORIGINAL, config=CONFIG):
    """A program folder and a drive C: below root; gives the drive's folder."""
    drive = os.path.join(root, "c")
    os.makedirs(os.path.join(drive, "_DAT"), exist_ok=True)
    os.makedirs(os.path.join(drive, "RATES"), exist_ok=True)
    os.makedirs(os.path.join(root, "prog"), exist_ok=True)
    open(os.path.join(drive, "_DAT", "CALC.ENV"), "wb").write(env)
    open(os.path.join(drive, "RATES", "RATES.HTM"), "wb").write(PAGE)
    open(os.path.join(root, "prog", "kambio.cfg"), "wb").write(config)
    shutil.copy(program, os.path.join(root, "prog", "kambio"))
    return drive


def start(root, drive, program=None, config=None, answers=False):
    """A run of the program copy below root (or of program, with the configuration at config)."""
    environment = dict(os.environ, KAMBIO_DRIVE_C=drive)
    if config is not None:
        environment["KAMBIO_CFG"] = config
    return subprocess.Popen([program or os.path.join(root, "prog", "kambio")], cwd=root, env=environment,
                            stdin=subprocess.PIPE if answers else subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def updated_env(program, config=CONFIG):
    with tempfile.TemporaryDirectory() as root:
        drive = make_drive(root, program, config=config)
        run = start(root, drive)
        run.communicate()
        if run.returncode != 0:
            fail("the demo's own update ended with %d" % run.returncode)
        return open(os.path.join(drive, "_DAT", "CALC.ENV"), "rb").read()


def concurrency(program, updated, groups, rng):
    runs = reads = 0
    for group in range(groups):
        with tempfile.TemporaryDirectory() as root:
            drive = make_drive(root, program)
            stop = threading.Event()
            bad = []

            def reader():
                count = 0
                while not stop.is_set():
                    for name in ("CALC.ENV", "calc.bak"):
                        try:
                            data = open(os.path.join(drive, "_DAT", name), "rb").read()
                        except FileNotFoundError:
                            continue
                        count += 1
                        if data not in (ORIGINAL, updated):
                            bad.append("%s read as %d bytes of neither file" % (name, len(data)))
                bad.append(count)

            thread = threading.Thread(target=reader)
            thread.start()
            size = rng.randint(2, 16)
            started = [start(root, drive) for _ in range(size)]
            for run in started:
                _, err = run.communicate()
                if run.returncode not in (0, 1) or (run.returncode == 1 and b"Another run" not in err):
                    fail("a run beside %d others ended with %d: %r" % (size - 1, run.returncode, err))
            stop.set()
            thread.join()
            reads += bad.pop()
            if bad:
                fail(bad[0])
            runs += size
            if open(os.path.join(drive, "_DAT", "CALC.ENV"), "rb").read() != updated:
                fail("the drive of group %d is not updated" % group)
    print("concurrency: %d runs in %d groups of 2 to 16, CALC.ENV and CALC.BAK read %d times, always whole"
          % (runs, groups, reads))


def kills(program, updated, count, rng):
    with tempfile.TemporaryDirectory() as root:
        drive = make_drive(root, program)
        env = os.path.join(drive, "_DAT", "CALC.ENV")
        waiting = os.path.join(drive, "_DAT", "calc.$$$")
        cut = killed = 0
        for k in range(count):
            open(env, "wb").write(ORIGINAL)
            run = start(root, drive)
            time.sleep(rng.uniform(0, 0.004))
            run.send_signal(signal.SIGKILL)
            if run.wait() == -signal.SIGKILL:
                killed += 1
            if os.path.exists(env):
                if open(env, "rb").read() not in (ORIGINAL, updated):
                    fail("kill %d left CALC.ENV damaged" % k)
            elif open(waiting, "rb").read() not in (ORIGINAL, updated):
                fail("kill %d left no CALC.ENV and no whole CALC.$$$" % k)
            else:
                cut += 1
            after = start(root, drive)
            _, err = after.communicate()
            if after.returncode != 0:
                fail("the run after kill %d ended with %d: %r" % (k, after.returncode, err))
            if not os.path.exists(env) or open(env, "rb").read() not in (ORIGINAL, updated):
                fail("the run after kill %d left CALC.ENV damaged" % k)
            if open(env, "rb").read() != updated:
                after = start(root, drive)   # it finished the update cut short; this one updates
                after.communicate()
                if open(env, "rb").read() != updated:
                    fail("two runs after kill %d did not update CALC.ENV" % k)
    print("kills: %d SIGKILLs at random moments, %d of them before the run's end (%d left a whole CALC.$$$ "
          "for the next run); nothing lost" % (count, killed, cut))


def full_disk(program, updated):
    if os.geteuid() != 0 or shutil.which("mount") is None:
        print("fulldisk: skipped (needs root to mount a tmpfs)")
        return
    # Drive C: and the configuration (through KAMBIO_CFG) on the small disk, the program
    # beside it; RUPEE has no entry, so that the answer y makes the run save the
    # configuration too.
    config = CONFIG.replace(b"RUPEE=INR,1,1\r\n", b"")
    updated = updated_env(program, config)
    checked = failed = 0
    for size in (64, 96):
        mount = tempfile.mkdtemp()
        try:
            if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%dk" % size, "tmpfs", mount]) != 0:
                print("fulldisk: skipped (no tmpfs here)")
                return
            for room in range(0, 12 * 1024, 128):
                for entry in os.listdir(mount):
                    path = os.path.join(mount, entry)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
                drive = os.path.join(mount, "c")
                os.makedirs(os.path.join(drive, "_DAT"))
                os.makedirs(os.path.join(drive, "RATES"))
                open(os.path.join(drive, "_DAT", "CALC.ENV"), "wb").write(ORIGINAL)
                open(os.path.join(drive, "RATES", "RATES.HTM"), "wb").write(PAGE)
                cfg = os.path.join(mount, "kambio.cfg")
                open(cfg, "wb").write(config)
                filler = os.path.join(mount, "filler")
                fd = os.open(filler, os.O_WRONLY | os.O_CREAT)
                try:
                    while os.write(fd, b"\0" * 512) > 0:
                        pass
                except OSError:
                    pass
                os.close(fd)
                total = os.path.getsize(filler)   # room for as many bytes as this round leaves
                os.truncate(filler, max(0, total - room))
                run = start(mount, drive, program, cfg, answers=True)
                _, err = run.communicate(b"y\n")
                env = open(os.path.join(drive, "_DAT", "CALC.ENV"), "rb").read()
                saved = open(cfg, "rb").read()
                if env not in (ORIGINAL, updated) or saved not in (config, config + b"RUPEE=Name,1,1.0\r\n"):
                    fail("a %d KB disk with %d bytes free left a damaged file" % (size, room))
                if run.returncode not in (0, 1, 6):
                    fail("a %d KB disk with %d bytes free ended with %d: %r" % (size, room, run.returncode, err))
                if run.returncode != 0 or b"not saved" in err:
                    failed += 1
                    if b"The disk is full" not in err:
                        fail("a full disk's failure did not say so: %r" % err)
                checked += 1
        finally:
            subprocess.call(["umount", mount])
            os.rmdir(mount)
    print("fulldisk: %d runs on tmpfs of 64 and 96 KB with 0 to 12 KB free, %d of them meeting the full disk: "
          "originals always intact, every failure naming the full disk" % (checked, failed))


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        kind = rng.randrange(4)
        at = rng.randrange(len(data) + 1)
        if kind == 0 and data:
            data[min(at, len(data) - 1)] = rng.randrange(256)
        elif kind == 1:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
        elif kind == 2:
            del data[at:at + rng.randint(1, 16)]
        elif rng.random() < 0.2:
            del data[at:]
    return bytes(data)


def rate_fields(env):
    """The byte ranges a run may change in Calc's file: the two rate tables."""
    if len(env) < 8:
        return []
    base = struct.unpack_from("<H", env, 6)[0]
    return [(base + 489, base + 489 + 294), (base + 1217, base + 1217 + 294)]


def mutations(program, count, rng):
    crashes = 0
    for k in range(count):
        with tempfile.TemporaryDirectory() as root:
            env = mutate(ORIGINAL, rng) if k % 2 == 0 else ORIGINAL
            config = mutate(CONFIG, rng) if k % 2 == 1 or rng.random() < 0.3 else CONFIG
            drive = make_drive(root, program, env, config)
            run = start(root, drive)
            try:
                _, err = run.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                run.kill()
                fail("mutation %d hung" % k)
            if run.returncode < 0 or run.returncode >= 128:
                fail("mutation %d ended with %d: %r" % (k, run.returncode, err))
            after = open(os.path.join(drive, "_DAT", "CALC.ENV"), "rb").read()
            if run.returncode != 0 and after != env:
                fail("mutation %d failed with %d and changed CALC.ENV" % (k, run.returncode))
            if run.returncode == 0 and after != env:
                if len(after) != len(env):
                    fail("mutation %d changed CALC.ENV's size" % k)
                changed = [i for i in range(len(env)) if env[i] != after[i]]
                fields = rate_fields(env)
                if any(not any(a <= i < b for a, b in fields) for i in changed):
                    fail("mutation %d changed a byte outside the rate tables" % k)
    print("mutations: %d runs with CALC.ENV or KAMBIO.CFG mutated: no crash, no hang, no damaged file" % count)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--groups", type=int, default=60)
    parser.add_argument("--kills", type=int, default=200)
    parser.add_argument("--mutations", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    program = os.path.abspath(args.program)
    updated = updated_env(program)
    concurrency(program, updated, args.groups, rng)
    kills(program, updated, args.kills, rng)
    full_disk(program, updated)
    mutations(program, args.mutations, rng)


if __name__ == "__main__":
    main()
