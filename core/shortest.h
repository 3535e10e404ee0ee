// The shortest decimal of a double, and a double rounded to fewer digits: what Calc stores
// when a number is typed, and what the trial shows. Two ways scale a value to its 17
// digits and say how far the decimals that read back as it reach (ScaledDecimal): a quick
// one on fixed words for the values rates have, and an exact one on core/bignum for every
// value. One chooser then picks the shortest decimal from that record, whichever way
// filled it.
#ifndef KAMBIO_SHORTEST_H
#define KAMBIO_SHORTEST_H

#include "core/bignum.h"
#include "core/powers.h"

#include <stdint.h>

// The shortest decimal of at most 17 significant digits that converts back to value (of
// two such, the nearer to it), for a positive finite value: digits receives its 17 digit
// values (0 to 9, the first nonzero, zeros after the last), exponent the power of ten of
// its first digit.
void FormShortestDigits(double value, uint8_t* digits, int16_t* exponent);

// Rounds a positive finite value to count significant digits (1 to 17), the exact value
// rounded half to even: digits and exponent as FormShortestDigits gives them (zeros after
// the count).
void RoundDigits(double value, int16_t count, uint8_t* digits, int16_t* exponent);

// ---- The parts, for the two ways and their tests ----

// A positive finite value scaled to 17 digits before the point: the digits, what is left
// below the last one, and the reach of the decimals that convert back to the value.
struct ScaledDecimal {
    uint8_t digits[DigitCount];   // the integer part, the most significant digit first (nonzero)
    int16_t exponent;             // the power of ten of the first digit
    int16_t half;                 // the rest against half a unit: -1 less, 0 as much, 1 more
    bool restZero;                // there is no rest
    // The decimals that convert back to the value, in units of the last digit: from
    // lowGap below the digits (that one included when lowExact) to highGap above them
    // (included when highExact). Below 12 for a normal value (a unit in the last place is
    // below 10^17 / 2^52 < 23 units); up to some 10^16 for the smallest subnormals.
    int64_t lowGap;
    bool lowExact;
    int64_t highGap;
    bool highExact;
};

// The exact way's numbers, some 2.5 KB: the caller keeps them on its stack, since static
// memory is cleared when the program starts and most runs need them only rarely.
struct ScalingWork {
    BigNumber scaled;        // the value times 10^q, less the digits, over the denominator
    BigNumber denominator;
    BigNumber ulp;           // one unit in the last place of the value, scaled alike
    BigNumber part;          // working numbers
    BigNumber twice;
};

// The quick way, for a normal value between about 10^-11 and 10^15 (there the power of
// five the scaling needs is in FivePowers): true when it filled s, exactly as
// ScaleExactly would; false, with s unspecified, for a value outside that range, which
// only ScaleExactly scales.
bool ScaleByTable(double value, ScaledDecimal* s);

// The exact way, for any positive finite value.
void ScaleExactly(double value, ScaledDecimal* s, ScalingWork* w);

// The shortest decimal among those s says convert back to the value, the value's
// mantissa even (the ends of the reach then convert back too) or not: as
// FormShortestDigits gives it.
void ChooseShortest(const ScaledDecimal* s, bool evenMantissa, uint8_t* digits, int16_t* exponent);

#endif
