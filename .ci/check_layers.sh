#!/usr/bin/env bash
# The layers of the product code, checked on the include lists the compiler itself
# writes (g++ -H, each file compiled on its own, every edge of its include tree):
#   run/  ->  calcenv/, config/, rates/ (no step includes another)  ->  core/  ->  platform/
# A file may include its own folder's headers and those of the folders below it, with
# these exceptions, the table below:
#   - platform/platform.h and platform/limits.h may be included by every file;
#   - words.h, the word arithmetic of each build, only by the arithmetic of core/ and by
#     the DOS platform;
#   - platform/steps.h, the scan's step loop, only by the step cache (rates/stepcache)
#     and by the platform;
#   - the platform's own headers (internal.h, host_internal.h, host_sim.h) only by the
#     platform (the tests, fuzzers and benchmarks are not checked here).
# Prints every include against the table and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# The arithmetic of core/, which may include words.h.
arithmetic='^core/(real|wide|bignum|decimal|shortest|scale|fixed|powers)[a-z_]*\.(cpp|h)$'

allowed() {   # includer, included: both relative to the top
    local from=$1 to=$2
    local fromDir=${from%/*} toDir=${to%/*}
    case "$to" in
        platform/platform.h|platform/limits.h) return 0 ;;
        platform/host/words.h|platform/dos/words.h)
            [[ $from =~ $arithmetic || $from == platform/dos.cpp || $from == platform/dos/* ]] && return 0
            return 1 ;;
        platform/steps.h)
            [[ $from == rates/stepcache.cpp || $from == platform/* ]] && return 0
            return 1 ;;
    esac
    [ "$fromDir" = "$toDir" ] && return 0
    case "$toDir" in
        platform|platform/*) [[ $fromDir == platform || $fromDir == platform/* ]] ;;
        core) [[ $fromDir =~ ^(core|calcenv|config|rates|run)$ ]] ;;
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
for file in $(git ls-files run calcenv config rates core platform | grep -E '\.(cpp|h)$'); do
    words=platform/host
    [[ $file == platform/dos* ]] && words=platform/dos
    # Each line of -H is one include: as many dots as its depth, then the path.
    tree=$(g++ -x c++ -std=c++17 -H -fsyntax-only -I. -I"$words" -idirafter "$stubs" "$file" 2>&1 >/dev/null \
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
[ "$bad" = 0 ] && echo "layers: all $edges includes follow run -> calcenv, config, rates -> core -> platform"
exit "$bad"
