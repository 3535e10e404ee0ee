// One run at a time on a PC: the lock of Calc's folder, taken before anything of the
// folder is read and held until the process ends. The folder rule and the wait are the
// same on both systems; the lock itself is the system's own (pc/native.h).
#include "platform/pc/pc.h"

namespace {

bool held = false;

}  // namespace

bool HoldRunLock(const char* path)
{
    if (held)
        return true;
    char name[KAMBIO_MAX_PATH];
    char drive[KAMBIO_MAX_PATH];
    char directory[KAMBIO_MAX_PATH];
    char base[KAMBIO_MAX_PATH];
    char extension[KAMBIO_MAX_PATH];
    SplitPath(path, drive, directory, base, extension);
    if (!JoinPath(name, drive, directory[0] != '\0' ? directory : ".", "", ""))
        return true;   // no folder to lock: nothing else can reach it either
    char host[HostPathMax];
    if (!ResolvePath(name, host))
        return true;   // the folder is not there: the run fails at its first file
    for (int tries = 0;; tries++) {
        if (CallFails(FaultLock, name)) {
            ReleaseHostLock();
            return true;   // no lock to be had: the run goes on without
        }
        HostLock lock = LockHostFolder(host);
        if (lock == HostLockHeld) {
            held = true;
            return true;
        }
        if (lock == HostLockNone) {
            ReleaseHostLock();
            return true;   // the folder's file system keeps no locks: as above
        }
        if (tries >= KAMBIO_LOCK_WAIT * 50) {
            ReleaseHostLock();
            return false;
        }
        PauseBriefly();
    }
}

void SimReleaseRunLock()
{
    if (held)
        ReleaseHostLock();
    held = false;
}
