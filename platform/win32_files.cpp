// The files of the Windows platform: the Win32 calls under what the PC platforms share
// (pc_files.cpp), binary files, the primitives the replacement of a file whole is made of
// (common.cpp puts them in order), and the lock that lets one run at a time update Calc's
// folder. Files are opened with CreateFileW, their paths turned from the program's bytes
// (the system's ANSI code page, as the command line and the environment give them) into
// UTF-16, and then held as C runtime descriptors, so that the shared text files can wrap
// them in C streams as on Linux.
#include "platform/host_internal.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include "platform/win32/system.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace {

// The UTF-16 form of a host path as the Win32 calls take it, absolute and with the prefix
// \\?\ , so that every name names a file in its folder (NUL, CON or COM1 among them,
// never a device) and long paths fit: a relative path joined to the current folder, one
// backslash between two names, "." and ".." worked out, and each name without the points
// and blanks that end it, which Windows drops from a plain path. A \\?\ path or a network
// path the user wrote stays as written, its slashes made backslashes. False when it does
// not fit in room.
bool WidePath(const char* host, wchar_t* wide, int room)
{
    wchar_t given[HostPathMax + 8];
    if (MultiByteToWideChar(CP_ACP, 0, host, -1, given, HostPathMax + 8) <= 0)
        return false;
    bool own = given[0] != L'\0' && (given[0] == L'\\' || given[0] == L'/') && (given[1] == L'\\' || given[1] == L'/');
    wchar_t joined[2 * (HostPathMax + 8)];
    const int JoinedRoom = 2 * (HostPathMax + 8);
    if (own) {
        wcscpy(joined, given);
    } else {
        bool drive = given[0] != L'\0' && given[1] == L':';
        bool rooted = drive ? given[2] == L'\\' || given[2] == L'/' : given[0] == L'\\' || given[0] == L'/';
        wchar_t folder[HostPathMax + 8];
        if (!(drive && rooted)) {
            DWORD length = GetCurrentDirectoryW(HostPathMax + 8, folder);
            if (length == 0 || length >= static_cast<DWORD>(HostPathMax + 8))
                return false;
        }
        if (drive && rooted)
            joined[0] = L'\0';
        else if (drive)   // a drive and a name: from that drive's root
            swprintf(joined, JoinedRoom, L"%lc:\\", given[0]);
        else if (rooted)  // the root of the current folder's drive
            swprintf(joined, JoinedRoom, L"%lc:", folder[0]);
        else
            swprintf(joined, JoinedRoom, L"%ls\\", folder);
        if (wcslen(joined) + wcslen(given) >= static_cast<size_t>(JoinedRoom))
            return false;
        wcscat(joined, drive && !rooted ? given + 2 : given);
    }
    // Each name in turn; an own path keeps its names as written.
    int length = 0;
    const wchar_t* from = joined;
    if (!own) {
        if (room < 7)
            return false;
        wcscpy(wide, L"\\\\?\\");
        wide[4] = joined[0];
        wide[5] = L':';
        length = 6;
        from = joined + 2;
    } else {
        if (room < 3)
            return false;
        wcscpy(wide, L"\\\\");
        length = 2;
        from = joined + 2;
    }
    int rootLength = length;
    while (*from != L'\0') {
        while (*from == L'\\' || *from == L'/')
            from++;
        const wchar_t* name = from;
        while (*from != L'\0' && *from != L'\\' && *from != L'/')
            from++;
        int nameLength = static_cast<int>(from - name);
        if (nameLength == 0)
            break;
        if (!own && nameLength == 1 && name[0] == L'.')
            continue;
        if (!own && nameLength == 2 && name[0] == L'.' && name[1] == L'.') {
            while (length > rootLength && wide[length - 1] != L'\\')
                length--;
            if (length > rootLength)
                length--;   // the backslash before the name taken away
            continue;
        }
        if (!own)
            while (nameLength > 0 && (name[nameLength - 1] == L'.' || name[nameLength - 1] == L' '))
                nameLength--;
        bool first = own && length == rootLength;
        if (length + nameLength + 2 >= room)
            return false;
        if (!first)
            wide[length++] = L'\\';
        wmemcpy(wide + length, name, static_cast<size_t>(nameLength));
        length += nameLength;
    }
    if (length == rootLength && !own)
        wide[length++] = L'\\';   // the drive's root
    wide[length] = L'\0';
    return true;
}

