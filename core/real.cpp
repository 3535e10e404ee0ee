// IEEE-754 double arithmetic in integer code. A significand being worked on is kept in 64
// bits with its leading 1 at bit 62 and ten bits below the double's last one, which
// RoundAndPack rounds away; bit 0 also stands for anything nonzero shifted out below it.
#include "core/real.h"

#include <string.h>

namespace {

const uint64_t SignBit = 0x8000000000000000ull;
const uint64_t FractionMask = 0x000FFFFFFFFFFFFFull;
const uint64_t HiddenBit = 0x0010000000000000ull;
const uint64_t QuietBit = 0x0008000000000000ull;
const uint64_t DefaultNaN = 0xFFF8000000000000ull;   // what an invalid operation gives
const int16_t MaxExponent = 0x7FF;

bool SignOf(uint64_t bits)
{
    return (bits & SignBit) != 0;
}

int16_t ExponentOf(uint64_t bits)
{
    return static_cast<int16_t>((bits >> 52) & MaxExponent);
}

uint64_t FractionOf(uint64_t bits)
{
    return bits & FractionMask;
}

uint64_t Pack(bool negative, int16_t exponent, uint64_t significand)
{
    // The significand's hidden bit, when there is one, adds one to the exponent.
    return (negative ? SignBit : 0) + (static_cast<uint64_t>(exponent) << 52) + significand;
}

bool IsNaNBits(uint64_t bits)
{
    return ExponentOf(bits) == MaxExponent && FractionOf(bits) != 0;
}

// The NaN an operation with a NaN operand gives: the first NaN, quieted.
uint64_t PassNaN(uint64_t a, uint64_t b)
{
    return (IsNaNBits(a) ? a : b) | QuietBit;
}

int16_t LeadingZeros(uint64_t x)
{
    int16_t count = 0;
    if ((x >> 32) == 0) {
        count = 32;
        x <<= 32;
    }
    if ((x >> 48) == 0) {
        count = static_cast<int16_t>(count + 16);
        x <<= 16;
    }
    if ((x >> 56) == 0) {
        count = static_cast<int16_t>(count + 8);
        x <<= 8;
    }
    while ((x & SignBit) == 0) {
        count++;
        x <<= 1;
    }
    return count;
}

// x shifted right by count bits, bit 0 set when a nonzero bit was shifted out.
uint64_t ShiftRightSticky(uint64_t x, int32_t count)
{
    if (count <= 0)
        return x;
    if (count >= 63)
        return x != 0 ? 1 : 0;
    return (x >> count) | ((x << (64 - count)) != 0 ? 1 : 0);
}

// Rounds the significand (leading 1 at bit 62 for a normal result) to the double it
// stands for; exponent is the biased exponent less one.
uint64_t RoundAndPack(bool negative, int32_t exponent, uint64_t significand)
{
    const uint64_t Half = 0x200;
    uint64_t roundBits = significand & 0x3FF;
    if (exponent < 0) {
        significand = ShiftRightSticky(significand, -exponent);
        exponent = 0;
        roundBits = significand & 0x3FF;
    } else if (exponent > 0x7FD || (exponent == 0x7FD && significand + Half >= SignBit)) {
        return Pack(negative, MaxExponent, 0);   // too large: an infinity
    }
    significand = (significand + Half) >> 10;
    if (roundBits == Half)
        significand &= ~static_cast<uint64_t>(1);   // a tie goes to the even neighbour
    if (significand == 0)
        exponent = 0;
    return Pack(negative, static_cast<int16_t>(exponent), significand);
}

// As RoundAndPack, for a significand not yet normalised.
uint64_t NormaliseRoundAndPack(bool negative, int32_t exponent, uint64_t significand)
{
    int16_t shift = static_cast<int16_t>(LeadingZeros(significand) - 1);
    exponent -= shift;
    if (shift >= 10 && exponent >= 0 && exponent < 0x7FD)
        return Pack(negative, static_cast<int16_t>(significand != 0 ? exponent : 0), significand << (shift - 10));
    return RoundAndPack(negative, exponent, significand << shift);
}

// A subnormal's significand with its leading 1 at bit 52, and its exponent.
void NormaliseSubnormal(uint64_t fraction, int32_t* exponent, uint64_t* significand)
{
    int16_t shift = static_cast<int16_t>(LeadingZeros(fraction) - 11);
    *exponent = 1 - shift;
    *significand = fraction << shift;
}

uint64_t AddMagnitudes(uint64_t a, uint64_t b, bool negative)
{
    int32_t expA = ExponentOf(a);
    uint64_t sigA = FractionOf(a);
    int32_t expB = ExponentOf(b);
    uint64_t sigB = FractionOf(b);
    int32_t difference = expA - expB;
    int32_t expZ;
    uint64_t sigZ;
    if (difference == 0) {
        if (expA == 0)
            return a + sigB;   // two subnormals: the sum packs itself
        if (expA == MaxExponent)
            return (sigA | sigB) != 0 ? PassNaN(a, b) : a;
        expZ = expA;
        sigZ = (0x0020000000000000ull + sigA + sigB) << 9;
    } else {
        sigA <<= 9;
        sigB <<= 9;
        if (difference < 0) {
            if (expB == MaxExponent)
                return sigB != 0 ? PassNaN(a, b) : Pack(negative, MaxExponent, 0);
            expZ = expB;
            sigA = expA != 0 ? sigA + 0x2000000000000000ull : sigA << 1;
            sigA = ShiftRightSticky(sigA, -difference);
        } else {
            if (expA == MaxExponent)
                return sigA != 0 ? PassNaN(a, b) : a;
            expZ = expA;
            sigB = expB != 0 ? sigB + 0x2000000000000000ull : sigB << 1;
            sigB = ShiftRightSticky(sigB, difference);
        }
        sigZ = 0x2000000000000000ull + sigA + sigB;
        if (sigZ < 0x4000000000000000ull) {
            expZ--;
            sigZ <<= 1;
        }
    }
    return RoundAndPack(negative, expZ, sigZ);
}

uint64_t SubtractMagnitudes(uint64_t a, uint64_t b, bool negative)
{
    int32_t expA = ExponentOf(a);
    uint64_t sigA = FractionOf(a);
    int32_t expB = ExponentOf(b);
    uint64_t sigB = FractionOf(b);
    int32_t difference = expA - expB;
    if (difference == 0) {
        if (expA == MaxExponent)
            return (sigA | sigB) != 0 ? PassNaN(a, b) : DefaultNaN;
        if (sigA == sigB)
            return 0;   // an exact zero is positive when rounding to nearest
        if (expA != 0)
            expA--;
        uint64_t sigDiff;
        if (sigA < sigB) {
            negative = !negative;
            sigDiff = sigB - sigA;
        } else {
            sigDiff = sigA - sigB;
        }
        int32_t shift = LeadingZeros(sigDiff) - 11;
        int32_t expZ = expA - shift;
        if (expZ < 0) {
            shift = expA;
            expZ = 0;
        }
        return Pack(negative, static_cast<int16_t>(expZ), sigDiff << shift);
    }
    sigA <<= 10;
    sigB <<= 10;
    int32_t expZ;
    uint64_t sigZ;
    if (difference < 0) {
        negative = !negative;
        if (expB == MaxExponent)
            return sigB != 0 ? PassNaN(a, b) : Pack(negative, MaxExponent, 0);
        sigA += expA != 0 ? 0x4000000000000000ull : sigA;
        sigA = ShiftRightSticky(sigA, -difference);
        sigB |= 0x4000000000000000ull;
        expZ = expB;
        sigZ = sigB - sigA;
    } else {
        if (expA == MaxExponent)
            return sigA != 0 ? PassNaN(a, b) : a;
        sigB += expB != 0 ? 0x4000000000000000ull : sigB;
        sigB = ShiftRightSticky(sigB, difference);
        sigA |= 0x4000000000000000ull;
        expZ = expA;
        sigZ = sigA - sigB;
    }
    return NormaliseRoundAndPack(negative, expZ - 1, sigZ);
}

// The high 64 bits of the 128-bit product, and whether the low 64 are nonzero.
uint64_t MultiplyHigh(uint64_t a, uint64_t b, bool* lowNonzero)
{
    uint64_t aHigh = a >> 32;
    uint64_t aLow = a & 0xFFFFFFFFull;
    uint64_t bHigh = b >> 32;
    uint64_t bLow = b & 0xFFFFFFFFull;
    uint64_t lowLow = aLow * bLow;
    uint64_t lowHigh = aLow * bHigh;
    uint64_t highLow = aHigh * bLow;
    uint64_t highHigh = aHigh * bHigh;
    uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFull) + (highLow & 0xFFFFFFFFull);
    *lowNonzero = ((middle << 32) | (lowLow & 0xFFFFFFFFull)) != 0;
    return highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
}

}  // namespace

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
    uint64_t x = RealBits(a);
    uint64_t y = RealBits(b);
    bool negative = SignOf(x);
    return RealOfBits(negative == SignOf(y) ? AddMagnitudes(x, y, negative) : SubtractMagnitudes(x, y, negative));
}

