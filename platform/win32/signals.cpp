// What a Windows run does when Ctrl-C, Ctrl-Break or the closing of its console window
// ends it: it removes the replacement file it is writing, and ends with 130, the status a
// Linux shell gives a run Ctrl-C ended. (The console needs nothing back: its keys are read
// as events, in no mode of their own.)
#include "platform/pc/native.h"
#include "platform/win32/system.h"

#include <string.h>

namespace {

char pendingPath[HostPathMax];
volatile LONG filePending = 0;
bool installed = false;

BOOL WINAPI GiveBackAndEnd(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (filePending) {
        wchar_t wide[HostPathMax];
        if (MultiByteToWideChar(CP_ACP, 0, pendingPath, -1, wide, HostPathMax) > 0) {
            for (wchar_t* c = wide; *c != 0; c++)
                if (*c == L'/')
                    *c = L'\\';
            DeleteFileW(wide);
        }
    }
    ExitProcess(130);
    return TRUE;
}

}  // namespace

void GuardPendingFile(const char* host)
{
    if (host == nullptr) {
        filePending = 0;
        return;
    }
    if (!installed) {
        installed = true;
        SetConsoleCtrlHandler(GiveBackAndEnd, TRUE);
    }
    filePending = 0;
    strncpy(pendingPath, host, sizeof pendingPath - 1);
    pendingPath[sizeof pendingPath - 1] = '\0';
    filePending = 1;
}
