// The simulation's judgement of the PC platform's calls: the countdowns that make the nth
// call of a kind fail or stop the run dead, the count of every call and of the memory that
// is live, the trap that ends a part of a run in place of the process, and the settings the
// tests ask for (a full disk behind a write fault, DOS's two-step replacement, the
// program's path). It decides; pc/ does what it decides.
#include "platform/sim/sim.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// A fault aimed at calls of one kind, on one file or on all.
struct FaultAim {
    FaultKind kind;
    char file[64];       // the last component of the file's name; empty: every file
    int32_t nth;         // the matching call that fails first
    int32_t seen;        // matching calls so far
    uint32_t from;       // reads: only those starting at or after this offset match
    bool persistent;
    bool stop;           // the run stops dead before that call instead
    bool armed;
};

const int AimRoom = 8;
FaultAim aims[AimRoom];
int32_t calls[FaultKindCount];
int32_t injectedFaults = 0;
int32_t liveAllocations = 0;
int32_t steps = 0;
int32_t stopAt = 0;      // 0: no stop armed

jmp_buf* endTrap = nullptr;
int16_t trappedStatus = 0;
bool endedDead = false;   // the last trapped end was a stop, not the program's own end
bool writesFillDisk = false;
bool replaceAsDos = false;
char programPath[4096];

void Aim(FaultKind kind, const char* file, int32_t nth, bool persistent, uint32_t from, bool stop)
{
    for (int i = 0; i < AimRoom; i++) {
        FaultAim* aim = &aims[i];
        if (aim->armed)
            continue;
        aim->kind = kind;
        snprintf(aim->file, sizeof aim->file, "%s", file != nullptr ? file : "");
        aim->nth = nth;
        aim->seen = 0;
        aim->from = from;
        aim->persistent = persistent;
        aim->stop = stop;
        aim->armed = nth > 0;
        return;
    }
    fprintf(stderr, "SimAimFault: no room for another aim\n");
    abort();
}

}  // namespace

const char* FaultName(const char* path)
{
    const char* last = path;
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            last = p + 1;
    return last;
}

SimVerdict JudgeCall(FaultKind kind, const char* name, uint32_t offset)
{
    steps++;
    if (stopAt != 0 && steps >= stopAt)
        return SimStop;
    calls[kind]++;
    const char* component = name != nullptr ? FaultName(name) : nullptr;
    bool fail = false;
    for (int i = 0; i < AimRoom; i++) {
        FaultAim* aim = &aims[i];
        if (!aim->armed || aim->kind != kind || offset < aim->from)
            continue;
        if (aim->file[0] != '\0' && (component == nullptr || strcasecmp(component, aim->file) != 0))
            continue;
        aim->seen++;
        if (aim->stop && aim->seen == aim->nth)
            return SimStop;
        if (aim->seen == aim->nth || (aim->persistent && aim->seen > aim->nth))
            fail = true;
    }
    if (!fail)
        return SimGo;
    injectedFaults++;
    return SimFail;
}

jmp_buf* SimEndTrap()
{
    return endTrap;
}

void NoteTrappedEnd(int16_t status, bool dead)
{
    trappedStatus = status;
    endedDead = dead;
}

void CountAllocation(int16_t change)
{
    liveAllocations += change;
}

const char* SimProgramPath()
{
    return programPath[0] != '\0' ? programPath : nullptr;
}

bool SimReplacesAsDos()
{
    return replaceAsDos;
}

// ---- Test controls ----

void SimAimFault(FaultKind kind, const char* file, int32_t nth, bool persistent, uint32_t from)
{
    Aim(kind, file, nth, persistent, from, false);
}

void SimStopAt(FaultKind kind, const char* file, int32_t nth)
{
    Aim(kind, file, nth, false, 0, true);
}

void SimFailNth(FaultKind kind, int32_t nth, bool persistent)
{
    SimAimFault(kind, nullptr, nth, persistent);
}

void SimClearFaults()
{
    for (int i = 0; i < AimRoom; i++)
        aims[i].armed = false;
    for (int kind = 0; kind < FaultKindCount; kind++)
        calls[kind] = 0;
    injectedFaults = 0;
    steps = 0;
    stopAt = 0;
}

int32_t SimCallCount(FaultKind kind)
{
    return calls[kind];
}

int32_t SimInjectedCount()
{
    return injectedFaults;
}

int32_t SimLiveAllocations()
{
    return liveAllocations;
}

void SimStopAtStep(int32_t nth)
{
    stopAt = nth > 0 ? steps + nth : 0;
}

void SimTrapEndProcess(jmp_buf* trap)
{
    endedDead = false;
    endTrap = trap;
}

int16_t SimTrappedStatus()
{
    return trappedStatus;
}

bool SimEndedDead()
{
    return endedDead;
}

void SimFillDiskOnWriteFaults(bool full)
{
    writesFillDisk = full;
}

bool SimWritesFillDisk()
{
    return writesFillDisk;
}

void SimReplaceAsDos(bool twoSteps)
{
    replaceAsDos = twoSteps;
}

void SimSetProgramPath(const char* path)
{
    snprintf(programPath, sizeof programPath, "%s", path != nullptr ? path : "");
}