double SubtractReals(double a, double b)
{
    uint64_t x = RealBits(a);
    uint64_t y = RealBits(b);
    bool negative = SignOf(x);
    return RealOfBits(negative == SignOf(y) ? SubtractMagnitudes(x, y, negative) : AddMagnitudes(x, y, negative));
}

double MultiplyReals(double a, double b)
{
    uint64_t x = RealBits(a);
    uint64_t y = RealBits(b);
    bool negative = SignOf(x) != SignOf(y);
    int32_t expA = ExponentOf(x);
    uint64_t sigA = FractionOf(x);
    int32_t expB = ExponentOf(y);
    uint64_t sigB = FractionOf(y);
    if (expA == MaxExponent || expB == MaxExponent) {
        if ((expA == MaxExponent && sigA != 0) || (expB == MaxExponent && sigB != 0))
            return RealOfBits(PassNaN(x, y));
        bool otherZero = expA == MaxExponent ? (expB == 0 && sigB == 0) : (expA == 0 && sigA == 0);
        return RealOfBits(otherZero ? DefaultNaN : Pack(negative, MaxExponent, 0));
    }
    if (expA == 0) {
        if (sigA == 0)
            return RealOfBits(Pack(negative, 0, 0));
        NormaliseSubnormal(sigA, &expA, &sigA);
    }
    if (expB == 0) {
        if (sigB == 0)
            return RealOfBits(Pack(negative, 0, 0));
        NormaliseSubnormal(sigB, &expB, &sigB);
    }
    int32_t expZ = expA + expB - 0x3FF;
    bool lowNonzero;
    uint64_t sigZ = MultiplyHigh((sigA | HiddenBit) << 10, (sigB | HiddenBit) << 11, &lowNonzero);
    if (lowNonzero)
        sigZ |= 1;
    if (sigZ < 0x4000000000000000ull) {
        expZ--;
        sigZ <<= 1;
    }
    return RealOfBits(RoundAndPack(negative, expZ, sigZ));
}

