#!/bin/sh
# Times the whole run of the program on the 32 MB bench page beside grep with the same
# texts (the 20 currencies other than the base), as grep -F -f (case matters) and as
# grep -i -F -f (either case, as the program's texts match), and beside two lower bounds
# of bench/floors.cpp: an automaton doing one dependent table load a byte and nothing
# else, and a skip in either case over the page whose candidates are never checked. Each
# command runs ROUNDS times, the commands taking turns; the medians are printed.
# Usage: bench/grep_run.sh [ROUNDS] [SIZE_MB]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-15}
size=${2:-32}
. "$top/bench/bench_drive.sh"
sed -n 's/^\([A-Z]*\)=[A-Z]*,1,1\r*$/\1/p' "$work/kambio.cfg" >"$work/texts.txt"
echo "rate page: $(stat -c %s "$page") bytes, $(wc -l <"$work/texts.txt") texts"
python3 - "$rounds" "$work" "$page" "$top/build-bench/bench/floors" <<'PY'
import os, shutil, statistics, subprocess, sys, time
rounds, work, page, floors = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
texts = os.path.join(work, "texts.txt")
env = dict(os.environ, KAMBIO_DRIVE_C=os.path.join(work, "c"))
commands = [
    ("kambio, whole run", [os.path.join(work, "prog", "kambio")], env),
    ("grep -F -f", ["grep", "-c", "-F", "-f", texts, page], None),
    ("grep -i -F -f", ["grep", "-c", "-i", "-F", "-f", texts, page], None),
    ("floor: one load a byte", [floors, "automaton", page], None),
    ("floor: skip in either case", [floors, "skip", page, texts], None),
]
times = {name: [] for name, _, _ in commands}
for _ in range(rounds + 1):   # the first round warms the page cache and is not counted
    for name, argv, e in commands:
        shutil.copy(os.path.join(work, "CALC.ORIG"), os.path.join(work, "c", "_DAT", "CALC.ENV"))
        start = time.perf_counter()
        done = subprocess.run(argv, env=e, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode not in (0, 1):
            sys.exit("%s ended with status %d" % (name, done.returncode))
        times[name].append(elapsed)
grep = statistics.median(times["grep -F -f"][1:])
for name, _, _ in commands:
    m = statistics.median(times[name][1:])
    print("%-28s %7.3f s  %5.2fx grep -F -f" % (name + ":", m, m / grep))
PY
