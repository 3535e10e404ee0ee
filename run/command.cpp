// The command line of a program that holds the trial (see command.h): "/?" writes the
// full usage text, "/S" proposes a configuration, "/T" makes the run a trial, whose
// report ends it.
#include "run/command.h"

#include "calcenv/calctable.h"
#include "core/format.h"
#include "core/status.h"
#include "platform/platform.h"
#include "run/propose.h"
#include "run/trial.h"
#include "run/usage.h"

#include <string.h>

int TakeCommand(int argc, char** argv, TrialFaults* faults)
{
    if (argc > 1 && strcmp(argv[1], "/?") == 0) {
        PrintUsage();
        EndRun(ExitSuccess);
    }
    if (argc > 1 && (strcmp(argv[1], "/S") == 0 || strcmp(argv[1], "/s") == 0))
        ProposeConfiguration(argc, argv, faults);
    if (argc > 1 && (strcmp(argv[1], "/T") == 0 || strcmp(argv[1], "/t") == 0)) {
        BeginTrial(faults);
        PageOutput(ScreenRows());   // on the palmtop's screen a screenful at a time
        return 2;
    }
    return 1;
}

void FinishRun(CurrencyRecord* records, const double* oldRate2, const JobSettings* job, int16_t scanned)
{
    if (!InTrial()) {
        StoreCalcCurrencies(records);
        return;
    }
    PrintTrialReport(records, oldRate2, job, scanned);
    ReleaseCalcImage();
}
