// The run sequence: the program's entry point, which owns the working data of the run
// and calls every step once, in a fixed order.
#include "calcenv/currency.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "rates/compute.h"
#include "rates/scanner.h"
#include "run/guard.h"
#include "run/job.h"
#include "run/report.h"
#include "run/status.h"

int main(int argc, char** argv)
{
    CurrencyRecord records[CalcSlotCount];
    JobSettings job;
    InitJobSettings(&job);
    PrintOutput("%s", BannerText);
    CheckPalmtop();
    if (LoadCalcCurrencies(records) == 0)
        ReportError(ExitMachineOrCalcFile, "No Currency Conversion data found in Calc.env\n");
    if (argc > 1)
        job.section = argv[1];
    if (ReadConversionSettings(records, &job) != 0)
        return ExitMachineOrCalcFile;
    ScanRateFile(&job, records);
    ComputeRates(records);
    StoreCalcCurrencies(records);
    ReleaseCurrencies(records);
    ReleaseSettings(&job);
    return ExitSuccess;
}
