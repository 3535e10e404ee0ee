// The primitives a replacement is made of on a PC (common/system.h), over the system's
// own calls: the names of a replacement's files (beside the file a symbolic link points
// to, when the link is to stay), each step asking the simulation first, and the
// replacement file being written noted, so that an interrupted run removes it.
#include "platform/common/system.h"
#include "platform/pc/pc.h"

#include <stdio.h>
#include <string.h>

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
        int length = CallFails(FaultReadLink, host) ? -1 : ReadHostLink(host, target, sizeof target);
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

bool NativeExists(const char* name)
{
    return CallFails(FaultExists, name) || !HostEntryMissing(name);   // a failed test: it may be there
}

bool NativeIsFolder(const char* name)
{
    return HostIsFolder(name);
}

bool NativeReadOnly(const char* name)
{
    return CallFails(FaultExists, name) || HostReadOnly(name);   // a failed test: it is not replaced
}

int16_t CreateNewNative(const char* name)
{
    // A leftover of that name, or a link planted there, goes first (a link itself, never
    // what it points to); the new file is then made where nothing stands.
    if (!RemoveNative(name) || CallFails(FaultOpen, name))
        return NoFile;
    int fd = CreateHostFile(name);
    if (fd < 0) {
        if (HostSaysDiskFull())
            NoteDiskFull(0);
        return NoFile;
    }
    TrackFile(fd, true, name);
    NotePending(name);
    return static_cast<int16_t>(fd);
}

bool CommitFile(int16_t file)
{
    if (CallFailsOn(FaultSync, file))
        return false;
    if (SyncHost(file))
        return true;
    if (HostSaysDiskFull())
        NoteDiskFull(0);
    return false;
}

bool RenameNative(const char* from, const char* to)
{
    if (CallFails(FaultRename, from) || !RenameHostFile(from, to, false))
        return false;
    ForgetPending(from);
    return true;
}

bool CopyModeNative(const char* from, const char* to)
{
    return !CallFails(FaultChmod, to) && CopyHostMode(from, to);
}

bool ReplaceNative(const char* whole, const char* target, bool existed)
{
    // One step on a PC; the tests can ask for DOS's two.
    if (SimReplacesAsDos() && existed && (CallFails(FaultRename, target) || !DeleteHostFile(target)))
        return false;
    if (CallFails(FaultRename, whole) || !RenameHostFile(whole, target, true))
        return false;
    ForgetPending(whole);
    return true;
}

bool RemoveNative(const char* name)
{
    if (CallFails(FaultCleanup, name))
        return false;
    if (!DeleteHostFile(name) && !HostEntryMissing(name))
        return false;
    ForgetPending(name);
    return true;
}

int16_t OpenNativeRead(const char* name)
{
    if (CallFails(FaultOpen, name))
        return NoFile;
    int fd = OpenHostFile(name, false);
    if (fd < 0)
        return NoFile;
    TrackFile(fd, true, name);
    return static_cast<int16_t>(fd);
}
