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
#include "platform/words.h"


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

// True for the number 1 (the rates' common factor): a product with it or a quotient by it
// is the other operand itself, but for a NaN, which the general way quiets.
inline bool IsOne(const Unpacked* u)
{
    return u->exponent == 0x3FF && !u->negative && IsZeroWide(&u->fraction);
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

// The sum of the magnitudes of x and y, the larger first (no NaN, no infinity), with the
// sign given.
double AddMagnitudes(const Unpacked* x, const Unpacked* y, bool negative)
{
    Wide sigX = x->fraction;
    Wide sigY = y->fraction;
    int16_t difference = static_cast<int16_t>(x->exponent - y->exponent);
    int16_t expZ = x->exponent;
    Wide sigZ;
    if (difference == 0) {
        if (expZ == 0) {
            // Two subnormals (zeros included): a multiple of 2^-1074 below 2^-1021, exact.
            // A carry into bit 52 is the smallest normal's exponent field of 1: the sum
            // packs itself.
            AddWide(&sigX, &sigY);
            return Pack(negative, 0, &sigX);
        }
        sigZ = sigX;
        AddWide(&sigZ, &sigY);
        SetBit(&sigZ, 53);   // both hidden bits
        ShiftWideLeft(&sigZ, 9);
        return RoundAndPack(negative, expZ, &sigZ);
    }
    // x is normal here (its exponent is above y's): its hidden bit goes in at 61 once the
    // two are added; y's is set before it is shifted into place, a subnormal's exponent
    // counting as 1.
    ShiftWideLeft(&sigX, 9);
    ShiftWideLeft(&sigY, 9);
    if (y->exponent != 0)
        SetBit(&sigY, 61);
    else
        ShiftWideLeft(&sigY, 1);
    ShiftWideRightSticky(&sigY, difference);
    sigZ = sigX;
    AddWide(&sigZ, &sigY);
    sigZ.w[3] = static_cast<uint16_t>(sigZ.w[3] + 0x2000);   // x's hidden bit, at 61
    if (sigZ.w[3] < 0x4000) {
        expZ--;
        ShiftWideLeft(&sigZ, 1);
    }
    return RoundAndPack(negative, expZ, &sigZ);
}

// The difference of the magnitudes of x and y, the larger first (no NaN, no infinity),
// with the sign given; an exact zero is positive.
double SubtractMagnitudes(const Unpacked* x, const Unpacked* y, bool negative)
{
    Wide sigX = x->fraction;
    Wide sigY = y->fraction;
    int16_t expX = x->exponent;
    int16_t difference = static_cast<int16_t>(expX - y->exponent);
    if (difference == 0) {
        // Equal exponents: the difference of the two significands is exact (it has fewer
        // bits than either), and only needs its leading 1 moved back to bit 52, as far
        // as the exponent allows.
        if (CompareWide(&sigX, &sigY) == 0)
            return PackZero(false);   // an exact zero is positive when rounding to nearest
        if (expX != 0)
            expX--;
        SubtractWide(&sigX, &sigY);
        int16_t shift = static_cast<int16_t>(LeadingZeros(&sigX) - 11);
        int16_t expZ = static_cast<int16_t>(expX - shift);
        if (expZ < 0) {
            shift = expX;
            expZ = 0;
        }
        ShiftWideLeft(&sigX, shift);
        return Pack(negative, expZ, &sigX);
    }
    ShiftWideLeft(&sigX, 10);
    ShiftWideLeft(&sigY, 10);
    if (y->exponent != 0)
        SetBit(&sigY, 62);
    else
        ShiftWideLeft(&sigY, 1);
    ShiftWideRightSticky(&sigY, difference);
    SetBit(&sigX, 62);
    SubtractWide(&sigX, &sigY);
    return NormaliseRoundAndPack(negative, expX - 1, &sigX);
}

// a + b, with b's sign turned first when flip is set (a - b).
double AddSigned(double a, double b, bool flip)
{
    Unpacked x;
    Unpacked y;
    Unpack(a, &x);
    Unpack(b, &y);
    y.negative = y.negative != flip;
    // The IEEE special cases, in one place: a NaN operand is passed on, quieted (the first
    // one when both are); infinities of opposite signs meet in an invalid operation; an
    // infinity otherwise is the result. Zeros need nothing: they are subnormals of no
    // bits, and their signs come out right (an exact zero of a difference is positive,
    // -0 + -0 is -0).
    if (x.exponent == MaxExponent || y.exponent == MaxExponent) {
        if (IsNaN(&x) || IsNaN(&y))
            return PassNaN(a, &x, b);
        if (x.exponent == y.exponent && x.negative != y.negative)
            return DefaultNaN();
        return PackInfinity(x.exponent == MaxExponent ? x.negative : y.negative);
    }
    // The larger magnitude first, whose sign the result takes, as compiler-rt's adddf3
    // swaps them: one form of each operation.
    if (y.exponent > x.exponent || (y.exponent == x.exponent && CompareWide(&y.fraction, &x.fraction) > 0)) {
        Unpacked larger = y;
        y = x;
        x = larger;
    }
    return x.negative == y.negative ? AddMagnitudes(&x, &y, x.negative) : SubtractMagnitudes(&x, &y, x.negative);
}

}  // namespace

double SubtractReals(double a, double b)
{
    return AddSigned(a, b, true);
}

double MultiplyReals(double a, double b)
{
    Unpacked x;
    Unpacked y;
    Unpack(a, &x);
    Unpack(b, &y);
    if (IsOne(&y) && x.exponent != MaxExponent)
        return a;
    if (IsOne(&x) && y.exponent != MaxExponent)
        return b;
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
    if (IsOne(&y) && x.exponent != MaxExponent)
        return a;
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

double TwiceReal(double a)
{
    Wide bits;
    SetWideOf(a, &bits);
    uint16_t top = bits.w[3];
    uint16_t exponentBits = static_cast<uint16_t>(top & 0x7FF0);
    if (exponentBits == 0x7FF0) {
        if ((top & TopFraction) != 0 || bits.w[2] != 0 || bits.w[1] != 0 || bits.w[0] != 0)
            bits.w[3] |= QuietWord;   // a NaN, passed on quieted; an infinity stays
        return RealOfWide(&bits);
    }
    if (exponentBits == 0x7FE0)
        return PackInfinity((top & SignWord) != 0);
    if (exponentBits != 0) {
        bits.w[3] = static_cast<uint16_t>(top + HiddenWord);
        return RealOfWide(&bits);
    }
    // A subnormal or a zero: the fraction one place up, into the exponent's lowest bit
    // when its top bit was set, where it stands for the normal number it became.
    bits.w[3] = static_cast<uint16_t>((top & SignWord) | (top << 1 & 0x7FFF) | bits.w[2] >> 15);
    bits.w[2] = static_cast<uint16_t>(bits.w[2] << 1 | bits.w[1] >> 15);
    bits.w[1] = static_cast<uint16_t>(bits.w[1] << 1 | bits.w[0] >> 15);
    bits.w[0] = static_cast<uint16_t>(bits.w[0] << 1);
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

bool RealIsPositiveFinite(double a)
{
    Wide bits;
    SetWideOf(a, &bits);
    return (bits.w[3] & 0x8000) == 0 && (bits.w[3] & 0x7FF0) != 0x7FF0 && !IsZeroWide(&bits);
}

int16_t RealSignAndExponent(double a)
{
    Wide bits;
    SetWideOf(a, &bits);
    return static_cast<int16_t>(bits.w[3] >> 4);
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
