// The host platform's test controls over failures: the countdown that makes the nth step
// of a kind fail, the stop that ends a run dead before a step, memory with a count of what
// is live, and the end of the process (trapped for fuzz targets).
#include "platform/host_internal.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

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

// The files the platform has open, each with the last component of its name, so that a
// fault can be aimed at a call on it and a trapped end can close it.
const int TrackedFiles = 256;
const size_t TrackedNameRoom = 64;
bool openFiles[TrackedFiles];
char openNames[TrackedFiles][TrackedNameRoom];

// The last component of a path, DOS or host.
const char* LastComponent(const char* path)
{
    const char* last = path;
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            last = p + 1;
    return last;
}

}  // namespace

jmp_buf* endTrap = nullptr;
int16_t trappedStatus = 0;

namespace {

bool endedDead = false;   // the last trapped end was a stop (SimStopAt), not the program's

// A stop the countdown reaches: the process ends there, as a reset would, with nothing
// flushed and nothing closed. Under a trap (a part of a run in the test process, where
// there is no child to end) the trap takes it: the files are closed with their buffers
// lost, and no end action runs.
void StopDead()
{
    if (endTrap != nullptr) {
        ReleaseOpenByteStreams();
        CloseTrackedFiles();
        trappedStatus = SimStoppedStatus;
        endedDead = true;
        longjmp(*endTrap, 1);
    }
    _exit(SimStoppedStatus);
}

}  // namespace

bool SimEndedDead()
{
    return endedDead;
}

namespace {

bool writesFillDisk = false;

}  // namespace

void SimFillDiskOnWriteFaults(bool full)
{
    writesFillDisk = full;
}

bool SimWritesFillDisk()
{
    return writesFillDisk;
}

bool ShouldFail(FaultKind kind, const char* name, uint32_t offset)
{
    steps++;
    if (stopAt != 0 && steps >= stopAt)
        StopDead();
    calls[kind]++;
    const char* component = name != nullptr ? LastComponent(name) : nullptr;
    bool fail = false;
    for (int i = 0; i < AimRoom; i++) {
        FaultAim* aim = &aims[i];
        if (!aim->armed || aim->kind != kind || offset < aim->from)
            continue;
        if (aim->file[0] != '\0' && (component == nullptr || strcasecmp(component, aim->file) != 0))
            continue;
        aim->seen++;
        if (aim->stop && aim->seen == aim->nth)
            StopDead();
        if (aim->seen == aim->nth || (aim->persistent && aim->seen > aim->nth))
            fail = true;
    }
    if (fail)
        injectedFaults++;
    return fail;
}

bool ShouldFailOn(FaultKind kind, int fd, uint32_t offset)
{
    return ShouldFail(kind, fd >= 0 && fd < TrackedFiles ? openNames[fd] : nullptr, offset);
}

void TrackFile(int fd, bool open, const char* name)
{
    if (fd < 0 || fd >= TrackedFiles)
        return;
    openFiles[fd] = open;
    snprintf(openNames[fd], TrackedNameRoom, "%s", open && name != nullptr ? LastComponent(name) : "");
}

void CloseTrackedFiles()
{
    for (int fd = 3; fd < TrackedFiles; fd++)
        if (openFiles[fd]) {
            CloseHostNative(fd);
            openFiles[fd] = false;
        }
}

// ---- Test controls ----

namespace {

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

int32_t SimStepCount()
{
    return steps;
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

// ---- Memory ----

void* AllocMemory(uint32_t size)
{
    if (ShouldFail(FaultAlloc))
        return nullptr;
    void* memory = malloc(size != 0 ? size : 1);
    if (memory != nullptr)
        liveAllocations++;
    return memory;
}

void FreeMemory(void* memory)
{
    if (memory == nullptr)
        return;
    liveAllocations--;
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

// ---- The end of the process ----

void EndProcess(int16_t status)
{
    fflush(stdout);
    fflush(stderr);
    if (endTrap != nullptr) {
        // A trapped end: the files are closed (text files' buffers are lost with them), and
        // the blocks of the byte streams left open released.
        ReleaseOpenByteStreams();
        CloseTrackedFiles();
        trappedStatus = static_cast<int16_t>(status & 0xFF);
        longjmp(*endTrap, 1);
    }
    exit(status & 0xFF);
}
