// The editing of a console answer line, on every system: what each key does to it.
#include "platform/common/system.h"
#include "platform/platform.h"

void EditAnswerLine(char* line, int16_t* length, int16_t key, bool removeLast)
{
    if (removeLast) {
        if (*length > 0) {
            (*length)--;
            WriteConsole("\b \b");
        }
        return;
    }
    if (key < 0x20 || key > 0xFF || *length >= ConsoleLineLimit)
        return;
    char echo[2];
    echo[0] = static_cast<char>(key);
    echo[1] = '\0';
    line[(*length)++] = echo[0];
    WriteConsole(echo);
}
