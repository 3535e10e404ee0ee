// The run sequence: the program's entry point, which owns the working data of the run
// and calls every step once, in a fixed order. "/T" makes the run a trial, which stops
// after the computation and reports; "/?" tells how to call the program.
#include "calcenv/calctable.h"
#include "config/settings.h"
#include "core/format.h"
#include "core/records.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"
#include "rates/compute.h"
#include "rates/doubts.h"
#include "rates/scanner.h"
#include "run/guard.h"
#include "run/trial.h"
#include "run/usage.h"

#include <string.h>

int main(int argc, char** argv)
{
    int first = 1;   // the argument that names the section
    if (argc > 1 && strcmp(argv[1], "/?") == 0) {
        PrintUsage();
        EndRun(ExitSuccess);
    }
    TrialFaults faults;
    if (argc > 1 && (strcmp(argv[1], "/T") == 0 || strcmp(argv[1], "/t") == 0)) {
        BeginTrial(&faults);
        PageOutput(ScreenRows());   // on the palmtop's screen a screenful at a time
        first = 2;
    }
    CurrencyRecord records[CalcSlotCount];
    JobSettings job;
    InitJobSettings(&job);
    PrintOutput("%s", BannerText);
    CheckPalmtop();
    if (LoadCalcCurrencies(records) == 0)
        ReportError(ExitMachineOrCalcFile, "No Currency Conversion data found in Calc.env\n");
    if (argc > first)
        job.section = argv[first];
    if (ReadConversionSettings(records, &job) != 0)
        EndRun(ExitMachineOrCalcFile);
    double oldRate2[CalcSlotCount];
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        oldRate2[slot] = records[slot].rate2;
    int16_t scanned = ScanRateFile(&job, records);
    HoldBackDoubtfulReadings(records, &job);
    ComputeRates(records);
    NameLargeChanges(records, oldRate2);
    if (InTrial()) {
        PrintTrialReport(records, oldRate2, &job, scanned);
        ReleaseCalcImage();
    } else {
        StoreCalcCurrencies(records);
    }
    ReleaseCurrencies(records);
    ReleaseSettings(&job);
    EndRun(InTrial() ? FirstFaultStatus() : static_cast<int16_t>(ExitSuccess));
}
