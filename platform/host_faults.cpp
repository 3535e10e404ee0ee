// The host platform's test controls over failures: the countdown that makes the nth step
// of a kind fail, the stop that ends a run dead before a step, memory with a count of what
// is live, and the end of the process (trapped for fuzz targets).
#include "platform/host_internal.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

struct FaultCounter {
    int32_t calls;
    int32_t failAt;     // 0: no fault armed
    bool persistent;
};

FaultCounter faults[FaultKindCount];
int32_t injectedFaults = 0;
int32_t liveAllocations = 0;
int32_t steps = 0;
int32_t stopAt = 0;      // 0: no stop armed

const int TrackedFiles = 256;
bool openFiles[TrackedFiles];

}  // namespace

jmp_buf* endTrap = nullptr;
int16_t trappedStatus = 0;

bool ShouldFail(FaultKind kind)
{
    steps++;
    if (stopAt != 0 && steps >= stopAt)
        _exit(SimStoppedStatus);   // as a reset would: nothing flushed, nothing closed
    FaultCounter* counter = &faults[kind];
    counter->calls++;
    if (counter->failAt == 0)
        return false;
    if (counter->calls == counter->failAt || (counter->persistent && counter->calls > counter->failAt)) {
        injectedFaults++;
        return true;
    }
    return false;
}

void TrackFile(int fd, bool open)
{
    if (fd >= 0 && fd < TrackedFiles)
        openFiles[fd] = open;
}

void CloseTrackedFiles()
{
    for (int fd = 3; fd < TrackedFiles; fd++)
        if (openFiles[fd]) {
            close(fd);
            openFiles[fd] = false;
        }
}

// ---- Test controls ----

void SimFailNth(FaultKind kind, int32_t nth, bool persistent)
{
    faults[kind].failAt = faults[kind].calls + nth;
    faults[kind].persistent = persistent;
}

void SimClearFaults()
{
    for (int kind = 0; kind < FaultKindCount; kind++) {
        faults[kind].calls = 0;
        faults[kind].failAt = 0;
        faults[kind].persistent = false;
    }
    injectedFaults = 0;
    steps = 0;
    stopAt = 0;
}

int32_t SimCallCount(FaultKind kind)
{
    return faults[kind].calls;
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
