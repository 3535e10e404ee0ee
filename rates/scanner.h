// The rate file scanner: one pass over the rate file that finds each configured
// currency's search text and reads the number that follows it.
#ifndef KAMBIO_SCANNER_H
#define KAMBIO_SCANNER_H

#include "core/records.h"

#include <stdint.h>

// Scans the rate file named by job for the search text of every Configured record and
// makes each one whose number it reads Converted. Gives 0 when every text was found and
// every named currency converted, else 1 (also when nothing was to be searched, in which
// case the file is not opened). Ends the run with status 4 when the file cannot be opened
// or read or lacks the start text, 5 on a missing, too long or non-positive number.
int16_t ScanRateFile(const JobSettings* job, CurrencyRecord* records);

// How the rate file of the last scan holds its characters: a StreamEncoding (bytes, or
// UTF-16 after its byte-order mark).
int16_t RateFileEncoding();

#endif
