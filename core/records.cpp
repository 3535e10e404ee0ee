// The run's settings record and the release of what the run owns.
#include "core/records.h"

#include "platform/platform.h"

// Prepares the settings record, finds the base slot and frees the owned strings; InitJobSettings
// has to come before ReleaseSettings, which hands whatever the four owned pointers hold to
// FreeMemory.
void InitJobSettings(JobSettings* job)
{
    job->section = "default";
    job->dataFile = nullptr;
    job->startOffset = 0;
    job->startText = nullptr;
    job->skipComments = 0;
    job->decimalMark = 0;
    job->wholeWords = 0;
    job->endText = nullptr;
    job->acceptDoubtful = 0;
    job->cellSeparator = 0;
    job->lastRow = 0;
    job->lastStart = 0;
    job->crossName = nullptr;
}

int16_t FindBase(const CurrencyRecord* records)
{
    // A crossing base stands in Configured or Converted while its number is read, so the state
    // alone would miss it; the lowest matching slot wins.
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        if (records[slot].state == Base || records[slot].crossing)
            return slot;
    return -1;
}

void ReleaseCurrencies(CurrencyRecord* records)
{
    for (int16_t i = 0; i < CalcSlotCount; i++) {
        FreeMemory(records[i].searchText);
        // Unset so that a second release cannot free the same block again.
        records[i].searchText = nullptr;
    }
}

void ReleaseSettings(JobSettings* job)
{
    // section is left out because it may point to the literal "default", which was never
    // allocated.
    FreeMemory(job->dataFile);
    job->dataFile = nullptr;
    FreeMemory(job->startText);
    job->startText = nullptr;
    FreeMemory(job->endText);
    job->endText = nullptr;
    FreeMemory(job->crossName);
    job->crossName = nullptr;
}
