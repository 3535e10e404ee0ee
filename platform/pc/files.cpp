// Binary files by their DOS names on a PC, over the system's descriptors (pc/native.h):
// each call asks the simulation first (a test may make it fail, or stop the run dead
// before it), and the files open are tracked by name, for the faults aimed at them and
// for a trapped end.
#include "platform/common/system.h"
#include "platform/pc/pc.h"

#include <stdio.h>
#include <string.h>

namespace {

// The files the platform has open, each with the name a fault is aimed by.
const int TrackedFiles = 256;
const size_t TrackedNameRoom = 64;
bool openFiles[TrackedFiles];
char openNames[TrackedFiles][TrackedNameRoom];

// Opens the host file the DOS path names for reading, or for writing (created, or
// emptied); -1 on failure.
int OpenDosFile(const char* dos, bool write)
{
    if (CallFails(FaultOpen, dos))
        return -1;
    char host[HostPathMax];
    if (!ResolvePath(dos, host))
        return -1;
    int fd = OpenHostFile(host, write);
    TrackFile(fd, true, dos);
    return fd;
}

}  // namespace

bool CallFails(FaultKind kind, const char* name, uint32_t offset)
{
    SimVerdict verdict = JudgeCall(kind, name, offset);
    if (verdict == SimStop)
        StopDead();
    return verdict == SimFail;
}

bool CallFailsOn(FaultKind kind, int fd, uint32_t offset)
{
    return CallFails(kind, fd >= 0 && fd < TrackedFiles ? openNames[fd] : nullptr, offset);
}

void TrackFile(int fd, bool open, const char* name)
{
    if (fd < 0 || fd >= TrackedFiles)
        return;
    openFiles[fd] = open;
    snprintf(openNames[fd], TrackedNameRoom, "%s", open && name != nullptr ? FaultName(name) : "");
}

void CloseTrackedFiles()
{
    for (int fd = 3; fd < TrackedFiles; fd++)
        if (openFiles[fd]) {
            CloseHostFile(fd);
            openFiles[fd] = false;
        }
}

int16_t OpenBinaryRead(const char* path)
{
    int fd = OpenDosFile(path, false);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

int16_t CreateBinaryWrite(const char* path)
{
    int fd = OpenDosFile(path, true);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

int32_t SeekBinaryEnd(int16_t file)
{
    return CallFailsOn(FaultSeek, file) ? -1 : SeekHostEnd(file);
}

bool SeekBinary(int16_t file, uint32_t offset)
{
    return !CallFailsOn(FaultSeek, file) && SeekHost(file, offset);
}

int32_t ReadBinary(int16_t file, void* buffer, uint32_t count)
{
    return CallFailsOn(FaultRead, file, HostFileOffset(file)) ? -1 : ReadHost(file, buffer, count);
}

int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count)
{
    // A write fault a test aims may stand for a full disk; a real one says so itself.
    bool injected = CallFailsOn(FaultWrite, file);
    int32_t put = injected ? -1 : WriteHost(file, buffer, count);
    if (put < 0 && (injected ? SimWritesFillDisk() : HostSaysDiskFull()))
        NoteDiskFull(count);
    return put;
}

bool CloseBinary(int16_t file)
{
    bool failed = CallFailsOn(FaultClose, file);
    TrackFile(file, false);
    bool closed = CloseHostFile(file);
    return closed && !failed;
}

bool RemoveFile(const char* path)
{
    if (CallFails(FaultCleanup, path))
        return false;
    char host[HostPathMax];
    return ResolvePath(path, host) && DeleteHostFile(host);
}

bool FileExists(const char* path)
{
    if (CallFails(FaultExists, path))
        return true;   // it cannot be told: it may be there
    char host[HostPathMax];
    PathMapping mapped = MapPath(path, host);
    if (mapped != PathMapped)
        return mapped == PathTooLong;   // a drive that is not there holds nothing
    return !HostEntryMissing(host);
}
