// The palmtop's files: binary files through DOS handles, the primitives a replacement is
// made of (DOS renames only onto a free name, so the old file is deleted first), and the
// program's own path. One program runs at a time: there is no lock to take.
#include "platform/common/system.h"
#include "platform/dos/interrupts.h"
#include "platform/platform.h"

#include <dos.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- Binary files ----

int16_t OpenBinaryRead(const char* path)
{
    int handle;
    if (_dos_open(path, O_RDONLY, &handle) != 0)
        return NoFile;
    return static_cast<int16_t>(handle);
}

int16_t CreateBinaryWrite(const char* path)
{
    int handle;
    if (_dos_creat(path, _A_NORMAL, &handle) != 0)
        return NoFile;
    return static_cast<int16_t>(handle);
}

bool RemoveFile(const char* path)
{
    return remove(path) == 0;
}

bool FileExists(const char* path)
{
    // DOS error 2 or 3: no such file, no such folder; any other answer may hide a file.
    unsigned attributes;
    unsigned error = _dos_getfileattr(path, &attributes);
    return error != 2 && error != 3;
}

int32_t SeekBinaryEnd(int16_t file)
{
    long length = lseek(file, 0L, SEEK_END);
    return length < 0 ? -1 : static_cast<int32_t>(length);
}

bool SeekBinary(int16_t file, uint32_t offset)
{
    long at = lseek(file, static_cast<long>(offset), SEEK_SET);
    return at != -1L && static_cast<uint32_t>(at) == offset;
}

int32_t ReadBinary(int16_t file, void* buffer, uint32_t count)
{
    unsigned got;
    if (_dos_read(file, buffer, static_cast<unsigned>(count > 0xFFF0UL ? 0xFFF0UL : count), &got) != 0)
        return -1;
    return static_cast<int32_t>(got);
}

int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count)
{
    unsigned put;
    if (_dos_write(file, buffer, count, &put) != 0)
        return -1;
    if (put < count)
        NoteDiskFull(count);   // DOS writes less than asked only on a full disk
    return static_cast<int32_t>(put);
}

bool CloseBinary(int16_t file)
{
    return _dos_close(file) == 0;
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
    unsigned attributes;
    return _dos_getfileattr(name, &attributes) == 0 && (attributes & _A_SUBDIR) != 0;
}

bool NativeReadOnly(const char* name)
{
    unsigned attributes;
    unsigned error = _dos_getfileattr(name, &attributes);
    return error == 0 ? (attributes & _A_RDONLY) != 0 : error != 2 && error != 3;
}

int16_t CreateNewNative(const char* name)
{
    int handle;
    if (!RemoveNative(name) || _dos_creatnew(name, _A_NORMAL, &handle) != 0)
        return NoFile;
    return static_cast<int16_t>(handle);
}

bool CommitFile(int16_t file)
{
    return _dos_commit(file) == 0;
}

bool RenameNative(const char* from, const char* to)
{
    return rename(from, to) == 0;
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
    if (existed && remove(target) != 0)
        return false;
    return rename(whole, target) == 0;
}

bool RemoveNative(const char* name)
{
    return remove(name) == 0 || !FileExists(name);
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
