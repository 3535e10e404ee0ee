// What a trial shows: the text of "KAMBIO /T".
#ifndef KAMBIO_TRIAL_H
#define KAMBIO_TRIAL_H

#include "core/records.h"

#include <stdint.h>

// Writes a trial's report to standard output, in at most 79 columns: the settings, a line
// or two for each Calc currency (where its text was found, the page around it, the number
// taken, its old and new rate2 and any fault), the names in the configuration that Calc
// lacks, and how a real run would end. oldRate2 holds each slot's rate2 before the
// computation; scanned is what the scan gave (0: every text found, every currency converted).
void PrintTrialReport(const CurrencyRecord* records, const double* oldRate2, const JobSettings* job, int16_t scanned);

#endif
