// The powers and the logarithm estimate that the decimal conversions and the big integers
// share: each table and constant once, with where it comes from.
#ifndef KAMBIO_POWERS_H
#define KAMBIO_POWERS_H

#include "core/wide.h"

#include <stdint.h>

// 5^0 to 5^27 in four words: 5^27 = 7,450,580,596,923,828,125 is below 2^64 and 5^28 is
// not, so that 27 is the largest power of five a four-word number holds.
const int16_t TabledFives = 28;
extern const Wide FivePowers[TabledFives];

// 5^0 to 5^6: 5^6 = 15,625 is the largest power of five below 2^16 (5^7 = 78,125), the
// divisor of one word division.
const int16_t WordFives = 6;
extern const uint16_t WordFivePowers[WordFives + 1];

// 10^0 to 10^4: 10^4 is the largest power of ten below 2^16, a group of four digits.
const int16_t WordTens = 4;
extern const uint16_t WordTenPowers[WordTens + 1];

// 10^0 to 10^17, the place values of the 17 digits of a shortest decimal and the one above.
const int16_t DigitCount = 17;
extern const uint64_t DigitPlaces[DigitCount + 1];

// log10(2) x 2^18 = 78,913.18: 78,913 drops 0.18, which over the binary exponents of
// doubles (-1,074 to 1,023) moves an estimate by less than 1,074 x 0.18 / 2^18 < 0.001 of
// a decimal place, down for a positive exponent and up for a negative one.
const int32_t LogTwoScaled = 78913;
const int16_t LogScale = 18;

// floor(log2(1 + i/16) x 78,913) for the four fraction bits i: the part of log10 x below
// its binary exponent's, in 2^-18, a little less than it is: short of it by less than
// log10(17/16) < 0.027 (by less than log10 2 without the fraction bits).
extern const int32_t FractionLogs[16];

// floor(log10 x) or one less, or, for an x below 1 that lies within 0.001 of a decimal
// place under a power of ten, one more: for a positive x whose leading 1 stands at
// 2^binaryExponent, with top the four bits below that 1 (0 when they are not at hand).
// Its callers scale by it and step once the other way when the digits say so.
int16_t EstimateDecimalExponent(int16_t binaryExponent, uint16_t top);

// A positive finite double as mantissa x 2^power, the mantissa in four words, the lowest
// first (53 bits for a normal value, the leading 1 at bit 52; fewer for a subnormal).
void SplitDouble(double value, uint16_t* mantissa, int16_t* power);

#endif
