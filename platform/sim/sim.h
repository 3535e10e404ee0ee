// The simulation of the PC builds: the palmtop a PC stands in for, and the test controls
// that make the PC platform's calls fail or stop. The tests, fuzzers and benchmarks set
// it through the controls below; the PC platform (pc/) asks it what to do before each
// call (the last section). It decides whether a call fails, stops or goes, and does none
// of the work itself. No logic module includes this header.
#ifndef KAMBIO_SIM_H
#define KAMBIO_SIM_H

#include <setjmp.h>
#include <stdint.h>

// The kinds of platform call a fault can be aimed at.
enum FaultKind {
    FaultAlloc = 0,
    FaultOpen,
    FaultRead,
    FaultWrite,
    FaultClose,
    FaultSeek,
    FaultRename,    // a rename or a deletion that puts a replacement in place
    FaultExists,    // the test whether a file exists, or is read-only
    FaultList,      // the listing of a folder, to find a DOS name in it
    FaultReadLink,  // the reading of a symbolic link
    FaultChmod,     // the old file's permission bits given to its replacement
    FaultCleanup,   // the removal of a replacement that is not to be used, or of a leftover
    FaultSync,      // a replacement flushed to the disk
    FaultLock,      // the lock of Calc's folder, one run at a time
    FaultKindCount
};

// Aims a fault at the nth call (1 = the next one) of that kind from now on the file named
// file: the last component of the name the platform was given, in any case ("calc.$$T",
// "RATES.HTM"; a folder listing is named after its folder), or none for every file (and
// allocations). A read counts only when it starts at or after the file offset from. With
// persistent every later such call fails too. Up to eight aims stand at once.
void SimAimFault(FaultKind kind, const char* file, int32_t nth, bool persistent = false, uint32_t from = 0);
// The same for every file: the nth call of that kind from now.
void SimFailNth(FaultKind kind, int32_t nth, bool persistent);
// Removes every armed fault and zeroes the counters.
void SimClearFaults();
// Calls of that kind since the last SimClearFaults.
int32_t SimCallCount(FaultKind kind);
// Failures injected since the last SimClearFaults.
int32_t SimInjectedCount();
// Allocations from AllocMemory not yet released.
int32_t SimLiveAllocations();

// The status a stopped run ends with.
const int16_t SimStoppedStatus = 250;
// Stops the run dead before its nth step (1 = the next one), as a reset, a hang or a
// card pulled would: every allocation, open, read, write, close, seek, rename and
// deletion is a step. Nothing is flushed or closed; the process ends with
// SimStoppedStatus. 0 stops nothing.
void SimStopAtStep(int32_t nth);
// Stops the run dead, as SimStopAtStep does, before the nth call of that kind from now on
// the file named file (as SimAimFault names files).
void SimStopAt(FaultKind kind, const char* file, int32_t nth);
// Makes every write fault injected from now on stand for a full disk, as the system says
// it (false: a write error of no known cause).
void SimFillDiskOnWriteFaults(bool full);
// True while it is set.
bool SimWritesFillDisk();

// Makes a file's replacement take two steps as on DOS: the old file deleted, then the
// new one renamed into its place (false: one atomic rename, the host's own way).
void SimReplaceAsDos(bool twoSteps);

// Makes EndProcess close every file the platform opened and jump to trap instead of ending
// the process (for fuzz targets, which must go on); none restores the real end.
void SimTrapEndProcess(jmp_buf* trap);
// The status given to the EndProcess that last jumped to the trap.
int16_t SimTrappedStatus();
// True when the last trapped end was a stop of SimStopAt's, not the program's own end.
bool SimEndedDead();
// Lets go of the run lock a run in the test process took (a process's own end does it).
void SimReleaseRunLock();

// Makes GetProgramPath give path (none: the real path of the executable again).
void SimSetProgramPath(const char* path);

// Console input from text instead of standard input (for in-process tests); none restores it.
void SimSetConsoleInput(const char* keys);
// Console output (WriteConsole and echo) collected since the last SimSetConsoleInput.
const char* SimConsoleOutput();
// Adds keys to the console input a test set (the simulated keyboard handler leaves keys
// behind); nothing when none is set.
void SimAppendConsoleInput(const char* keys);

// ---- The simulated palmtop ----

const uint32_t SimMemorySize = 0x20000;   // the first 128 KB of real-mode memory

// Puts the palmtop back in its default state: a 200LX, no System Manager, memory all zero,
// no shift key held, no scan code recorded, Calc not closing.
void SimResetPalmtop();
void SimSetMachineId(uint16_t bx, uint16_t cx, uint8_t dh);
// Writes into the real-mode memory image at segment:offset.
void SimPokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void SimPokeWord(uint16_t segment, uint16_t offset, uint16_t value);
// What functions 490Dh (the task table address) and 4F14h (its entry count) answer.
void SimSetTaskTable(uint16_t segment, uint16_t offset, uint16_t count);
// True once a System Manager call went where none answers it (no System Manager, or a
// function it does not know), as would hang or crash a real palmtop.
bool SimPalmtopCrashed();
void SimSetShiftFlags(uint8_t flags);
// Scan codes sent to the keyboard handler since the last reset.
int32_t SimScanCodeCount();
const uint8_t* SimScanCodes();
// When set, the keyboard handler clears the active byte of the task entry at segment:offset
// once it has seen the full closing sequence, and then adds the keys to console input.
void SimCloseCalcOnKeys(uint16_t segment, uint16_t offset, const char* keysLeftBehind);

// ---- What the PC platform asks of the simulation ----

// The name a fault is aimed by: the last component of a path, DOS or the PC's own.
const char* FaultName(const char* path);
// What becomes of a call: it goes, it fails, or the run stops dead before it.
enum SimVerdict { SimGo = 0, SimFail, SimStop };
// Counts a call of that kind on the file named name (none: no file), which starts at
// offset (reads), and gives what becomes of it.
SimVerdict JudgeCall(FaultKind kind, const char* name, uint32_t offset);
// The trap that ends a part of a run in place of the process (none: a real end), and the
// note of how the last trapped end ended: with its status, and dead (a stop) or not.
jmp_buf* SimEndTrap();
void NoteTrappedEnd(int16_t status, bool dead);
// Counts an allocation made (+1) or released (-1).
void CountAllocation(int16_t change);
// The program path a test set (none: the real one).
const char* SimProgramPath();
// True while the tests ask for DOS's two-step replacement (SimReplaceAsDos).
bool SimReplacesAsDos();
// The console input a test set: SimKeysSet() tells whether there is one; SimPeekKey()
// gives its next key without taking it (-1 at its end), SimTakeKey() takes it; the
// console output written meanwhile is kept (SimKeepConsoleOutput).
bool SimKeysSet();
// How many times a test set console input (a new one starts its lines afresh).
int32_t SimKeysSetCount();
int SimPeekKey();
void SimTakeKey();
void SimKeepConsoleOutput(const char* text, uint32_t length);

#endif
