#!/usr/bin/env bash
# Builds the MS-DOS program with Open Watcom and checks it under DOSBox: the wrong machine,
# a first run, and full updates whose CALC.ENV must be byte-identical to what the host
# build writes for the same inputs. Skipped, with a line saying so, without Open Watcom or
# DOSBox, unless KAMBIO_DOS_REQUIRED is set (as .ci/run sets it): then it fails.
# Usage: tests/dos/run_dos_tests.sh [host kambio binary]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
host=${1:-$top/build/kambio}

source "$top/dos/watcom.sh"   # WATCOM: the Open Watcom installation the dos preset uses
if [ ! -x "$WATCOM/binl64/wcl" ]; then
    echo "Open Watcom not found at $WATCOM: DOS tests skipped"
    [ -z "${KAMBIO_DOS_REQUIRED:-}" ]; exit $?
fi
if ! command -v dosbox >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        apt-get install -y dosbox >/dev/null 2>&1 || { apt-get update >/dev/null 2>&1 && apt-get install -y dosbox >/dev/null 2>&1; }
    fi
    command -v dosbox >/dev/null 2>&1 || { echo "dosbox not found: DOS tests skipped"; [ -z "${KAMBIO_DOS_REQUIRED:-}" ]; exit $?; }
fi

(cd "$top" && cmake --preset dos >/dev/null && cmake --build --preset dos >/dev/null)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# A DOS drive C: with the program and its companion, the test helpers and Calc's demo file.
make_drive() {
    local drive=$1
    mkdir -p "$drive/_DAT" "$drive/RATES"
    cp "$top/build-dos/kambio.exe" "$drive/KAMBIO.EXE"
    cp "$top/build-dos/kambiots.exe" "$drive/KAMBIOTS.EXE"
    cp "$top/build-dos/dos/runtest.exe" "$drive/RUNTEST.EXE"
    cp "$top/build-dos/dos/hpbios.exe" "$drive/HPBIOS.EXE"
    cp "$top/examples/palmtop/c/_DAT/CALC.ENV" "$drive/_DAT/CALC.ENV"
}

# Runs the batch lines given in DOSBox with the drive mounted as C:.
run_dos() {
    local drive=$1 cycles=$2
    shift 2
    printf '%s\r\n' "$@" > "$drive/TEST.BAT"
    cat > "$work/dosbox.conf" <<EOF
[sdl]
output=surface
[cpu]
cycles=$cycles
[autoexec]
mount c "$drive"
c:
call TEST.BAT
exit
EOF
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1
}

# The host build on the same inputs: the drive as KAMBIO_DRIVE_C, the program beside its configuration.
run_host() {
    local drive=$1 config=$2 input=${3:-/dev/null}
    mkdir -p "$work/hostprog"
    cp "$host" "$work/hostprog/kambio"
    rm -f "$work/hostprog/kambio.cfg"
    if [ -n "$config" ]; then cp "$config" "$work/hostprog/kambio.cfg"; fi
    KAMBIO_DRIVE_C="$drive" "$work/hostprog/kambio" <"$input" >/dev/null 2>&1 || true
}

check() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" = "$actual" ]; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        printf '  expected: %q\n  actual:   %q\n' "$expected" "$actual"
    fi
}

same_file() {
    local what=$1 expected=$2 actual=$3
    if cmp -s "$expected" "$actual"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what ($(cmp "$expected" "$actual" 2>&1 | head -1))"
    fi
}

text() { tr -d '\r' < "$1"; }

# 0. No floating point in the program: no 8087 emulator, no floating-point library, no
#    call of the compiler's floating-point routines.
for map in kambio kambiots; do
    check "no floating-point library or emulator in ${map^^}.EXE" "" \
        "$(grep -E 'Module: .*(math[a-z0-9]*\.lib|emu[a-z0-9]*\.lib|fltused|iofefg)|__F[DSM][A-Z]|__EM[A-Z]|__init_87' "$top/build-dos/$map.map" || true)"
done

# KAMBIO.EXE's own start runs no start or end routine: the only module that lists one is
# the C++ runtime's root of static destructors, which has none to run.
check "KAMBIO.EXE: no start or end routine to run" "fsroot.cpp XI" \
    "$(awk '/Module Segments/ { on = 1 } on && /^[^ ]/ { module = $1 }
            on && ($1 == "XI" || $1 == "YI") && $NF != "00000000" { printf "%s%s %s", sep, module, $1; sep = " " }' \
        "$top/build-dos/kambio.map")"

