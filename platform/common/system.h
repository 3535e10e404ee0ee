// What common/ asks of each system, and gives every system's files: the primitives the one
// replacement protocol (common/replace.cpp) is made of, which pc/ and dos/ give; and, from
// common/, the forming of a path with another extension, the note of a full disk, the
// release of open byte streams and the editing of a console answer line. Only the
// platform's own files include it.
#ifndef KAMBIO_COMMON_SYSTEM_H
#define KAMBIO_COMMON_SYSTEM_H

#include "platform/platform.h"

// ---- The primitives a replacement is made of, each system's own ----
// They name files by the system's own paths (on DOS the DOS path, on a PC the path the DOS
// path maps to).

// The three files of a replacement of path: the file replaced (with followLinks, for a
// symbolic link the file it points to), the new file being written (".$$T") and the whole
// one (".$$$"), each beside the file replaced. False when a name does not fit.
struct ReplacementNames {
    char target[HostPathMax];
    char writing[HostPathMax];
    char whole[HostPathMax];
};
bool NameReplacement(const char* path, bool followLinks, ReplacementNames* names);
// False only when nothing stands at name (true also when that cannot be told).
bool NativeExists(const char* name);
// True when a folder stands at name.
bool NativeIsFolder(const char* name);
// True when name is a file the user made read-only (also when that cannot be told).
bool NativeReadOnly(const char* name);
// Creates the file new for writing in binary mode, never through a link and never over
// another file: whatever stands at name (a leftover, a link) is removed first. NoFile on
// failure.
int16_t CreateNewNative(const char* name);
// Writes the file's data out to the disk; false when that fails.
bool CommitFile(int16_t file);
// Renames from to the free name to.
bool RenameNative(const char* from, const char* to);
// Gives to the permissions of from (a PC's permission bits; nothing on DOS).
bool CopyModeNative(const char* from, const char* to);
// Puts whole in the place of target: one step where the system can, else the old file
// (when it existed) deleted and then the rename. False when target was not replaced.
bool ReplaceNative(const char* whole, const char* target, bool existed);
// Removes name; true also when nothing stood there.
bool RemoveNative(const char* name);
// Opens name for reading in binary mode; NoFile when it cannot.
int16_t OpenNativeRead(const char* name);

// ---- What common/ gives the systems ----

// The path with the extension of its last component made extension (out has room for
// MaxPathLength); false when it would not fit.
bool FormPathWithExtension(const char* path, const char* extension, char* out);
// A system's write, create or flush that was refused for a full disk says so (needed: the
// bytes the write wanted to put, 0 when not known), so that the failure of the
// replacement in progress names its cause.
void NoteDiskFull(uint32_t needed);
// A text file for writing around the open file; none (and the file closed) on failure.
TextFile* WrapWritingFile(int16_t file);
// Writes out what the text file holds buffered and flushes it to the disk; false on failure.
bool CommitText(TextFile* file);
// Releases the blocks of the byte streams still open, as when a run ended in the middle
// of reading one; their files are closed by the caller.
void ReleaseOpenByteStreams();
// Applies one key to an answer line of *length characters: removeLast takes the last
// character away (and off the screen), a printable character is added and echoed while
// there is room, anything else is ignored.
void EditAnswerLine(char* line, int16_t* length, int16_t key, bool removeLast);

#endif
