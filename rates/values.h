// Taking a number read from the rate file as a currency's value, by the page's scan and
// the table's reading alike.
#ifndef KAMBIO_VALUES_H
#define KAMBIO_VALUES_H

#include "core/records.h"

#include <stdint.h>

// Gives the record the number's value (text, as the decimal conversion reads it) and its
// page text, and makes it Converted; a value not above 0 is a fault of the slot, named
// with the values section, and leaves it as it was (false).
bool TakeValue(CurrencyRecord* record, int16_t slot, const char* text, const char* page, const char* valuesSection);

#endif
