// The command line of the palmtop's daily program (see command.h): "/T" and "/S" start
// the companion, KAMBIOTS.EXE beside the program, with the same arguments and end with
// its status, so that the trial's and the proposal's code and text take no room in the
// program a user runs every morning; "/?" is a short text; a run ends with Calc's file
// rewritten.
#include "run/command.h"

#include "calcenv/calctable.h"
#include "core/format.h"
#include "core/status.h"
#include "platform/platform.h"
#include "run/usage.h"

#include <string.h>

namespace {

const char* const Companion = "KAMBIOTS.EXE";

}  // namespace

int TakeCommand(int argc, char** argv, TrialFaults*)
{
    if (argc > 1 && strcmp(argv[1], "/?") == 0) {
        PrintShortUsage(Companion);
        EndRun(ExitSuccess);
    }
    if (argc > 1 && (strcmp(argv[1], "/T") == 0 || strcmp(argv[1], "/t") == 0 || strcmp(argv[1], "/S") == 0 ||
                     strcmp(argv[1], "/s") == 0)) {
        char path[KAMBIO_MAX_PATH];
        int16_t status = StartCompanion(Companion, argc, argv, path);
        if (status == CompanionMissing)
            PrintError("%s is missing: KAMBIO %s needs it beside KAMBIO.EXE\n", path, argv[1]);
        else if (status == CompanionNotStarted)
            PrintError("%s could not be started: there is not enough free memory for it\n", path);
        else if (status == CompanionUnusable)
            PrintError("%s could not be started: it is no program DOS can run\n", path);
        EndRun(status >= 0 ? status : static_cast<int16_t>(ExitMachineOrCalcFile));
    }
    return 1;
}

void FinishRun(CurrencyRecord* records, const double*, const JobSettings*, int16_t)
{
    StoreCalcCurrencies(records);
}
