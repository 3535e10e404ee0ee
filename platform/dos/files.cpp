// The palmtop's files: binary files through DOS handles, the primitives a replacement is
// made of (DOS renames only onto a free name, so the old file is deleted first), and the
// program's own path. One program runs at a time: there is no lock to take.
// Each is DOS's own call (platform/dos/interrupts.h), without the C library's file layer.
#include "platform/common/system.h"
#include "platform/dos/interrupts.h"
#include "platform/platform.h"

#include <string.h>

namespace {

const uint16_t FromStart = 0;            // MoveFilePlace's origins
const uint16_t FromEnd = 2;
const uint16_t ReadOnlyAttribute = 0x01;
const uint16_t FolderAttribute = 0x10;

inline bool Failed(uint32_t answer)
{
    return (answer >> 16) != 0;
}

inline int16_t HandleOf(uint32_t answer)
{
    return Failed(answer) ? static_cast<int16_t>(NoFile) : static_cast<int16_t>(answer);
}

// DOS's error 2 or 3 for a name: no such file, no such folder.
inline bool NoSuchName(uint32_t answer)
{
    uint16_t error = static_cast<uint16_t>(answer);
    return Failed(answer) && (error == 2 || error == 3);
}

}  // namespace

// ---- Binary files ----

int16_t OpenBinaryRead(const char* path)
{
    return HandleOf(CallDosAt(OpenForReading, 0, 0, path));
}

int16_t CreateBinaryWrite(const char* path)
{
    return HandleOf(CallDosAt(CreateFile, 0, 0, path));
}

bool RemoveFile(const char* path)
{
    return !Failed(CallDosAt(DeleteFile, 0, 0, path));
}

bool FileExists(const char* path)
{
    // Any answer but "no such file or folder" may hide a file.
    return !NoSuchName(FileAttributes(path));
}

int32_t SeekBinaryEnd(int16_t file)
{
    int32_t length = MoveFilePlace(file, FromEnd, 0);
    return length < 0 ? -1 : length;   // past 2 GB: a failure, as the C library's call gave it
}

bool SeekBinary(int16_t file, uint32_t offset)
{
    int32_t at = MoveFilePlace(file, FromStart, offset);
    return at != -1L && static_cast<uint32_t>(at) == offset;
}

int32_t ReadBinary(int16_t file, void* buffer, uint32_t count)
{
    uint16_t asked = static_cast<uint16_t>(count > 0xFFF0UL ? 0xFFF0UL : count);
    uint32_t got = CallDosAt(ReadHandle, file, asked, buffer);
    return Failed(got) ? -1 : static_cast<int32_t>(static_cast<uint16_t>(got));
}

int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count)
{
    uint32_t answer = CallDosAt(WriteHandle, file, count, buffer);
    if (Failed(answer))
        return -1;
    uint16_t put = static_cast<uint16_t>(answer);
    if (put < count)
        NoteDiskFull(count);   // DOS writes less than asked only on a full disk
    return static_cast<int32_t>(put);
}

bool CloseBinary(int16_t file)
{
    return !Failed(CallDosAt(CloseHandle, file, 0, 0));
}

// ---- The primitives of a replacement (common/replace.cpp puts them in order) ----

bool NameReplacement(const char* path, bool followLinks, ReplacementNames* names)
{
    (void)followLinks;   // DOS has no links
    if (strlen(path) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(names->target, path);
    return FormPathWithExtension(path, ".$$T", names->writing) && FormPathWithExtension(path, ".$$$", names->whole);
}

bool NativeExists(const char* name)
{
    return FileExists(name);
}

bool NativeIsFolder(const char* name)
{
    uint32_t attributes = FileAttributes(name);
    return !Failed(attributes) && (attributes & FolderAttribute) != 0;
}

bool NativeReadOnly(const char* name)
{
    // A name DOS cannot tell about, but for a missing one, counts as read-only.
    uint32_t attributes = FileAttributes(name);
    return Failed(attributes) ? !NoSuchName(attributes) : (attributes & ReadOnlyAttribute) != 0;
}

int16_t CreateNewNative(const char* name)
{
    if (!RemoveNative(name))
        return NoFile;
    return HandleOf(CallDosAt(CreateNewFile, 0, 0, name));
}

bool CommitFile(int16_t file)
{
    return !Failed(CallDosAt(CommitHandle, file, 0, 0));
}

bool RenameNative(const char* from, const char* to)
{
    return RenameFile(from, to) == 0;
}

bool CopyModeNative(const char* from, const char* to)
{
    (void)from;   // the old file was not read-only, and the new one is an ordinary file
    (void)to;
    return true;
}

// DOS renames only onto a free name: the old file is deleted first.
bool ReplaceNative(const char* whole, const char* target, bool existed)
{
    if (existed && !RemoveFile(target))
        return false;
    return RenameFile(whole, target) == 0;
}

bool RemoveNative(const char* name)
{
    return RemoveFile(name) || !FileExists(name);
}

int16_t OpenNativeRead(const char* name)
{
    return OpenBinaryRead(name);
}

bool HoldRunLock(const char* path)
{
    (void)path;   // one program runs at a time
    return true;
}

// ---- The program's own path ----

int16_t GetConfigPathSet(char*)
{
    return ConfigPathNotSet;   // on the palmtop the configuration file is always beside the program
}

const char* ConfigPathSetting()
{
    return 0;
}

const char* ShownPath(const char* path)
{
    return path;
}

// GetProgramPath: platform/dos/ownpath.cpp for the daily program, startedpath.cpp for
// its companion.
