// The records every step of a run works on: the 21 currency slots of Calc's table and
// the settings of the run, with the release of what they own at the run's end.
#ifndef KAMBIO_RECORDS_H
#define KAMBIO_RECORDS_H

#include "platform/limits.h"

#include <stdint.h>

const int16_t PageTextLength = 23;    // characters kept of a number as the page writes it
const int16_t ContextLength = 39;     // characters kept of the page around a found text

// How far a slot has come in the run; a slot only ever moves forward.
enum CurrencyState {
    Empty = 0,        // no currency in this Calc slot
    InCalc = 1,       // named in Calc, no configuration entry (yet)
    Configured = 2,   // has a configuration entry with a position above 0
    Base = 3,         // has a configuration entry with position 0
    Converted = 5     // its number was read from the rate file
};

struct CurrencyRecord {
    char name[CalcNameLength + 1];   // Calc's name, upper-cased; empty for an empty slot
    double rate1;                    // the slot's value in Calc's first rate table
    double rate2;                    // the slot's value in Calc's second rate table
    char* searchText;                // owned, upper-cased; none until the settings set it
    int16_t position;                // which number after the search text (-N: the N-th
                                     // before it); 0 marks the base
    double factor;                   // multiplication factor, greater than 0; when reversed,
                                     // the amount of this currency the number prices
    bool reversed;                   // the number read is the base's price of factor units
    bool placeholder;                // its entry is the questions' placeholder, not used
    int16_t entryLine;               // the line of its entry in the configuration file (0:
    int16_t laterEntryLine;          // none), and of a second one, which is not used
    double value;                    // the number read from the rate file, greater than 0
    int16_t state;                   // a CurrencyState
    // What the scan met, for the trial's report (a real run keeps only foundAt, NoOffset):
    // where the text was found (NoOffset: not found), the page around it and the last number as the
    // page writes it.
    uint32_t foundAt;
    char context[ContextLength + 1];
    char pageText[PageTextLength + 1];
};

struct JobSettings {
    const char* section;   // borrowed: "default" or the section named on the command line
    char* dataFile;        // owned: path of the rate file, or none
    int32_t startOffset;   // byte offset in the rate file at which reading starts
    char* startText;       // owned: text after which the scan for rates begins, or none
    int16_t skipComments;  // nonzero: HTML comments in the rate file are skipped
    char decimalMark;      // ',' or '.': numbers are read with that decimal mark and digit
                           // groups; 0: the plain reading (commas dropped)
    int16_t wholeWords;    // nonzero: a search text matches only where it continues no word
    char* endText;         // owned: the text at which the scan stops, or none
};

// Sets every field to its initial value.
void InitJobSettings(JobSettings* job);
// Releases the searchText of every slot that has one and leaves it unset.
void ReleaseCurrencies(CurrencyRecord* records);
// Releases dataFile, startText and endText when set; section is never released.
void ReleaseSettings(JobSettings* job);

#endif
