#!/bin/sh
# Measures the rate file scan: bytes per second of the scan and of a plain read of the
# same file through the same stream (Google Benchmark), their ratio, and instructions per
# byte of a whole run of the program under callgrind. Usage: bench/run.sh [SIZE_MB]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-32}
. "$top/bench/bench_drive.sh"
bytes=$(stat -c %s "$page")
echo "rate page: $bytes bytes"

KAMBIO_DRIVE_C="$work/c" KAMBIO_BENCH_PROGRAM="$work/prog" \
    "$top/build-bench/bench/scan_bench" --benchmark_format=json >"$work/bench.json"
python3 - "$work/bench.json" <<'PY'
import json, sys
runs = {b["name"].split("/min_time")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
plain = runs["PlainRead"]["bytes_per_second"]
for name, what in (("ScanRates/0", "scan"), ("ScanRates/1", "scan, DecimalMark=."), ("ScanRates/2", "scan, WholeWords=1")):
    scan = runs[name]["bytes_per_second"]
    print("%-22s %8.1f MB/s, %.2fx the time of a plain read" % (what + ":", scan / 1e6, plain / scan))
print("%-22s %8.1f MB/s" % ("plain read:", plain / 1e6))
PY

if command -v valgrind >/dev/null 2>&1; then
    # The configuration as written, then with one of the settings that change the scan: a
    # decimal mark, whole words, an end text the page lacks (the whole page is scanned),
    # one currency's number taken before its text, and the start text's last occurrence
    # (the archive's tables come every 25 rows; the last is the day's, near the end).
    for extra in "" "DecimalMark=." "WholeWords=1" "end=</nowhere>" "JPY=JPY,-1,1" "LastStart=1"; do
        cp "$work/CALC.ORIG" "$work/c/_DAT/CALC.ENV"
        case "$extra" in
            JPY=*) sed "s/^JPY=JPY,1,1\r\$/$extra\r/" "$work/kambio.cfg" >"$work/prog/kambio.cfg" ;;
            LastStart=*) sed "s|^start=0\r\$|start=0,<table class=\r\n$extra\r|" "$work/kambio.cfg" >"$work/prog/kambio.cfg" ;;
            *) sed "s|^start=0\r\$|start=0\r\n$extra\r|" "$work/kambio.cfg" >"$work/prog/kambio.cfg" ;;
        esac
        KAMBIO_DRIVE_C="$work/c" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
            "$work/prog/kambio" </dev/null >/dev/null 2>"$work/valgrind.log"
        total=$(grep -E '^(summary|totals):' "$work/callgrind.out" | head -1 | awk '{print $2}')
        echo "whole run under callgrind${extra:+, $extra}: $total instructions, $(python3 -c "print('%.2f' % ($total / $bytes))") per byte"
    done

    # The same size of page as a table: a CSV history read by column, the last row.
    rm -rf "$work/table"
    python3 "$top/bench/make_bench_drive.py" "$work/table" "$size" --table
    cp "$work/table/kambio.cfg" "$work/prog/kambio.cfg"
    tbytes=$(stat -c %s "$work/table/c/RATES/BIG.HTM")
    KAMBIO_DRIVE_C="$work/table/c" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
        "$work/prog/kambio" </dev/null >/dev/null 2>"$work/valgrind.log"
    total=$(grep -E '^(summary|totals):' "$work/callgrind.out" | head -1 | awk '{print $2}')
    echo "whole run under callgrind, a $tbytes-byte CSV table, Cells=, Row=last: $total instructions, $(python3 -c "print('%.2f' % ($total / $tbytes))") per byte"
fi
