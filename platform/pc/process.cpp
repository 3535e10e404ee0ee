// The process on a PC: memory from the C library, counted for the tests; the ordinary end
// of the process with its status; and the end of a run the simulation stops dead. Under
// the simulation's trap (a part of a run in the test process, a fuzz target) an end jumps
// to the trap instead, after closing every file the platform opened.
#include "platform/common/system.h"
#include "platform/pc/pc.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void* AllocMemory(uint32_t size)
{
    if (CallFails(FaultAlloc))
        return 0;   // no memory (the DOS compiler takes no nullptr in a return)
    void* memory = malloc(size != 0 ? size : 1);
    if (memory != nullptr)
        CountAllocation(1);
    return memory;
}

void FreeMemory(void* memory)
{
    if (memory == nullptr)
        return;
    CountAllocation(-1);
    free(memory);
}

void FillEvenBytes(uint8_t* to, uint8_t value, uint16_t count)
{
    memset(to, value, count);
}

void CopyEvenBytes(uint8_t* to, const uint8_t* from, uint16_t count)
{
    memcpy(to, from, count);
}

namespace {

// A trapped end: the blocks of the byte streams left open released and the files closed
// (text files' buffers are lost with them), then the jump.
KAMBIO_NO_RETURN void EndAtTrap(jmp_buf* trap, int16_t status, bool dead)
{
    ReleaseOpenByteStreams();
    CloseTrackedFiles();
    NoteTrappedEnd(status, dead);
    longjmp(*trap, 1);
}

}  // namespace

void StopDead()
{
    jmp_buf* trap = SimEndTrap();
    if (trap != nullptr)
        EndAtTrap(trap, SimStoppedStatus, true);
    _Exit(SimStoppedStatus);   // no end action, no flush
}

void EndProcess(int16_t status)
{
    fflush(stdout);
    fflush(stderr);
    jmp_buf* trap = SimEndTrap();
    if (trap != nullptr)
        EndAtTrap(trap, static_cast<int16_t>(status & 0xFF), false);
    exit(status & 0xFF);
}
