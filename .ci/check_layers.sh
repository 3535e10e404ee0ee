#!/usr/bin/env bash
# The layers of the product code, checked on the include trees the compiler itself
# writes (g++ -H, each file compiled on its own, every edge of its include tree, the
# DOS and Windows files with the system headers stubbed):
#   run/  ->  calcenv/, config/, rates/ (no step includes another)  ->  core/  ->  the
#   platform's contract (platform/platform.h, limits.h, steps.h, words.h)
# and below the contract one folder a system, each including only the contract, its own
# folder and what it stands on:
#   common/  the contract alone            dos/    common/
#   pc/      common/ and sim/              linux/  pc/native.h (what it gives pc/)
#   sim/     the contract alone            win32/  pc/native.h
# so never linux/ to win32/ or back, dos/ to a PC folder, a logic module to common/,
# pc/, sim/ or a system's folder, sim/ to pc/. Exceptions, by the table below:
#   - platform/words.h (the word arithmetic) only for core/'s arithmetic and the platform,
#     and the system forms it chooses from (dos/words.h, pc/words.h) only for it and their
#     own folder;
#   - platform/steps.h (the scan's step loop) only for the step cache (rates/stepcache)
#     and the platform.
# Prints every include against the table and fails when there is one. The tests, fuzzers
# and benchmarks are not checked here.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# The arithmetic of core/, which may include words.h.
arithmetic='^core/(real|wide|bignum|decimal|shortest|scale|fixed|powers)[a-z_]*\.(cpp|h)$'
contract='^platform/(platform|limits)\.h$'

allowed() {   # includer, included: both relative to the top
    local from=$1 to=$2
    local fromDir=${from%/*} toDir=${to%/*}
    [[ $to =~ $contract ]] && return 0
    case "$to" in
        platform/words.h)
            [[ $from =~ $arithmetic || $from == platform/* ]]; return ;;
        platform/dos/words.h|platform/pc/words.h)
            [[ $from == platform/words.h || $fromDir == "$toDir" ]]; return ;;
        platform/steps.h)
            [[ $from == rates/stepcache.cpp || $from == platform/pc/* || $from == platform/dos/* ]]; return ;;
    esac
    [ "$fromDir" = "$toDir" ] && return 0
    case "$fromDir" in
        platform) return 1 ;;   # the contract stands on nothing but itself
        platform/common|platform/sim) return 1 ;;
        platform/pc) [[ $toDir == platform/common || $toDir == platform/sim ]]; return ;;
        platform/dos) [ "$toDir" = platform/common ]; return ;;
        platform/linux|platform/win32) [ "$to" = platform/pc/native.h ]; return ;;
    esac
    case "$toDir" in
        core) [[ $fromDir =~ ^(calcenv|config|rates|run)$ ]] ;;
        calcenv|config|rates) [ "$fromDir" = run ] ;;
        *) return 1 ;;
    esac
}

stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
# The DOS compiler's and Windows's own headers, empty, so that the DOS and Windows platforms'
# include trees are read too.
for header in conio.h dos.h i86.h io.h process.h windows.h; do : > "$stubs/$header"; done

bad=0
edges=0
files=$(git ls-files --cached --others --exclude-standard run calcenv config rates core platform | grep -E '\.(cpp|h)$')
for file in $files; do
    [ -f "$file" ] || continue
    # Each line of -H is one include: as many dots as its depth, then the path.
    tree=$(g++ -x c++ -std=c++17 -H -fsyntax-only -I. -idirafter "$stubs" "$file" 2>&1 >/dev/null \
           | grep -E '^\.+ ' || true)
    parents=("$file")
    while read -r dots path; do
        [ -n "$dots" ] || continue
        depth=${#dots}
        full=$(realpath -m "$path")
        case "$full" in "$top"/*) ;; *) parents[depth]="-"; continue ;; esac
        included=${full#"$top"/}
        parents[depth]=$included
        includer=${parents[depth - 1]}
        [ "$includer" = "-" ] && continue
        edges=$((edges + 1))
        if ! allowed "$includer" "$included"; then
            echo "  $includer includes $included, which the layers do not allow"
            bad=1
        fi
    done <<< "$tree"
done
[ "$bad" = 0 ] && echo "layers: all $edges includes follow run -> calcenv, config, rates -> core -> platform, one folder a system"
exit "$bad"
