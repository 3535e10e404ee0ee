// The daily program's start of its companion (KAMBIO /T, KAMBIO /S): the companion's
// path beside the program, the command tail as it came, an environment that names the
// program (KAMBIO_EXE), DOS's EXEC, and the companion's status. Only the daily program,
// of the small model, holds this: its EXEC call takes the path and the parameter block in
// DS.
#include "platform/common/system.h"
#include "platform/dos/interrupts.h"
#include "platform/platform.h"

#include <dos.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The parameter block of DOS's EXEC: the environment's segment, the command tail and the
// two file control blocks, each as offset and segment.
struct ExecBlock {
    uint16_t environment;
    uint16_t tailOffset;
    uint16_t tailSegment;
    uint16_t fcbOffset1;
    uint16_t fcbSegment1;
    uint16_t fcbOffset2;
    uint16_t fcbSegment2;
};

// A copy of this program's environment with KAMBIO_EXE=program added, in paragraphs of
// its own: their segment, 0 when DOS has no room for them.
uint16_t FormEnvironment(const char* program)
{
    const uint8_t __far* own = static_cast<const uint8_t __far*>(MK_FP(*static_cast<uint16_t __far*>(MK_FP(_psp, 0x2C)), 0));
    uint16_t length = 0;
    while (own[length] != 0 || own[length + 1] != 0)   // the strings end with an empty one
        length++;
    if (own[0] == 0)
        length = 0;   // no strings at all
    else
        length++;     // the last string's end
    const char* name = "KAMBIO_EXE=";
    uint16_t size = static_cast<uint16_t>(length + strlen(name) + strlen(program) + 2);
    uint16_t segment = TakeParagraphs(static_cast<uint16_t>((size + 15) >> 4));
    if (segment == 0)
        return 0;
    uint8_t __far* copy = static_cast<uint8_t __far*>(MK_FP(segment, 0));
    uint16_t at = 0;
    for (; at < length; at++)
        copy[at] = own[at];
    for (const char* p = name; *p != '\0'; p++)
        copy[at++] = static_cast<uint8_t>(*p);
    for (const char* p = program; *p != '\0'; p++)
        copy[at++] = static_cast<uint8_t>(*p);
    copy[at++] = 0;
    copy[at] = 0;
    return segment;
}

}  // namespace

int16_t StartCompanion(const char* name, int argc, char** argv, char* path)
{
    char program[KAMBIO_MAX_PATH];
    if (!GetProgramPath(program))
        strcpy(program, "KAMBIO.EXE");
    // The companion's path: the program's folder and the name.
    const char* end = strrchr(program, '\\');
    size_t folder = end != 0 ? static_cast<size_t>(end - program + 1) : 0;
    if (folder + strlen(name) >= static_cast<size_t>(MaxPathLength))
        folder = 0;
    memcpy(path, program, folder);
    strcpy(path + folder, name);
    if (!FileExists(path))
        return CompanionMissing;
    // The command tail: the arguments as they came, a space before each, quoted when they
    // hold a space; at most 126 characters, then a carriage return.
    char tail[128];
    uint16_t length = 0;
    for (int i = 1; i < argc; i++) {
        bool quoted = strchr(argv[i], ' ') != 0;
        size_t more = strlen(argv[i]) + (quoted ? 3 : 1);
        if (length + more > 126)
            break;
        tail[1 + length++] = ' ';
        if (quoted)
            tail[1 + length++] = '"';
        strcpy(tail + 1 + length, argv[i]);
        length = static_cast<uint16_t>(length + strlen(argv[i]));
        if (quoted)
            tail[1 + length++] = '"';
    }
    tail[0] = static_cast<char>(length);
    tail[1 + length] = '\r';
    uint16_t environment = FormEnvironment(program);
    if (environment == 0)
        return CompanionNotStarted;
    ExecBlock block;
    void __far* tailAt = tail;
    block.environment = environment;
    block.tailOffset = FP_OFF(tailAt);
    block.tailSegment = FP_SEG(tailAt);
    block.fcbOffset1 = 0x5C;
    block.fcbSegment1 = _psp;
    block.fcbOffset2 = 0x6C;
    block.fcbSegment2 = _psp;
    uint16_t error = ExecuteProgram(path, &block);
    GiveParagraphs(environment);
    if (error == 2 || error == 3)
        return CompanionMissing;
    if (error == 8)
        return CompanionNotStarted;
    if (error != 0)
        return CompanionUnusable;
    return LastReturnCode();
}

