// Windows's file calls under pc/ (pc/native.h): paths of the PC's own, descriptors, the
// entries of a folder, the program's own path and the lock of a folder (a mutex named
// after it). Files are opened with CreateFileW, their paths turned from the program's
// bytes (the system's ANSI code page, as the command line and the environment give them)
// into UTF-16 \\?\ paths, and then held as C runtime descriptors, as on Linux.
#include "platform/pc/native.h"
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

// ---- Paths ----

bool IsHostOwnPath(const char* path)
{
    return path[0] == '\\' && path[1] == '\\';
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

// ---- Files, by descriptor ----

int OpenHostFile(const char* host, bool write)
{
    HANDLE handle = write ? OpenWide(host, GENERIC_WRITE, CREATE_ALWAYS) : OpenWide(host, GENERIC_READ, OPEN_EXISTING);
    return DescriptorOf(handle, write);
}

int CreateHostFile(const char* host)
{
    return DescriptorOf(OpenWide(host, GENERIC_WRITE, CREATE_NEW), true);
}

bool CloseHostFile(int fd)
{
    return _close(fd) == 0;
}

int32_t SeekHostEnd(int fd)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER length;
    if (!SetFilePointerEx(HandleOf(fd), zero, &length, FILE_END) || length.QuadPart > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(length.QuadPart);
}

bool SeekHost(int fd, uint32_t offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN) != 0;
}

uint32_t HostFileOffset(int fd)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER at;
    if (!SetFilePointerEx(HandleOf(fd), zero, &at, FILE_CURRENT))
        return 0;
    return at.QuadPart > 0 && at.QuadPart <= 0xFFFFFFFF ? static_cast<uint32_t>(at.QuadPart) : 0;
}

int32_t ReadHost(int fd, void* buffer, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(HandleOf(fd), static_cast<char*>(buffer) + done, count - done, &got, nullptr))
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<int32_t>(done);
}

namespace {

bool shortWrite = false;   // the last write put fewer bytes than asked, without an error

}  // namespace

int32_t WriteHost(int fd, const void* buffer, uint16_t count)
{
    DWORD put = 0;
    shortWrite = false;
    if (!WriteFile(HandleOf(fd), buffer, count, &put, nullptr))
        return -1;
    shortWrite = put != count;
    return shortWrite ? -1 : count;
}

bool SyncHost(int fd)
{
    return FlushFileBuffers(HandleOf(fd)) != 0;
}

bool HostSaysDiskFull()
{
    DWORD error = GetLastError();
    return shortWrite || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || errno == ENOSPC;
}

// ---- Entries of a folder ----

bool HostEntryMissing(const char* host)
{
    bool missing;
    return AttributesOf(host, &missing) == INVALID_FILE_ATTRIBUTES && missing;
}

bool HostIsFolder(const char* host)
{
    bool missing;
    DWORD attributes = AttributesOf(host, &missing);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HostReadOnly(const char* host)
{
    bool missing;
    DWORD attributes = AttributesOf(host, &missing);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool DeleteHostFile(const char* host)
{
    wchar_t wide[HostPathMax + 8];
    return WidePath(host, wide, HostPathMax + 8) && DeleteFileW(wide) != 0;
}

bool RenameHostFile(const char* from, const char* to, bool replace)
{
    wchar_t wideFrom[HostPathMax + 8];
    wchar_t wideTo[HostPathMax + 8];
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return WidePath(from, wideFrom, HostPathMax + 8) && WidePath(to, wideTo, HostPathMax + 8) &&
           MoveFileExW(wideFrom, wideTo, flags) != 0;
}

bool CopyHostMode(const char* from, const char* to)
{
    bool missing;
    DWORD attributes = AttributesOf(from, &missing);
    wchar_t wide[HostPathMax + 8];
    if (attributes == INVALID_FILE_ATTRIBUTES || !WidePath(to, wide, HostPathMax + 8))
        return false;
    const DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    return SetFileAttributesW(wide, (attributes & Kept) != 0 ? attributes & Kept : FILE_ATTRIBUTE_NORMAL) != 0;
}

int ReadHostLink(const char*, char*, size_t)
{
    return -1;   // a link on Windows is replaced as the file it stands for is: no link is followed
}

// ---- One run at a time ----

namespace {

HANDLE lockMutex = nullptr;   // held for Calc's folder until the process ends

}  // namespace

HostLock LockHostFolder(const char* folder)
{
    wchar_t wide[HostPathMax + 8];
    wchar_t full[HostPathMax + 8];
    if (!WidePath(folder, wide, HostPathMax + 8) || GetFullPathNameW(wide, HostPathMax + 8, full, nullptr) == 0)
        return HostLockNone;   // the folder cannot be named: the run fails at its first file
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
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
    if (mutex == nullptr)
        return HostLockNone;
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        lockMutex = mutex;
        return HostLockHeld;
    }
    CloseHandle(mutex);
    return HostLockBusy;
}

void ReleaseHostLock()
{
    if (lockMutex != nullptr) {
        ReleaseMutex(lockMutex);
        CloseHandle(lockMutex);
        lockMutex = nullptr;
    }
}

void PauseBriefly()
{
    Sleep(20);
}