# 1. The wrong machine: no HP BIOS in DOSBox.
drive=$work/wrong
make_drive "$drive"
run_dos "$drive" max "RUNTEST KAMBIO.EXE"
check "wrong machine: status" "1" "$(text "$drive/STATUS.TXT")"
check "wrong machine: message and prompt on one line" \
    "This program will only work on an HPLX palmtop!Press any key to exit..." "$(text "$drive/ERR.TXT")"
same_file "wrong machine: CALC.ENV untouched" "$top/examples/palmtop/c/_DAT/CALC.ENV" "$drive/_DAT/CALC.ENV"

# 2. A first run writes the default configuration file, as the host build does.
drive=$work/first
make_drive "$drive"
run_dos "$drive" max "HPBIOS" "RUNTEST KAMBIO.EXE"
check "first run: status" "1" "$(text "$drive/STATUS.TXT")"
check "first run: messages" "No configuration file found
Edit C:\\KAMBIO.cfg to set the default currency
and the input currency data" "$(text "$drive/ERR.TXT")"
hostdrive=$work/first-host
make_drive "$hostdrive"
run_host "$hostdrive" ""
same_file "first run: the default file is byte for byte the host's" "$work/hostprog/kambio.cfg" "$drive/KAMBIO.CFG"
same_file "first run: CALC.BAK is the exact copy" "$top/examples/palmtop/c/_DAT/CALC.ENV" "$drive/_DAT/CALC.BAK"

# 3. Full updates from the demo page and the samples: CALC.ENV byte for byte as the host writes it.
update_case() {
    local name=$1 config=$2 page=$3 pagename=$4 no87=$5 env=${6:-$top/examples/palmtop/c/_DAT/CALC.ENV}
    drive=$work/$name
    make_drive "$drive"
    cp "$env" "$drive/_DAT/CALC.ENV"
    cp "$config" "$drive/KAMBIO.CFG"
    cp "$page" "$drive/RATES/$pagename"
    local lines=("HPBIOS")
    if [ "$no87" = yes ]; then lines+=("SET NO87=1"); fi
    lines+=("RUNTEST KAMBIO.EXE")
    run_dos "$drive" max "${lines[@]}"
    check "$name: status" "0" "$(text "$drive/STATUS.TXT")"
    hostdrive=$work/$name-host
    make_drive "$hostdrive"
    cp "$env" "$hostdrive/_DAT/CALC.ENV"
    cp "$page" "$hostdrive/RATES/$pagename"
    run_host "$hostdrive" "$config"
    same_file "$name: CALC.ENV is the host's" "$hostdrive/_DAT/CALC.ENV" "$drive/_DAT/CALC.ENV"
    if cmp -s "$env" "$drive/_DAT/CALC.ENV"; then
        failed=$((failed + 1))
        echo "FAILED: $name: CALC.ENV was not updated"
    fi
}
update_case demo "$top/examples/palmtop/kambio.cfg" "$top/examples/palmtop/c/RATES/RATES.HTM" RATES.HTM no
update_case demo-no87 "$top/examples/palmtop/kambio.cfg" "$top/examples/palmtop/c/RATES/RATES.HTM" RATES.HTM yes
update_case xml "$top/examples/samples/xml-feed/KAMBIO.CFG" "$top/examples/samples/xml-feed/EUROFXRF.XML" EUROFXRF.XML no
update_case text "$top/examples/samples/text-list/KAMBIO.CFG" "$top/examples/samples/text-list/KURSE.TXT" KURSE.TXT yes
update_case cnb "$top/examples/samples/cnb-daily/KAMBIO.CFG" "$top/examples/samples/cnb-daily/KURZY.TXT" KURZY.TXT yes \
    "$top/examples/samples/europe-calc/CALC.ENV"
update_case boc "$top/examples/samples/boc-history/KAMBIO.CFG" "$top/examples/samples/boc-history/FXDAILY.CSV" FXDAILY.CSV yes
update_case rba "$top/examples/samples/rba-history/KAMBIO.CFG" "$top/examples/samples/rba-history/F111.CSV" F111.CSV no

