// The daily program's path (KAMBIO.EXE): the file DOS loaded it from.
#include "platform/platform.h"

#include <process.h>
#include <stdlib.h>
#include <string.h>

bool GetProgramPath(char* path)
{
    char found[_MAX_PATH + 1];
    if (_cmdname(found) == 0 || strlen(found) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, found);
    return true;
}
