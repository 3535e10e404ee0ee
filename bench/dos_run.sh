#!/usr/bin/env bash
# Figures of the MS-DOS programs under DOSBox, as the palmtop runs them (NO87=1: no 8087):
# the sizes of KAMBIO.EXE and its companion KAMBIOTS.EXE; the instructions of a full
# update of a 1 KB page and of the 300 KB bench page, from the BIOS timer ticks around the
# run with DOSBox's normal core at a fixed cycle count (one instruction a cycle, checked
# against a loop of known length; some 5,500 instructions a tick for the small page); the
# DOS reads of each run; and the least free conventional memory in which a full update of
# either page runs, and a trial (KAMBIO /T, the companion started from KAMBIO.EXE); the
# instructions and the least memory of a proposal (KAMBIO /S) of the bench page. Needs
# Open Watcom (WATCOM set), dosbox and python3.
# Usage: bench/dos_run.sh [build folder of the DOS program]   (default: build-dos)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/dos/watcom.sh"   # WATCOM: the Open Watcom installation the dos preset uses
build=${1:-$top/build-dos}
if [ "$build" = "$top/build-dos" ]; then
    cmake --preset dos >/dev/null
    cmake --build --preset dos >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "KAMBIO.EXE: $(stat -c %s "$build/kambio.exe") bytes, KAMBIOTS.EXE: $(stat -c %s "$build/kambiots.exe") bytes"

drive=$work/c
dosbox_run() {   # cycles, batch lines...
    local cycles=$1
    shift
    printf '%s\r\n' "$@" > "$drive/TEST.BAT"
    printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=fixed %s\n[autoexec]\nmount c "%s"\nc:\ncall TEST.BAT\nexit\n' \
        "$cycles" "$drive" > "$work/dosbox.conf"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 1200 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1
}
field() { tr -d '\r' < "$drive/TICKS.TXT" | awk "{print \$$1}"; }

# A drive with the bench page of the given size in megabytes (--table after it: a CSV
# history read as a table).
make_drive() {
    rm -rf "$drive" "$work/page"
    python3 "$top/bench/make_bench_drive.py" "$work/page" "$@"
    mkdir -p "$drive"
    cp -R "$work/page/c/." "$drive/"
    cp "$work/page/kambio.cfg" "$drive/KAMBIO.CFG"
    cp "$build/kambio.exe" "$drive/KAMBIO.EXE"
    cp "$build/kambiots.exe" "$drive/KAMBIOTS.EXE"
    for helper in runtest hpbios calib; do cp "$build/dos/$helper.exe" "$drive/${helper^^}.EXE"; done
    cp "$drive/_DAT/CALC.ENV" "$work/CALC.ORIG"
}

# Instructions per tick at the cycle count: a loop of 5,242,800 instructions.
per_tick() {
    dosbox_run "$1" "RUNTEST CALIB.EXE"
    python3 -c "print(5242800 / $(field 1))"
}

# Instructions of a full update (NO87=1) at the cycle count, and its DOS reads; the figures
# are kept in $work/last as "instructions bytes".
measure() {
    local cycles=$1 what=$2
    local rate
    rate=$(per_tick "$cycles")
    cp "$work/CALC.ORIG" "$drive/_DAT/CALC.ENV"
    dosbox_run "$cycles" "HPBIOS" "SET NO87=1" "RUNTEST KAMBIO.EXE"
    [ "$(tr -d '\r\n' < "$drive/STATUS.TXT")" = 0 ] || { echo "$what: the run failed"; exit 1; }
    local ticks reads bytes
    ticks=$(field 1)
    reads=$(field 2)
    bytes=$(stat -c %s "$drive/RATES/BIG.HTM")
    python3 -c "
n = $ticks * $rate
print('$what: %d-byte page, %.2f million instructions, %d DOS reads' % ($bytes, n / 1e6, $reads))
open('$work/last', 'w').write('%d %d\\n' % (n, $bytes))"
}

make_drive 0.001
measure 100 "full update of a 1 KB page"
read -r small small_bytes < "$work/last"
make_drive 0.3
measure 2000 "full update of the bench page"
read -r big big_bytes < "$work/last"
python3 -c "print('the scan: %.2f instructions a page byte (the two runs\' difference over their pages\' difference)' % (($big - $small) / ($big_bytes - $small_bytes)))"

# The start text's last occurrence (LastStart=1): the archive's tables come every 25
# rows, and the scan starts at the day's, near the end.
sed -i "s|^start=0\r\$|start=0,<table class=\r\nLastStart=1\r|" "$drive/KAMBIO.CFG"
measure 2000 "full update of the bench page, LastStart=1"
read -r last last_bytes < "$work/last"
python3 -c "print('LastStart=1: %.2f instructions a page byte' % (($last - $small) / ($last_bytes - $small_bytes)))"
make_drive 0.3 --table
measure 2000 "full update of a CSV history as large, Cells=, Row=last"
read -r table table_bytes < "$work/last"
python3 -c "print('the table: %.2f instructions a page byte' % (($table - $small) / ($table_bytes - $small_bytes)))"
make_drive 0.3

# Whether the run just made went through: a full update (no arguments) ends with status 0
# and a changed CALC.ENV, a trial with status 0, a proposal that saves nothing with status
# 1 and its last words.
went_through() {   # arguments of KAMBIO.EXE
    local status
    status=$(tr -d '\r\n' < "$drive/STATUS.TXT")
    case "${1:-}" in
    /S) [ "$status" = 1 ] && grep -q "Nothing was saved" "$drive/OUT.TXT" ;;
    /T) [ "$status" = 0 ] ;;
    *) [ "$status" = 0 ] && ! cmp -s "$work/CALC.ORIG" "$drive/_DAT/CALC.ENV" ;;
    esac
}

# The least free memory: 4 KB steps down from the first figure until the run fails; the
# page's drive as it stands.
least_memory() {   # what, the first figure in KB, arguments of KAMBIO.EXE
    local what=$1 kb=$2
    shift 2
    local least=none
    for ((; kb >= 48; kb -= 4)); do
        cp "$work/CALC.ORIG" "$drive/_DAT/CALC.ENV"
        dosbox_run max "HPBIOS" "SET NO87=1" "RUNTEST /M$kb KAMBIO.EXE $*"
        if went_through "$@"; then least=$kb; else break; fi
    done
    echo "$what runs with $least KB of free conventional memory (and fails with 4 KB less)"
}
least_memory "a full update of the bench page" 320
least_memory "a trial of the bench page, KAMBIO /T through the companion," 480 /T
make_drive 0.001
least_memory "a full update of a 1 KB page" 320

# The proposal of the bench page (KAMBIO /S through the companion), every question left
# unanswered and nothing saved: its instructions, and the least free memory it runs in.
make_drive 0.3
printf '\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n' > "$drive/IN.TXT"
rate=$(per_tick 2000)
dosbox_run 2000 "HPBIOS" "SET NO87=1" 'RUNTEST KAMBIO.EXE /S C:\RATES\BIG.HTM'
went_through /S || { echo "KAMBIO /S: the proposal failed"; exit 1; }
python3 -c "print('KAMBIO /S of the bench page: %.2f million instructions' % ($(field 1) * $rate / 1e6))"
least_memory "KAMBIO /S of the bench page" 480 /S 'C:\RATES\BIG.HTM'
