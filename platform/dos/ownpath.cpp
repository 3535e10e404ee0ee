// The daily program's path (KAMBIO.EXE): the file DOS loaded it from, as the start read
// it from the environment.
#include "platform/dos/arguments.h"
#include "platform/platform.h"

#include <string.h>

bool GetProgramPath(char* path)
{
    const char* found = programArguments[0];
    if (strlen(found) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, found);
    return true;
}
