// The program's DOS paths on a PC: a path with a drive letter names a file below the
// folder KAMBIO_DRIVE_<LETTER> gives (drive C: without it is the current folder), each
// name found in any case as DOS finds it; a path of the PC's own is used as it stands but
// for its last name. And the program's own path, and the configuration file KAMBIO_CFG
// names.
#include "platform/pc/pc.h"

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
    if (strcmp(component, ".") != 0 && strcmp(component, "..") != 0 && !CallFails(FaultList, folderPath))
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
    const char* set = SimProgramPath();
    if (set != nullptr) {
        if (strlen(set) >= static_cast<size_t>(MaxPathLength))
            return false;
        strcpy(path, set);
        return true;
    }
    char host[HostPathMax];
    if (!HostProgramPath(host, sizeof host) || strlen(host) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, host);
    return true;
}
