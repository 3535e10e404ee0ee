// A double as fixed-point text, as C's "%.*f" writes it.
#ifndef KAMBIO_FIXED_H
#define KAMBIO_FIXED_H

#include <stdint.h>

// The most decimals FormatFixedDecimal writes.
const int16_t FixedDecimalsLimit = 100;

// Writes value with decimals digits after the point (0 to FixedDecimalsLimit) into text
// (room characters with the terminator; a longer text is cut), the exact value rounded
// half to even as C's "%.*f" does; "inf", "nan", with a sign when negative. Gives the
// length written; more decimals than the limit write nothing (an empty text, length 0).
int16_t FormatFixedDecimal(double value, int16_t decimals, char* text, int16_t room);

#endif
