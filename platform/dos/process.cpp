// The palmtop's process: memory from the near heap, with small blocks of their own; the
// fills and copies of memory a word at a time; the companion program started and waited
// for; and the end of the process.
#include "platform/common/system.h"
#include "platform/dos/interrupts.h"
#include "platform/platform.h"
#include "platform/dos/words.h"

#include <dos.h>
#include <stdlib.h>
#include <string.h>

// The program does no floating-point arithmetic of the compiler's (core/real does it in
// integer code), but the compiler marks every module that holds a double. These two
// definitions answer those marks in place of the C library's, which would bring in the
// number formatting of printf and of the iostreams, and with it a floating-point library.
extern "C" int _fltused_ = 0;
extern "C" int __ppfltused_ = 0;
#pragma aux _fltused_ "*"
#pragma aux __ppfltused_ "*"

// ---- Memory ----

namespace {

// Small blocks. The configuration's texts and entries are many and short, and the C
// library's heap takes some two hundred instructions to give out and take back each one.
// Blocks of up to SmallLargest bytes come in kinds of ClassStep bytes from chunks taken
// from the heap, and go back to a list of their kind, for the next block of that kind; a
// word ahead of every block holds its kind, 0 for a block the heap gave itself.
const uint16_t ClassStep = 4;
const uint16_t ClassCount = 16;   // kinds of 4 to 64 bytes
const uint16_t SmallLargest = ClassStep * ClassCount;
const uint16_t ChunkSize = 512;

void* givenBack[ClassCount + 1];   // by kind: the last block given back; each holds the one before
uint8_t* chunkNext = 0;            // the unused rest of the present chunk
uint16_t chunkLeft = 0;

// A small block of the kind from the present chunk, or from a new one; none when the heap
// has no room for a chunk.
inline void* TakeFromChunk(uint16_t kind)
{
    uint16_t need = static_cast<uint16_t>(2 + kind * ClassStep);
    if (chunkLeft < need) {
        uint8_t* chunk = static_cast<uint8_t*>(malloc(ChunkSize));
        if (chunk == 0)
            return 0;
        chunkNext = chunk;
        chunkLeft = ChunkSize;
    }
    uint16_t* header = reinterpret_cast<uint16_t*>(chunkNext);
    *header = kind;
    chunkNext += need;
    chunkLeft = static_cast<uint16_t>(chunkLeft - need);
    return header + 1;
}

}  // namespace

void* AllocMemory(uint32_t size)
{
    if (size > 0xFFF0UL)
        return 0;   // beyond the near heap (the DOS compiler takes no nullptr in a return)
    uint16_t bytes = static_cast<uint16_t>(size != 0 ? size : 1);
    if (bytes <= SmallLargest) {
        uint16_t kind = static_cast<uint16_t>((bytes + ClassStep - 1) / ClassStep);
        void* block = givenBack[kind];
        if (block != 0) {
            givenBack[kind] = *static_cast<void**>(block);
            return block;
        }
        block = TakeFromChunk(kind);
        if (block != 0)
            return block;
    }
    uint16_t* header = static_cast<uint16_t*>(malloc(static_cast<size_t>(bytes) + 2));
    if (header == 0)
        return 0;
    *header = 0;
    return header + 1;
}

void FreeMemory(void* memory)
{
    if (memory == 0)
        return;
    uint16_t* header = static_cast<uint16_t*>(memory) - 1;
    if (*header == 0) {
        free(header);
        return;
    }
    *static_cast<void**>(memory) = givenBack[*header];
    givenBack[*header] = memory;
}

void FillEvenBytes(uint8_t* to, uint8_t value, uint16_t count)
{
    FillWords(to, static_cast<uint16_t>(value * 0x0101u), static_cast<uint16_t>(count >> 1));
}

void CopyEvenBytes(uint8_t* to, const uint8_t* from, uint16_t count)
{
    CopyWords(to, from, static_cast<uint16_t>(count >> 1));
}

// ---- The companion program ----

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

// ---- The end of the process ----

void EndProcess(int16_t status)
{
    exit(status & 0xFF);
}
