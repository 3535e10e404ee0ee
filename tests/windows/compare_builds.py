#!/usr/bin/env python3
"""The Windows program against the Linux build, case by case: each case runs through both
on two copies of the same palmtop drive, with the same configuration beside each program,
the same arguments and the same standard input, and everything they leave must be the
same bytes: CALC.ENV, calc.bak, the configuration file, standard output, the error stream
and the exit status. The program's own folder, which messages name (a Linux path on one,
a Windows one on the other), is the only text told apart.

The cases: the demo, every sample as it ships, a first run, answers read from standard
input, a trial, the usage text, a missing rate file, a read-only CALC.ENV, a replacement
cut short between DOS's two steps, and random full updates (tests/dos/random_cases.py).

Usage: compare_builds.py LINUX_KAMBIO WINDOWS_KAMBIO_EXE [RANDOM_CASES]
Runs the Windows program with wine (WINE sets another). Prints a line a check, and a
summary; the status is 1 when a check failed.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
linux_program, windows_program = sys.argv[1], sys.argv[2]
random_count = int(sys.argv[3]) if len(sys.argv) > 3 else 40
wine = os.environ.get("WINE", "wine")
examples = os.path.join(top, "examples")
work = tempfile.mkdtemp(prefix="kambio-windows-")
passed = failed = 0
seconds = {"linux": 0.0, "windows": 0.0}


def windows_path(path):
    """The path as Windows programs under Wine name a Linux file (drive Z: is /)."""
    return "Z:" + path.replace("/", "\\")


def make_drive(where, env=None):
    shutil.copytree(os.path.join(examples, "palmtop", "c"), where)
    if env is not None:
        shutil.copyfile(env, os.path.join(where, "_DAT", "CALC.ENV"))


def run(which, case, drive, program_dir, args, stdin, drive_suffix=""):
    """Runs one build: its drive and folder are made beforehand; gives what it left."""
    env = dict(os.environ)
    if which == "linux":
        program = os.path.join(program_dir, "kambio")
        shutil.copyfile(linux_program, program)
        os.chmod(program, 0o755)
        command = [program] + args
        env["KAMBIO_DRIVE_C"] = drive
        prefix = program_dir + "/"
    else:
        program = os.path.join(program_dir, "kambio.exe")
        shutil.copyfile(windows_program, program)
        command = [wine, program] + args
        env["KAMBIO_DRIVE_C"] = windows_path(drive) + drive_suffix
        env["WINEDEBUG"] = "-all"
        prefix = windows_path(program_dir) + "\\"   # as messages show it, without \\?\
    # The streams go to files, not pipes: a Wine server the run starts holds on to pipes.
    streams = [os.path.join(program_dir, "..", name) for name in ("in.txt", "out.txt", "err.txt")]
    with open(streams[0], "wb") as f:
        f.write(stdin)
    start = time.monotonic()
    with open(streams[0], "rb") as i, open(streams[1], "wb") as o, open(streams[2], "wb") as e:
        status = subprocess.run(command, stdin=i, stdout=o, stderr=e, env=env, cwd=program_dir, timeout=120).returncode
    seconds[which] += time.monotonic() - start
    def shown(path):
        return open(path, "rb").read().replace(prefix.encode(), b"<program folder>/")
    left = {"status": str(status).encode(), "standard output": shown(streams[1]), "error stream": shown(streams[2])}
    for folder, _, files in os.walk(drive):   # every file of the drive, by its name as it stands
        for name in files:
            path = os.path.join(folder, name)
            left[os.path.relpath(path, drive)] = open(path, "rb").read()
    for name in os.listdir(program_dir):
        if name.lower().endswith(".cfg"):
            left["configuration " + name.lower()] = open(os.path.join(program_dir, name), "rb").read()
    return left


def compare(case, config=None, args=(), stdin=b"", env=None, prepare=None, page=None, drive_suffix="",
            own_page=False, expect_status=None):
    """Runs the case through both builds on fresh copies and compares what they left.
    drive_suffix follows the Windows drive's folder (a trailing backslash, as in E:\\);
    own_page moves the rate page out of the drive and names it by a PC path of each
    system's own (/... on Linux, \\\\?\\... on Windows)."""
    global passed, failed
    results = {}
    for which in ("linux", "windows"):
        base = os.path.join(work, "".join(c if c.isalnum() else "-" for c in case) + "-" + which)
        drive = os.path.join(base, "c")
        program_dir = os.path.join(base, "prog")
        make_drive(drive, env)
        os.makedirs(program_dir)
        if config is not None:
            shutil.copyfile(config, os.path.join(program_dir, "kambio.cfg"))
        if page is not None:
            source, at = page
            os.makedirs(os.path.dirname(os.path.join(drive, at)), exist_ok=True)
            shutil.copyfile(source, os.path.join(drive, at))
        if prepare is not None:
            prepare(drive)
        if own_page:
            outside = os.path.join(base, "pages", "today.htm")
            os.makedirs(os.path.dirname(outside))
            shutil.move(os.path.join(drive, "RATES", "RATES.HTM"), outside)
            named = outside if which == "linux" else "\\\\?\\" + windows_path(outside)
            cfg = os.path.join(program_dir, "kambio.cfg")
            text = open(cfg, "rb").read().replace(b"file=c:\\rates\\rates.htm", b"file=" + named.encode())
            open(cfg, "wb").write(text)
        results[which] = run(which, case, drive, program_dir, list(args), stdin, drive_suffix)
    linux, windows = results["linux"], results["windows"]
    if own_page:   # the configuration holds each system's own path by design
        linux.pop("configuration kambio.cfg")
        windows.pop("configuration kambio.cfg")
    if expect_status is not None and linux["status"] != expect_status.encode():
        failed += 1
        print("FAILED: %s: status %s, not %s" % (case, linux["status"].decode(), expect_status))
        return
    for key in sorted(set(linux) | set(windows)):
        if linux.get(key) == windows.get(key):
            passed += 1
        else:
            failed += 1
            print("FAILED: %s: %s differs" % (case, key))
            print("  linux:   %r" % (linux.get(key, b"<none>")[:300],))
            print("  windows: %r" % (windows.get(key, b"<none>")[:300],))
            return
    print("ok: %s (%d files and streams)" % (case, len(linux)))


