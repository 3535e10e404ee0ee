// The simulated palmtop that a PC stands in for: the BIOS identification, a real-mode memory
// image with the interrupt vectors and the System Manager's task table, the shift state,
// and a keyboard handler that records what it is sent. Its default state is what a PC
// answers: a 200LX without System Manager.
#include "platform/platform.h"
#include "platform/sim/sim.h"

#include <stdio.h>
#include <string.h>

namespace {

MachineId machineId = {0x4850, 0x0102, 1};
uint8_t memoryImage[SimMemorySize];
uint16_t taskSegment = 0;
uint16_t taskOffset = 0;
uint16_t taskCount = 0;
bool crashed = false;   // a call went where no System Manager answers it
uint8_t shiftFlags = 0;
const int32_t ScanCodeRoom = 1024;
uint8_t scanCodes[ScanCodeRoom];
int32_t scanCodeCount = 0;
bool closeCalcArmed = false;
uint16_t closeSegment = 0;
uint16_t closeOffset = 0;
char keysLeftBehind[64];
const uint8_t ClosingMakeCodes[] = {0x78, 0x01, 0x01, 0x01, 0x7A, 0x10};
int32_t closingProgress = 0;

uint32_t Linear(uint16_t segment, uint16_t offset)
{
    return static_cast<uint32_t>(segment) * 16 + offset;
}

}  // namespace

// ---- Test controls ----

void SimResetPalmtop()
{
    machineId.bx = 0x4850;
    machineId.cx = 0x0102;
    machineId.dh = 1;
    memset(memoryImage, 0, sizeof memoryImage);
    taskSegment = 0;
    taskOffset = 0;
    taskCount = 0;
    crashed = false;
    shiftFlags = 0;
    scanCodeCount = 0;
    closeCalcArmed = false;
    closingProgress = 0;
}

void SimSetMachineId(uint16_t bx, uint16_t cx, uint8_t dh)
{
    machineId.bx = bx;
    machineId.cx = cx;
    machineId.dh = dh;
}

void SimPokeByte(uint16_t segment, uint16_t offset, uint8_t value)
{
    uint32_t at = Linear(segment, offset);
    if (at < SimMemorySize)
        memoryImage[at] = value;
}

void SimPokeWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    SimPokeByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
    SimPokeByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void SimSetTaskTable(uint16_t segment, uint16_t offset, uint16_t count)
{
    taskSegment = segment;
    taskOffset = offset;
    taskCount = count;
}

bool SimPalmtopCrashed()
{
    return crashed;
}

void SimSetShiftFlags(uint8_t flags)
{
    shiftFlags = flags;
}

int32_t SimScanCodeCount()
{
    return scanCodeCount;
}

const uint8_t* SimScanCodes()
{
    return scanCodes;
}

void SimCloseCalcOnKeys(uint16_t segment, uint16_t offset, const char* keys)
{
    closeCalcArmed = true;
    closeSegment = segment;
    closeOffset = offset;
    closingProgress = 0;
    snprintf(keysLeftBehind, sizeof keysLeftBehind, "%s", keys != nullptr ? keys : "");
}


// ---- Palmtop services, answered by the simulated palmtop ----

void QueryMachineId(MachineId* id)
{
    *id = machineId;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset)
{
    return static_cast<uint16_t>(PeekByte(segment, offset) | (PeekByte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

uint8_t PeekByte(uint16_t segment, uint16_t offset)
{
    uint32_t at = Linear(segment, offset);
    return at < SimMemorySize ? memoryImage[at] : 0;
}

// A call through interrupt 7Eh jumps to whatever its vector holds: with no System
// Manager there (a vector of 0000:0000, or a handler that is a lone IRET) a real palmtop
// hangs or crashes, and so does this one (SimPalmtopCrashed). Its System Manager answers
// the two functions the guard asks, and crashes at any other.
uint32_t SystemManagerCall(uint16_t function)
{
    bool present = true;
    for (uint8_t vector = 0x7E; vector <= 0x7F; vector++) {
        uint16_t offset = PeekWord(0, static_cast<uint16_t>(vector * 4));
        uint16_t segment = PeekWord(0, static_cast<uint16_t>(vector * 4 + 2));
        present = present && (offset != 0 || segment != 0) && PeekByte(segment, offset) != 0xCF;
    }
    if (!present || (function != 0x490D && function != 0x4F14)) {
        crashed = true;
        return 0;
    }
    if (function == 0x490D)
        return (static_cast<uint32_t>(taskSegment) << 16) | taskOffset;
    return taskCount;
}

uint8_t ShiftFlags()
{
    return shiftFlags;
}

void SendScanCode(uint8_t code)
{
    if (scanCodeCount < ScanCodeRoom)
        scanCodes[scanCodeCount++] = code;
    if (!closeCalcArmed || code >= 0x80 || code == 0x2A || code == 0x1D || code == 0x38)
        return;
    closingProgress = code == ClosingMakeCodes[closingProgress] ? closingProgress + 1 : (code == ClosingMakeCodes[0] ? 1 : 0);
    if (closingProgress == static_cast<int32_t>(sizeof ClosingMakeCodes)) {
        closingProgress = 0;
        SimPokeByte(closeSegment, closeOffset, 0);
        SimAppendConsoleInput(keysLeftBehind);
    }
}

uint16_t DisplayServiceCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    (void)ax;
    (void)bx;
    (void)cx;
    (void)dx;
    return 0;   // a PC has no palmtop display service
}

