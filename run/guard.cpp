// The palmtop guard: machine identification through the palmtop BIOS, the System
// Manager's task table, and Calc's closing keys fed to the keyboard handler.
#include "run/guard.h"

#include "core/format.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

namespace {

// Only the low byte of an entry is a key; 78h and 7Ah are palmtop keys, 01h Esc, 10h Q.
const uint16_t CalcCloseKeys[] = {0x0078, 0x0001, 0x0001, 0x0001, 0x007A, 0x0010, 0};

const uint16_t HpBiosId = 0x4850;
const uint16_t VectorSegment = 0x0000;
// An interrupt vector takes four bytes in segment 0, offset word first, then segment word, so
// vector 7Eh stands at 1F8h and 7Fh at 1FCh.
const uint16_t SystemManagerVector = 0x7E * 4;
const uint16_t SystemManagerDataVector = 0x7F * 4;
const uint8_t IretOpcode = 0xCF;
const uint16_t TaskTableFunction = 0x490D;
const uint16_t TaskCountFunction = 0x4F14;
const uint16_t TaskEntrySize = 62;
const uint16_t TaskAppIdAt = 12;
const uint16_t TaskActiveAt = 28;
const uint8_t LeftShiftMake = 0x2A;
const uint8_t LeftShiftBreak = 0xAA;
const uint8_t CtrlMake = 0x1D;
const uint8_t CtrlBreak = 0x9D;
const uint8_t AltMake = 0x38;
const uint8_t AltBreak = 0xB8;
const uint8_t ShiftHeldBits = 0x03;   // right Shift, left Shift

// A vector counts as usable when it is not 0:0 and the first byte it points to is not IRET, since
// a handler that starts with IRET returns without doing anything.
bool VectorUsable(uint16_t at)
{
    uint16_t offset = PeekWord(VectorSegment, at);
    uint16_t segment = PeekWord(VectorSegment, static_cast<uint16_t>(at + 2));
    if (offset == 0 && segment == 0)
        return false;
    return PeekByte(segment, offset) != IretOpcode;
}

void DiscardWaitingKeys()
{
    while (KeyWaiting())
        ReadKey();
}

}  // namespace

int16_t GetPalmtopModel()
{
    MachineId id;
    QueryMachineId(&id);
    if (id.bx != HpBiosId)
        return 0;
    if (id.cx == 0x0101)
        return 95;
    // The 100 and the 200 give the same cx, so only dh tells them apart: 0 means 100.
    if (id.cx == 0x0102)
        return id.dh != 0 ? 200 : 100;
    return 0;
}

bool SystemManagerPresent()
{
    return VectorUsable(SystemManagerVector) && VectorUsable(SystemManagerDataVector);
}

bool IsAppActive(uint16_t appId)
{
    // This test must come before the calls below, which need a System Manager to answer them.
    if (!SystemManagerPresent())
        return false;
    // The table's address comes back as a far pointer, segment in the high word and offset in the
    // low one.
    uint32_t table = SystemManagerCall(TaskTableFunction);
    uint16_t segment = static_cast<uint16_t>(table >> 16);
    uint16_t offset = static_cast<uint16_t>(table & 0xFFFF);
    uint16_t count = static_cast<uint16_t>(SystemManagerCall(TaskCountFunction) & 0xFFFF);
    // An id may stand in several entries, so an inactive match does not end the search. With a
    // count of 0 the answer is false.
    for (uint16_t i = 0; i < count; i++) {
        if (PeekWord(segment, static_cast<uint16_t>(offset + TaskAppIdAt)) == appId
            && PeekByte(segment, static_cast<uint16_t>(offset + TaskActiveAt)) != 0)
            return true;
        offset = static_cast<uint16_t>(offset + TaskEntrySize);
    }
    return false;
}

// Sends a key as its press and release codes, with Ctrl and Alt pressed around it when flagged and
// released in reverse order.
void InjectKey(uint16_t key, uint16_t flags)
{
    uint8_t code = static_cast<uint8_t>(key & 0xFF);
    uint8_t correction = 0;
    // The correction makes Shift fit the key. With left Shift held and an unshifted key, AAh goes
    // out before the key and AAh ^ 80h = 2Ah after it, which puts Shift back down.
    if ((flags & InjectKeepShift) == 0) {
        bool shiftHeld = (ShiftFlags() & ShiftHeldBits) != 0;
        bool shifted = (code & KeyShifted) != 0;
        if (shiftHeld && !shifted)
            correction = LeftShiftBreak;
        else if (!shiftHeld && shifted)
            correction = LeftShiftMake;
        if (correction != 0)
            SendScanCode(correction);
    }
    if ((flags & InjectCtrl) != 0)
        SendScanCode(CtrlMake);
    if ((flags & InjectAlt) != 0)
        SendScanCode(AltMake);
    SendScanCode(static_cast<uint8_t>(code & 0x7F));
    // A release code is the press code with bit 7 set: 10h is released by 90h.
    SendScanCode(static_cast<uint8_t>(code | 0x80));
    if (correction != 0)
        SendScanCode(static_cast<uint8_t>(correction ^ 0x80));
    if ((flags & InjectAlt) != 0)
        SendScanCode(AltBreak);
    if ((flags & InjectCtrl) != 0)
        SendScanCode(CtrlBreak);
}

void CheckPalmtop()
{
    int16_t model = GetPalmtopModel();
    if (model != 100 && model != 200)
        ReportError(ExitMachineOrCalcFile, "This program will only work on an HPLX palmtop!");
    if (InTrial() || !IsAppActive(CalcAppId))
        return;   // a trial only reads Calc's file, which is harmless while Calc runs
    PrintError("Calc is running - ");
    // Keys typed earlier must not mix with the closing sequence.
    DiscardWaitingKeys();
    for (const uint16_t* key = CalcCloseKeys; *key != 0; key++)
        InjectKey(*key, 0);
    DiscardWaitingKeys();
    // The task table is asked again, because sending the keys does not prove that Calc closed.
    PrintError(IsAppActive(CalcAppId) ? "Please close it\n" : "closed\n");
}
