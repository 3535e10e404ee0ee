// The palmtop guard: the run goes on only on an HP 100LX or 200LX, and a running Calc is
// closed by injected key strokes before its environment file is touched.
#ifndef KAMBIO_GUARD_H
#define KAMBIO_GUARD_H

#include <stdint.h>

const uint16_t CalcAppId = 0xC000;   // Calc's application id in the System Manager's task table

// Flags and key bits of InjectKey.
const uint16_t KeyShifted = 0x80;       // key bit 7: the key is to be seen with Shift held
const uint16_t InjectCtrl = 1;          // wrap the key in Ctrl press and release
const uint16_t InjectKeepShift = 2;     // leave the Shift state alone
const uint16_t InjectAlt = 4;           // wrap the key in Alt press and release

// Returns when the run may go on; on a machine other than an HP 100LX or 200LX it ends
// the run with status 1. Reports "Calc is running - " and the outcome when it closes Calc;
// a trial leaves Calc alone.
void CheckPalmtop();

// 0 (no HP palmtop, or an unknown version), 95, 100 or 200, from the palmtop BIOS.
int16_t GetPalmtopModel();

// True when interrupt vectors 7Eh and 7Fh are both set and neither handler starts with IRET.
bool SystemManagerPresent();

// True when the System Manager's task table holds a running task with that id.
bool IsAppActive(uint16_t appId);

// Feeds one key press and release (the low byte of key) to the keyboard handler, with the
// Shift, Ctrl and Alt handling the flags ask for.
void InjectKey(uint16_t key, uint16_t flags);

#endif
