// The palmtop's process: memory from the heap, with small blocks of their own; the fills
// and copies of memory a word at a time; and the end of the process. The companion is
// started in companion.cpp.
#include "platform/common/system.h"
#include "platform/platform.h"
#include "platform/words.h"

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

// Small blocks. The configuration's texts and entries are many and short, and the
// heap (heap.cpp) would walk its blocks to give out and take back each one.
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
        return 0;   // beyond one block of the heap (the DOS compiler takes no nullptr in a return)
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

// ---- The end of the process ----

void EndProcess(int16_t status)
{
    exit(status & 0xFF);
}