// A C runtime descriptor for the handle; -1 (the handle closed) when there is none.
int DescriptorOf(HANDLE handle, bool write)
{
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (write ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

HANDLE HandleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// What stands at the host path: its attributes, or INVALID_FILE_ATTRIBUTES with missing
// telling whether the system said that nothing stands there.
DWORD AttributesOf(const char* host, bool* missing)
{
    wchar_t wide[HostPathMax + 8];
    *missing = false;
    if (!WidePath(host, wide, HostPathMax + 8))
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return attributes;
}

HANDLE OpenWide(const char* host, DWORD access, DWORD creation)
{
    wchar_t wide[HostPathMax + 8];
    if (!WidePath(host, wide, HostPathMax + 8))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// ---- What the shared PC files ask of Windows ----

bool IsHostOwnPath(const char* path)
{
    return path[0] == '\\' && path[1] == '\\';
}

bool SystemSaysDiskFull()
{
    DWORD error = GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || errno == ENOSPC;
}

bool NativeIsFolder(const char* name)
{
    bool missing;
    DWORD attributes = AttributesOf(name, &missing);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HostOwnPathOf(const char* given, char* path, size_t room)
{
    if (IsHostOwnPath(given)) {
        if (strlen(given) >= room)
            return false;
        strcpy(path, given);
        return true;
    }
    wchar_t wide[HostPathMax + 8];
    return WidePath(given, wide, HostPathMax + 8) &&
           WideCharToMultiByte(CP_ACP, 0, wide, -1, path, static_cast<int>(room), nullptr, nullptr) > 0;
}

const char* ShownPath(const char* path)
{
    // \\?\C:\... as C:\...
    bool prefixed = path[0] == '\\' && path[1] == '\\' && path[2] == '?' && path[3] == '\\';
    return prefixed && path[4] != '\0' && path[5] == ':' ? path + 4 : path;
}

const char* LastHostSeparator(const char* path)
{
    const char* back = strrchr(path, '\\');
    const char* slash = strrchr(path, '/');
    return slash != nullptr && (back == nullptr || slash > back) ? slash : back;
}

void FindFolderEntry(const char*, const char*, char*, size_t, bool* exact)
{
    // Windows finds names ignoring case itself: the name as written is the entry.
    *exact = true;
}

int OpenHostNative(const char* host, bool write)
{
    HANDLE handle = write ? OpenWide(host, GENERIC_WRITE, CREATE_ALWAYS) : OpenWide(host, GENERIC_READ, OPEN_EXISTING);
    return DescriptorOf(handle, write);
}

bool CloseHostNative(int fd)
{
    return _close(fd) == 0;
}

int ReadLinkNative(const char*, char*, size_t)
{
    return -1;   // a link on Windows is replaced as the file it stands for is: no link is followed
}

bool HostEntryMissing(const char* host)
{
    bool missing;
    return AttributesOf(host, &missing) == INVALID_FILE_ATTRIBUTES && missing;
}

bool DeleteHostFile(const char* host)
{
    wchar_t wide[HostPathMax + 8];
    return WidePath(host, wide, HostPathMax + 8) && DeleteFileW(wide) != 0;
}

bool HostProgramPath(char* host, size_t room)
{
    wchar_t wide[HostPathMax];
    DWORD length = GetModuleFileNameW(nullptr, wide, HostPathMax);
    if (length == 0 || length >= static_cast<DWORD>(HostPathMax))
        return false;
    // As a path of the PC's own (\\?\C:\...), never one of the palmtop's drives.
    const char* prefix = wide[0] == L'\\' && wide[1] == L'\\' ? "" : "\\\\?\\";
    size_t used = strlen(prefix);
    if (room <= used)
        return false;
    strcpy(host, prefix);
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, host + used, static_cast<int>(room - used), nullptr, nullptr) > 0;
}

// ---- Binary files ----

int32_t SeekBinaryEnd(int16_t file)
{
    if (ShouldFailOn(FaultSeek, file))
        return -1;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER length;
    if (!SetFilePointerEx(HandleOf(file), zero, &length, FILE_END) || length.QuadPart > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(length.QuadPart);
}

bool SeekBinary(int16_t file, uint32_t offset)
{
    if (ShouldFailOn(FaultSeek, file))
        return false;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(HandleOf(file), to, nullptr, FILE_BEGIN) != 0;
}

int32_t ReadBinary(int16_t file, void* buffer, uint32_t count)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER at;
    if (!SetFilePointerEx(HandleOf(file), zero, &at, FILE_CURRENT))
        at.QuadPart = 0;
    if (ShouldFailOn(FaultRead, file, at.QuadPart > 0 && at.QuadPart <= 0xFFFFFFFF ? static_cast<uint32_t>(at.QuadPart) : 0))
        return -1;
    uint32_t done = 0;
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(HandleOf(file), static_cast<char*>(buffer) + done, count - done, &got, nullptr))
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<int32_t>(done);
}

int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count)
{
    if (ShouldFailOn(FaultWrite, file)) {
        if (SimWritesFillDisk())
            NoteDiskFull(count);
        return -1;
    }
    DWORD put = 0;
    if (!WriteFile(HandleOf(file), buffer, count, &put, nullptr) || put != count) {
        if (put != count || SystemSaysDiskFull())
            NoteDiskFull(count);
        return -1;
    }
    return count;
}

// ---- The primitives of a replacement ----

bool NativeReadOnly(const char* name)
{
    if (ShouldFail(FaultExists, name))
        return true;   // it cannot be told: it is not replaced
    bool missing;
    DWORD attributes = AttributesOf(name, &missing);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int16_t CreateNewNative(const char* name)
{
    // A leftover of that name goes first; the new file is then made where nothing stands.
    if (!RemoveNative(name))
        return NoFile;
    if (ShouldFail(FaultOpen, name))
        return NoFile;
    int fd = DescriptorOf(OpenWide(name, GENERIC_WRITE, CREATE_NEW), true);
    if (fd < 0) {
        if (SystemSaysDiskFull())
            NoteDiskFull(0);
        return NoFile;
    }
    TrackFile(fd, true, name);
    NotePending(name);
    return static_cast<int16_t>(fd);
}

bool CommitFile(int16_t file)
{
    if (ShouldFailOn(FaultSync, file))
        return false;
    if (FlushFileBuffers(HandleOf(file)) != 0)
        return true;
    if (SystemSaysDiskFull())
        NoteDiskFull(0);
    return false;
}

bool RenameNative(const char* from, const char* to)
{
    wchar_t wideFrom[HostPathMax + 8];
    wchar_t wideTo[HostPathMax + 8];
    if (ShouldFail(FaultRename, from) || !WidePath(from, wideFrom, HostPathMax + 8) || !WidePath(to, wideTo, HostPathMax + 8)
        || !MoveFileExW(wideFrom, wideTo, MOVEFILE_WRITE_THROUGH))
        return false;
    ForgetPending(from);
    return true;
}

bool CopyModeNative(const char* from, const char* to)
{
    if (ShouldFail(FaultChmod, to))
        return false;
    bool missing;
    DWORD attributes = AttributesOf(from, &missing);
    wchar_t wide[HostPathMax + 8];
    if (attributes == INVALID_FILE_ATTRIBUTES || !WidePath(to, wide, HostPathMax + 8))
        return false;
    const DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    return SetFileAttributesW(wide, (attributes & Kept) != 0 ? attributes & Kept : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool ReplaceNative(const char* whole, const char* target, bool existed)
{
    wchar_t wideWhole[HostPathMax + 8];
    wchar_t wideTarget[HostPathMax + 8];
    if (!WidePath(whole, wideWhole, HostPathMax + 8) || !WidePath(target, wideTarget, HostPathMax + 8))
        return false;
    // One step that replaces and writes through on a PC; the tests can ask for DOS's two.
    if (replaceAsDos && existed && (ShouldFail(FaultRename, target) || !DeleteFileW(wideTarget)))
        return false;
    if (ShouldFail(FaultRename, whole) || !MoveFileExW(wideWhole, wideTarget, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    ForgetPending(whole);
    return true;
}

bool RemoveNative(const char* name)
{
    if (ShouldFail(FaultCleanup, name))
        return false;
    wchar_t wide[HostPathMax + 8];
    if (!WidePath(name, wide, HostPathMax + 8))
        return false;
    if (!DeleteFileW(wide)) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return false;
    }
    ForgetPending(name);
    return true;
}

// ---- One run at a time ----

namespace {

HANDLE lockMutex = nullptr;   // held for Calc's folder until the process ends

}  // namespace

bool HoldRunLock(const char* path)
{
    if (lockMutex != nullptr)
        return true;
    char name[KAMBIO_MAX_PATH];
    char drive[KAMBIO_MAX_PATH];
    char directory[KAMBIO_MAX_PATH];
    char base[KAMBIO_MAX_PATH];
    char extension[KAMBIO_MAX_PATH];
    SplitPath(path, drive, directory, base, extension);
    if (!JoinPath(name, drive, directory[0] != '\0' ? directory : ".", "", ""))
        return true;   // no folder to lock: nothing else can reach it either
    char host[HostPathMax];
    wchar_t wide[HostPathMax + 8];
    wchar_t full[HostPathMax + 8];
    if (!ResolvePath(name, host) || !WidePath(host, wide, HostPathMax + 8)
        || GetFullPathNameW(wide, HostPathMax + 8, full, nullptr) == 0)
        return true;   // the folder cannot be named: the run fails at its first file
    // A mutex named after the folder's full path, in either case: it touches no file of
    // the drive, and leaves the folder free for everything else (a folder opened alone
    // would be refused while a file manager shows it). The system releases it when the
    // process ends, however it ends.
    wchar_t mutexName[200] = L"Local\\Kambio run in ";
    size_t at = wcslen(mutexName);
    size_t length = wcslen(full);
    uint32_t hash = 2166136261u;   // FNV-1a of the whole path, for one too long to spell out
    for (size_t i = 0; i < length; i++) {
        wchar_t c = full[i] == L'\\' ? L'/' : static_cast<wchar_t>(towupper(full[i]));
        hash = (hash ^ static_cast<uint32_t>(c)) * 16777619u;
        if (at < 180)
            mutexName[at++] = c;
    }
    swprintf(mutexName + at, 200 - at, L" %08x", hash);
    for (int tries = 0;; tries++) {
        if (ShouldFail(FaultLock, name))
            return true;   // no lock to be had: the run goes on without
        HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
        if (mutex == nullptr)
            return true;   // as above
        DWORD waited = WaitForSingleObject(mutex, 0);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            lockMutex = mutex;
            return true;
        }
        CloseHandle(mutex);
        if (tries >= KAMBIO_LOCK_WAIT * 50)
            return false;
        Sleep(20);   // a fiftieth of a second
    }
}

void SimReleaseRunLock()
{
    if (lockMutex != nullptr) {
        ReleaseMutex(lockMutex);
        CloseHandle(lockMutex);
        lockMutex = nullptr;
    }
}
