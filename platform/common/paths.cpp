// The forming of paths, on every system: a path split into its parts and joined again,
// and a path with another extension (a replacement's names).
#include "platform/common/system.h"
#include "platform/platform.h"

#include <string.h>

bool FormPathWithExtension(const char* path, const char* extension, char* out)
{
    // The extension is what follows the last point of the last path component.
    size_t length = strlen(path);
    size_t stem = length;
    // Stopping at a separator keeps a point in a folder's name out of it: "A.B\RATES" has no
    // extension, so the new one is added at its end.
    for (size_t i = length; i > 0; i--) {
        char c = path[i - 1];
        if (c == '\\' || c == '/' || c == ':')
            break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    // The 1 is for the closing zero; out is still untouched when this fails.
    if (stem + strlen(extension) + 1 > static_cast<size_t>(MaxPathLength))
        return false;
    memcpy(out, path, stem);
    strcpy(out + stem, extension);
    return true;
}

void SplitPath(const char* path, char* drive, char* directory, char* name, char* extension)
{
    drive[0] = directory[0] = name[0] = extension[0] = '\0';
    char letter = static_cast<char>(path[0] | 0x20);
    // An empty path fails the letter test, so path[1] is not read past its end.
    if (letter >= 'a' && letter <= 'z' && path[1] == ':') {
        drive[0] = path[0];
        drive[1] = ':';
        drive[2] = '\0';
        path += 2;
    }
    const char* base = path;
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    // The directory keeps its last separator: "C:\DATA\RATES.TXT" gives "C:", "\DATA\", "RATES"
    // and ".TXT".
    memcpy(directory, path, static_cast<size_t>(base - path));
    directory[base - path] = '\0';
    const char* dot = strrchr(base, '.');
    // A name whose only point comes first, as ".CFG", is all name and no extension.
    if (dot == 0 || dot == base)
        dot = base + strlen(base);
    memcpy(name, base, static_cast<size_t>(dot - base));
    name[dot - base] = '\0';
    strcpy(extension, dot);
}

bool JoinPath(char* path, const char* drive, const char* directory, const char* name, const char* extension)
{
    // The parts are joined as they stand, with no separator or point put between them, as
    // SplitPath leaves both in its parts.
    size_t length = strlen(drive) + strlen(directory) + strlen(name) + strlen(extension);
    if (length >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, drive);
    strcat(path, directory);
    strcat(path, name);
    strcat(path, extension);
    return true;
}

void FormReplacementName(const char* path, char* name)
{
    // An empty name tells the caller that it did not fit.
    if (!FormPathWithExtension(path, ".$$$", name))
        name[0] = '\0';
}