# 4. Answers read from redirected input add entries, as on the host.
drive=$work/answers
make_drive "$drive"
cp "$top/examples/samples/xml-feed/KAMBIO.CFG" "$drive/KAMBIO.CFG"
cp "$top/examples/samples/xml-feed/EUROFXRF.XML" "$drive/RATES/EUROFXRF.XML"
printf 'y\r\nn\r\nyes\r\n' > "$drive/IN.TXT"
run_dos "$drive" max "HPBIOS" "RUNTEST KAMBIO.EXE"
check "answers: status" "0" "$(text "$drive/STATUS.TXT")"
hostdrive=$work/answers-host
make_drive "$hostdrive"
cp "$top/examples/samples/xml-feed/EUROFXRF.XML" "$hostdrive/RATES/EUROFXRF.XML"
run_host "$hostdrive" "$top/examples/samples/xml-feed/KAMBIO.CFG" "$drive/IN.TXT"
same_file "answers: the extended KAMBIO.CFG is the host's" "$work/hostprog/kambio.cfg" "$drive/KAMBIO.CFG"
if cmp -s "$top/examples/samples/xml-feed/KAMBIO.CFG" "$drive/KAMBIO.CFG"; then
    failed=$((failed + 1))
    echo "FAILED: answers: no entry was added"
fi

# 5. A trial (KAMBIO.EXE starting its companion) and the full usage text (the
#    companion's own): standard output as the host's, the configuration file's path aside
#    (the companion's own name when it runs alone), and nothing written.
run_host_output() {   # drive, config, name, arguments...: the host build's standard output (its input the caller's)
    local drive=$1 config=$2 name=$3
    shift 3
    mkdir -p "$work/hostprog"
    cp "$host" "$work/hostprog/kambio"
    rm -f "$work/hostprog/kambio.cfg"
    if [ -n "$config" ]; then cp "$config" "$work/hostprog/kambio.cfg"; fi
    KAMBIO_DRIVE_C="$drive" "$work/hostprog/kambio" "$@" 2>/dev/null | sed "s|$work/hostprog/kambio.cfg|C:\\\\$name.cfg|" || true
}
for args in "KAMBIO.EXE /T" "KAMBIO.EXE /t default" "KAMBIOTS.EXE /?"; do
    drive=$work/trial
    rm -rf "$drive"
    make_drive "$drive"
    cp "$top/examples/palmtop/kambio.cfg" "$drive/KAMBIO.CFG"
    cp "$top/examples/palmtop/c/RATES/RATES.HTM" "$drive/RATES/RATES.HTM"
    run_dos "$drive" max "HPBIOS" "RUNTEST $args"
    check "$args: status" "0" "$(text "$drive/STATUS.TXT")"
    hostdrive=$work/trial-host
    rm -rf "$hostdrive"
    make_drive "$hostdrive"
    cp "$top/examples/palmtop/c/RATES/RATES.HTM" "$hostdrive/RATES/RATES.HTM"
    # shellcheck disable=SC2086
    check "$args: the output is the host's" \
        "$(run_host_output "$hostdrive" "$top/examples/palmtop/kambio.cfg" "${args%%.EXE*}" ${args#* } </dev/null)" "$(text "$drive/OUT.TXT")"
    same_file "$args: CALC.ENV untouched" "$top/examples/palmtop/c/_DAT/CALC.ENV" "$drive/_DAT/CALC.ENV"
    if [ -e "$drive/_DAT/CALC.BAK" ]; then
        failed=$((failed + 1))
        echo "FAILED: $args: CALC.BAK was written"
    fi
done

# The daily program's short usage text, and a trial without the companion.
drive=$work/short
rm -rf "$drive"
make_drive "$drive"
run_dos "$drive" max "RUNTEST KAMBIO.EXE /?"
check "KAMBIO /?: status" "0" "$(text "$drive/STATUS.TXT")"
check "KAMBIO /?: the short text" "Kambio v0.6 - Currency Converter (c) the Kambio developers, free software
  KAMBIO [section]     updates Calc's rates from the rate file
  KAMBIO /T [section]  trial: what each search text finds; writes nothing
  KAMBIO /S FILE       proposes the sections that read the rate file FILE
  KAMBIO /?            this text

The trial, the proposal and the full text of /? are KAMBIOTS.EXE's, beside KAMBIO.EXE.
The configuration file is C:\KAMBIO.cfg." "$(text "$drive/OUT.TXT")"
rm "$drive/KAMBIOTS.EXE"
cp "$top/examples/palmtop/kambio.cfg" "$drive/KAMBIO.CFG"
for command in /T /S; do
    run_dos "$drive" max "HPBIOS" "RUNTEST KAMBIO.EXE $command C:\RATES\RATES.HTM"
    check "KAMBIO $command without the companion: status" "1" "$(text "$drive/STATUS.TXT")"
    check "KAMBIO $command without the companion: what it says" \
        "C:\KAMBIOTS.EXE is missing: KAMBIO $command needs it beside KAMBIO.EXE" "$(text "$drive/ERR.TXT")"
