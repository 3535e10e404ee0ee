# Sourced by the scripts that build the MS-DOS program: sets WATCOM, when it is not set,
# to the trimmed Open Watcom v2 that the project's machines and CI hold beside the project
# (../shared/watcom), else to /opt/watcom, where a user installs it.
if [ -z "${WATCOM:-}" ]; then
    if [ -x "$(dirname "${BASH_SOURCE[0]}")/../../shared/watcom/binl64/wcl" ]; then
        WATCOM=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../shared/watcom" && pwd)
    else
        WATCOM=/opt/watcom
    fi
fi
export WATCOM
