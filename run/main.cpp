// The run sequence: the program's entry point, which owns the working data of the run
// and calls every step once, in a fixed order. The command line's other forms ("/T", a
// trial, which stops after the computation and reports; "/?", how to call the program)
// are run/command.h's.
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
#include "run/command.h"
#include "run/guard.h"

int main(int argc, char** argv)
{
    TrialFaults faults;
    int first = TakeCommand(argc, argv, &faults);   // the argument that names the section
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
    FinishRun(records, oldRate2, &job, scanned);
    ReleaseCurrencies(records);
    ReleaseSettings(&job);
    EndRun(InTrial() ? FirstFaultStatus() : static_cast<int16_t>(ExitSuccess));
}