done

# A proposal (KAMBIO /S through the companion) on the demo page, without a configuration
# file, every question left unanswered and the proposal saved: the report and the file
# are the host's (the dialogue aside, which the palmtop shows on its screen), and the
# run that follows writes the host's CALC.ENV.
drive=$work/propose
rm -rf "$drive"
make_drive "$drive"
cp "$top/examples/palmtop/c/RATES/RATES.HTM" "$drive/RATES/RATES.HTM"
printf '\r\n\r\n\r\n\r\ny\r\n' > "$drive/IN.TXT"
run_dos "$drive" max "HPBIOS" "RUNTEST KAMBIO.EXE /S C:\RATES\RATES.HTM" "COPY OUT.TXT PROPOSE.TXT >NUL" \
    "COPY STATUS.TXT PSTATUS.TXT >NUL" "DEL IN.TXT" "RUNTEST KAMBIO.EXE RATES"
check "KAMBIO /S: status when saved" "0" "$(text "$drive/PSTATUS.TXT")"
check "KAMBIO RATES after KAMBIO /S: status" "0" "$(text "$drive/STATUS.TXT")"
hostdrive=$work/propose-host
rm -rf "$hostdrive"
make_drive "$hostdrive"
cp "$top/examples/palmtop/c/RATES/RATES.HTM" "$hostdrive/RATES/RATES.HTM"
printf '\n\n\n\ny\n' | run_host_output "$hostdrive" "" KAMBIO /S 'C:\RATES\RATES.HTM' > "$work/propose-host.txt"
check "KAMBIO /S: every line of the report is the host's, in its order" "" \
    "$(diff <(text "$drive/PROPOSE.TXT") "$work/propose-host.txt" | grep '^<' || true)"
check "KAMBIO /S: the proposal is the host's" "$(sed -n '/^Proposed for/,/^Trial run/p' "$work/propose-host.txt")" \
    "$(text "$drive/PROPOSE.TXT" | sed -n '/^Proposed for/,/^Trial run/p')"
same_file "KAMBIO /S: the configuration saved is the host's" "$work/hostprog/kambio.cfg" "$drive/KAMBIO.CFG"
KAMBIO_DRIVE_C="$hostdrive" "$work/hostprog/kambio" RATES </dev/null >/dev/null 2>&1 || true
same_file "KAMBIO RATES after KAMBIO /S: CALC.ENV is the host's" "$hostdrive/_DAT/CALC.ENV" "$drive/_DAT/CALC.ENV"
if cmp -s "$top/examples/palmtop/c/_DAT/CALC.ENV" "$drive/_DAT/CALC.ENV"; then
    failed=$((failed + 1))
    echo "FAILED: KAMBIO RATES after KAMBIO /S: CALC.ENV was not updated"
fi

# 6. A replacement of CALC.ENV cut short between DOS's two steps (deleted, not yet
#    renamed) is finished by the next run, which stops there.
drive=$work/cutshort
rm -rf "$drive"
make_drive "$drive"
mv "$drive/_DAT/CALC.ENV" "$drive/_DAT/CALC.\$\$\$"
printf 'backup' > "$drive/_DAT/CALC.BAK"
cp "$top/examples/palmtop/kambio.cfg" "$drive/KAMBIO.CFG"
run_dos "$drive" max "HPBIOS" "RUNTEST KAMBIO.EXE"
check "cut short: status" "0" "$(text "$drive/STATUS.TXT")"
check "cut short: what it says" "Kambio v0.6 - Currency Converter (c) the Kambio developers, free software
Finished the update that was cut short: c:\\_dat\\calc.\$\$\$ is now c:\\_dat\\calc.env" "$(text "$drive/OUT.TXT")"
same_file "cut short: CALC.ENV is the whole replacement" "$top/examples/palmtop/c/_DAT/CALC.ENV" "$drive/_DAT/CALC.ENV"
check "cut short: CALC.BAK is kept" "backup" "$(cat "$drive/_DAT/CALC.BAK")"

# 7. The whole update in 128 KB of free conventional memory.
drive=$work/small
make_drive "$drive"
cp "$top/examples/palmtop/kambio.cfg" "$drive/KAMBIO.CFG"
cp "$top/examples/palmtop/c/RATES/RATES.HTM" "$drive/RATES/RATES.HTM"
run_dos "$drive" max "HPBIOS" "RUNTEST /M128 KAMBIO.EXE"
check "in 128 KB of free memory: status" "0" "$(text "$drive/STATUS.TXT")"

