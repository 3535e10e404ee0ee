// Linux's file calls under pc/ (pc/native.h): paths of the PC's own, folder listings,
// descriptors, the entries of a folder, symbolic links, the program's own path and the
// lock of a folder (flock). Each is a system call or a few.
#include "platform/linux/system.h"
#include "platform/pc/native.h"


// ---- Paths ----

bool IsHostOwnPath(const char* path)
{
    return path[0] == '/';
}

// A relative path is joined to the current folder as text only: no ".." is resolved and nothing
// checks that the file exists.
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
    // Counts the slash and the terminator: with room 10, folder "/a/bc" (5) and a name of 3 give
    // 9, which fits, and a name of 4 gives 10, which is refused.
    if (folder + 1 + length >= room)
        return false;
    // The root folder "/" already ends in the separator.
    if (folder == 0 || path[folder - 1] != '/')
        strcat(path, "/");
    strcat(path, given);
    return true;
}

const char* ShownPath(const char* path)
{
    return path;   // a Linux path is shown as it is written
}

const char* LastHostSeparator(const char* path)
{
    return strrchr(path, '/');
}

// The caller must set found to an empty string and exact to false first, since a folder without a
// match leaves both untouched.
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
        // Keeping the smallest name makes the choice independent of the order readdir gives: of
        // "rates.txt" and "Rates.txt", the latter wins, as 'R' sorts before 'r'.
        if (strcasecmp(entry->d_name, component) == 0 && strlen(entry->d_name) < room
            && (found[0] == '\0' || strcmp(entry->d_name, found) < 0))
            strcpy(found, entry->d_name);
    }
    closedir(listing);
}

bool HostProgramPath(char* host, size_t room)
{
    // readlink adds no terminator, so one byte of room is held back for it.
    ssize_t length = readlink("/proc/self/exe", host, room - 1);
    if (length <= 0)
        return false;
    host[length] = '\0';
    return true;
}

// ---- Files, by descriptor ----

int OpenHostFile(const char* host, bool write)
{
    return open(host, write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, 0666);
}

int CreateHostFile(const char* host)
{
    return open(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

bool CloseHostFile(int fd)
{
    return close(fd) == 0;
}

int32_t SeekHostEnd(int fd)
{
    // This leaves the file position at the end, so a caller that wants to read must seek back
    // first.
    off_t length = lseek(fd, 0, SEEK_END);
    if (length < 0 || length > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(length);
}

bool SeekHost(int fd, uint32_t offset)
{
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

uint32_t HostFileOffset(int fd)
{
    off_t at = lseek(fd, 0, SEEK_CUR);
    return at > 0 && at <= 0xFFFFFFFF ? static_cast<uint32_t>(at) : 0;
}

// One read may deliver less than asked, so the loop goes on until count is reached or a read
// returns 0, the end of the file.
int32_t ReadHost(int fd, void* buffer, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = read(fd, static_cast<char*>(buffer) + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

int32_t WriteHost(int fd, const void* buffer, uint16_t count)
{
    uint16_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = ENOSPC;   // nothing written, and no error: no room
        if (put <= 0)
            return -1;
        done = static_cast<uint16_t>(done + put);
    }
    return done;
}

bool SyncHost(int fd)
{
    return fsync(fd) == 0;
}

// Reads errno, so it must be asked straight after the failed call, before another call can change
// it.
bool HostSaysDiskFull()
{
    return errno == ENOSPC || errno == EDQUOT;
}

// ---- Entries of a folder ----

bool HostEntryMissing(const char* host)
{
    struct stat status;
    // ENOTDIR means a part of the path before the last is no folder, so nothing can stand below
    // it. Other errors, such as a refused permission, count as present.
    return lstat(host, &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool HostIsFolder(const char* host)
{
    struct stat status;
    return lstat(host, &status) == 0 && S_ISDIR(status.st_mode);
}

bool HostReadOnly(const char* host)
{
    struct stat status;
    // Read-only means that no write bit is set for anyone: 0444 qualifies, 0644 does not.
    return stat(host, &status) == 0 && (status.st_mode & 0222) == 0;
}

bool DeleteHostFile(const char* host)
{
    return unlink(host) == 0;
}

bool RenameHostFile(const char* from, const char* to, bool replace)
{
    if (rename(from, to) != 0)
        return false;
    if (!replace)
        return true;
    // The new name made lasting too, as far as the folder lets itself be flushed.
    char folder[HostPathMax];
    strcpy(folder, to);
    char* slash = strrchr(folder, '/');
    if (slash != nullptr) {
        *slash = '\0';
        // For "/x" the cut leaves an empty string, which stands for the root.
        int fd = open(folder[0] != '\0' ? folder : "/", O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            // The result is not looked at, because the rename has already taken place.
            fsync(fd);
            close(fd);
        }
    }
    return true;
}

bool CopyHostMode(const char* from, const char* to)
{
    struct stat status;
    return stat(from, &status) == 0 && chmod(to, status.st_mode & 07777) == 0;
}

int ReadHostLink(const char* host, char* target, size_t room)
{
    ssize_t length = readlink(host, target, room - 1);
    if (length < 0)
        return -1;
    target[length] = '\0';
    return static_cast<int>(length);
}

// ---- One run at a time ----

namespace {

int lockFd = -1;     // the folder being locked, open from the first try on

}  // namespace

// The lock belongs to the open descriptor, which stays open between tries while the answer is
// HostLockBusy; the folder argument counts only when none is open.
HostLock LockHostFolder(const char* folder)
{
    if (lockFd < 0)
        lockFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd < 0)
        return HostLockNone;
    if (flock(lockFd, LOCK_EX | LOCK_NB) == 0)
        return HostLockHeld;
    // An interrupted call counts as busy, so the caller simply tries again.
    if (errno == EWOULDBLOCK || errno == EINTR)
        return HostLockBusy;
    close(lockFd);
    lockFd = -1;
    return HostLockNone;
}

void ReleaseHostLock()
{
    // Closing the descriptor is what lets go of the flock lock.
    if (lockFd >= 0)
        close(lockFd);
    lockFd = -1;
}

void PauseBriefly()
{
    // 20,000,000 nanoseconds are a fiftieth of a second, which HoldRunLock relies on: a wait of 3
    // seconds is 150 pauses.
    struct timespec pause = {0, 20000000L};
    nanosleep(&pause, nullptr);
}