double DivideReals(double a, double b)
{
    uint64_t x = RealBits(a);
    uint64_t y = RealBits(b);
    bool negative = SignOf(x) != SignOf(y);
    int32_t expA = ExponentOf(x);
    uint64_t sigA = FractionOf(x);
    int32_t expB = ExponentOf(y);
    uint64_t sigB = FractionOf(y);
    if (expA == MaxExponent) {
        if (sigA != 0 || (expB == MaxExponent && sigB != 0))
            return RealOfBits(PassNaN(x, y));
        return RealOfBits(expB == MaxExponent ? DefaultNaN : Pack(negative, MaxExponent, 0));
    }
    if (expB == MaxExponent)
        return RealOfBits(sigB != 0 ? PassNaN(x, y) : Pack(negative, 0, 0));
    if (expB == 0) {
        if (sigB == 0)
            return RealOfBits((expA == 0 && sigA == 0) ? DefaultNaN : Pack(negative, MaxExponent, 0));
        NormaliseSubnormal(sigB, &expB, &sigB);
    }
    if (expA == 0) {
        if (sigA == 0)
            return RealOfBits(Pack(negative, 0, 0));
        NormaliseSubnormal(sigA, &expA, &sigA);
    }
    int32_t expZ = expA - expB + 0x3FE;
    sigA |= HiddenBit;
    sigB |= HiddenBit;
    if (sigA < sigB) {
        expZ--;
        sigA <<= 1;
    }
    // The quotient's 63 bits, one at a time, and whether a remainder is left.
    uint64_t quotient = 0;
    uint64_t rest = sigA;
    for (int16_t bit = 0; bit < 63; bit++) {
        quotient <<= 1;
        if (rest >= sigB) {
            rest -= sigB;
            quotient |= 1;
        }
        rest <<= 1;
    }
    if (rest != 0)
        quotient |= 1;
    return RealOfBits(RoundAndPack(negative, expZ, quotient));
}

double NegateReal(double a)
{
    return RealOfBits(RealBits(a) ^ SignBit);
}

int16_t CompareReals(double a, double b)
{
    uint64_t x = RealBits(a);
    uint64_t y = RealBits(b);
    if (IsNaNBits(x) || IsNaNBits(y))
        return 2;
    if (((x | y) & ~SignBit) == 0)
        return 0;   // 0 and -0
    bool negativeX = SignOf(x);
    bool negativeY = SignOf(y);
    if (negativeX != negativeY)
        return negativeX ? -1 : 1;
    if (x == y)
        return 0;
    bool below = (x < y) != negativeX;   // the magnitudes order the bits, reversed below zero
    return below ? -1 : 1;
}

bool RealBelow(double a, double b)
{
    return CompareReals(a, b) == -1;
}

bool RealAbove(double a, double b)
{
    return CompareReals(a, b) == 1;
}

bool RealsEqual(double a, double b)
{
    return CompareReals(a, b) == 0;
}

bool RealIsFinite(double a)
{
    return ExponentOf(RealBits(a)) != MaxExponent;
}

double RealOfInteger(int32_t number)
{
    bool negative = number < 0;
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    return RealOfParts(negative, magnitude, 0, false);
}

double RealOfUnsigned(uint64_t number)
{
    return RealOfParts(false, number, 0, false);
}

double RealOfParts(bool negative, uint64_t mantissa, int32_t power, bool sticky)
{
    if (mantissa == 0)
        return RealOfBits(Pack(negative, 0, 0));
    int16_t lead = static_cast<int16_t>(63 - LeadingZeros(mantissa));   // the leading 1's bit
    uint64_t significand = lead > 62 ? ShiftRightSticky(mantissa, 1) : mantissa << (62 - lead);
    if (sticky)
        significand |= 1;
    int32_t exponent = power + lead + 1022;
    if (exponent > 0x7FF + 64)
        exponent = 0x7FF + 64;   // far beyond the largest double; keeps the sums in range
    return RealOfBits(RoundAndPack(negative, exponent, significand));
}

double RealInfinity()
{
    return RealOfBits(0x7FF0000000000000ull);
}
