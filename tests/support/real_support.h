// What the tests and the palmtop's profile need of the double arithmetic beyond what the
// program calls: bits, integers, the sum, the other comparisons.
#ifndef KAMBIO_TESTS_REAL_SUPPORT_H
#define KAMBIO_TESTS_REAL_SUPPORT_H

#include "core/real.h"

#include <stdint.h>

// The bits of a double, and the double of 64 bits.
uint64_t RealBits(double value);
double RealOfBits(uint64_t bits);

// a + b, as a - (-b): a NaN b is passed on with its own sign.
double AddReals(double a, double b);

// a > b, a == b: false when either is a NaN.
bool RealAbove(double a, double b);
bool RealsEqual(double a, double b);

// The double nearest to the integer (exact up to 2^53).
double RealOfInteger(int32_t number);
double RealOfUnsigned(uint64_t number);

// sign x mantissa x 2^power, rounded once, as RealOfWordParts does it.
double RealOfParts(bool negative, uint64_t mantissa, int32_t power, bool sticky);

#endif
