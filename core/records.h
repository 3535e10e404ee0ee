// The records every step of a run works on: the 21 currency slots of Calc's table and
// the settings of the run, with the release of what they own at the run's end.
#ifndef KAMBIO_RECORDS_H
#define KAMBIO_RECORDS_H

#include "platform/limits.h"

#include <stdint.h>

const int16_t PageTextLength = 23;    // characters kept of a number as the page writes it
const int16_t ContextLength = 39;     // characters kept of the page around a found text
const int16_t DoubtWordLength = 23;   // characters kept of the word a doubtful text stood in

// Why a reading that the scan took may not be the currency's rate (see rates/doubts.h).
enum DoubtKind {
    NoDoubt = 0,
    DoubtOtherText,    // another entry's search text lies between the text and the number
    DoubtMinus,        // a minus sign stands before the number (the plain reading drops it)
    DoubtComment,      // the number lies inside an HTML comment, which the scan read
    DoubtInsideWord,   // the text was found inside a longer word, and stands alone further on
    DoubtOtherCase,    // the text, written in capitals, was found in another case, and in
                       // capitals further on
    DoubtDate,         // the number is part of a date or a time of day
    DoubtYear,         // the number is a year in a header or a title
    DoubtTimestamp,    // the number is a timestamp, in a field named like a time
    // A table's missing values (from here on): no number was read, and none is converted.
    DoubtEmptyCell,    // the entry's cell is empty
    DoubtNotANumber,   // the entry's cell holds something else than one number
    DoubtCommaCell,    // without a decimal mark, the cell's comma groups no three digits
    DoubtNoCell,       // the row ends before the entry's cell
    DoubtLongRow,      // the entry's cell lies past what a row holds of a long line
    DoubtNoRow,        // no row below the entry's header holds a number
    DoubtKindCount
};

// How far a slot has come in the run; a slot only ever moves forward.
enum CurrencyState {
    Empty = 0,        // no currency in this Calc slot
    InCalc = 1,       // named in Calc, no configuration entry (yet)
    Configured = 2,   // has a configuration entry with a position above 0
    Base = 3,         // has a configuration entry with position 0
    Derived = 4,      // its entry gives it as an amount of another currency ("1.95583 per
                      // EURO"): its rates follow that one's, once those are computed
    Converted = 5     // its number was read from the rate file (or, Derived, its rates set)
};

struct CurrencyRecord {
    char name[CalcNameLength + 1];   // Calc's name, upper-cased; empty for an empty slot
    double rate1;                    // the slot's value in Calc's first rate table
    double rate2;                    // the slot's value in Calc's second rate table
    char* searchText;                // owned, upper-cased; none until the settings set it
    int16_t position;                // which number after the search text (-N: the N-th
                                     // before it); 0 marks the base (unless byColumn)
    bool byColumn;                   // a table's entry by column: the column its text heads
    double factor;                   // multiplication factor, greater than 0; when reversed,
                                     // the amount of this currency the number prices
    bool reversed;                   // the number read is the base's price of factor units
    bool placeholder;                // its entry is the questions' placeholder, not used
    int16_t entryLine;               // the line of its entry in the configuration file (0:
    int16_t laterEntryLine;          // none), and of a second one, which is not used
    double value;                    // the number read from the rate file, greater than 0
    int16_t state;                   // a CurrencyState
    bool capitalText;                // its search text is written in capital letters
    // What the scan met: where the text was found (NoOffset: not found) and the last
    // number as the page writes it; for the trial's report also the page around the
    // text, and around the number when it lies apart (else empty).
    uint32_t foundAt;
    char context[ContextLength + 1];
    char numberContext[ContextLength + 1];
    char pageText[PageTextLength + 1];
    // Why its reading is doubtful (a DoubtKind, NoDoubt when it is not), with DoubtOtherText
    // the slot whose text lies between; with DoubtInsideWord or DoubtOtherCase the word the
    // text was found in, with DoubtDate the date, with DoubtTimestamp the field's name, as
    // the page writes them; with a date, a year or a timestamp the position that takes the
    // next number after it.
    int16_t doubt;
    int16_t doubtSlot;
    char doubtWord[DoubtWordLength + 1];
    int16_t nextPosition;
    // A table's cell taken (or missing): its column (1: the first) and the file offset of
    // its row; the row's first cell is the doubtWord of a missing value.
    int16_t cellColumn;
    uint32_t rowAt;
    // An entry "N per OTHER": OTHER's slot (CalcSlotCount: the page's own base, which
    // CrossBase names) and N; perSlot -1 for every other entry.
    int16_t perSlot;
    double perAmount;
    // The base, with CrossBase: its own number is read from the page like an entry's (its
    // state is Configured, then Converted, until the computation makes it the Base again),
    // the page quoting it the other way round when reversed, for perAmount units; every
    // other number is crossed through it.
    bool crossing;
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
    int16_t acceptDoubtful;   // nonzero: a doubtful reading is converted all the same (and named)
    char cellSeparator;    // ',', ';', '|' or '\t': the file is read as a table of cells
                           // split at it; 0: as a page
    int16_t lastRow;       // nonzero (Row=last): a table's entries read its last row of numbers
    int16_t lastStart;     // nonzero: the scan starts after the start text's last occurrence
    char* crossName;       // owned: the name CrossBase gives the page's own base, or none
};

// The slot of the base: the record in state Base, or the one CrossBase reads; -1 when
// there is none.
int16_t FindBase(const CurrencyRecord* records);

// Sets every field to its initial value.
void InitJobSettings(JobSettings* job);
// Releases the searchText of every slot that has one and leaves it unset.
void ReleaseCurrencies(CurrencyRecord* records);
// Releases dataFile, startText, endText and crossName when set; section is never released.
void ReleaseSettings(JobSettings* job);

#endif
