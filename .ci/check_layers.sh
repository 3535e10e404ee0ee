#!/usr/bin/env bash
# The folders of the product code use one another in one direction only:
#   run/  ->  calcenv/, config/, rates/  ->  core/  ->  platform/
# A file may include its own folder's headers and those of folders to its right. Prints
# every include against that order and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=0
check() {   # folder, the folders it must not include
    local folder=$1
    shift
    for other in "$@"; do
        if grep -n "#include \"$other/" "$folder"/*.h "$folder"/*.cpp; then
            echo "  ^ $folder/ includes $other/, which stands above it"
            bad=1
        fi
    done
}
check core run calcenv config rates
check calcenv run
check config run
check rates run
check platform run calcenv config rates core
[ "$bad" = 0 ] && echo "layers: every include follows run -> calcenv, config, rates -> core -> platform"
exit "$bad"