# The demo, and each sample with its page where its configuration expects it.
demo = os.path.join(examples, "palmtop")
compare("demo", config=os.path.join(demo, "kambio.cfg"), expect_status="0")
samples = os.path.join(examples, "samples")
europe = os.path.join(samples, "europe-calc", "CALC.ENV")
for name in sorted(os.listdir(samples)):
    folder = os.path.join(samples, name)
    config = os.path.join(folder, "KAMBIO.CFG")
    if not os.path.exists(config):
        continue
    pages = [f for f in os.listdir(folder) if f not in ("KAMBIO.CFG", "CALC.ENV", "README.TXT")]
    def put_sample(drive, folder=folder, pages=pages):
        for f in pages:
            os.makedirs(os.path.join(drive, "RATES"), exist_ok=True)
            shutil.copyfile(os.path.join(folder, f), os.path.join(drive, "RATES", f))
    uses_europe = name in ("cnb-daily", "cbr-daily", "search-page")
    compare("sample " + name, config=config, prepare=put_sample, env=europe if uses_europe else None,
            expect_status="0")

# A first run writes the default configuration; answers from standard input extend one.
compare("first run", stdin=b"")
xml = os.path.join(samples, "xml-feed")
compare("answers", config=os.path.join(xml, "KAMBIO.CFG"), stdin=b"Y\r\n1\r\nJPY\r\n\r\n",
        page=(os.path.join(xml, "EUROFXRF.XML"), "RATES/EUROFXRF.XML"))
# A trial and the usage text change nothing and say the same.
for args in (["/T"], ["/t", "default"], ["/?"]):
    compare("arguments " + " ".join(args), config=os.path.join(demo, "kambio.cfg"), args=args)
# Faults: a rate file that is not there, a Calc file the user made read-only, a
# replacement cut short between DOS's two steps (deleted, not yet renamed).
compare("missing rate file", config=os.path.join(demo, "kambio.cfg"),
        prepare=lambda drive: os.remove(os.path.join(drive, "RATES", "RATES.HTM")))
def read_only(drive):
    path = os.path.join(drive, "_DAT", "CALC.ENV")
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
compare("read-only CALC.ENV", config=os.path.join(demo, "kambio.cfg"), prepare=read_only)
def cut_short(drive):
    dat = os.path.join(drive, "_DAT")
    os.rename(os.path.join(dat, "CALC.ENV"), os.path.join(dat, "calc.$$$"))
compare("cut short", config=os.path.join(demo, "kambio.cfg"), prepare=cut_short)
# Windows's forms of the rules: a drive given with its backslash (E:\\), a rate page named
# by a path of the PC's own.
compare("drive with a backslash", config=os.path.join(demo, "kambio.cfg"), drive_suffix="\\", expect_status="0")
compare("page by the PC's own path", config=os.path.join(demo, "kambio.cfg"), own_page=True, expect_status="0")

# Random full updates: random Calc files, configurations and pages.
cases = os.path.join(work, "random")
subprocess.run([sys.executable, os.path.join(top, "tests", "dos", "random_cases.py"),
                os.path.join(demo, "c", "_DAT", "CALC.ENV"), cases, str(random_count), "24"], check=True)
for case in sorted(os.listdir(cases)):
    folder = os.path.join(cases, case)
    def put_case(drive, folder=folder, case=case):
        shutil.copytree(folder, os.path.join(drive, "CASES", case))
    compare("random " + case, config=os.path.join(folder, "KAMBIO.CFG"),
            env=os.path.join(folder, "CALC.ENV"), prepare=put_case)

for f in os.listdir(work):
    shutil.rmtree(os.path.join(work, f), ignore_errors=True)
os.rmdir(work)
print("Windows against Linux: %d passed, %d failed (Linux %.1f s, Windows under Wine %.1f s)"
      % (passed, failed, seconds["linux"], seconds["windows"]))
sys.exit(1 if failed else 0)
