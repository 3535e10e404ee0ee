// The one conversion of decimal text to a double, shared by the Calc codec, the
// configuration and the rate file scanner. The other direction is core/shortest.h (the
// shortest digits, rounding to fewer) and core/fixed.h (fixed-point text).
#ifndef KAMBIO_DECIMAL_H
#define KAMBIO_DECIMAL_H

#include "core/bignum.h"

#include <stdint.h>

// Converts the longest leading part of text that forms a decimal number: optional white
// space, an optional sign, digits with an optional point, an optional exponent (e or E,
// an optional sign, digits). Gives 0 when there is no number, an infinity when the number
// is too large for a double; digits are converted correctly rounded. When end is given,
// it receives the first character after the number (text itself when there was none).
double ConvertDecimalText(const char* text, const char** end);

// The double nearest to the integer of count decimal digits (values 0 to 9, the most
// significant first) times 10^scale: what ConvertDecimalText gives for that decimal.
double ConvertDecimalDigits(const uint8_t* digits, int16_t count, int32_t scale);

// The same for an integer given as groups of four digits (values 0 to 9999, the most
// significant first): five groups at most, any more are not read.
double ConvertDecimalGroups(const uint16_t* groups, int16_t count, int32_t scale);

// True for the white space of configuration text and number reading: tab, line feed,
// vertical tab, form feed, carriage return and space.
inline bool IsTextSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips white space and an optional sign at the start of text; gives the first character
// after them, and in negative whether the sign was '-'.
const char* SkipSpaceAndSign(const char* text, bool* negative);

// ---- The two ways of scaling, for their tests ----

// The fast path, for the short decimals that rates, factors and Calc's numbers are: number
// of at most four words times 10^scale for a scale of -27 to 27, on fixed words. Gives
// true with *value the correctly rounded double, the very one ScaleDecimalExactly gives;
// false, with nothing computed, for a number outside that range.
bool ScaleShortDecimal(const BigNumber* number, int32_t scale, double* value);

// number x 10^scale, rounded once to the nearest double, for any number and scale whose
// result lies within the magnitudes of doubles (number is spent): the one exact scaling.
double ScaleDecimalExactly(BigNumber* number, int32_t scale);

#endif
