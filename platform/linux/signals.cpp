// What a Linux run does when a signal (Ctrl-C, a kill, a closed terminal) ends it: it gives
// the terminal its settings back if it holds it raw, removes the replacement file it is
// writing, and then ends as the signal would have ended it, so that the shell sees the
// usual status (130 for Ctrl-C).
#include "platform/linux/terminal.h"
#include "platform/linux/system.h"
#include "platform/pc/native.h"


namespace {

const int Caught[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler gives back; each written before the state it guards begins.
volatile sig_atomic_t terminalRaw = 0;
struct termios terminalSaved;
volatile sig_atomic_t filePending = 0;
char pendingPath[HostPathMax];
bool installed = false;

void GiveBackAndEnd(int which)
{
    if (terminalRaw)
        tcsetattr(0, TCSANOW, &terminalSaved);
    if (filePending)
        unlink(pendingPath);
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigaction(which, &plain, nullptr);
    raise(which);   // delivered when the handler returns: the end the signal means
}

void Install()
{
    if (installed)
        return;
    installed = true;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = GiveBackAndEnd;
    sigfillset(&action.sa_mask);   // no second signal inside the handler
    for (size_t i = 0; i < sizeof Caught / sizeof Caught[0]; i++) {
        struct sigaction before;
        // A signal the caller set to be ignored (nohup) stays ignored.
        if (sigaction(Caught[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(Caught[i], &action, nullptr);
    }
}

}  // namespace

void GuardTerminal(const struct termios* saved)
{
    if (saved == nullptr) {
        terminalRaw = 0;
        return;
    }
    Install();
    terminalSaved = *saved;
    terminalRaw = 1;
}

void GuardPendingFile(const char* host)
{
    if (host == nullptr) {
        filePending = 0;
        return;
    }
    Install();
    filePending = 0;
    strncpy(pendingPath, host, sizeof pendingPath - 1);
    pendingPath[sizeof pendingPath - 1] = '\0';
    filePending = 1;
}
