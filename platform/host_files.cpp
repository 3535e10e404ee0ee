// The files of the host platform: DOS drives mapped to folders and DOS names found
// case-insensitively, binary and DOS-text files through Linux calls, the replacement of a
// file whole (atomic, or in DOS's two steps for the tests), and the program's own path.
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
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- DOS paths on the host ----

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Appends the name of the entry in folder that matches component: the exact name when it
// exists, else the first case-insensitive match in byte order, else component as written.
void AppendComponent(char* host, const char* component)
{
    char found[256];
    found[0] = '\0';
    bool exact = false;
    if (strcmp(component, ".") != 0 && strcmp(component, "..") != 0) {
        DIR* folder = opendir(host[0] != '\0' ? host : ".");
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
    if (length > 0 && host[length - 1] != '/' && length + 1 < HostPathMax)
        strcat(host, "/");
    if (strlen(host) + strlen(name) < HostPathMax)
        strcat(host, name);
}

char programPathOverride[KAMBIO_MAX_PATH];
bool replaceAsDos = false;

}  // namespace

bool ResolvePath(const char* dos, char* host)
{
    if (dos[0] == '/') {
        if (strlen(dos) >= HostPathMax)
            return false;
        strcpy(host, dos);
        return true;
    }
    const char* rest = dos;
    host[0] = '\0';
    bool driveRoot = false;
    if (isalpha(static_cast<unsigned char>(dos[0])) && dos[1] == ':') {
        char variable[32];
        snprintf(variable, sizeof variable, "KAMBIO_DRIVE_%c", toupper(static_cast<unsigned char>(dos[0])));
        const char* root = getenv(variable);
        if (root == nullptr || root[0] == '\0') {
            if (toupper(static_cast<unsigned char>(dos[0])) != 'C')
                return false;
            root = ".";
        }
        if (strlen(root) >= HostPathMax)
            return false;
        strcpy(host, root);
        rest = dos + 2;
        driveRoot = true;
    } else if (IsSeparator(dos[0])) {
        // the root of the current drive, which is C:
        const char* root = getenv("KAMBIO_DRIVE_C");
        strcpy(host, root != nullptr && root[0] != '\0' && strlen(root) < HostPathMax ? root : ".");
        driveRoot = true;
    }
    if (!driveRoot)
        strcpy(host, ".");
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
            return false;
        memcpy(component, rest, length);
        component[length] = '\0';
        AppendComponent(host, component);
        rest += length;
    }
    return true;
}

int OpenHostFile(const char* dos, int flags)
{
    if (ShouldFail(FaultOpen))
        return -1;
    char host[HostPathMax];
    if (!ResolvePath(dos, host))
        return -1;
    int fd = open(host, flags, 0666);
    TrackFile(fd, true);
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
    if (ShouldFail(FaultRename))
        return false;
    char host[HostPathMax];
    return ResolvePath(path, host) && unlink(host) == 0;
}

bool FileExists(const char* path)
{
    char host[HostPathMax];
    struct stat status;
    return ResolvePath(path, host) && stat(host, &status) == 0;
}

