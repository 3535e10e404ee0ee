// Reporting and the end of a run: the one way a run ends, the failures that end it early,
// the warnings that do not, and the faults a trial gathers instead of stopping at them.
#ifndef KAMBIO_REPORT_H
#define KAMBIO_REPORT_H

#include "core/records.h"
#include "platform/platform.h"

#include <stdint.h>

// The banner line, ending with exactly one line end; it holds no format directives.
extern const char BannerText[];

// The messages that more than one module gives, each stored once (the compiler keeps
// every literal apart, however often the same text stands).
extern const char UnableToOpenText[];        // "Unable to open %s\n"
extern const char UnableToCreateText[];      // "Unable to create %s\n"
extern const char ErrorReadingFileText[];    // "Error reading file %s\n"
extern const char EntryNotConvertedText[];   // "Calc Entry not converted: %s\n"

// Ends the run with status: buffered output is written out and open files are closed.
KAMBIO_NO_RETURN void EndRun(int16_t status);

// Writes the formatted message (%s, %lf) to the error stream, prompts "Press any key to
// exit...", waits for one key and ends the run with status code (not 0). A trial asks
// for no key, and ends as a real run would: at the first fault it gathered, if any.
KAMBIO_NO_RETURN void ReportError(int16_t code, const char* format, ...);

// ReportError for a file that could not be replaced: the message with the path, then,
// when the system said why (a full disk, a folder in the way), a line that names the
// cause and the file at fault.
KAMBIO_NO_RETURN void ReportFileError(int16_t code, const char* format, const char* path);
// That line alone, when there is one (after a message of a failure the run goes on from).
void PrintFileFailureCause();

// Writes the formatted message to the error stream and goes on. A trial writes nothing:
// its report shows the same.
void ReportWarning(const char* format, ...);

// Restores the text display, writes "Fatal error: <message>\n" to the error stream and
// ends the run with code, without prompt.
KAMBIO_NO_RETURN void FatalExit(const char* message, int16_t code);

// Puts the palmtop display back into text mode when the display service answers.
void RestoreTextDisplay();

// ---- Trials ----

// What a trial keeps of its faults: the first of each slot (the last place: of the run as
// a whole), and the first of all as a real run would report it. The caller owns it for
// the whole run, so that a real run has none in static memory, which its start clears.
const int16_t KeptFaultRoom = 120;
const int16_t FirstFaultRoom = 600;
struct TrialFaults {
    char kept[CalcSlotCount + 1][KeptFaultRoom];
    char first[FirstFaultRoom];
};

// Makes this run a trial, keeping its faults in faults: it writes no file, closes no Calc
// and asks nothing. None makes it a real run again (a test or a fuzz target scans on).
void BeginTrial(TrialFaults* faults);
// True while the run is a trial: never in a program that runs none (ProgramRunsTrials),
// where the code of a trial's branches then drops out.
bool TrialBegun();
inline bool InTrial()
{
    return ProgramRunsTrials && TrialBegun();
}

// A fault a real run stops at, of one currency slot (or of the run as a whole: slot -1).
// A real run reports it as ReportError does and ends. A trial keeps it (the first one for
// each slot, and the first of all with its status) and returns; the caller then goes on
// without what was at fault.
void ReportFault(int16_t slot, int16_t code, const char* format, ...);

// The fault a trial kept for the slot (-1: for the run), or none.
const char* KeptFault(int16_t slot);

// The status of the first fault a trial kept, 0 when there is none, and its message.
int16_t FirstFaultStatus();
const char* FirstFaultMessage();

#endif
