// IEEE-754 double arithmetic in integer code, on 16-bit words (core/wide): the palmtop's
// processor shifts, adds and multiplies words in one instruction each, and 64-bit
// integers only through library loops. A double's 64 bits are four words, the lowest
// first, as both builds (x86, little-endian) keep them in memory.
//
// A significand being worked on is kept in 64 bits with its leading 1 at bit 62 and ten
// bits below the double's last one, which RoundAndPack rounds away; bit 0 also stands for
// anything nonzero shifted out below it.
#include "core/real.h"

#include "core/wide.h"
#include "words.h"

#include <string.h>

namespace {

const int16_t MaxExponent = 0x7FF;
const uint16_t SignWord = 0x8000;      // the sign bit in the top word
const uint16_t TopFraction = 0x000F;   // the fraction's bits in the top word
const uint16_t HiddenWord = 0x0010;    // bit 52, a normal significand's leading 1, in the top word
const uint16_t QuietWord = 0x0008;     // the quiet bit of a NaN in the top word

void SetWideOf(double value, Wide* x)
{
    SplitRealWords(value, x->w);
}

double RealOfWide(const Wide* x)
{
    return JoinRealWords(x->w);
}

// A double's parts: its sign, biased exponent and fraction (the top word's four bits only).
struct Unpacked {
    bool negative;
    int16_t exponent;
    Wide fraction;
};

void Unpack(double value, Unpacked* u)
{
    SetWideOf(value, &u->fraction);
    uint16_t top = u->fraction.w[3];
    u->negative = (top & SignWord) != 0;
    u->exponent = static_cast<int16_t>((top >> 4) & MaxExponent);
    u->fraction.w[3] = static_cast<uint16_t>(top & TopFraction);
}

// The double of sign, exponent and significand: the significand's hidden bit, when there
// is one (bit 52), adds one to the exponent.
double Pack(bool negative, int16_t exponent, const Wide* significand)
{
    Wide bits = *significand;
    bits.w[3] = static_cast<uint16_t>(bits.w[3] + (exponent << 4));
    if (negative)
        bits.w[3] |= SignWord;
    return RealOfWide(&bits);
}

double PackZero(bool negative)
{
    Wide zero;
    SetWide(&zero, 0, 0, 0, 0);
    return Pack(negative, 0, &zero);
}

double PackInfinity(bool negative)
{
    Wide zero;
    SetWide(&zero, 0, 0, 0, 0);
    return Pack(negative, MaxExponent, &zero);
}

// What an invalid operation gives: the negative quiet NaN.
double DefaultNaN()
{
    Wide bits;
    SetWide(&bits, 0xFFF8, 0, 0, 0);
    return RealOfWide(&bits);
}

bool IsNaN(const Unpacked* u)
{
    return u->exponent == MaxExponent && !IsZeroWide(&u->fraction);
}

// The NaN an operation with a NaN operand gives: the first NaN, quieted.
double PassNaN(double a, const Unpacked* ua, double b)
{
    Wide bits;
    SetWideOf(IsNaN(ua) ? a : b, &bits);
    bits.w[3] |= QuietWord;
    return RealOfWide(&bits);
}

// Rounds the significand (leading 1 at bit 62 for a normal result) to the double it
// stands for; exponent is the biased exponent less one.
double RoundAndPack(bool negative, int32_t exponent, Wide* significand)
{
    const uint16_t Half = 0x200;
    if (exponent < 0) {
        ShiftWideRightSticky(significand, -exponent);
        exponent = 0;
    } else if (exponent > 0x7FD
               || (exponent == 0x7FD && significand->w[3] == 0x7FFF && significand->w[2] == 0xFFFF
                   && significand->w[1] == 0xFFFF && significand->w[0] >= 0x10000 - Half)) {
        return PackInfinity(negative);   // too large, or rounds up to too large
    }
    // Half a unit of the last place added, carried up, and the ten bits below it dropped,
    // a word at a time: the one rounding every operation ends with.
    uint16_t* w = significand->w;
    uint16_t roundBits = static_cast<uint16_t>(w[0] & 0x3FF);
    uint16_t low = static_cast<uint16_t>(w[0] + Half);
    if (low < Half && ++w[1] == 0 && ++w[2] == 0)
        ++w[3];
    w[0] = static_cast<uint16_t>(low >> 10 | w[1] << 6);
    w[1] = static_cast<uint16_t>(w[1] >> 10 | w[2] << 6);
    w[2] = static_cast<uint16_t>(w[2] >> 10 | w[3] << 6);
    w[3] = static_cast<uint16_t>(w[3] >> 10);
    if (roundBits == Half)
        w[0] &= 0xFFFE;   // a tie goes to the even neighbour
    if (IsZeroWide(significand))
        exponent = 0;
    return Pack(negative, static_cast<int16_t>(exponent), significand);
}

// As RoundAndPack, for a significand not yet normalised.
double NormaliseRoundAndPack(bool negative, int32_t exponent, Wide* significand)
{
    int16_t shift = static_cast<int16_t>(LeadingZeros(significand) - 1);
    exponent -= shift;
    if (shift >= 10 && exponent >= 0 && exponent < 0x7FD) {
        ShiftWideLeft(significand, static_cast<int16_t>(shift - 10));
        return Pack(negative, static_cast<int16_t>(IsZeroWide(significand) ? 0 : exponent), significand);
    }
    ShiftWideLeft(significand, shift);
    return RoundAndPack(negative, exponent, significand);
}

// A subnormal's significand with its leading 1 at bit 52, and its exponent.
void NormaliseSubnormal(Unpacked* u)
{
    int16_t shift = static_cast<int16_t>(LeadingZeros(&u->fraction) - 11);
    u->exponent = static_cast<int16_t>(1 - shift);
    ShiftWideLeft(&u->fraction, shift);
}

void SetBit(Wide* x, int16_t bit)
{
    x->w[bit >> 4] |= static_cast<uint16_t>(1u << (bit & 15));
}

double AddMagnitudes(double a, const Unpacked* ua, double b, const Unpacked* ub, bool negative)
{
    int16_t expA = ua->exponent;
    Wide sigA = ua->fraction;
    int16_t expB = ub->exponent;
    Wide sigB = ub->fraction;
    int16_t difference = static_cast<int16_t>(expA - expB);
    int16_t expZ;
    Wide sigZ;
    if (difference == 0) {
        if (expA == 0) {
            AddWide(&sigA, &sigB);   // two subnormals: the sum packs itself
            return Pack(negative, 0, &sigA);
        }
        if (expA == MaxExponent)
            return (!IsZeroWide(&sigA) || !IsZeroWide(&sigB)) ? PassNaN(a, ua, b) : a;
        expZ = expA;
        sigZ = sigA;
        AddWide(&sigZ, &sigB);
        SetBit(&sigZ, 53);   // both hidden bits
        ShiftWideLeft(&sigZ, 9);
    } else {
        ShiftWideLeft(&sigA, 9);
        ShiftWideLeft(&sigB, 9);
        if (difference < 0) {
            if (expB == MaxExponent)
                return !IsZeroWide(&sigB) ? PassNaN(a, ua, b) : PackInfinity(negative);
            expZ = expB;
            if (expA != 0)
                SetBit(&sigA, 61);
            else
                ShiftWideLeft(&sigA, 1);
            ShiftWideRightSticky(&sigA, -difference);
        } else {
            if (expA == MaxExponent)
                return !IsZeroWide(&sigA) ? PassNaN(a, ua, b) : a;
            expZ = expA;
            if (expB != 0)
                SetBit(&sigB, 61);
            else
                ShiftWideLeft(&sigB, 1);
            ShiftWideRightSticky(&sigB, difference);
        }
        sigZ = sigA;
        AddWide(&sigZ, &sigB);
        sigZ.w[3] = static_cast<uint16_t>(sigZ.w[3] + 0x2000);   // the larger one's hidden bit, at 61
        if (sigZ.w[3] < 0x4000) {
            expZ--;
            ShiftWideLeft(&sigZ, 1);
        }
    }
    return RoundAndPack(negative, expZ, &sigZ);
}

double SubtractMagnitudes(double a, const Unpacked* ua, double b, const Unpacked* ub, bool negative)
{
    int16_t expA = ua->exponent;
    Wide sigA = ua->fraction;
    int16_t expB = ub->exponent;
    Wide sigB = ub->fraction;
    int16_t difference = static_cast<int16_t>(expA - expB);
    if (difference == 0) {
        if (expA == MaxExponent)
            return (!IsZeroWide(&sigA) || !IsZeroWide(&sigB)) ? PassNaN(a, ua, b) : DefaultNaN();
        int16_t order = CompareWide(&sigA, &sigB);
        if (order == 0)
            return PackZero(false);   // an exact zero is positive when rounding to nearest
        if (expA != 0)
            expA--;
        Wide sigDiff;
        if (order < 0) {
            negative = !negative;
            sigDiff = sigB;
            SubtractWide(&sigDiff, &sigA);
        } else {
            sigDiff = sigA;
            SubtractWide(&sigDiff, &sigB);
        }
        int16_t shift = static_cast<int16_t>(LeadingZeros(&sigDiff) - 11);
        int16_t expZ = static_cast<int16_t>(expA - shift);
        if (expZ < 0) {
            shift = expA;
            expZ = 0;
        }
        ShiftWideLeft(&sigDiff, shift);
        return Pack(negative, expZ, &sigDiff);
    }
    ShiftWideLeft(&sigA, 10);
    ShiftWideLeft(&sigB, 10);
    int16_t expZ;
    Wide sigZ;
    if (difference < 0) {
        negative = !negative;
        if (expB == MaxExponent)
            return !IsZeroWide(&sigB) ? PassNaN(a, ua, b) : PackInfinity(negative);
        if (expA != 0)
            SetBit(&sigA, 62);
        else
            ShiftWideLeft(&sigA, 1);
        ShiftWideRightSticky(&sigA, -difference);
        SetBit(&sigB, 62);
        expZ = expB;
        sigZ = sigB;
        SubtractWide(&sigZ, &sigA);
    } else {
        if (expA == MaxExponent)
            return !IsZeroWide(&sigA) ? PassNaN(a, ua, b) : a;
        if (expB != 0)
            SetBit(&sigB, 62);
        else
            ShiftWideLeft(&sigB, 1);
        ShiftWideRightSticky(&sigB, difference);
        SetBit(&sigA, 62);
        expZ = expA;
        sigZ = sigA;
        SubtractWide(&sigZ, &sigB);
    }
    return NormaliseRoundAndPack(negative, expZ - 1, &sigZ);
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
    Unpacked x;
    Unpacked y;
    Unpack(a, &x);
    Unpack(b, &y);
    return x.negative == y.negative ? AddMagnitudes(a, &x, b, &y, x.negative)
                                    : SubtractMagnitudes(a, &x, b, &y, x.negative);
}

double SubtractReals(double a, double b)
{
    Unpacked x;
    Unpacked y;
    Unpack(a, &x);
    Unpack(b, &y);
    return x.negative == y.negative ? SubtractMagnitudes(a, &x, b, &y, x.negative)
                                    : AddMagnitudes(a, &x, b, &y, x.negative);
}

double MultiplyReals(double a, double b)
{
    Unpacked x;
    Unpacked y;
    Unpack(a, &x);
    Unpack(b, &y);
    bool negative = x.negative != y.negative;
    bool zeroA = x.exponent == 0 && IsZeroWide(&x.fraction);
    bool zeroB = y.exponent == 0 && IsZeroWide(&y.fraction);
    if (x.exponent == MaxExponent || y.exponent == MaxExponent) {
        if (IsNaN(&x) || IsNaN(&y))
            return PassNaN(a, &x, b);
        return (zeroA || zeroB) ? DefaultNaN() : PackInfinity(negative);
    }
    if (zeroA || zeroB)
        return PackZero(negative);
    if (x.exponent == 0)
        NormaliseSubnormal(&x);
    if (y.exponent == 0)
        NormaliseSubnormal(&y);
    int32_t expZ = static_cast<int32_t>(x.exponent) + y.exponent - 0x3FF;
    x.fraction.w[3] |= HiddenWord;
    y.fraction.w[3] |= HiddenWord;
    // The product of the two 53-bit significands has its leading 1 at bit 105 or 104:
    // the 64 bits from 43 or 42 up put it at 62, the bits below are sticky.
    uint16_t product[8];
    MultiplyWide(&x.fraction, &y.fraction, product);
    int16_t bits = 11;   // from bit 32 + bits
    if ((product[6] & 0x0200) == 0) {
        bits = 10;
        expZ--;
    }
    Wide sigZ;
    for (int16_t k = 0; k < 4; k++)
        sigZ.w[k] = static_cast<uint16_t>(product[2 + k] >> bits | product[3 + k] << (16 - bits));
    if ((product[0] | product[1] | (product[2] & ((1u << bits) - 1))) != 0)
        sigZ.w[0] |= 1;
    return RoundAndPack(negative, expZ, &sigZ);
}

double DivideReals(double a, double b)
{
    Unpacked x;
    Unpacked y;
    Unpack(a, &x);
    Unpack(b, &y);
    bool negative = x.negative != y.negative;
    bool zeroA = x.exponent == 0 && IsZeroWide(&x.fraction);
    bool zeroB = y.exponent == 0 && IsZeroWide(&y.fraction);
    if (x.exponent == MaxExponent) {
        if (IsNaN(&x) || IsNaN(&y))
            return PassNaN(a, &x, b);
        return y.exponent == MaxExponent ? DefaultNaN() : PackInfinity(negative);
    }
    if (y.exponent == MaxExponent)
        return IsNaN(&y) ? PassNaN(a, &x, b) : PackZero(negative);
    if (zeroB)
        return zeroA ? DefaultNaN() : PackInfinity(negative);
    if (zeroA)
        return PackZero(negative);
    if (y.exponent == 0)
        NormaliseSubnormal(&y);
    if (x.exponent == 0)
        NormaliseSubnormal(&x);
    int32_t expZ = static_cast<int32_t>(x.exponent) - y.exponent + 0x3FE;
    SetBit(&x.fraction, 52);
    SetBit(&y.fraction, 52);
    int16_t extra = 0;
    if (CompareWide(&x.fraction, &y.fraction) < 0) {
        expZ--;
        extra = 1;
    }
    // The quotient's 63 bits: floor(a x 2^(62 + extra) / b), and whether a remainder is
    // left. The divisor is shifted up to its top bit and the dividend with it.
    Wide divisor = y.fraction;
    ShiftWideLeft(&divisor, 11);
    uint16_t n[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    Wide dividend = x.fraction;   // times 2^(73 + extra): 2^64 from the words, the rest by shifting
    ShiftWideLeft(&dividend, static_cast<int16_t>(9 + extra));
    for (int16_t i = 0; i < 4; i++)
        n[i + 4] = dividend.w[i];
    Wide quotient = DivideLong(n, &divisor);
    if ((n[0] | n[1] | n[2] | n[3]) != 0)
        quotient.w[0] |= 1;
    return RoundAndPack(negative, expZ, &quotient);
}

double NegateReal(double a)
{
    Wide bits;
    SetWideOf(a, &bits);
    bits.w[3] ^= SignWord;
    return RealOfWide(&bits);
}

int16_t CompareReals(double a, double b)
{
    Wide x;
    SetWideOf(a, &x);
    Wide y;
    SetWideOf(b, &y);
    bool negativeX = (x.w[3] & SignWord) != 0;
    bool negativeY = (y.w[3] & SignWord) != 0;
    x.w[3] &= 0x7FFF;   // the magnitudes, which order the bits
    y.w[3] &= 0x7FFF;
    if (x.w[3] >= 0x7FF0 && (x.w[3] > 0x7FF0 || (x.w[2] | x.w[1] | x.w[0]) != 0))
        return 2;   // a NaN
    if (y.w[3] >= 0x7FF0 && (y.w[3] > 0x7FF0 || (y.w[2] | y.w[1] | y.w[0]) != 0))
        return 2;
    if (IsZeroWide(&x) && IsZeroWide(&y))
        return 0;   // 0 and -0
    if (negativeX != negativeY)
        return negativeX ? -1 : 1;
    int16_t order = CompareWide(&x, &y);
    return negativeX ? static_cast<int16_t>(-order) : order;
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

bool RealIsPositiveFinite(double a)
{
    Wide bits;
    SetWideOf(a, &bits);
    return (bits.w[3] & 0x8000) == 0 && (bits.w[3] & 0x7FF0) != 0x7FF0 && !IsZeroWide(&bits);
}

bool RealIsPositive(double a)
{
    Wide bits;
    SetWideOf(a, &bits);
    if ((bits.w[3] & 0x8000) != 0 || IsZeroWide(&bits))
        return false;
    return bits.w[3] < 0x7FF0 || (bits.w[3] == 0x7FF0 && (bits.w[2] | bits.w[1] | bits.w[0]) == 0);   // no NaN
}

bool RealIsFinite(double a)
{
    Wide bits;
    SetWideOf(a, &bits);
    return (bits.w[3] & 0x7FF0) != 0x7FF0;
}

double RealOfInteger(int32_t number)
{
    bool negative = number < 0;
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    uint16_t words[4] = {static_cast<uint16_t>(magnitude), static_cast<uint16_t>(magnitude >> 16), 0, 0};
    return RealOfWordParts(negative, words, 0, false);
}

double RealOfUnsigned(uint64_t number)
{
    return RealOfParts(false, number, 0, false);
}

double RealOfParts(bool negative, uint64_t mantissa, int32_t power, bool sticky)
{
    uint16_t words[4];
    memcpy(words, &mantissa, sizeof words);
    return RealOfWordParts(negative, words, power, sticky);
}

double RealOfWordParts(bool negative, const uint16_t* mantissa, int32_t power, bool sticky)
{
    Wide significand;
    if ((mantissa[3] | mantissa[2] | mantissa[1]) == 0 && mantissa[0] != 0 && !sticky) {
        // A whole number of one word (a factor, a count) times a power of two of a normal
        // double is exact: its leading 1 goes to bit 52 of the significand, and no rounding.
        int16_t lead = static_cast<int16_t>(WordLength(mantissa[0]) - 1);
        int32_t biased = power + lead + 1023;
        if (biased > 0 && biased < MaxExponent) {
            uint16_t n = mantissa[0];
            if (lead <= 4)
                SetWide(&significand, static_cast<uint16_t>(n << (4 - lead)), 0, 0, 0);
            else
                SetWide(&significand, static_cast<uint16_t>(n >> (lead - 4)), static_cast<uint16_t>(n << (20 - lead)), 0, 0);
            return Pack(negative, static_cast<int16_t>(biased - 1), &significand);
        }
    }
    SetWide(&significand, mantissa[3], mantissa[2], mantissa[1], mantissa[0]);
    int16_t lead = 62;   // the leading 1's bit, where it already stands in most calls
    if ((mantissa[3] & 0xC000) != 0x4000) {
        int16_t zeros = LeadingZeros(&significand);
        if (zeros == 64)
            return PackZero(negative);
        lead = static_cast<int16_t>(63 - zeros);
        if (lead > 62)
            ShiftWideRightSticky(&significand, 1);
        else
            ShiftWideLeft(&significand, static_cast<int16_t>(62 - lead));
    }
    if (sticky)
        significand.w[0] |= 1;
    int32_t exponent = power + lead + 1022;
    if (exponent > 0x7FF + 64)
        exponent = 0x7FF + 64;   // far beyond the largest double; keeps the sums in range
    return RoundAndPack(negative, exponent, &significand);
}

double RealInfinity()
{
    return PackInfinity(false);
}