int32_t SeekBinaryEnd(int16_t file)
{
    if (ShouldFail(FaultSeek))
        return -1;
    off_t length = lseek(file, 0, SEEK_END);
    if (length < 0 || length > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(length);
}

bool SeekBinary(int16_t file, int32_t offset)
{
    if (ShouldFail(FaultSeek))
        return false;
    return lseek(file, offset, SEEK_SET) == offset;
}

int32_t ReadBinary(int16_t file, void* buffer, uint32_t count)
{
    if (ShouldFail(FaultRead))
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
    if (ShouldFail(FaultWrite))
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
    bool failed = ShouldFail(FaultClose);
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
    return text;
}

bool ReadTextPiece(TextFile* file, char* line)
{
    int16_t length = 0;
    while (!file->ended && !file->failed && length < TextLineLimit) {
        int c = getc(file->file);
        if (c == EOF || c == 0x1A) {
            file->ended = true;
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
        return false;
    }
    return length > 0;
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

TextFile* OpenText(const char* path, int flags, const char* mode)
{
    int fd = OpenHostFile(path, flags);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    return WrapTextFile(file);
}

}  // namespace

TextFile* OpenTextRead(const char* path)
{
    return OpenText(path, O_RDONLY, "rb");
}

TextFile* CreateTextWrite(const char* path)
{
    return OpenText(path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
}

bool ReadTextLine(TextFile* file, char* line)
{
    if (file->failed)
        return false;
    if (ShouldFail(FaultRead)) {
        file->failed = true;
        return false;
    }
    return ReadTextPiece(file, line);
}

bool WriteText(TextFile* file, const char* text)
{
    if (ShouldFail(FaultWrite))
        return false;
    return WriteTextPiece(file, text, strlen(text));
}

bool CloseText(TextFile* file)
{
    bool failed = ShouldFail(FaultClose) || file->failed;
    TrackFile(fileno(file->file), false);
    bool closed = fclose(file->file) == 0;
    free(file);
    return closed && !failed;
}

// ---- The program's own path ----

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

// ---- Files replaced whole ----

namespace {

// The host path of the file a replacement of the DOS path replaces: the file itself, or
// for a symbolic link the file it points to, so that the link stays. linked tells which.
bool ReplacedHostPath(const char* dos, char* host, bool* linked)
{
    *linked = false;
    if (!ResolvePath(dos, host))
        return false;
    for (int depth = 0; depth < 8; depth++) {
        char target[HostPathMax];
        ssize_t length = readlink(host, target, sizeof target - 1);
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

bool Exists(const char* host)
{
    struct stat status;
    return stat(host, &status) == 0;
}

// The three host paths of a replacement: the file replaced, the new file being written
// and the whole one.
struct ReplacementPaths {
    char target[HostPathMax];
    char writing[HostPathMax];
    char whole[HostPathMax];
};

bool FormPaths(const char* dos, ReplacementPaths* paths)
{
    bool linked;
    return ReplacedHostPath(dos, paths->target, &linked) &&
           SiblingPath(dos, paths->target, linked, ".$$T", paths->writing) &&
           SiblingPath(dos, paths->target, linked, ".$$$", paths->whole);
}

bool RenameStep(const char* from, const char* to)
{
    return !ShouldFail(FaultRename) && rename(from, to) == 0;
}

int CreateReplacement(const char* dos)
{
    ReplacementPaths paths;
    if (!FormPaths(dos, &paths))
        return -1;
    struct stat status;
    if (stat(paths.target, &status) == 0 && (status.st_mode & 0222) == 0)
        return -1;   // the user made it read-only: it is not replaced
    if (ShouldFail(FaultOpen))
        return -1;
    int fd = open(paths.writing, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    TrackFile(fd, true);
    return fd;
}

}  // namespace

// Puts the closed new file in place: it becomes the whole one, takes the old file's
// permission bits, and replaces it (in two steps as on DOS when asked). When the old file
// was deleted and the rename then failed, the whole file is left for the next run.
bool PutReplacementInPlace(bool written, const char* dos)
{
    ReplacementPaths paths;
    if (!FormPaths(dos, &paths))
        return false;
    if (!written || !RenameStep(paths.writing, paths.whole)) {
        unlink(paths.writing);
        return false;
    }
    struct stat status;
    bool existed = stat(paths.target, &status) == 0;
    if (existed)
        chmod(paths.whole, status.st_mode & 07777);
    if (replaceAsDos && existed && (ShouldFail(FaultRename) || unlink(paths.target) != 0)) {
        unlink(paths.whole);
        return false;
    }
    if (!RenameStep(paths.whole, paths.target)) {
        if (!existed || Exists(paths.target))
            unlink(paths.whole);   // unless it is all that is left of the file
        return false;
    }
    return true;
}


int16_t BeginBinaryReplacement(const char* path)
{
    int fd = CreateReplacement(path);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

TextFile* BeginTextReplacement(const char* path)
{
    int fd = CreateReplacement(path);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        TrackFile(fd, false);
        close(fd);
        return nullptr;
    }
    return WrapTextFile(file);
}

int16_t OpenWaitingReplacement(const char* path)
{
    ReplacementPaths paths;
    if (!FormPaths(path, &paths) || Exists(paths.target) || !Exists(paths.whole) || ShouldFail(FaultOpen))
        return NoFile;
    int fd = open(paths.whole, O_RDONLY);
    TrackFile(fd, true);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

bool FinishReplacement(const char* path)
{
    ReplacementPaths paths;
    return FormPaths(path, &paths) && !Exists(paths.target) && RenameStep(paths.whole, paths.target);
}
