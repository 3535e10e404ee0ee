// The conversion settings of one run, read from the configuration file beside the
// program, with the console dialogue that offers entries for currencies without one.
#ifndef KAMBIO_SETTINGS_H
#define KAMBIO_SETTINGS_H

#include "calcenv/currency.h"
#include "run/job.h"

// Fills job from the job section and every InCalc slot that has an entry from the values
// section (Configured, or Base at position 0), asks about each currency without an entry
// and saves the lines the user agreed to add. Gives 0 when the run goes on, 1 when there
// was no configuration file and a default one was written. Ends the run with status 3 on
// a fault in the file, 2 when the default file cannot be written.
int16_t ReadConversionSettings(CurrencyRecord* records, JobSettings* job);

#endif
