#!/bin/sh
# Runs Kambio on a scratch copy of the demo palmtop drive (examples/palmtop) and shows
# Calc's currency table before and after. Usage: examples/demo.sh [path/to/kambio]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/kambio}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kambio-demo.XXXXXX")
cp -R "$here/palmtop/c" "$scratch/c"
mkdir "$scratch/bin"
cp "$program" "$scratch/bin/kambio"
cp "$here/palmtop/kambio.cfg" "$scratch/bin/kambio.cfg"

show() {
    if command -v python3 >/dev/null 2>&1; then
        python3 "$here/tools/show_calc_env.py" "$1"
    fi
}

echo "== Calc's currency table before the run ($scratch/c/_DAT/CALC.ENV)"
show "$scratch/c/_DAT/CALC.ENV"
echo "== Running: KAMBIO_DRIVE_C=$scratch/c $scratch/bin/kambio"
status=0
KAMBIO_DRIVE_C="$scratch/c" "$scratch/bin/kambio" </dev/null || status=$?
echo
echo "== Exit status $status"
echo "== Calc's currency table after the run"
show "$scratch/c/_DAT/CALC.ENV"
echo "== The palmtop drive is $scratch/c: the rewritten _DAT/CALC.ENV, its backup"
echo "   _DAT/calc.bak and the rate page RATES/RATES.HTM; the configuration is $scratch/bin/kambio.cfg"
exit "$status"
