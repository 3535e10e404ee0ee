#!/usr/bin/env bash
# Figures of the MS-DOS program under DOSBox: the size of KAMBIO.EXE, the least free
# conventional memory it runs a full update in, and the time of a full update of a
# 100 KB rate page at a fixed emulated speed, beside the host build's instruction count
# for the same run. Needs Open Watcom on PATH, dosbox and valgrind.
# Usage: bench/dos_run.sh [cycles]   (DOSBox cycles per millisecond, default 3000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cycles=${1:-3000}
cmake -S "$top" -B "$top/build-dos" -G "Watcom WMake" -DCMAKE_SYSTEM_NAME=DOS -DCMAKE_SYSTEM_PROCESSOR=I86 \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$top/build-dos" >/dev/null
cmake -S "$top" -B "$top/build" >/dev/null && cmake --build "$top/build" -j >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "KAMBIO.EXE: $(stat -c %s "$top/build-dos/kambio.exe") bytes"

python3 "$top/bench/make_bench_drive.py" "$work/page" 0.1
drive=$work/c
mkdir -p "$drive"
cp -R "$work/page/c/." "$drive/"
cp "$work/page/kambio.cfg" "$drive/KAMBIO.CFG"
cp "$top/build-dos/kambio.exe" "$drive/KAMBIO.EXE"
cp "$top/build-dos/dos/runtest.exe" "$drive/RUNTEST.EXE"
cp "$top/build-dos/dos/hpbios.exe" "$drive/HPBIOS.EXE"
cp "$drive/_DAT/CALC.ENV" "$work/CALC.ORIG"
echo "rate page: $(stat -c %s "$drive/RATES/BIG.HTM") bytes"

dosbox_run() {   # cycles, batch lines...
    local speed=$1
    shift
    printf '%s\r\n' "$@" > "$drive/TEST.BAT"
    printf '[sdl]\noutput=surface\n[cpu]\ncycles=%s\n[autoexec]\nmount c "%s"\nc:\ncall TEST.BAT\nexit\n' "$speed" "$drive" > "$work/dosbox.conf"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1
}

# The least free memory: 8 KB steps down from 128 KB until the update fails.
least=none
for kb in 128 120 112 104 96 88 80 72 64; do
    cp "$work/CALC.ORIG" "$drive/_DAT/CALC.ENV"
    dosbox_run max "HPBIOS" "RUNTEST /M$kb KAMBIO.EXE"
    if [ "$(tr -d '\r\n' < "$drive/STATUS.TXT")" = 0 ] && ! cmp -s "$work/CALC.ORIG" "$drive/_DAT/CALC.ENV"; then
        least=$kb
    else
        break
    fi
done
echo "runs a full update with $least KB of free conventional memory (and fails with 8 KB less)"

# Time of a full update at fixed cycles: the run with the update, less the same session without it.
seconds() { date +%s.%N; }
cp "$work/CALC.ORIG" "$drive/_DAT/CALC.ENV"
start=$(seconds); dosbox_run "$cycles" "HPBIOS"; empty=$(python3 -c "print($(seconds) - $start)")
start=$(seconds); dosbox_run "$cycles" "HPBIOS" "RUNTEST KAMBIO.EXE"; full=$(python3 -c "print($(seconds) - $start)")
echo "full update under DOSBox at cycles=$cycles: $(python3 -c "print('%.2f' % ($full - $empty))") s (status $(tr -d '\r\n' < "$drive/STATUS.TXT"))"

mkdir -p "$work/prog"
cp "$top/build/kambio" "$work/prog/kambio"
cp "$work/page/kambio.cfg" "$work/prog/kambio.cfg"
cp "$work/CALC.ORIG" "$drive/_DAT/CALC.ENV"
KAMBIO_DRIVE_C="$drive" valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$work/prog/kambio" </dev/null >/dev/null 2>&1
echo "host build, same run: $(grep -E '^(summary|totals):' "$work/cg.out" | head -1 | awk '{print $2}') instructions under callgrind"
