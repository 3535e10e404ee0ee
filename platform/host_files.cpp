// The files of the Linux platform: the Linux calls under what the PC platforms share
// (pc_files.cpp: folder listings, opening and closing, links, the program's path), binary
// files, the primitives the replacement of a file whole is made of (common.cpp puts them
// in order), and the lock that lets one run at a time update Calc's folder.
#include "platform/host_internal.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ---- What the shared PC files ask of Linux ----

bool IsHostOwnPath(const char* path)
{
    return path[0] == '/';
}

const char* LastHostSeparator(const char* path)
{
    return strrchr(path, '/');
}

bool SystemSaysDiskFull()
{
    return errno == ENOSPC || errno == EDQUOT;
}

bool NativeIsFolder(const char* name)
{
    struct stat status;
    return lstat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

bool HostOwnPathOf(const char* given, char* path, size_t room)
{
    size_t length = strlen(given);
    if (given[0] == '/') {
        if (length >= room)
            return false;
        strcpy(path, given);
        return true;
    }
    if (getcwd(path, room) == nullptr)
        return false;
    size_t folder = strlen(path);
    if (folder + 1 + length >= room)
        return false;
    if (folder == 0 || path[folder - 1] != '/')
        strcat(path, "/");
    strcat(path, given);
    return true;
}

const char* ShownPath(const char* path)
{
    return path;
}

void FindFolderEntry(const char* folder, const char* component, char* found, size_t room, bool* exact)
{
    DIR* listing = opendir(folder);
    if (listing == nullptr)
        return;
    struct dirent* entry;
    while ((entry = readdir(listing)) != nullptr) {
        if (strcmp(entry->d_name, component) == 0) {
            *exact = true;
            break;
        }
        if (strcasecmp(entry->d_name, component) == 0 && strlen(entry->d_name) < room
            && (found[0] == '\0' || strcmp(entry->d_name, found) < 0))
            strcpy(found, entry->d_name);
    }
    closedir(listing);
}

int OpenHostNative(const char* host, bool write)
{
    return open(host, write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, 0666);
}

bool CloseHostNative(int fd)
{
    return close(fd) == 0;
}

int ReadLinkNative(const char* host, char* target, size_t room)
{
    ssize_t length = readlink(host, target, room - 1);
    if (length < 0)
        return -1;
    target[length] = '\0';
    return static_cast<int>(length);
}

bool HostEntryMissing(const char* host)
{
    struct stat status;
    return lstat(host, &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool DeleteHostFile(const char* host)
{
    return unlink(host) == 0;
}

bool HostProgramPath(char* host, size_t room)
{
    ssize_t length = readlink("/proc/self/exe", host, room - 1);
    if (length <= 0)
        return false;
    host[length] = '\0';
    return true;
}

// ---- Binary files ----

int32_t SeekBinaryEnd(int16_t file)
{
    if (ShouldFailOn(FaultSeek, file))
        return -1;
    off_t length = lseek(file, 0, SEEK_END);
    if (length < 0 || length > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(length);
}

bool SeekBinary(int16_t file, uint32_t offset)
{
    if (ShouldFailOn(FaultSeek, file))
        return false;
    return lseek(file, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int32_t ReadBinary(int16_t file, void* buffer, uint32_t count)
{
    off_t at = lseek(file, 0, SEEK_CUR);
    if (ShouldFailOn(FaultRead, file, at > 0 && at <= 0xFFFFFFFF ? static_cast<uint32_t>(at) : 0))
        return -1;
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = read(file, static_cast<char*>(buffer) + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count)
{
    if (ShouldFailOn(FaultWrite, file)) {
        if (SimWritesFillDisk())
            NoteDiskFull(count);
        return -1;
    }
    uint16_t done = 0;
    while (done < count) {
        ssize_t put = write(file, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0 || SystemSaysDiskFull())
                NoteDiskFull(count);
            return -1;
        }
        done = static_cast<uint16_t>(done + put);
    }
    return done;
}

// ---- The primitives of a replacement ----

bool NativeReadOnly(const char* name)
{
    if (ShouldFail(FaultExists, name))
        return true;   // it cannot be told: it is not replaced
    struct stat status;
    return stat(name, &status) == 0 && (status.st_mode & 0222) == 0;
}

int16_t CreateNewNative(const char* name)
{
    // A leftover of that name, or a link planted there, goes first (a link itself, never
    // what it points to); the new file is then made where nothing stands.
    if (!RemoveNative(name))
        return NoFile;
    if (ShouldFail(FaultOpen, name))
        return NoFile;
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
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
    if (fsync(file) == 0)
        return true;
    if (SystemSaysDiskFull())
        NoteDiskFull(0);
    return false;
}

bool RenameNative(const char* from, const char* to)
{
    if (ShouldFail(FaultRename, from) || rename(from, to) != 0)
        return false;
    ForgetPending(from);
    return true;
}

bool CopyModeNative(const char* from, const char* to)
{
    struct stat status;
    if (ShouldFail(FaultChmod, to) || stat(from, &status) != 0)
        return false;
    return chmod(to, status.st_mode & 07777) == 0;
}

bool ReplaceNative(const char* whole, const char* target, bool existed)
{
    // One atomic rename on a PC; the tests can ask for DOS's two steps.
    if (replaceAsDos && existed && (ShouldFail(FaultRename, target) || unlink(target) != 0))
        return false;
    if (!RenameNative(whole, target))
        return false;
    // The new name made lasting too, as far as the folder lets itself be flushed.
    char folder[HostPathMax];
    strcpy(folder, target);
    char* slash = strrchr(folder, '/');
    if (slash != nullptr) {
        *slash = '\0';
        int fd = open(folder[0] != '\0' ? folder : "/", O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return true;
}

bool RemoveNative(const char* name)
{
    if (ShouldFail(FaultCleanup, name))
        return false;
    if (unlink(name) != 0 && errno != ENOENT)
        return false;
    ForgetPending(name);
    return true;
}

// ---- One run at a time ----

namespace {

int lockFd = -1;   // Calc's folder, held locked until the process ends

}  // namespace

bool HoldRunLock(const char* path)
{
    if (lockFd >= 0)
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
    if (!ResolvePath(name, host))
        return true;   // the folder is not there: the run fails at its first file
    int fd = open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    for (int tries = 0;; tries++) {
        if (ShouldFail(FaultLock, name)) {
            close(fd);
            return true;   // the folder's file system keeps no locks: the run goes on without
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            close(fd);
            return true;   // as above
        }
        if (tries >= KAMBIO_LOCK_WAIT * 50) {
            close(fd);
            return false;
        }
        struct timespec pause = {0, 20000000L};   // a fiftieth of a second
        nanosleep(&pause, nullptr);
    }
    lockFd = fd;
    return true;
}

void SimReleaseRunLock()
{
    if (lockFd >= 0) {
        close(lockFd);
        lockFd = -1;
    }
}
