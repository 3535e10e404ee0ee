// What the files of pc/ share among themselves (nothing outside pc/ includes it): the
// mapping of DOS paths to host paths, the files the platform has open, the question put
// to the simulation before each call, the end of a run stopped dead, and the replacement
// file being written.
#ifndef KAMBIO_PC_H
#define KAMBIO_PC_H

#include "platform/pc/native.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"

// What the mapping of a DOS path to a host path found.
enum PathMapping {
    PathMapped,    // host holds the host path (room for HostPathMax)
    PathNoDrive,   // its drive is not there: it names no file
    PathTooLong    // its host path would be longer than HostPathMax
};
PathMapping MapPath(const char* dos, char* host);
// Maps a DOS path to the host path it names; false when it names none (see MapPath).
bool ResolvePath(const char* dos, char* host);

// Asks the simulation about a call of that kind on the file named name (none: no file),
// which starts at offset (reads): true when it is to fail. A run the simulation stops
// dead ends here (StopDead).
bool CallFails(FaultKind kind, const char* name = nullptr, uint32_t offset = 0);
// The same for a call on the open file fd, named as TrackFile noted it.
bool CallFailsOn(FaultKind kind, int fd, uint32_t offset = 0);

// Notes a file descriptor as open (with the name it was opened by) or closed, for the
// faults aimed at it and for a trapped end.
void TrackFile(int fd, bool open, const char* name = nullptr);
// Closes every file the platform has open (a trapped end).
void CloseTrackedFiles();
// Ends the run dead, as a reset, a hang or a card pulled would: nothing flushed, nothing
// closed; under the simulation's trap the files are closed with their buffers lost.
KAMBIO_NO_RETURN void StopDead();

// The replacement file this process is writing (for the clean-up after a signal), and
// no longer: noted when it is created, forgotten when it is renamed or removed.
void NotePending(const char* host);
void ForgetPending(const char* host);

#endif
