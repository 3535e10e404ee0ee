// Test helper under DOS: writes each of its arguments in brackets on one line, so that the
// daily program's own argument reading (ARGOWN.EXE, with KAMBIO.EXE's start) can be set
// against the C library's (ARGCLIB.EXE) on the same command lines.
#include "platform/dos/interrupts.h"

#include <string.h>

static void Write(const char* text)
{
    CallDosAt(WriteHandle, 1, static_cast<uint16_t>(strlen(text)), text);
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        Write("[");
        Write(argv[i]);
        Write("]");
    }
    Write("\r\n");
    return argc - 1;
}
