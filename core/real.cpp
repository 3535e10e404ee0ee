// IEEE-754 double arithmetic in integer code, on 16-bit words: the palmtop's processor
// shifts, adds and multiplies words in one instruction each, and 64-bit integers only
// through library loops. A double's 64 bits are four words, the lowest first, as both
// builds (x86, little-endian) keep them in memory.
//
// A significand being worked on is kept in 64 bits with its leading 1 at bit 62 and ten
// bits below the double's last one, which RoundAndPack rounds away; bit 0 also stands for
// anything nonzero shifted out below it.
#include "core/real.h"

#include "words.h"

#include <string.h>

namespace {

const int16_t MaxExponent = 0x7FF;
const uint16_t SignWord = 0x8000;      // the sign bit in the top word
const uint16_t TopFraction = 0x000F;   // the fraction's bits in the top word
const uint16_t QuietWord = 0x0008;     // the quiet bit of a NaN in the top word

// Four words, the lowest first.
struct Wide {
    uint16_t w[4];
};

Wide WideOf(double value)
{
    Wide x;
    memcpy(&x, &value, sizeof x);
    return x;
}

double RealOfWide(const Wide* x)
{
    double value;
    memcpy(&value, x, sizeof value);
    return value;
}

void SetWide(Wide* x, uint16_t w3, uint16_t w2, uint16_t w1, uint16_t w0)
{
    x->w[0] = w0;
    x->w[1] = w1;
    x->w[2] = w2;
    x->w[3] = w3;
}

bool IsZeroWide(const Wide* x)
{
    return (x->w[0] | x->w[1] | x->w[2] | x->w[3]) == 0;
}

// -1, 0 or 1 as a is below, equal to or above b.
int16_t CompareWide(const Wide* a, const Wide* b)
{
    for (int16_t i = 3; i >= 0; i--)
        if (a->w[i] != b->w[i])
            return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}

// a += b; gives the carry out.
uint16_t AddWide(Wide* a, const Wide* b)
{
    uint16_t carry = 0;
    for (int16_t i = 0; i < 4; i++) {
        uint32_t sum = static_cast<uint32_t>(a->w[i]) + b->w[i] + carry;
        a->w[i] = static_cast<uint16_t>(sum);
        carry = static_cast<uint16_t>(sum >> 16);
    }
    return carry;
}

// a -= b, where a >= b.
void SubtractWide(Wide* a, const Wide* b)
{
    uint16_t borrow = 0;
    for (int16_t i = 0; i < 4; i++) {
        uint32_t difference = static_cast<uint32_t>(a->w[i]) - b->w[i] - borrow;
        a->w[i] = static_cast<uint16_t>(difference);
        borrow = static_cast<uint16_t>((difference >> 16) & 1);
    }
}

// Adds a small value to the lowest word, carrying up.
void AddToWide(Wide* x, uint16_t value)
{
    for (int16_t i = 0; i < 4 && value != 0; i++) {
        uint16_t before = x->w[i];
        x->w[i] = static_cast<uint16_t>(before + value);
        value = x->w[i] < before ? 1 : 0;
    }
}

// x <<= count, for count from 0 to 63.
void ShiftWideLeft(Wide* x, int16_t count)
{
    int16_t words = static_cast<int16_t>(count >> 4);
    int16_t bits = static_cast<int16_t>(count & 15);
    for (int16_t i = 3; i >= 0; i--) {
        int16_t from = static_cast<int16_t>(i - words);
        uint16_t high = from >= 0 ? x->w[from] : 0;
        uint16_t low = from >= 1 ? x->w[from - 1] : 0;
        x->w[i] = bits == 0 ? high : static_cast<uint16_t>(high << bits | low >> (16 - bits));
    }
}

// x >>= count, for count from 0 to 63.
void ShiftWideRight(Wide* x, int16_t count)
{
    int16_t words = static_cast<int16_t>(count >> 4);
    int16_t bits = static_cast<int16_t>(count & 15);
    for (int16_t i = 0; i < 4; i++) {
        int16_t from = static_cast<int16_t>(i + words);
        uint16_t low = from <= 3 ? x->w[from] : 0;
        uint16_t high = from + 1 <= 3 ? x->w[from + 1] : 0;
        x->w[i] = bits == 0 ? low : static_cast<uint16_t>(low >> bits | high << (16 - bits));
    }
}

// x >>= count, bit 0 set when a nonzero bit was shifted out.
void ShiftWideRightSticky(Wide* x, int32_t count)
{
    if (count <= 0)
        return;
    if (count >= 63) {
        uint16_t nonzero = IsZeroWide(x) ? 0 : 1;
        SetWide(x, 0, 0, 0, nonzero);
        return;
    }
    int16_t words = static_cast<int16_t>(count >> 4);
    int16_t bits = static_cast<int16_t>(count & 15);
    uint16_t lost = 0;
    for (int16_t i = 0; i < words; i++)
        lost |= x->w[i];
    if (bits != 0)
        lost |= static_cast<uint16_t>(x->w[words] << (16 - bits));
    ShiftWideRight(x, static_cast<int16_t>(count));
    if (lost != 0)
        x->w[0] |= 1;
}

int16_t LeadingZeros(const Wide* x)
{
    int16_t count = 0;
    int16_t i = 3;
    while (i > 0 && x->w[i] == 0) {
        count = static_cast<int16_t>(count + 16);
        i--;
    }
    uint16_t top = x->w[i];
    if (top == 0)
        return 64;
    if ((top & 0xFF00) == 0) {
        count = static_cast<int16_t>(count + 8);
        top = static_cast<uint16_t>(top << 8);
    }
    while ((top & 0x8000) == 0) {
        count++;
        top = static_cast<uint16_t>(top << 1);
    }
    return count;
}

// A double's parts: its sign, biased exponent and fraction (the top word's four bits only).
struct Unpacked {
    bool negative;
    int16_t exponent;
    Wide fraction;
};

void Unpack(double value, Unpacked* u)
{
    u->fraction = WideOf(value);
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
    Wide bits = WideOf(IsNaN(ua) ? a : b);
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
    uint16_t roundBits = static_cast<uint16_t>(significand->w[0] & 0x3FF);
    AddToWide(significand, Half);
    ShiftWideRight(significand, 10);
    if (roundBits == Half)
        significand->w[0] &= 0xFFFE;   // a tie goes to the even neighbour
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

// The high four words of the eight-word product a x b; sticky tells whether the low four
// are nonzero.
Wide MultiplyHigh(const Wide* a, const Wide* b, bool* sticky)
{
    uint16_t product[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int16_t i = 0; i < 4; i++) {
        uint16_t multiplier = a->w[i];
        if (multiplier == 0)
            continue;
        uint16_t carry = 0;
        for (int16_t j = 0; j < 4; j++) {
            uint32_t sum = MultiplyWords(multiplier, b->w[j]) + product[i + j] + carry;
            product[i + j] = static_cast<uint16_t>(sum);
            carry = static_cast<uint16_t>(sum >> 16);
        }
        product[i + 4] = carry;
    }
    *sticky = (product[0] | product[1] | product[2] | product[3]) != 0;
    Wide high;
    SetWide(&high, product[7], product[6], product[5], product[4]);
    return high;
}

// floor(n / d) for an eight-word n and a four-word d whose top bit is set, where the
// quotient fits four words; n keeps the remainder in its low four words.
Wide DivideLong(uint16_t* n, const Wide* d)
{
    Wide quotient;
    const uint16_t top = d->w[3];
    const uint16_t next = d->w[2];
    for (int16_t j = 3; j >= 0; j--) {
        // The quotient word from the top two words of the remainder, at most two too large
        // after the test against the divisor's second word (Knuth's algorithm D).
        uint16_t* u = n + j;   // the remainder's words j to j + 4
        uint16_t estimate;
        uint32_t rest;
        bool restFits;
        if (u[4] >= top) {
            estimate = 0xFFFF;
            rest = static_cast<uint32_t>(u[3]) + top;
            restFits = rest <= 0xFFFF;
        } else {
            uint32_t division = DivideWords(u[4], u[3], top);
            estimate = static_cast<uint16_t>(division);
            rest = division >> 16;
            restFits = true;
        }
        while (restFits && MultiplyWords(estimate, next) > (rest << 16 | u[2])) {
            estimate--;
            rest += top;
            restFits = rest <= 0xFFFF;
        }
        // u -= estimate x d.
        uint16_t carry = 0;
        uint16_t borrow = 0;
        for (int16_t i = 0; i < 4; i++) {
            uint32_t product = MultiplyWords(estimate, d->w[i]) + carry;
            carry = static_cast<uint16_t>(product >> 16);
            uint32_t difference = static_cast<uint32_t>(u[i]) - static_cast<uint16_t>(product) - borrow;
            u[i] = static_cast<uint16_t>(difference);
            borrow = static_cast<uint16_t>((difference >> 16) & 1);
        }
        uint32_t last = static_cast<uint32_t>(u[4]) - carry - borrow;
        u[4] = static_cast<uint16_t>(last);
        if ((last >> 16) != 0) {
            // One too large: add the divisor back.
            estimate--;
            uint16_t addCarry = 0;
            for (int16_t i = 0; i < 4; i++) {
                uint32_t sum = static_cast<uint32_t>(u[i]) + d->w[i] + addCarry;
                u[i] = static_cast<uint16_t>(sum);
                addCarry = static_cast<uint16_t>(sum >> 16);
            }
            u[4] = static_cast<uint16_t>(u[4] + addCarry);
        }
        quotient.w[j] = estimate;
    }
    return quotient;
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
    SetBit(&x.fraction, 52);
    SetBit(&y.fraction, 52);
    ShiftWideLeft(&x.fraction, 10);
    ShiftWideLeft(&y.fraction, 11);
    bool sticky;
    Wide sigZ = MultiplyHigh(&x.fraction, &y.fraction, &sticky);
    if (sticky)
        sigZ.w[0] |= 1;
    if (sigZ.w[3] < 0x4000) {
        expZ--;
        ShiftWideLeft(&sigZ, 1);
    }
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
    Wide bits = WideOf(a);
    bits.w[3] ^= SignWord;
    return RealOfWide(&bits);
}

int16_t CompareReals(double a, double b)
{
    Unpacked x;
    Unpacked y;
    Unpack(a, &x);
    Unpack(b, &y);
    if (IsNaN(&x) || IsNaN(&y))
        return 2;
    bool zeroX = x.exponent == 0 && IsZeroWide(&x.fraction);
    bool zeroY = y.exponent == 0 && IsZeroWide(&y.fraction);
    if (zeroX && zeroY)
        return 0;   // 0 and -0
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    // The magnitudes order the bits, reversed below zero.
    Wide magnitudeX = WideOf(a);
    Wide magnitudeY = WideOf(b);
    magnitudeX.w[3] &= 0x7FFF;
    magnitudeY.w[3] &= 0x7FFF;
    int16_t order = CompareWide(&magnitudeX, &magnitudeY);
    return x.negative ? static_cast<int16_t>(-order) : order;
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
    Wide bits = WideOf(a);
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
    SetWide(&significand, mantissa[3], mantissa[2], mantissa[1], mantissa[0]);
    int16_t zeros = LeadingZeros(&significand);
    if (zeros == 64)
        return PackZero(negative);
    int16_t lead = static_cast<int16_t>(63 - zeros);   // the leading 1's bit
    if (lead > 62)
        ShiftWideRightSticky(&significand, 1);
    else
        ShiftWideLeft(&significand, static_cast<int16_t>(62 - lead));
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
