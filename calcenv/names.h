// The currencies Calc's names stand for: the names of Calc's factory table, the English
// names and short forms of the currencies central banks list, and a name that is itself a
// code, each with the ISO 4217 codes it may mean (the first the likeliest); and the fixed
// rates at which the euro replaced its predecessors. The set-up proposal (/S) reads them.
#ifndef KAMBIO_NAMES_H
#define KAMBIO_NAMES_H

#include <stdint.h>

const int16_t NameCodesLimit = 8;   // codes a name may mean

// The codes the Calc name (in capitals) may mean, each three capitals and a terminator,
// into codes; how many (0: a name the table does not know).
int16_t FindNameCodes(const char* name, char codes[NameCodesLimit][4]);

// The units of the euro's predecessor per euro (DEM: 1.95583) as decimal text, or none
// for any other code.
const char* EuroPredecessorRate(const char* code);

#endif
