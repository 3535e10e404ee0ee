/*
 * Builds the tests' extra double operations from the core's SubtractReals, NegateReal,
 * CompareReals and RealOfWordParts, so they share its arithmetic and not the compiler's.
 */
#include "support/real_support.h"

#include <string.h>

uint64_t RealBits(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

double RealOfBits(uint64_t bits)
{
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

double AddReals(double a, double b)
{
    double sum = SubtractReals(a, NegateReal(b));
    // A NaN b comes back from the difference with its sign turned, when a is no NaN.
    bool nanA = CompareReals(a, a) == 2;
    bool nanB = CompareReals(b, b) == 2;
    return nanB && !nanA ? NegateReal(sum) : sum;
}

bool RealAbove(double a, double b)
{
    return CompareReals(a, b) == 1;
}

bool RealsEqual(double a, double b)
{
    return CompareReals(a, b) == 0;
}

double RealOfParts(bool negative, uint64_t mantissa, int32_t power, bool sticky)
{
    // The lowest 16 bits go first.
    uint16_t words[4] = {static_cast<uint16_t>(mantissa), static_cast<uint16_t>(mantissa >> 16),
                         static_cast<uint16_t>(mantissa >> 32), static_cast<uint16_t>(mantissa >> 48)};
    return RealOfWordParts(negative, words, power, sticky);
}

double RealOfInteger(int32_t number)
{
    bool negative = number < 0;
    // Negating as unsigned keeps the lowest int32_t from overflowing: -2147483648 gives the
    // magnitude 2147483648.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    return RealOfParts(negative, magnitude, 0, false);
}

double RealOfUnsigned(uint64_t number)
{
    return RealOfParts(false, number, 0, false);
}
