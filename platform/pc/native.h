// What each PC system gives pc/: its native calls, each one system call or a few, with no
// test control in them (pc/ asks the simulation before each call). linux/ gives them on
// Linux, win32/ on Windows. Files are C runtime descriptors on both; paths are the
// system's own ("host" paths), which pc/paths.cpp maps the program's DOS paths to.
#ifndef KAMBIO_PC_NATIVE_H
#define KAMBIO_PC_NATIVE_H

#include "platform/platform.h"

#include <stddef.h>

// ---- Paths ----

// True for a path of the PC's own, used as it stands: on Linux one that begins with '/',
// on Windows one that begins with two backslashes (\\?\ or a network share's).
bool IsHostOwnPath(const char* path);
// A path the user gave as the PC's own (absolute, or relative to the current folder) in
// the form IsHostOwnPath knows; false when it does not fit in room or names no file.
bool HostOwnPathOf(const char* given, char* path, size_t room);
// The last separator of a PC's own path.
const char* LastHostSeparator(const char* path);
// Finds the entry of the host folder whose name matches component ignoring case: exact
// set for the very name, else found given the first match in byte order (left as it is
// when there is none, or the folder cannot be listed).
void FindFolderEntry(const char* folder, const char* component, char* found, size_t room, bool* exact);
// The running program's own path, as a path of the PC's own.
bool HostProgramPath(char* host, size_t room);

// ---- Files, by descriptor ----

// Opens the host file for reading, or for writing (created, or emptied); -1 on failure.
int OpenHostFile(const char* host, bool write);
// Creates the file new for writing, never through a link and never over a file that is
// there; -1 on failure.
int CreateHostFile(const char* host);
bool CloseHostFile(int fd);
// The file's length, or -1 (also past 2 GiB less 1).
int32_t SeekHostEnd(int fd);
bool SeekHost(int fd, uint32_t offset);
// The file offset the next read starts at (0 when it cannot be told).
uint32_t HostFileOffset(int fd);
// Reads up to count bytes, fewer only at the end; -1 on failure.
int32_t ReadHost(int fd, void* buffer, uint32_t count);
// Writes all count bytes; -1 on failure.
int32_t WriteHost(int fd, const void* buffer, uint16_t count);
// Writes the file's data out to the disk.
bool SyncHost(int fd);
// True when the system's last answer to a failed call was that the disk is full.
bool HostSaysDiskFull();

// ---- Entries of a folder ----

// True only when the system says that nothing stands at host (a link to nowhere, a folder
// or an entry it cannot look at are there).
bool HostEntryMissing(const char* host);
bool HostIsFolder(const char* host);
// True when host is a file the user made read-only.
bool HostReadOnly(const char* host);
// Deletes the file host (a link itself, never what it points to).
bool DeleteHostFile(const char* host);
// Renames from to to; with replace, over a file that stands there, in one step that
// writes through to the disk.
bool RenameHostFile(const char* from, const char* to, bool replace);
// Gives to what the user set on from (Linux: its permission bits; Windows: its hidden,
// system and archive attributes).
bool CopyHostMode(const char* from, const char* to);
// The target of the symbolic link host, or -1 when host is none (always on Windows, which
// replaces a link as the file it stands for).
int ReadHostLink(const char* host, char* target, size_t room);

// ---- One run at a time ----

enum HostLock { HostLockHeld = 0, HostLockBusy, HostLockNone };
// Tries once to take the lock of the host folder, held until the process ends:
// HostLockBusy while another process holds it, HostLockNone when the folder keeps no
// locks (or cannot be locked at all).
HostLock LockHostFolder(const char* folder);
// Lets go of the lock (a part of a run in the test process).
void ReleaseHostLock();
// Waits a fiftieth of a second.
void PauseBriefly();

// ---- Console and standard streams ----

// Makes the standard streams write their bytes as given (Windows: binary mode, no CR
// before each line feed); each call after the first does nothing.
void PrepareStandardStreams();
// Standard input, and standard output, is a terminal (a console).
bool InputIsTerminal();
bool OutputIsTerminal();
// The terminal's rows; 0 when they cannot be told.
int TerminalRows();
// One byte of standard input: one raw, unechoed key at a terminal. Without wait,
// NoKeyNow when none is there yet; -1 at the end of the input.
const int NoKeyNow = -2;
int ReadInputByteNative(bool wait);
// Writes the dialogue's characters unbuffered: to the terminal when standard input is
// one and standard output is not, else to standard output.
void WriteTerminal(const char* text, size_t length);

// ---- What an interrupted run gives back ----

// The replacement file the run is writing (none: it writes none), which a signal (Linux)
// or the console's Ctrl-C (Windows) removes before the run ends.
void GuardPendingFile(const char* host);

#endif
