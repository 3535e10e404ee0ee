// Error reporting: the message, the prompt, the key and the exit status of a failed step,
// and the faults a trial keeps.
#include "core/report.h"

#include "core/format.h"
#include "core/records.h"

#include <stdarg.h>
#include <string.h>

const char BannerText[] = "Kambio v0.6 - Currency Converter (c) the Kambio developers, free software\n";
const char UnableToOpenText[] = "Unable to open %s\n";
const char UnableToCreateText[] = "Unable to create %s\n";
const char ErrorReadingFileText[] = "Error reading file %s\n";
const char EntryNotConvertedText[] = "Calc Entry not converted: %s\n";

namespace {

TrialFaults* faults = 0;   // a trial's, from BeginTrial; none in a real run
int16_t firstStatus = 0;

// The fault kept for the slot; slot -1 and any other outside the table: of the run.
char* KeptPlace(int16_t slot)
{
    return faults->kept[slot >= 0 && slot < CalcSlotCount ? slot : CalcSlotCount];
}

// The message of a fault without its last line end; with firstLine, its first line alone
// (the lines after it name what the trial's report shows beside it: the entry's currency).
void KeepText(char* kept, int16_t room, const char* format, va_list values, bool firstLine)
{
    FormatTextList(kept, room, format, values);
    char* end = firstLine ? strchr(kept, '\n') : kept + strlen(kept) - 1;
    if (end != 0 && end >= kept && *end == '\n')
        *end = '\0';
}

// The prompt and the key of a real run's failure, then its end.
KAMBIO_NO_RETURN void PromptAndEnd(int16_t code)
{
    PrintError("Press any key to exit...");
    ReadKey();
    EndRun(code);
}

}  // namespace

void EndRun(int16_t status)
{
    EndProcess(status);
}

void ReportError(int16_t code, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PrintErrorList(format, values);
    va_end(values);
    if (InTrial()) {
        if (firstStatus != 0) {
            PrintError("A real run would have stopped before, with status %d:\n%s\n", firstStatus, faults->first);
            EndRun(firstStatus);
        }
        EndRun(code);
    }
    PromptAndEnd(code);
}

void PrintFileFailureCause()
{
    const FileFailure* failure = LastFileFailure();
    if (failure->cause == CauseFolderInTheWay)
        PrintError("%s is a folder, where the new file goes: remove or rename it\n",
                   ShownPath(failure->name));
    else if (failure->cause == CauseDiskFull && failure->needed > 0)
        PrintError("The disk is full: %s needed %lu bytes\n", ShownPath(failure->name),
                   static_cast<unsigned long>(failure->needed));
    else if (failure->cause == CauseDiskFull)
        PrintError("The disk is full: %s could not be written\n", ShownPath(failure->name));
}

void ReportFileError(int16_t code, const char* format, const char* path)
{
    PrintError(format, ShownPath(path));
    PrintFileFailureCause();
    PromptAndEnd(code);
}

void ReportWarning(const char* format, ...)
{
    if (InTrial())
        return;
    va_list values;
    va_start(values, format);
    PrintErrorList(format, values);
    va_end(values);
}

void FatalExit(const char* message, int16_t code)
{
    RestoreTextDisplay();
    PrintError("Fatal error: %s\n", message);
    EndRun(code);
}

void RestoreTextDisplay()
{
    if (DisplayServiceCall(0x1000, 0, 0x0A0B, 0) == 8)
        DisplayServiceCall(0x0003, 0, 0, 0);
}

void BeginTrial(TrialFaults* kept)
{
    if (kept != 0)
        memset(kept, 0, sizeof *kept);
    faults = kept;
    firstStatus = 0;
}

bool TrialBegun()
{
    return faults != 0;
}

void ReportFault(int16_t slot, int16_t code, const char* format, ...)
{
    va_list values;
    if (!InTrial()) {
        va_start(values, format);
        PrintErrorList(format, values);
        va_end(values);
        PromptAndEnd(code);
    }
    char* kept = KeptPlace(slot);
    if (kept[0] == '\0') {
        va_start(values, format);
        KeepText(kept, KeptFaultRoom, format, values, true);
        va_end(values);
    }
    if (firstStatus == 0) {
        va_start(values, format);
        KeepText(faults->first, FirstFaultRoom, format, values, false);
        va_end(values);
        firstStatus = code;
    }
}

const char* KeptFault(int16_t slot)
{
    if (!InTrial())
        return 0;   // a real run keeps none (the DOS compiler takes no nullptr in a return)
    const char* kept = KeptPlace(slot);
    return kept[0] != '\0' ? kept : 0;
}

int16_t FirstFaultStatus()
{
    return firstStatus;
}

const char* FirstFaultMessage()
{
    return InTrial() ? faults->first : "";
}
