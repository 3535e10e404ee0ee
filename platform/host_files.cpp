// The files of the host platform: DOS drives mapped to folders and DOS names found
// case-insensitively, binary and DOS-text files through Linux calls, the primitives the
// replacement of a file whole is made of (common.cpp puts them in order), the lock that
// lets one run at a time update Calc's folder, and the program's own path.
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

namespace {

// ---- DOS paths on the host ----

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Appends the name of the entry in folder that matches component: the exact name when it
// exists, else the first case-insensitive match in byte order, else component as written.
// False when the host path would not fit.
bool AppendComponent(char* host, const char* component)
{
    char found[256];
    found[0] = '\0';
    bool exact = false;
    const char* folderPath = host[0] != '\0' ? host : ".";
    if (strcmp(component, ".") != 0 && strcmp(component, "..") != 0 && !ShouldFail(FaultList, folderPath)) {
        DIR* folder = opendir(folderPath);
        if (folder != nullptr) {
            struct dirent* entry;
            while ((entry = readdir(folder)) != nullptr) {
                if (strcmp(entry->d_name, component) == 0) {
                    exact = true;
                    break;
                }
                if (strcasecmp(entry->d_name, component) == 0 && strlen(entry->d_name) < sizeof found
                    && (found[0] == '\0' || strcmp(entry->d_name, found) < 0))
                    strcpy(found, entry->d_name);
            }
            closedir(folder);
        }
    }
    const char* name = (exact || found[0] == '\0') ? component : found;
    size_t length = strlen(host);
    bool slash = length > 0 && host[length - 1] != '/';
    if (length + (slash ? 1 : 0) + strlen(name) >= static_cast<size_t>(HostPathMax))
        return false;
    if (slash)
        strcat(host, "/");
    strcat(host, name);
    return true;
}

char programPathOverride[KAMBIO_MAX_PATH];
bool replaceAsDos = false;

// Copies text into host when it fits.
bool CopyHostPath(char* host, const char* text)
{
    if (strlen(text) >= static_cast<size_t>(HostPathMax))
        return false;
    strcpy(host, text);
    return true;
}

}  // namespace

PathMapping MapPath(const char* dos, char* host)
{
    const char* rest = dos;
    const char* root = ".";
    if (dos[0] == '/') {
        // A path of the PC's own: its folders as they stand, its last name found as a DOS
        // name is (KAMBIO.CFG beside kambio).
        const char* last = strrchr(dos, '/');
        size_t folder = static_cast<size_t>(last - dos);
        if (folder + 1 >= static_cast<size_t>(HostPathMax))
            return PathTooLong;
        memcpy(host, dos, folder);
        host[folder] = '\0';
        if (folder == 0)
            strcpy(host, "/");
        if (last[1] == '\0' || strcmp(last + 1, ".") == 0 || strcmp(last + 1, "..") == 0)
            return CopyHostPath(host, dos) ? PathMapped : PathTooLong;
        return AppendComponent(host, last + 1) ? PathMapped : PathTooLong;
    }
    if (isalpha(static_cast<unsigned char>(dos[0])) && dos[1] == ':') {
        char variable[32];
        snprintf(variable, sizeof variable, "KAMBIO_DRIVE_%c", toupper(static_cast<unsigned char>(dos[0])));
        const char* set = getenv(variable);
        if (set != nullptr && set[0] != '\0')
            root = set;
        else if (toupper(static_cast<unsigned char>(dos[0])) != 'C')
            return PathNoDrive;
        rest = dos + 2;
    } else if (IsSeparator(dos[0])) {
        // the root of the current drive, which is C:
        const char* set = getenv("KAMBIO_DRIVE_C");
        if (set != nullptr && set[0] != '\0')
            root = set;
    }
    if (!CopyHostPath(host, root))
        return PathTooLong;
    while (*rest != '\0') {
        while (IsSeparator(*rest))
            rest++;
        if (*rest == '\0')
            break;
        char component[256];
        size_t length = 0;
        while (rest[length] != '\0' && !IsSeparator(rest[length]))
            length++;
        if (length >= sizeof component)
            return PathTooLong;
        memcpy(component, rest, length);
        component[length] = '\0';
        if (!AppendComponent(host, component))
            return PathTooLong;
        rest += length;
    }
    return PathMapped;
}

bool ResolvePath(const char* dos, char* host)
{
    return MapPath(dos, host) == PathMapped;
}

int OpenHostFile(const char* dos, int flags)
{
    if (ShouldFail(FaultOpen, dos))
        return -1;
    char host[HostPathMax];
    if (!ResolvePath(dos, host))
        return -1;
    int fd = open(host, flags, 0666);
    TrackFile(fd, true, dos);
    return fd;
}

void SimSetProgramPath(const char* path)
{
    snprintf(programPathOverride, sizeof programPathOverride, "%s", path != nullptr ? path : "");
}

