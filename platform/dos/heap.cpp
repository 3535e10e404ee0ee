// The palmtop's heap: the C library's malloc and free, answered by the program's own (the
// library's would bring some 1.4 KB of code, and take longer). All the heap gives comes
// from it: the program's memory (process.cpp), the text files' buffers and a table's rows.
//
// The heap is the memory above the stack and the scan's step rows (steps.cpp) and the
// records placed with them (KAMBIO_UNCLEARED_BEGIN) after it, in the data segment, as far
// as DOS gives it.
// Blocks lie one after another from the end of the stack, each after a word that holds its
// length (the word included, always even) with bit 0 set while the block is free. A block
// comes from the first free run of blocks that holds it (free neighbours are joined on the
// way), else from the top; a free run that reaches the top moves the top down. DOS grows
// the program's memory as the top needs, a step of HeapStep bytes at a time (the top alone
// when DOS has not that room), up to the data segment's end.
#include "platform/dos/interrupts.h"
#include "platform/platform.h"

#include <dos.h>
#include <stddef.h>
#include <stdint.h>

extern "C" unsigned _curbrk;   // set by the start: the end of the stack
extern "C" unsigned _psp;      // the program's segment prefix

// The end of the step rows and the records placed after the stack with them: the link
// orders this segment after theirs.
#pragma data_seg("ROWSEND", "ROWSEND")
uint8_t rowsEnd[2];
#pragma data_seg()

namespace {

const uint16_t HeapStep = 1024;
const uint16_t HeapLimit = 0xFFF0;   // the last offset a block may end at

uint16_t heapStart;   // the first block's length word; 0 until the first block is taken
uint16_t heapTop;     // where the next block at the top begins
uint16_t heapEnd;     // the end of the memory DOS gave the program, in the data segment

inline uint16_t* WordAt(uint16_t offset)
{
    return reinterpret_cast<uint16_t*>(offset);
}

// Grows the program's memory so that the data segment holds top; false when DOS has not
// the room.
bool GrowHeapTo(uint32_t top)
{
    uint16_t dataSegment = FP_SEG(reinterpret_cast<void __far*>(&heapTop));
    uint16_t below = static_cast<uint16_t>(dataSegment - _psp);   // the paragraphs below the data
    uint32_t wanted[2] = {(top + HeapStep - 1) / HeapStep * HeapStep, (top + 15) / 16 * 16};
    for (int16_t i = 0; i < 2; i++) {
        uint32_t end = wanted[i] < HeapLimit ? wanted[i] : HeapLimit;
        if (end >= top && ResizeMemory(static_cast<uint16_t>(_psp), static_cast<uint16_t>(below + (end >> 4))) == 0) {
            heapEnd = static_cast<uint16_t>(end);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" void* malloc(size_t size)
{
    if (size > HeapLimit)
        return 0;
    // The length word and an even length, of a byte at least: no two blocks share a place.
    uint16_t need = static_cast<uint16_t>((size + (size != 0 ? 3u : 4u)) & ~1u);
    if (heapStart == 0) {
        // The first block lies after the step rows, which the first growth of the
        // program's memory takes in (the start gave them back to DOS with the memory
        // above the stack); a run asks for its first block as it reads its configuration,
        // after any handing over to the companion.
        uint16_t rows = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(rowsEnd));
        uint16_t from = _curbrk > rows ? static_cast<uint16_t>(_curbrk) : rows;
        heapStart = heapTop = heapEnd = static_cast<uint16_t>((from + 1u) & ~1u);
    }
    for (uint16_t at = heapStart; at < heapTop;) {
        uint16_t length = static_cast<uint16_t>(*WordAt(at) & ~1u);
        if ((*WordAt(at) & 1u) != 0) {
            uint16_t next = static_cast<uint16_t>(at + length);
            while (next < heapTop && (*WordAt(next) & 1u) != 0) {
                length = static_cast<uint16_t>(length + (*WordAt(next) & ~1u));
                next = static_cast<uint16_t>(at + length);
            }
            if (next == heapTop) {
                heapTop = at;
                break;
            }
            *WordAt(at) = static_cast<uint16_t>(length | 1u);
            if (length >= need) {
                if (length - need >= 4) {
                    *WordAt(static_cast<uint16_t>(at + need)) = static_cast<uint16_t>((length - need) | 1u);
                    length = need;
                }
                *WordAt(at) = length;
                return WordAt(at) + 1;
            }
        }
        at = static_cast<uint16_t>(at + length);
    }
    uint32_t top = static_cast<uint32_t>(heapTop) + need;
    if (top > HeapLimit || (top > heapEnd && !GrowHeapTo(top)))
        return 0;
    uint16_t at = heapTop;
    *WordAt(at) = need;
    heapTop = static_cast<uint16_t>(top);
    return WordAt(at) + 1;
}

extern "C" void free(void* block)
{
    if (block == 0)
        return;
    uint16_t* header = static_cast<uint16_t*>(block) - 1;
    uint16_t at = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(header));
    if (static_cast<uint16_t>(at + *header) == heapTop)
        heapTop = at;
    else
        *header = static_cast<uint16_t>(*header | 1u);
}
