// IEEE-754 double arithmetic of the program's own, in integer code: the same results bit
// for bit on every build, the palmtop without an 8087 included. Every operation rounds to
// nearest, ties to even, and handles zeros, subnormals, infinities and NaNs as the PC's
// SSE unit does (a NaN operand is passed on quieted, the first one when both are; an
// invalid operation gives the negative quiet NaN). No other code does arithmetic on
// doubles: they are stored and passed, and go through these functions.
#ifndef KAMBIO_REAL_H
#define KAMBIO_REAL_H

#include <stdint.h>

double SubtractReals(double a, double b);
double MultiplyReals(double a, double b);
double DivideReals(double a, double b);

// a with its sign turned.
double NegateReal(double a);
// 2 x a, as MultiplyReals(a, 2) gives it, in a few word operations: the exponent goes up
// by one (a subnormal's bits move up one place), the largest exponent gives an infinity.
double TwiceReal(double a);

// -1, 0 or 1 as a is below, equal to (0 and -0 alike) or above b; 2 when either is a NaN.
int16_t CompareReals(double a, double b);
// a < b: false when either is a NaN.
bool RealBelow(double a, double b);

// True for a number that is neither infinite nor a NaN.
bool RealIsFinite(double a);
// True for a number above 0 that is neither infinite nor a NaN.
bool RealIsPositiveFinite(double a);
// a > 0: true for a number above 0, the positive infinity included.
bool RealIsPositive(double a);
// The sign and the biased binary exponent of a, its top twelve bits: two numbers with the
// same, from 1 to 2046 (normal and positive), lie within a factor of two of each other.
int16_t RealSignAndExponent(double a);

// sign x mantissa x 2^power, rounded once to the nearest double (ties to even), with
// the mantissa as four 16-bit words, the lowest first, and sticky telling that something
// nonzero below its last bit was dropped.
double RealOfWordParts(bool negative, const uint16_t* mantissa, int32_t power, bool sticky);

// The positive infinity and a quiet NaN.
double RealInfinity();

#endif