void SimReplaceAsDos(bool twoSteps)
{
    replaceAsDos = twoSteps;
}

// ---- Binary files ----

int16_t OpenBinaryRead(const char* path)
{
    int fd = OpenHostFile(path, O_RDONLY);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

int16_t CreateBinaryWrite(const char* path)
{
    int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

bool RemoveFile(const char* path)
{
    if (ShouldFail(FaultCleanup, path))
        return false;
    char host[HostPathMax];
    return ResolvePath(path, host) && unlink(host) == 0;
}

bool FileExists(const char* path)
{
    if (ShouldFail(FaultExists, path))
        return true;   // it cannot be told: it may be there
    char host[HostPathMax];
    PathMapping mapped = MapPath(path, host);
    if (mapped != PathMapped)
        return mapped == PathTooLong;   // a drive that is not there holds nothing
    struct stat status;
    return lstat(host, &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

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
    if (ShouldFailOn(FaultWrite, file))
        return -1;
    uint16_t done = 0;
    while (done < count) {
        ssize_t put = write(file, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return -1;
        done = static_cast<uint16_t>(done + put);
    }
    return done;
}

bool CloseBinary(int16_t file)
{
    bool failed = ShouldFailOn(FaultClose, file);
    TrackFile(file, false);
    bool closed = close(file) == 0;
    return closed && !failed;
}

// ---- Text files ----

TextFile* WrapTextFile(FILE* file)
{
    TextFile* text = static_cast<TextFile*>(malloc(sizeof(TextFile)));
    if (text == 0) {
        fclose(file);
        return 0;   // the DOS compiler takes no nullptr in a return
    }
    text->file = file;
    text->ended = false;
    text->failed = false;
    text->atCtrlZ = false;
    text->inRest = false;
    return text;
}

int16_t ReadTextPiece(TextFile* file, char* line)
{
    int16_t length = 0;
    while (!file->ended && !file->failed && length < TextLineLimit) {
        int c = getc(file->file);
        if (c == EOF || c == 0x1A) {
            file->ended = true;
            file->atCtrlZ = c == 0x1A;
            break;
        }
        if (c == '\r')
            continue;
        line[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[length] = '\0';
    if (ferror(file->file)) {
        file->failed = true;
        return -1;
    }
    return length > 0 ? length : -1;
}

bool WriteTextPiece(TextFile* file, const char* text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n' && putc('\r', file->file) == EOF)
            return false;
        if (putc(text[i], file->file) == EOF)
            return false;
    }
    return true;
}

namespace {

// A text file around the open file fd, named name for the faults aimed at it.
TextFile* WrapDescriptor(int fd, const char* mode)
{
    FILE* file = ShouldFailOn(FaultFdopen, fd) ? nullptr : fdopen(fd, mode);
    if (file == nullptr) {
        TrackFile(fd, false);
        close(fd);
        return nullptr;
    }
    return WrapTextFile(file);
}

}  // namespace

TextFile* OpenTextRead(const char* path)
{
    int fd = OpenHostFile(path, O_RDONLY);
    return fd >= 0 ? WrapDescriptor(fd, "rb") : nullptr;
}

TextFile* CreateTextWrite(const char* path)
{
    int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd >= 0 ? WrapDescriptor(fd, "wb") : nullptr;
}

int16_t ReadTextLine(TextFile* file, char* line)
{
    if (file->failed)
        return -1;
    if (ShouldFailOn(FaultRead, fileno(file->file), static_cast<uint32_t>(ftell(file->file)))) {
        file->failed = true;
        return -1;
    }
    return ReadTextPiece(file, line);
}

int32_t ReadTextRest(TextFile* file, void* buffer, uint16_t room)
{
    if (file->failed)
        return -1;
    if (room == 0 || !(file->atCtrlZ || file->inRest))
        return 0;
    uint16_t given = 0;
    if (file->atCtrlZ) {
        static_cast<uint8_t*>(buffer)[given++] = 0x1A;
        file->atCtrlZ = false;
        file->inRest = true;
    }
    if (ShouldFailOn(FaultRead, fileno(file->file), static_cast<uint32_t>(ftell(file->file)))) {
        file->failed = true;
        return -1;
    }
    size_t got = fread(static_cast<uint8_t*>(buffer) + given, 1, room - given, file->file);
    if (ferror(file->file)) {
        file->failed = true;
        return -1;
    }
    return static_cast<int32_t>(given + got);
}

bool WriteText(TextFile* file, const char* text)
{
    if (ShouldFailOn(FaultWrite, fileno(file->file)))
        return false;
    return WriteTextPiece(file, text, strlen(text));
}

bool WriteRawBytes(TextFile* file, const void* bytes, uint16_t count)
{
    if (ShouldFailOn(FaultWrite, fileno(file->file)))
        return false;
    return fwrite(bytes, 1, count, file->file) == count;
}

bool CloseText(TextFile* file)
{
    int fd = fileno(file->file);
    bool failed = ShouldFailOn(FaultClose, fd) || file->failed;
    TrackFile(fd, false);
    bool closed = fclose(file->file) == 0;
    free(file);
    return closed && !failed;
}

// ---- The program's own path ----

bool GetConfigPathSet(char* path)
{
    const char* set = getenv("KAMBIO_CFG");
    if (set == nullptr || set[0] == '\0' || strlen(set) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, set);
    return true;
}

bool GetProgramPath(char* path)
{
    if (programPathOverride[0] != '\0') {
        strcpy(path, programPathOverride);
        return true;
    }
    char host[HostPathMax];
    ssize_t length = readlink("/proc/self/exe", host, sizeof host - 1);
    if (length <= 0 || length >= MaxPathLength)
        return false;
    host[length] = '\0';
    strcpy(path, host);
    return true;
}

// ---- The primitives of a replacement ----

namespace {

// The host path of the file a replacement of the DOS path replaces: the file itself, or
// with followLinks for a symbolic link the file it points to, so that the link stays.
// linked tells which.
bool ReplacedHostPath(const char* dos, bool followLinks, char* host, bool* linked)
{
    *linked = false;
    if (!ResolvePath(dos, host))
        return false;
    for (int depth = 0; followLinks && depth < 8; depth++) {
        char target[HostPathMax];
        ssize_t length = ShouldFail(FaultReadLink, host) ? -1 : readlink(host, target, sizeof target - 1);
        if (length < 0)
            break;   // no link (or no file)
        *linked = true;
        target[length] = '\0';
        if (target[0] == '/') {
            strcpy(host, target);
            continue;
        }
        char* slash = strrchr(host, '/');
        size_t folder = slash != nullptr ? static_cast<size_t>(slash - host + 1) : 0;
        if (folder + static_cast<size_t>(length) >= static_cast<size_t>(HostPathMax))
            return false;
        strcpy(host + folder, target);   // relative to the link's folder
    }
    return true;
}

// The host path with the extension of its last component made extension.
bool WithExtension(const char* host, const char* extension, char* out)
{
    const char* slash = strrchr(host, '/');
    const char* base = slash != nullptr ? slash + 1 : host;
    const char* dot = strrchr(base, '.');
    size_t stem = (dot != nullptr && dot != base) ? static_cast<size_t>(dot - host) : strlen(host);
    if (stem + strlen(extension) >= static_cast<size_t>(HostPathMax))
        return false;
    memcpy(out, host, stem);
    strcpy(out + stem, extension);
    return true;
}

// The host path of the DOS path's file with that extension, found as DOS finds names
// (beside the target of a link, which the link's own folder may not be).
bool SiblingPath(const char* dos, const char* target, bool linked, const char* extension, char* out)
{
    if (linked)
        return WithExtension(target, extension, out);
    char name[KAMBIO_MAX_PATH];
    return FormPathWithExtension(dos, extension, name) && ResolvePath(name, out);
}

// The replacement file this process is writing, for the clean-up after a signal.
char pending[HostPathMax];

void ForgetPending(const char* host)
{
    if (strcmp(pending, host) == 0) {
        pending[0] = '\0';
        GuardPendingFile(nullptr);
    }
}

}  // namespace

bool NameReplacement(const char* path, bool followLinks, ReplacementNames* names)
{
    bool linked;
    return ReplacedHostPath(path, followLinks, names->target, &linked) &&
           SiblingPath(path, names->target, linked, ".$$T", names->writing) &&
           SiblingPath(path, names->target, linked, ".$$$", names->whole);
}

bool NativeExists(const char* name)
{
    if (ShouldFail(FaultExists, name))
        return true;   // it cannot be told: it may be there
    struct stat status;
    return lstat(name, &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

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
    if (fd < 0)
        return NoFile;
    TrackFile(fd, true, name);
    snprintf(pending, sizeof pending, "%s", name);
    GuardPendingFile(pending);
    return static_cast<int16_t>(fd);
}

bool CommitFile(int16_t file)
{
    if (ShouldFailOn(FaultSync, file))
        return false;
    return fsync(file) == 0;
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

int16_t OpenNativeRead(const char* name)
{
    if (ShouldFail(FaultOpen, name))
        return NoFile;
    int fd = open(name, O_RDONLY);
    if (fd < 0)
        return NoFile;
    TrackFile(fd, true, name);
    return static_cast<int16_t>(fd);
}

TextFile* WrapWritingFile(int16_t file)
{
    return WrapDescriptor(file, "wb");
}

bool CommitText(TextFile* file)
{
    return fflush(file->file) == 0 && CommitFile(static_cast<int16_t>(fileno(file->file)));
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
