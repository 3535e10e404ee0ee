// What the files of the host platform share (nothing else includes it): the fault
// countdown, the mapping of DOS paths to host paths, the files the platform has open,
// DOS text mode over C streams, and the trap a fuzz target sets for the end of the process.
#ifndef KAMBIO_HOST_INTERNAL_H
#define KAMBIO_HOST_INTERNAL_H

#include "platform/host_sim.h"

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

// A text file in DOS text mode over a C stream: carriage returns dropped and Ctrl-Z ending
// the input on reading, each line feed written as CR LF.
struct TextFile {
    FILE* file;     // opened in binary mode
    bool ended;     // a Ctrl-Z or the end of the file was met
    bool failed;    // a read reported an error
};

// A text file around an open C stream; none (and the stream closed) when memory is lacking.
TextFile* WrapTextFile(FILE* file);
// Reads one line of at most TextLineLimit characters, as ReadTextLine promises.
bool ReadTextPiece(TextFile* file, char* line);
// Writes length characters, each line feed as CR LF; false on failure.
bool WriteTextPiece(TextFile* file, const char* text, size_t length);

const int HostPathMax = 4096;

// Counts a step of that kind; true when an armed fault makes it fail. A step the stop
// countdown reaches ends the process there.
bool ShouldFail(FaultKind kind);

// Maps a DOS path to the host path it names; false when its drive is unavailable.
bool ResolvePath(const char* dos, char* host);

// Opens the host file the DOS path names (a step of kind FaultOpen); -1 on failure.
int OpenHostFile(const char* dos, int flags);
// Notes a file descriptor as open or closed, for a trapped end.
void TrackFile(int fd, bool open);
// Closes every file the platform has open (a trapped end).
void CloseTrackedFiles();

// The trap a fuzz target set for EndProcess, or none.
extern jmp_buf* endTrap;
extern int16_t trappedStatus;

#endif
