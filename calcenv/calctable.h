// The load and store of Calc's environment file, which fill the working array of Calc's
// 21 currency slots and write it back.
#ifndef KAMBIO_CALCTABLE_H
#define KAMBIO_CALCTABLE_H

#include "core/records.h"

#include <stdint.h>

extern const char CalcEnvPath[];   // "c:\_dat\calc.env"
extern const char CalcBakPath[];   // "c:\_dat\calc.bak"

// Reads Calc's environment file whole, writes the backup (not in a trial), checks the
// magic and fills all 21 slots; gives the number of named slots (the image is released
// when it is 0). Every failure ends the run with status 1. When an earlier run's
// replacement of the file was cut short, it finishes that instead and ends the run with
// status 0 (a trial only says so).
int16_t LoadCalcCurrencies(CurrencyRecord* records);

// Encodes the rates of the Converted slots into the image and rewrites Calc's environment
// file whole, then releases the image. Every failure ends the run with status 6 and leaves
// the file as it was; a file that has vanished is not created.
void StoreCalcCurrencies(const CurrencyRecord* records);

// Releases the image without writing it (a trial's end).
void ReleaseCalcImage();

#endif
