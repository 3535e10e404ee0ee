#!/bin/sh
# Times the whole run of the Windows program under Wine beside the Linux build on the
# bench page (32 MB unless SIZE_MB says otherwise): each ROUNDS times, taking turns after
# a warm-up round, one Wine server kept up for all of them; prints the medians. The
# Windows program is build-windows/kambio.exe (cmake --preset windows && cmake --build
# --preset windows), the Linux one the release build the other benchmarks use.
# Usage: bench/windows_run.sh [ROUNDS] [SIZE_MB]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-7}
size=${2:-32}
. "$top/bench/bench_drive.sh"
mkdir "$work/wprog"
cp "$top/build-windows/kambio.exe" "$work/wprog/kambio.exe"
cp "$work/kambio.cfg" "$work/wprog/kambio.cfg"
export WINEDEBUG=-all
wineserver -p 2>/dev/null || true   # (one may be up already)
wine "$work/wprog/kambio.exe" '/?' </dev/null >/dev/null 2>&1 || true   # Wine's own programs started
python3 - "$rounds" "$work" <<'PY'
import os, shutil, statistics, subprocess, sys, time
rounds, work = int(sys.argv[1]), sys.argv[2]
drive = os.path.join(work, "c")
calc = os.path.join(drive, "_DAT", "CALC.ENV")
runs = [("Linux build", [os.path.join(work, "prog", "kambio")], drive),
        ("Windows program under Wine", ["wine", os.path.join(work, "wprog", "kambio.exe")],
         "Z:" + drive.replace("/", "\\"))]
times = {name: [] for name, _, _ in runs}
for r in range(rounds + 1):
    for name, command, mapped in runs:
        shutil.copyfile(os.path.join(work, "CALC.ORIG"), calc)
        env = dict(os.environ, KAMBIO_DRIVE_C=mapped)
        with open(os.devnull, "rb") as i, open(os.devnull, "wb") as o:
            start = time.monotonic()
            status = subprocess.run(command, stdin=i, stdout=o, stderr=o, env=env).returncode
            took = time.monotonic() - start
        if status != 0:
            sys.exit("%s ended with status %d" % (name, status))
        if r > 0:
            times[name].append(took)
for name, _, _ in runs:
    print("%-28s %.3f s (median of %d)" % (name + ":", statistics.median(times[name]), rounds))
PY
wineserver -k || true
