// What the PC platforms share, on Linux and on Windows alike: DOS drives mapped to
// folders and DOS names found case-insensitively, DOS text files over C streams, the names
// of a replacement's files, and the program's own path. Each system's own calls are in
// host_files.cpp (Linux) and win32_files.cpp (Windows), behind host_internal.h.
#include "platform/host_internal.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    if (strcmp(component, ".") != 0 && strcmp(component, "..") != 0 && !ShouldFail(FaultList, folderPath))
        FindFolderEntry(folderPath, component, found, sizeof found, &exact);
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
    if (IsHostOwnPath(dos)) {
        // A path of the PC's own: its folders as they stand, its last name found as a DOS
        // name is (KAMBIO.CFG beside kambio).
        const char* last = LastHostSeparator(dos);
        size_t folder = static_cast<size_t>(last - dos);
        if (folder + 1 >= static_cast<size_t>(HostPathMax))
            return PathTooLong;
        memcpy(host, dos, folder);
        host[folder] = '\0';
        if (folder == 0)
            strcpy(host, "/");   // the root of a Linux path (a Windows one has more before its name)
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

int OpenHostFile(const char* dos, bool write)
{
    if (ShouldFail(FaultOpen, dos))
        return -1;
    char host[HostPathMax];
    if (!ResolvePath(dos, host))
        return -1;
    int fd = OpenHostNative(host, write);
    TrackFile(fd, true, dos);
    return fd;
}

void SimSetProgramPath(const char* path)
{
    snprintf(programPathOverride, sizeof programPathOverride, "%s", path != nullptr ? path : "");
}

// ---- Binary files, by their DOS names ----

int16_t OpenBinaryRead(const char* path)
{
    int fd = OpenHostFile(path, false);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

int16_t CreateBinaryWrite(const char* path)
{
    int fd = OpenHostFile(path, true);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

bool CloseBinary(int16_t file)
{
    bool failed = ShouldFailOn(FaultClose, file);
    TrackFile(file, false);
    bool closed = CloseHostNative(file);
    return closed && !failed;
}

bool RemoveFile(const char* path)
{
    if (ShouldFail(FaultCleanup, path))
        return false;
    char host[HostPathMax];
    return ResolvePath(path, host) && DeleteHostFile(host);
}

bool FileExists(const char* path)
{
    if (ShouldFail(FaultExists, path))
        return true;   // it cannot be told: it may be there
    char host[HostPathMax];
    PathMapping mapped = MapPath(path, host);
    if (mapped != PathMapped)
        return mapped == PathTooLong;   // a drive that is not there holds nothing
    return !HostEntryMissing(host);
}

bool NativeExists(const char* name)
{
    if (ShouldFail(FaultExists, name))
        return true;   // it cannot be told: it may be there
    return !HostEntryMissing(name);
}

int16_t OpenNativeRead(const char* name)
{
    if (ShouldFail(FaultOpen, name))
        return NoFile;
    int fd = OpenHostNative(name, false);
    if (fd < 0)
        return NoFile;
    TrackFile(fd, true, name);
    return static_cast<int16_t>(fd);
}

bool replaceAsDos = false;

void SimReplaceAsDos(bool twoSteps)
{
    replaceAsDos = twoSteps;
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
    FILE* file = ShouldFailOn(FaultFdopen, fd) ? 0 : fdopen(fd, mode);   // (no nullptr here: the DOS compiler)
    if (file == 0) {
        TrackFile(fd, false);
        CloseHostNative(fd);
        return 0;
    }
    return WrapTextFile(file);
}

}  // namespace

TextFile* OpenTextRead(const char* path)
{
    int fd = OpenHostFile(path, false);
    return fd >= 0 ? WrapDescriptor(fd, "rb") : nullptr;
}

TextFile* CreateTextWrite(const char* path)
{
    int fd = OpenHostFile(path, true);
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

namespace {

// A write to a text file failed: a full disk is said (an aimed fault can stand for one).
bool TextWriteFailed(bool injected)
{
    if (injected ? SimWritesFillDisk() : SystemSaysDiskFull())
        NoteDiskFull(0);
    return false;
}

}  // namespace

bool WriteText(TextFile* file, const char* text)
{
    if (ShouldFailOn(FaultWrite, fileno(file->file)))
        return TextWriteFailed(true);
    return WriteTextPiece(file, text, strlen(text)) || TextWriteFailed(false);
}

bool WriteRawBytes(TextFile* file, const void* bytes, uint16_t count)
{
    if (ShouldFailOn(FaultWrite, fileno(file->file)))
        return TextWriteFailed(true);
    return fwrite(bytes, 1, count, file->file) == count || TextWriteFailed(false);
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

int16_t GetConfigPathSet(char* path)
{
    const char* set = ConfigPathSetting();
    if (set == nullptr)
        return ConfigPathNotSet;
    char host[HostPathMax];
    if (!HostOwnPathOf(set, host, sizeof host) || strlen(host) >= static_cast<size_t>(MaxPathLength))
        return ConfigPathUnusable;
    strcpy(path, host);
    return ConfigPathSet;
}

const char* ConfigPathSetting()
{
    const char* set = getenv("KAMBIO_CFG");
    return set != nullptr && set[0] != '\0' ? set : nullptr;
}

bool GetProgramPath(char* path)
{
    if (programPathOverride[0] != '\0') {
        strcpy(path, programPathOverride);
        return true;
    }
    char host[HostPathMax];
    if (!HostProgramPath(host, sizeof host) || strlen(host) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, host);
    return true;
}

// ---- The names of a replacement ----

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
        int length = ShouldFail(FaultReadLink, host) ? -1 : ReadLinkNative(host, target, sizeof target);
        if (length < 0)
            break;   // no link (or no file)
        *linked = true;
        if (IsHostOwnPath(target)) {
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

}  // namespace

void NotePending(const char* host)
{
    snprintf(pending, sizeof pending, "%s", host);
    GuardPendingFile(pending);
}

void ForgetPending(const char* host)
{
    if (strcmp(pending, host) == 0) {
        pending[0] = '\0';
        GuardPendingFile(nullptr);
    }
}

bool NameReplacement(const char* path, bool followLinks, ReplacementNames* names)
{
    bool linked;
    return ReplacedHostPath(path, followLinks, names->target, &linked) &&
           SiblingPath(path, names->target, linked, ".$$T", names->writing) &&
           SiblingPath(path, names->target, linked, ".$$$", names->whole);
}


TextFile* WrapWritingFile(int16_t file)
{
    return WrapDescriptor(file, "wb");
}

bool CommitText(TextFile* file)
{
    if (fflush(file->file) != 0)
        return TextWriteFailed(false);
    return CommitFile(static_cast<int16_t>(fileno(file->file)));
}

