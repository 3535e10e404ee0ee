// The companion's program path: the daily program's that started it, which it names in
// the companion's environment (KAMBIO_EXE), so that a trial reads the configuration a run
// reads; the companion's own file when it was started otherwise.
#include "platform/platform.h"

#include <process.h>
#include <stdlib.h>
#include <string.h>

bool GetProgramPath(char* path)
{
    const char* started = getenv("KAMBIO_EXE");
    char found[_MAX_PATH + 1];
    if (started == 0 && _cmdname(found) != 0)
        started = found;
    if (started == 0 || strlen(started) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, started);
    return true;
}
