// The settings of one run, and the release of the run's owned texts at its end.
#ifndef KAMBIO_JOB_H
#define KAMBIO_JOB_H

#include "calcenv/currency.h"

#include <stdint.h>

struct JobSettings {
    const char* section;   // borrowed: "default" or the first command-line argument
    char* dataFile;        // owned: path of the rate file, or none
    int32_t startOffset;   // byte offset in the rate file at which reading starts
    char* startText;       // owned: text after which the scan for rates begins, or none
    int16_t skipComments;  // nonzero: HTML comments in the rate file are skipped
    char decimalMark;      // ',' or '.': numbers are read with that decimal mark and digit
                           // groups; 0: the plain reading (commas dropped)
    int16_t wholeWords;    // nonzero: a search text matches only where it continues no word
};

// Sets every field to its initial value.
void InitJobSettings(JobSettings* job);
// Releases the searchText of every slot that has one and leaves it unset.
void ReleaseCurrencies(CurrencyRecord* records);
// Releases dataFile and startText when set; section is never released.
void ReleaseSettings(JobSettings* job);

#endif
