// The working array of Calc's 21 currency slots, and the load and store of Calc's
// environment file that fill it and write it back.
#ifndef KAMBIO_CURRENCY_H
#define KAMBIO_CURRENCY_H

#include <stdint.h>

const int16_t CalcSlotCount = 21;
const int16_t CalcNameLength = 14;   // characters of a Calc currency name, terminator aside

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
    int16_t position;                // which number after the search text; 0 marks the base
    double factor;                   // multiplication factor, greater than 0; when reversed,
                                     // the amount of this currency the number prices
    bool reversed;                   // the number read is the base's price of factor units
    double value;                    // the number read from the rate file, greater than 0
    int16_t state;                   // a CurrencyState
};

extern const char CalcEnvPath[];   // "c:\_dat\calc.env"
extern const char CalcBakPath[];   // "c:\_dat\calc.bak"

// Reads Calc's environment file whole, writes the backup, checks the magic and fills all
// 21 slots; gives the number of named slots (the image is released when it is 0). Every
// failure ends the run with status 1.
int16_t LoadCalcCurrencies(CurrencyRecord* records);

// Encodes the rates of the Converted slots into the image and rewrites Calc's environment
// file whole, then releases the image. Every failure ends the run with status 6 and leaves
// the file as it was; a file that has vanished is not created.
void StoreCalcCurrencies(const CurrencyRecord* records);

#endif
