#!/usr/bin/env bash
# Where a full update's instructions go on the palmtop, under DOSBox (NO87=1, a fixed cycle
# count): PROF.EXE runs the update's steps on the bench drive's page of the given size
# (megabytes; default 0.001, the 1 KB page) and prints each step's instructions; with
# --samples it samples the run instead and names the functions (bench/dos_samples.py);
# --samples=STEP samples that step alone (load-calc, settings, scan, compute or store).
# Builds prof.exe in the DOS build folder first. Needs Open Watcom (WATCOM set), dosbox
# and python3.
# KAMBIO_SAMPLES_KEEP=FILE keeps the samples in FILE.
# Usage: bench/dos_profile.sh [SIZE_MB] [--samples[=STEP]] [build folder]   (default: build-dos)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/dos/watcom.sh"
export INCLUDE=$WATCOM/h PATH=$WATCOM/binl64:$WATCOM/binl:$PATH
size=0.001 samples=no lap= build=$top/build-dos
for arg in "$@"; do
    case "$arg" in
        --samples) samples=yes ;;
        --samples=*) samples=yes lap=" ${arg#--samples=}" ;;
        [0-9]*) size=$arg ;;
        *) build=$arg ;;
    esac
done
[ "$build" = "$top/build-dos" ] && cmake --preset dos >/dev/null
cmake --build "$build" --target prof hpbios >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c
python3 "$top/bench/make_bench_drive.py" "$work/page" "$size"
mkdir -p "$drive"
cp -R "$work/page/c/." "$drive/"
cp "$work/page/kambio.cfg" "$drive/PROF.CFG"   # the profile reads the configuration beside it
cp "$build/dos/prof.exe" "$drive/PROF.EXE"
cp "$build/dos/hpbios.exe" "$drive/HPBIOS.EXE"
command=PROF
[ $samples = yes ] && command="PROF /P$lap"
printf '%s\r\n' "HPBIOS" "SET NO87=1" "$command" > "$drive/TEST.BAT"
printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=fixed 3000\n[autoexec]\nmount c "%s"\nc:\ncall TEST.BAT\nexit\n' \
    "$drive" > "$work/dosbox.conf"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 1200 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1
if [ $samples = yes ]; then
    cp "$drive/SAMPLES.TXT" "${KAMBIO_SAMPLES_KEEP:-$work/SAMPLES.TXT}"
    python3 "$top/bench/dos_samples.py" "$drive/SAMPLES.TXT" "$build/dos/prof.map" 50
else
    tr -d '\r' < "$drive/PROF.TXT"
fi
