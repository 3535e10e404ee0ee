// What the files of the host platform share (nothing else includes it): the fault
// countdown, the mapping of DOS paths to host paths, the files the platform has open,
// DOS text mode over C streams, and the trap a fuzz target sets for the end of the process.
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

// Opens the host file the DOS path names (a step of kind FaultOpen); -1 on failure.
int OpenHostFile(const char* dos, int flags);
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

// The trap a fuzz target set for EndProcess, or none.
extern jmp_buf* endTrap;
extern int16_t trappedStatus;

#endif