# 8. Random full updates (random Calc files, configurations and pages), every other one
#    with NO87=1, all in one DOSBox session: status and CALC.ENV as the host build's.
cases=${KAMBIO_DOS_RANDOM_CASES:-240}
drive=$work/random
make_drive "$drive"
python3 "$top/tests/dos/random_cases.py" "$top/examples/palmtop/c/_DAT/CALC.ENV" "$drive/CASES" "$cases" "${KAMBIO_DOS_RANDOM_SEED:-1}"
lines=("HPBIOS")
for ((i = 0; i < cases; i++)); do
    c=$(printf 'CASES\\C%03d' "$i")
    if ((i % 2)); then lines+=("SET NO87=1"); else lines+=("SET NO87="); fi
    lines+=("COPY $c\\CALC.ENV _DAT\\CALC.ENV >NUL" "COPY $c\\KAMBIO.CFG KAMBIO.CFG >NUL"
        "IF EXIST _DAT\\CALC.BAK DEL _DAT\\CALC.BAK" "RUNTEST KAMBIO.EXE"
        "COPY _DAT\\CALC.ENV $c\\OUT.ENV >NUL" "COPY STATUS.TXT $c\\STATUS.TXT >NUL")
done
run_dos "$drive" max "${lines[@]}"
same=0
updated=0
differing=""
hostdrive=$work/random-host
mkdir -p "$work/hostprog"
cp "$host" "$work/hostprog/kambio"
for ((i = 0; i < cases; i++)); do
    case=$(printf 'C%03d' "$i")
    rm -rf "$hostdrive"
    mkdir -p "$hostdrive/_DAT" "$hostdrive/CASES"
    cp -R "$drive/CASES/$case" "$hostdrive/CASES/$case"   # the case's page is read from there
    cp "$drive/CASES/$case/CALC.ENV" "$hostdrive/_DAT/CALC.ENV"
    status=0
    cp "$drive/CASES/$case/KAMBIO.CFG" "$work/hostprog/kambio.cfg"
    KAMBIO_DRIVE_C="$hostdrive" "$work/hostprog/kambio" </dev/null >/dev/null 2>&1 || status=$?
    if [ "$status" = "$(text "$drive/CASES/$case/STATUS.TXT" 2>/dev/null)" ] &&
        cmp -s "$hostdrive/_DAT/CALC.ENV" "$drive/CASES/$case/OUT.ENV"; then
        same=$((same + 1))
    else
        differing="$differing $case"
    fi
    if ! cmp -s "$drive/CASES/$case/CALC.ENV" "$drive/CASES/$case/OUT.ENV"; then updated=$((updated + 1)); fi
done
check "random updates: status and CALC.ENV as the host's in each of $cases cases${differing:+ (not in$differing)}" \
    "$cases" "$same"
check "random updates: CALC.ENV rewritten in at least nine in ten cases" "yes" \
    "$([ $((updated * 10)) -ge $((cases * 9)) ] && echo yes || echo "no ($updated of $cases)")"

# 9. KAMBIO.EXE's own start splits a command line into arguments as the C library does:
#    the same test helper with either start (ARGOWN.EXE, ARGCLIB.EXE) on the same lines.
drive=$work/arguments
mkdir -p "$drive"
cp "$top/build-dos/dos/argown.exe" "$drive/ARGOWN.EXE"
cp "$top/build-dos/dos/argclib.exe" "$drive/ARGCLIB.EXE"
argument_lines=('' 'RATES' '  /T   RATES  ' '"MY RATES" B' 'A"B C"D' '"A B' '\"X' 'X\"Y Z' '"X\"Y" Z'
    'A\\"B C"D' '"A\\" B' 'A\B\ C' '"" X' '"' 'A""B' $'A\tB\t C' '/S C:\RATES\R.HTM "[A B]"')
lines=()
for line in "${argument_lines[@]}"; do
    lines+=("ARGCLIB.EXE >>CLIB.TXT $line" "ARGOWN.EXE >>OWN.TXT $line")   # the shell takes >> outside quotes
done
run_dos "$drive" max "${lines[@]}"
check "arguments: a line for each command line" "${#argument_lines[@]}" "$(text "$drive/CLIB.TXT" | wc -l)"
check "arguments: quotes group and are removed" "[MY RATES][B]" "$(text "$drive/OWN.TXT" | sed -n 4p)"
check "arguments: split as the C library splits them" "$(text "$drive/CLIB.TXT")" "$(text "$drive/OWN.TXT")"

echo "DOS: $passed passed, $failed failed"
[ "$failed" = 0 ]
