#!/bin/sh
# Times the whole run of the program on the 32 MB bench page beside grep and ripgrep
# counting the lines that hold the same texts (the 20 currencies other than the base):
# grep -F -f (case matters), grep -i -F -f and rg -i -F -f (either case, as the
# program's texts match), and cat (reading the page and nothing else). Each command runs
# ROUNDS times, the commands taking turns after a warm-up round; the medians are printed,
# each also as a multiple of grep -F -f's and of grep -i -F -f's.
# Usage: bench/grep_run.sh [ROUNDS] [SIZE_MB] [OTHER_PROGRAM]
# OTHER_PROGRAM, when given, is a second build of the program (an older one, say), run on
# the same drive beside this one.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-15}
size=${2:-32}
other=${3:-}
if ! command -v rg >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y ripgrep >/dev/null 2>&1 || { apt-get update >/dev/null 2>&1 && apt-get install -y ripgrep >/dev/null 2>&1; } || true
    fi
fi
. "$top/bench/bench_drive.sh"
if [ -n "$other" ]; then
    mkdir "$work/other"
    cp "$other" "$work/other/kambio"
    cp "$work/kambio.cfg" "$work/other/kambio.cfg"
fi
sed -n 's/^\([A-Z]*\)=[A-Z]*,1,1\r*$/\1/p' "$work/kambio.cfg" >"$work/texts.txt"
echo "rate page: $(stat -c %s "$page") bytes, $(wc -l <"$work/texts.txt") texts"
python3 - "$rounds" "$work" "$page" <<'PY'
import os, shutil, statistics, subprocess, sys, time
rounds, work, page = int(sys.argv[1]), sys.argv[2], sys.argv[3]
texts = os.path.join(work, "texts.txt")
env = dict(os.environ, KAMBIO_DRIVE_C=os.path.join(work, "c"))
commands = [("kambio, whole run", [os.path.join(work, "prog", "kambio")], env)]
if os.path.isdir(os.path.join(work, "other")):
    commands.append(("other kambio, whole run", [os.path.join(work, "other", "kambio")], env))
commands += [
    ("grep -F -f", ["grep", "-c", "-F", "-f", texts, page], None),
    ("grep -i -F -f", ["grep", "-c", "-i", "-F", "-f", texts, page], None),
]
if shutil.which("rg"):
    commands.append(("rg -i -F -f", ["rg", "-c", "-i", "-F", "-f", texts, page], None))
else:
    print("rg not found: ripgrep left out")
commands.append(("cat", ["cat", page], None))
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
grep_i = statistics.median(times["grep -i -F -f"][1:])
print("%-26s %9s  %-14s %s" % ("", "median", "x grep -F -f", "x grep -i -F -f"))
for name, _, _ in commands:
    m = statistics.median(times[name][1:])
    print("%-26s %7.3f s  %6.2fx        %6.2fx" % (name + ":", m, m / grep, m / grep_i))
PY
