// The palmtop's own services: the BIOS identification, real-mode memory, the System
// Manager through a far routine of its own, the shift state, scan codes sent to the
// keyboard handler, and the display service.
//
// SystemManagerCall's contract, kept exactly by the far routine below: the routine takes
// the function number as its only stack argument, which the caller removes after the
// call (cdecl). It loads AX with the function number and DI with the value that AX held
// when the routine was entered, raises INT 7Eh, restores the caller's DI and returns far
// with DX:AX as the System Manager left them (DX the high half). Functions 490Dh (the far
// address of the task table) and 4F14h (the number of entries, in AX) are called with no
// particular value in DI.
#include "platform/common/system.h"
#include "platform/dos/interrupts.h"
#include "platform/platform.h"

#include <dos.h>
#include <i86.h>
#include <stddef.h>

namespace {

// ---- The far routine of SystemManagerCall ----

// push bp / mov bp,sp / push di / mov di,ax / mov ax,[bp+6] / int 7Eh / pop di / pop bp / retf
unsigned char systemManagerRoutine[] = {0x55, 0x8B, 0xEC, 0x57, 0x8B, 0xF8, 0x8B, 0x46, 0x06,
                                        0xCD, 0x7E, 0x5F, 0x5D, 0xCB};

typedef uint32_t(__far __cdecl* SystemManagerRoutine)(uint16_t function);

bool VectorSet(uint8_t vector)
{
    uint16_t offset = PeekWord(0, static_cast<uint16_t>(vector * 4));
    uint16_t segment = PeekWord(0, static_cast<uint16_t>(vector * 4 + 2));
    return offset != 0 || segment != 0;
}

}  // namespace

// ---- Palmtop BIOS, System Manager, keyboard and display ----

void QueryMachineId(MachineId* id)
{
    // The fields in the order and places IdentifyMachine writes them.
    static_assert(offsetof(MachineId, bx) == 0 && offsetof(MachineId, cx) == 2 && offsetof(MachineId, dh) == 4,
                  "MachineId as IdentifyMachine fills it");
    IdentifyMachine(id);   // an HP palmtop BIOS answers BX = 4850h; any other leaves it 0
}

uint16_t PeekWord(uint16_t segment, uint16_t offset)
{
    return *static_cast<uint16_t __far*>(MK_FP(segment, offset));
}

uint8_t PeekByte(uint16_t segment, uint16_t offset)
{
    return *static_cast<uint8_t __far*>(MK_FP(segment, offset));
}

uint32_t SystemManagerCall(uint16_t function)
{
    void __far* code = systemManagerRoutine;
    SystemManagerRoutine routine = reinterpret_cast<SystemManagerRoutine>(code);
    return routine(function);
}

uint8_t ShiftFlags()
{
    return KeyboardShiftFlags();
}

void SendScanCode(uint8_t code)
{
    WriteKeyboardPort(code);
    RunKeyboardInterrupt();
}

uint16_t DisplayServiceCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    if (!VectorSet(0x5F))
        return 0;   // no display service: nothing answers
    return CallDisplayService(ax, bx, cx, dx);
}
