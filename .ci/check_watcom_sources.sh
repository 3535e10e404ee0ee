#!/usr/bin/env bash
# Every product source, each system's platform files included (the simulated palmtop of
# the PC tests aside), through Open Watcom's 16-bit C++ compiler as a check of the
# language alone (-zs: no code made), with the limits' own defaults: the sources stay
# within what the palmtop's compiler takes, also where no DOS build compiles them.
set -euo pipefail
cd "$(dirname "$0")/.."
source dos/watcom.sh   # WATCOM: the Open Watcom installation the dos preset uses
export INCLUDE="$WATCOM/h" PATH="$WATCOM/binl64:$PATH"
failed=0
checked=0
for source in core/*.cpp calcenv/*.cpp config/*.cpp rates/*.cpp run/*.cpp platform/{common,dos,linux,pc,win32}/*.cpp; do
    checked=$((checked + 1))
    if ! report=$(wpp -zq -zs -zastd=c++11 -I. "$source" 2>&1); then
        echo "$source does not compile with Open Watcom's 16-bit compiler:"
        echo "$report" | grep -E 'Error!' | head -n 5
        failed=$((failed + 1))
    fi
done
[ "$failed" = 0 ] || exit 1
echo "Open Watcom (16-bit) takes all $checked product sources"
