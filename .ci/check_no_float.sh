#!/usr/bin/env bash
# The program's own arithmetic (core/real) is the only arithmetic on doubles: the product
# code compiled for the host holds no floating-point instruction but moves. Prints each
# one found and fails. Usage: .ci/check_no_float.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
found=$(objdump -d --no-show-raw-insn "$build/libkambio_logic.a" "$build/libkambio_platform.a" |
    awk -F'\t' 'NF >= 2 { split($2, word, " "); print word[1] "\t" $0 }' |
    grep -E '^(v?(add|sub|mul|div|sqrt|min|max|round)[sp][sd]|v?u?comis[sd]|v?cvt[a-z0-9]*|f(ld|st|i?add|i?sub|i?mul|i?div|u?com|chs|abs|sqrt|ild|ist|xch|rndint|prem|scale|xtract)[a-z0-9]*)\s' || true)
if [ -n "$found" ]; then
    echo "floating-point instructions in the product code:"
    echo "$found"
    exit 1
fi
echo "no floating-point arithmetic in the product code"
