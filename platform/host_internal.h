// What the files of the PC platforms share (nothing else includes it): the fault
// countdown, the mapping of DOS paths to host paths, the files the platform has open,
// DOS text mode over C streams, the trap a fuzz target sets for the end of the process,
// and the calls each PC system gives the shared files.
#ifndef KAMBIO_HOST_INTERNAL_H
#define KAMBIO_HOST_INTERNAL_H

#include "platform/host_sim.h"
#include "platform/platform.h"

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

// A text file in DOS text mode over a C stream: carriage returns dropped and Ctrl-Z ending
// the input on reading, each line feed written as CR LF.
struct TextFile {
    FILE* file;     // opened in binary mode
    bool ended;     // a Ctrl-Z or the end of the file was met
    bool atCtrlZ;   // it was a Ctrl-Z, not yet given to ReadTextRest
    bool inRest;    // ReadTextRest gave the Ctrl-Z: the bytes after it follow
    bool failed;    // a read reported an error
};

// A text file around an open C stream; none (and the stream closed) when memory is lacking.
TextFile* WrapTextFile(FILE* file);
// Reads one line of at most TextLineLimit characters, as ReadTextLine promises.
int16_t ReadTextPiece(TextFile* file, char* line);
// Writes length characters, each line feed as CR LF; false on failure.
bool WriteTextPiece(TextFile* file, const char* text, size_t length);

// Counts a step of that kind on the file name names (none: no file), which starts at
// offset (reads); true when an aimed fault makes it fail. A step the stop countdown
// reaches ends the process there.
bool ShouldFail(FaultKind kind, const char* name = nullptr, uint32_t offset = 0);
// The same for a call on the open file fd, named as TrackFile noted it.
bool ShouldFailOn(FaultKind kind, int fd, uint32_t offset = 0);

// What the mapping of a DOS path to a host path found.
enum PathMapping {
    PathMapped,    // host holds the host path (room for HostPathMax)
    PathNoDrive,   // its drive is not there: it names no file
    PathTooLong    // its host path would be longer than HostPathMax
};
PathMapping MapPath(const char* dos, char* host);
// Maps a DOS path to the host path it names; false when it names none (see MapPath).
bool ResolvePath(const char* dos, char* host);

// Opens the host file the DOS path names for reading, or for writing (created, or
// emptied): a step of kind FaultOpen; -1 on failure.
int OpenHostFile(const char* dos, bool write);
// Notes a file descriptor as open (with the name it was opened by) or closed, for the
// faults aimed at it and for a trapped end.
void TrackFile(int fd, bool open, const char* name = nullptr);
// Closes every file the platform has open (a trapped end).
void CloseTrackedFiles();

// What an interrupted run gives back before the signal ends it (host_signals.cpp): the
// terminal's settings as they were before raw input (none: it is not raw), and the
// replacement file the run is writing (none: it writes none). The handlers are installed
// the first time either is noted.
struct termios;
void GuardTerminal(const struct termios* saved);
void GuardPendingFile(const char* host);

// The replacement file this process is writing (for the clean-up after a signal), and
// no longer: noted when it is created, forgotten when it is renamed or removed.
void NotePending(const char* host);
void ForgetPending(const char* host);
// The tests' request for DOS's two-step replacement (SimReplaceAsDos).
extern bool replaceAsDos;

// ---- What each PC system gives the shared files ----
// host_files.cpp on Linux, win32_files.cpp on Windows.

// True for a path of the PC's own, used as it stands: on Linux one that begins with '/',
// on Windows one that begins with two backslashes (\\?\ or a network share's).
bool IsHostOwnPath(const char* path);
// True when the system's last answer to a failed call was that the disk is full.
bool SystemSaysDiskFull();
// A path the user gave as the PC's own (absolute, or relative to the current folder) in
// the form IsHostOwnPath knows; false when it does not fit in room or names no file.
bool HostOwnPathOf(const char* given, char* path, size_t room);
// The last separator of a PC's own path.
const char* LastHostSeparator(const char* path);
// Finds the entry of the host folder whose name matches component ignoring case: exact
// set for the very name, else found given the first match in byte order (left as it is
// when there is none, or the folder cannot be listed).
void FindFolderEntry(const char* folder, const char* component, char* found, size_t room, bool* exact);
// Opens the host file for reading, or for writing (created, or emptied); -1 on failure.
int OpenHostNative(const char* host, bool write);
bool CloseHostNative(int fd);
// True only when the system says that nothing stands at host (a link to nowhere, a
// folder or an entry it cannot look at are there).
bool HostEntryMissing(const char* host);
// Deletes the file host.
bool DeleteHostFile(const char* host);
// The target of the symbolic link host, or -1 when host is none.
int ReadLinkNative(const char* host, char* target, size_t room);
// The running program's own path.
bool HostProgramPath(char* host, size_t room);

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

// The trap a fuzz target set for EndProcess, or none.
extern jmp_buf* endTrap;
extern int16_t trappedStatus;

#endif
