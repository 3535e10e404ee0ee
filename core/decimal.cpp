// Decimal text to double, correctly rounded, with no help from the C library's strtod
// (which also takes inf, nan and hexadecimal forms, and is not exact everywhere).
#include "core/decimal.h"

#include "core/bignum.h"
#include "core/real.h"
#include "core/wide.h"

#include "words.h"

#include <stdint.h>
#include <string.h>

namespace {

// Enough significant digits to decide the rounding of any decimal number; the digits
// beyond them only count as "something nonzero follows".
const int16_t SignificantDigits = 780;
// Decimal magnitudes beyond these are an infinity or zero whatever the digits.
const int32_t LargestMagnitude = 310;
const int32_t SmallestMagnitude = -330;
const int32_t ExponentCap = 1000000;

const uint16_t TenPowers[] = {1, 10, 100, 1000, 10000};

// 5^0 to 5^27, the powers of five that fit four words.
const int16_t TabledFives = 28;
const Wide FivePowers[TabledFives] = {
    {{0x0001, 0x0000, 0x0000, 0x0000}},   // 5^0
    {{0x0005, 0x0000, 0x0000, 0x0000}},   // 5^1
    {{0x0019, 0x0000, 0x0000, 0x0000}},   // 5^2
    {{0x007D, 0x0000, 0x0000, 0x0000}},   // 5^3
    {{0x0271, 0x0000, 0x0000, 0x0000}},   // 5^4
    {{0x0C35, 0x0000, 0x0000, 0x0000}},   // 5^5
    {{0x3D09, 0x0000, 0x0000, 0x0000}},   // 5^6
    {{0x312D, 0x0001, 0x0000, 0x0000}},   // 5^7
    {{0xF5E1, 0x0005, 0x0000, 0x0000}},   // 5^8
    {{0xCD65, 0x001D, 0x0000, 0x0000}},   // 5^9
    {{0x02F9, 0x0095, 0x0000, 0x0000}},   // 5^10
    {{0x0EDD, 0x02E9, 0x0000, 0x0000}},   // 5^11
    {{0x4A51, 0x0E8D, 0x0000, 0x0000}},   // 5^12
    {{0x7395, 0x48C2, 0x0000, 0x0000}},   // 5^13
    {{0x41E9, 0x6BCC, 0x0001, 0x0000}},   // 5^14
    {{0x498D, 0x1AFD, 0x0007, 0x0000}},   // 5^15
    {{0x6FC1, 0x86F2, 0x0023, 0x0000}},   // 5^16
    {{0x2EC5, 0xA2BC, 0x00B1, 0x0000}},   // 5^17
    {{0xE9D9, 0x2DAC, 0x0378, 0x0000}},   // 5^18
    {{0x913D, 0xE460, 0x1158, 0x0000}},   // 5^19
    {{0xD631, 0x75E2, 0x56BC, 0x0000}},   // 5^20
    {{0x2EF5, 0x4D6E, 0xB1AE, 0x0001}},   // 5^21
    {{0xEAC9, 0x8326, 0x7867, 0x0008}},   // 5^22
    {{0x95ED, 0x8FC2, 0x5A05, 0x002A}},   // 5^23
    {{0xEDA1, 0xCECC, 0xC21B, 0x00D3}},   // 5^24
    {{0xA425, 0x0A00, 0xCA8B, 0x0422}},   // 5^25
    {{0x34B9, 0x3203, 0xF4B7, 0x14AD}},   // 5^26
    {{0x079D, 0xFA10, 0xC793, 0x6765}},   // 5^27
};

// True when a bit of the eight-word n below bit at is set.
bool AnyBitBelow(const uint16_t* n, int16_t at)
{
    int16_t whole = static_cast<int16_t>(at >> 4);
    for (int16_t i = 0; i < whole; i++)
        if (n[i] != 0)
            return true;
    return (n[whole] & ((1u << (at & 15)) - 1)) != 0;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// number = the digits from first to last, gathered four at a time.
void GatherDigits(BigNumber* number, const uint8_t* digits, int16_t first, int16_t last)
{
    SetBigNumber(number, 0);
    uint16_t group = 0;   // the digits gathered since the last four went into number
    int16_t groupDigits = 0;
    for (int16_t k = first; k <= last; k++) {
        group = static_cast<uint16_t>(group * 10 + digits[k]);
        if (++groupDigits == 4) {
            MultiplyBigAdd(number, 10000, group);
            group = 0;
            groupDigits = 0;
        }
    }
    if (groupDigits > 0)
        MultiplyBigAdd(number, TenPowers[groupDigits], group);
}

const uint16_t SmallFivePowers[] = {1, 5, 25, 125, 625, 3125};

// to = the four words at at and the one above them (fifth), shifted down by bits (0 to
// 15): bits 0 to 63 of that number from bit bits on.
inline void TakeFourWords(const uint16_t* at, uint16_t fifth, int16_t bits, uint16_t* to)
{
    if (bits == 0) {
        to[0] = at[0];
        to[1] = at[1];
        to[2] = at[2];
        to[3] = at[3];
    } else {
        int16_t back = static_cast<int16_t>(16 - bits);
        to[0] = static_cast<uint16_t>(at[0] >> bits | at[1] << back);
        to[1] = static_cast<uint16_t>(at[1] >> bits | at[2] << back);
        to[2] = static_cast<uint16_t>(at[2] >> bits | at[3] << back);
        to[3] = static_cast<uint16_t>(at[3] >> bits | fifth << back);
    }
}

// The count words of n (the lowest first) times 2^power, rounded once to the nearest
// double (ties to even); sticky tells that something nonzero below n was dropped. n's
// top 64 bits decide, the rest is sticky.
double RoundWordsToDouble(const uint16_t* n, int16_t count, int32_t power, bool sticky)
{
    int16_t top = static_cast<int16_t>(count - 1);
    while (top > 0 && n[top] == 0)
        top--;
    uint16_t words[4] = {0, 0, 0, 0};
    if (top < 4) {
        for (int16_t i = 0; i <= top; i++)
            words[i] = n[i];
        return RealOfWordParts(false, words, power, sticky);
    }
    // The 63 bits from the leading 1 down, so that it stands at bit 62 as the rounding
    // wants it; the bits below them are sticky.
    int16_t from = static_cast<int16_t>(16 * top + WordLength(n[top]) - 63);
    int16_t word = static_cast<int16_t>(from >> 4);
    int16_t bits = static_cast<int16_t>(from & 15);
    // The leading 1 lies in the fourth word from word on, or in the fifth when bits are
    // shifted in from it.
    const uint16_t* at = n + word;
    TakeFourWords(at, word + 4 <= top ? at[4] : 0, bits, words);
    if (bits != 0 && static_cast<uint16_t>(n[word] << (16 - bits)) != 0)
        sticky = true;
    for (int16_t i = 0; i < word && !sticky; i++)
        sticky = n[i] != 0;
    return RealOfWordParts(false, words, power + from, sticky);
}

double RoundBigToDouble(const BigNumber* n, int32_t power, bool sticky)
{
    if (n->length == 0)
        return 0.0;
    return RoundWordsToDouble(n->limb, n->length, power, sticky);
}

// The short decimals, which every rate a page or Calc holds is: number of at most four
// words times 10^scale for a scale of -27 to 27. Multiplied by 5^scale from the table, or
// set that many words up that its quotient by 5^-scale keeps 64 bits or more and divided
// by 5^6 at a time, the remainders telling whether the quotient is exact.
double ScaleShort(const Wide* m, int16_t scale)
{
    const int16_t Room = 13;
    uint16_t n[Room];   // written before it is read: by the product, or below
    if (scale == 0)
        return RoundWordsToDouble(m->w, 4, 0, false);
    if (scale > 0) {
        MultiplyWide(&FivePowers[scale], m, n);
        return RoundWordsToDouble(n, 8, scale, false);
    }
    int16_t mWords = 4;
    while (mWords > 1 && m->w[mWords - 1] == 0)
        mWords--;
    int16_t fives = static_cast<int16_t>(-scale);
    // 66 bits and 7/3 for each five (5 < 2^(7/3)) above the number's length.
    int16_t needed = static_cast<int16_t>(66 + (fives * 7 + 2) / 3 - 16 * (mWords - 1) - WordLength(m->w[mWords - 1]));
    int16_t up = static_cast<int16_t>(needed > 0 ? (needed + 15) >> 4 : 0);
    FillWords(n, 0, static_cast<uint16_t>(up));
    for (int16_t i = 0; i < mWords; i++)
        n[up + i] = m->w[i];
    int16_t length = static_cast<int16_t>(up + mWords);
    bool sticky = false;
    while (fives > 0) {
        uint16_t divisor = fives >= 6 ? 15625 : SmallFivePowers[fives];
        fives = static_cast<int16_t>(fives >= 6 ? fives - 6 : 0);
        uint16_t rest = 0;
        for (uint16_t* word = n + length; word != n;) {
            --word;
            uint32_t division = DivideWords(rest, *word, divisor);
            *word = static_cast<uint16_t>(division);
            rest = static_cast<uint16_t>(division >> 16);
        }
        if (rest != 0)
            sticky = true;
        if (n[length - 1] == 0)
            length--;
    }
    return RoundWordsToDouble(n, length, scale - 16 * static_cast<int32_t>(up), sticky);
}

// number x 10^scale, rounded once to the nearest double (number is spent). Below zero,
// number is shifted up so that its quotient by 5^-scale keeps 64 bits or more, and
// divided by 5^6 at a time: the remainders tell whether the quotient is exact.
double ScaleToDouble(BigNumber* number, int32_t scale)
{
    if (number->length == 0)
        return 0.0;
    if (number->length <= 4 && scale > -TabledFives && scale < TabledFives) {
        Wide m;
        SetWide(&m, 0, 0, 0, 0);
        for (int16_t i = 0; i < number->length; i++)
            m.w[i] = number->limb[i];
        return ScaleShort(&m, static_cast<int16_t>(scale));
    }
    if (scale >= 0) {
        MultiplyBigByPowerOfTen(number, scale);
        return RoundBigToDouble(number, 0, false);
    }
    int16_t fives = static_cast<int16_t>(-scale);
    // 5 < 2^(2378 / 1024).
    int32_t shift = 64 + ((static_cast<int32_t>(fives) * 2378 + 1023) >> 10) - BigBitLength(number);
    if (shift < 0)
        shift = 0;
    ShiftBigLeft(number, shift);
    bool sticky = false;
    for (; fives >= 6; fives = static_cast<int16_t>(fives - 6))
        if (DivideBigSmall(number, 15625) != 0)
            sticky = true;
    if (fives > 0 && DivideBigSmall(number, SmallFivePowers[fives]) != 0)
        sticky = true;
    return RoundBigToDouble(number, scale - shift, sticky);
}

// m = m x factor + group, over the used words of m (up to four, the product fitting
// them); gives the words in use after it.
inline int16_t AddGroup(Wide* m, int16_t used, uint16_t factor, uint16_t group)
{
    uint16_t carry = group;
    for (int16_t i = 0; i < used; i++) {
        uint32_t product = MultiplyAddWords(m->w[i], factor, carry, 0);
        m->w[i] = static_cast<uint16_t>(product);
        carry = static_cast<uint16_t>(product >> 16);
    }
    if (carry != 0)
        m->w[used++] = carry;
    return used;
}

// The value of a decimal beyond the magnitudes any double's digits reach: an infinity or
// zero; false for one within them.
bool OutOfRange(int32_t magnitude, double* value)
{
    if (magnitude > LargestMagnitude)
        *value = RealInfinity();
    else if (magnitude < SmallestMagnitude)
        *value = 0.0;
    else
        return false;
    return true;
}

}  // namespace

const char* SkipSpaceAndSign(const char* text, bool* negative)
{
    while (IsTextSpace(*text))
        text++;
    *negative = *text == '-';
    if (*text == '+' || *text == '-')
        text++;
    return text;
}

double ConvertDecimalDigits(const uint8_t* digits, int16_t count, int32_t scale)
{
    int16_t first = 0;
    while (first < count && digits[first] == 0)
        first++;
    if (first == count)
        return 0.0;
    double value;
    if (OutOfRange(count - first + scale, &value))
        return value;
    int16_t last = static_cast<int16_t>(count - 1);
    while (digits[last] == 0)
        last--;
    scale += count - 1 - last;   // the place value of the last nonzero digit
    if (last - first < 19 && scale > -TabledFives && scale < TabledFives) {
        // At most 19 digits fit four words: gathered four at a time, over the words in use.
        Wide m;
        SetWide(&m, 0, 0, 0, 0);
        int16_t used = 1;
        int16_t k = first;
        int16_t lead = static_cast<int16_t>((last - first + 1) & 3);   // the digits of the first group
        if (lead == 0)
            lead = 4;
        while (k <= last) {
            uint16_t group = 0;
            for (int16_t end = static_cast<int16_t>(k + lead); k < end; k++)
                group = static_cast<uint16_t>(group * 10 + digits[k]);
            used = AddGroup(&m, used, TenPowers[lead], group);
            lead = 4;
        }
        return ScaleShort(&m, static_cast<int16_t>(scale));
    }
    BigNumber number;   // on the stack: static memory is cleared when the program starts
    GatherDigits(&number, digits, first, last);
    return ScaleToDouble(&number, scale);
}

double ConvertDecimalGroups(const uint16_t* groups, int16_t count, int32_t scale)
{
    if (count > 5)
        count = 5;   // the groups read
    while (count > 0 && groups[count - 1] == 0) {
        count--;
        scale += 4;   // a group of zeros at the end is a power of ten
    }
    if (count == 0)
        return 0.0;
    // Up to 17 digits fit four words: four groups, or five under a single digit.
    if ((count < 5 || groups[0] <= 9) && scale > -TabledFives && scale < TabledFives) {
        Wide m;
        SetWide(&m, 0, 0, 0, groups[0]);
        int16_t used = 1;
        for (int16_t g = 1; g < count; g++)
            used = AddGroup(&m, used, 10000, groups[g]);
        return ScaleShort(&m, static_cast<int16_t>(scale));
    }
    uint8_t digits[4 * 5];
    for (int16_t g = 0; g < count; g++) {
        uint16_t group = groups[g];
        for (int16_t k = 3; k >= 0; k--) {
            digits[4 * g + k] = static_cast<uint8_t>(group % 10);
            group = static_cast<uint16_t>(group / 10);
        }
    }
    return ConvertDecimalDigits(digits, static_cast<int16_t>(4 * count), scale);
}

double ConvertDecimalText(const char* text, const char** end)
{
    bool negative;
    const char* p = SkipSpaceAndSign(text, &negative);
    // The digits from the first nonzero one on, as values, up to the significant ones, and
    // a 1 just after them standing for any nonzero digit cut off (which rounds the same
    // way). The value is their integer times 10^-places.
    uint8_t digits[SignificantDigits + 1];
    int16_t count = 0;
    bool any = false;            // a digit was read
    bool cut = false;
    int32_t places = 0;          // the fraction's digits up to the last kept one, less
                                 // the integer digits beyond the kept ones
    for (; IsDigit(*p); p++) {
        any = true;
        if (count == 0 && *p == '0')
            continue;
        if (count < SignificantDigits) {
            digits[count++] = static_cast<uint8_t>(*p - '0');
        } else {
            places--;
            cut = cut || *p != '0';
        }
    }
    if (*p == '.' && (any || IsDigit(p[1]))) {
        for (p++; IsDigit(*p); p++) {
            any = true;
            if (count == 0 && *p == '0') {
                places++;
            } else if (count < SignificantDigits) {
                digits[count++] = static_cast<uint8_t>(*p - '0');
                places++;
            } else {
                cut = cut || *p != '0';
            }
        }
    }
    if (cut) {
        digits[count++] = 1;
        places++;
    }
    if (!any) {
        if (end != nullptr)
            *end = text;
        return 0.0;
    }
    int32_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool exponentNegative = false;
        if (*q == '+' || *q == '-') {
            exponentNegative = *q == '-';
            q++;
        }
        if (IsDigit(*q)) {
            for (; IsDigit(*q); q++)
                if (exponent < ExponentCap)
                    exponent = exponent * 10 + (*q - '0');
            if (exponentNegative)
                exponent = -exponent;
            p = q;
        }
    }
    if (end != nullptr)
        *end = p;
    if (count == 0)
        return negative ? -0.0 : 0.0;
    double value;
    if (count <= 4 && exponent == places) {
        // A whole number below 10^4, as factors are: a double holds it exactly.
        uint16_t words[4] = {0, 0, 0, 0};
        for (int16_t k = 0; k < count; k++)
            words[0] = static_cast<uint16_t>(words[0] * 10 + digits[k]);
        value = RealOfWordParts(false, words, 0, false);
    } else {
        value = ConvertDecimalDigits(digits, count, exponent - places);
    }
    return negative ? NegateReal(value) : value;
}

// ---- The shortest decimal of a double ----

namespace {

const uint64_t SeventeenDigits = 100000000000000000ull;   // 10^17
const uint64_t SixteenDigits = 10000000000000000ull;      // 10^16

// The exact arithmetic's numbers, some 2.5 KB: the caller keeps them on its stack, since
// static memory is cleared when the program starts and most runs never need them.
struct BigWork {
    BigNumber scaled;   // the value times 10^q, over the denominator
    BigNumber denominator;
    BigNumber ulp;      // one unit in the last place of the value, scaled alike
    BigNumber part;     // a working number
    BigNumber twiceDenominator;
};

// The double's bits as an integer mantissa and a power of two: value = mantissa x 2^power.
void SplitDouble(double value, uint64_t* mantissa, int16_t* power)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    int16_t biased = static_cast<int16_t>((bits >> 52) & 0x7FF);
    *mantissa = bits & 0xFFFFFFFFFFFFFull;
    if (biased == 0) {
        *power = -1074;
    } else {
        *mantissa |= 1ull << 52;
        *power = static_cast<int16_t>(biased - 1075);
    }
}

int64_t FloorDivide(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        q--;
    return q;
}

// How many times den fits into num, and whether it fits exactly; num keeps the rest.
int64_t WholeQuotient(BigNumber* num, const BigNumber* den, bool* exact)
{
    int32_t bits = BigBitLength(num) - BigBitLength(den) + 1;
    int64_t count = bits > 0 ? static_cast<int64_t>(DivideBig(num, den, static_cast<int16_t>(bits))) : 0;
    *exact = num->length == 0;
    return count;
}

// scaled = floor(value x 10^(16 - decimalExponent)) and the rest over the denominator,
// with ulp scaled alike; gives the integer part.
uint64_t ScaleValue(uint64_t mantissa, int16_t power, int16_t decimalExponent, BigWork* w)
{
    int16_t q = static_cast<int16_t>(16 - decimalExponent);
    SetBigNumber64(&w->scaled, mantissa);
    SetBigNumber(&w->ulp, 1);
    SetBigNumber(&w->denominator, 1);
    if (power >= 0) {
        ShiftBigLeft(&w->scaled, power);
        ShiftBigLeft(&w->ulp, power);
    }
    if (q >= 0) {
        MultiplyBigByPowerOfTen(&w->scaled, q);
        MultiplyBigByPowerOfTen(&w->ulp, q);
    } else {
        MultiplyBigByPowerOfTen(&w->denominator, -q);
    }
    if (power < 0 && q >= 0) {
        // The denominator is a power of two: the division is a shift.
        w->part = w->scaled;
        ShiftBigRight(&w->part, -power);
        uint64_t whole = LowBigBits(&w->part);
        ShiftBigLeft(&w->part, -power);
        SubtractBig(&w->scaled, &w->part);
        ShiftBigLeft(&w->denominator, -power);
        return whole;
    }
    if (power < 0)
        ShiftBigLeft(&w->denominator, -power);
    return DivideBig(&w->scaled, &w->denominator, 61);
}

// Scales value (positive, finite) to 17 digits before the point: gives them, leaves the
// rest over the denominator in scaled and ulp alike, and the power of ten of the first
// digit in decimalExponent.
uint64_t ScaleToSeventeenDigits(uint64_t mantissa, int16_t power, int16_t* decimalExponent, BigWork* w)
{
    int16_t bits = 0;
    for (uint64_t m = mantissa; m != 0; m >>= 1)
        bits++;
    // floor(log10 value) is near log2 x log10(2), with log10(2) as 1292913986 / 2^32;
    // the scaled integer part tells when it is one off.
    int64_t log2Floor = static_cast<int64_t>(power + bits - 1);
    *decimalExponent = static_cast<int16_t>(FloorDivide(log2Floor * 1292913986, 4294967296ll));
    uint64_t whole = ScaleValue(mantissa, power, *decimalExponent, w);
    while (whole >= SeventeenDigits || whole < SixteenDigits) {
        *decimalExponent = static_cast<int16_t>(*decimalExponent + (whole >= SeventeenDigits ? 1 : -1));
        whole = ScaleValue(mantissa, power, *decimalExponent, w);
    }
    return whole;
}

// Which of the two multiples around a value lies nearer it: -1 the lower, 1 the upper, 0
// both as near. difference is (upper - value) - (value - lower) counted in whole units of
// the value's last digit (2 for anything above 1); at 1 or 0 the value's rest below that
// digit decides: half compares it with one half of a unit (-1 below, 0 at, 1 above), and
// restZero tells that there is none.
int16_t NearerMultiple(int16_t difference, int16_t half, bool restZero)
{
    if (difference >= 2)
        return -1;
    if (difference <= -1)
        return 1;
    if (difference == 1)
        return half;
    return static_cast<int16_t>(restZero ? 0 : 1);
}

// The shortest decimal by exact division, for any positive finite value: as
// FormShortestDecimal gives it.
void FormShortestSlowly(double value, uint64_t* digits, int16_t* exponent, BigWork* w)
{
    uint64_t mantissa;
    int16_t power;
    SplitDouble(value, &mantissa, &power);
    int16_t decimalExponent;
    uint64_t whole = ScaleToSeventeenDigits(mantissa, power, &decimalExponent, w);
    // The decimals that convert back to value lie between the midpoints to its two
    // neighbours: whole + scaled/denominator give or take half a unit in the last place
    // (a quarter below when the value is a power of two, whose lower neighbour is nearer).
    // A decimal on a midpoint converts to the neighbour with the even mantissa.
    bool lowerNearer = mantissa == (1ull << 52) && power > -1074;
    bool inclusive = (mantissa & 1) == 0;
    const BigNumber* rest = &w->scaled;

    w->part = *rest;
    ShiftBigLeft(&w->part, 1);
    int16_t half = CompareBig(&w->part, &w->denominator);   // 2 rest against the denominator

    AddBig(&w->part, &w->ulp);   // the upper midpoint: whole + (2 rest + ulp) / (2 denominator)
    w->twiceDenominator = w->denominator;
    ShiftBigLeft(&w->twiceDenominator, 1);
    bool highExact;
    int64_t high = static_cast<int64_t>(whole) + WholeQuotient(&w->part, &w->twiceDenominator, &highExact);

    int16_t lowShift = lowerNearer ? 2 : 1;   // the lower midpoint: whole + (2 rest - ulp) / (2 denominator)
    w->part = *rest;
    ShiftBigLeft(&w->part, lowShift);
    w->twiceDenominator = w->denominator;
    ShiftBigLeft(&w->twiceDenominator, lowShift);
    bool lowExact;
    int64_t low = static_cast<int64_t>(whole);
    if (CompareBig(&w->part, &w->ulp) >= 0) {
        lowExact = CompareBig(&w->part, &w->ulp) == 0;
    } else {
        SubtractBig(&w->ulp, &w->part);   // how far the midpoint lies below whole
        int64_t steps = WholeQuotient(&w->ulp, &w->twiceDenominator, &lowExact);
        low -= steps + (lowExact ? 0 : 1);
    }
    int64_t exactWhole = static_cast<int64_t>(whole);
    uint64_t unit = SixteenDigits;
    for (;;) {
        int64_t floorMultiple = exactWhole - static_cast<int64_t>(whole % unit);
        int64_t ceilMultiple = floorMultiple + static_cast<int64_t>(unit);
        bool floorIn = inclusive && lowExact ? floorMultiple >= low : floorMultiple > low;
        bool ceilIn = inclusive ? ceilMultiple <= high : (ceilMultiple < high || (ceilMultiple == high && !highExact));
        if (floorIn || ceilIn) {
            bool takeFloor = floorIn;
            if (floorIn && ceilIn) {
                int64_t difference = (ceilMultiple - exactWhole) - (exactWhole - floorMultiple);
                int16_t units = static_cast<int16_t>(difference >= 2 ? 2 : (difference <= -1 ? -1 : difference));
                int16_t sign = static_cast<int16_t>(half < 0 ? -1 : (half > 0 ? 1 : 0));
                int16_t nearer = NearerMultiple(units, sign, rest->length == 0);
                if (nearer == 0)
                    takeFloor = (static_cast<uint64_t>(floorMultiple) / unit) % 2 == 0;
                else
                    takeFloor = nearer < 0;
            }
            uint64_t chosen = static_cast<uint64_t>(takeFloor ? floorMultiple : ceilMultiple);
            if (chosen >= SeventeenDigits) {
                chosen /= 10;
                decimalExponent++;
            }
            *digits = chosen;
            *exponent = decimalExponent;
            return;
        }
        unit /= 10;
    }
}


// ---- The quick way, for a normal value below 10^17 ----
// Such a value times 10^q, for q = 16 - its decimal exponent (q >= 0), is m x 5^q over
// 2^t: the digits are the integer part, and the rounding interval reaches less than 12
// units of the last digit either way (a unit in the last place is below 10^17 / 2^52 of
// them), so that the search for the shortest decimal needs only small numbers.

const int16_t DigitCount = 17;

struct Scaled {
    uint8_t digits[DigitCount];   // the integer part, the most significant digit first
    int16_t exponent;             // the power of ten of the first digit
    int16_t half;                 // the rest against half a unit: -1 less, 0 as much, 1 more
    bool restZero;
    // The decimals that convert back to the value, in units of the last digit: from
    // lowGap below the digits (that one included when lowExact) to highGap above them
    // (included when highExact).
    int16_t lowGap;
    bool lowExact;
    int16_t highGap;
    bool highExact;
};

// The 16 digits of four groups of four, the last group first in groups.
void SpreadGroups(const uint16_t* groups, uint8_t* digit)
{
    // One word division a digit gives both the digit and the rest.
    for (int16_t g = 3; g >= 0; g--) {
        uint32_t division = DivideWords(0, groups[g], 10);
        digit[3] = static_cast<uint8_t>(division >> 16);
        division = DivideWords(0, static_cast<uint16_t>(division), 10);
        digit[2] = static_cast<uint8_t>(division >> 16);
        division = DivideWords(0, static_cast<uint16_t>(division), 10);
        digit[1] = static_cast<uint8_t>(division >> 16);
        digit[0] = static_cast<uint8_t>(division);
        digit += 4;
    }
}

// Sets the digits of the integer part of scaled / 2^t; false when it has fewer or more
// than 17.
bool SetDigits(int16_t t, Scaled* s, BigWork* w)
{
    CopyBig(&w->part, &w->scaled);
    ShiftBigRight(&w->part, t);
    uint16_t groups[4];
    for (int16_t g = 0; g < 4; g++)
        groups[g] = DivideBigSmall(&w->part, 10000);
    if (w->part.length != 1 || w->part.limb[0] > 9)
        return false;
    s->digits[0] = static_cast<uint8_t>(w->part.limb[0]);
    SpreadGroups(groups, s->digits + 1);
    return true;
}

// The low 16 bits of floor((scaled x 2^shift +- ulp) / 2^(t + shift)), and in exact
// whether that division leaves nothing.
uint16_t BoundFrom(int16_t t, int16_t shift, bool below, bool* exact, BigWork* w)
{
    CopyBig(&w->part, &w->scaled);
    ShiftBigLeft(&w->part, shift);
    if (below)
        SubtractBig(&w->part, &w->ulp);
    else
        AddBig(&w->part, &w->ulp);
    *exact = !AnyBigBitBelow(&w->part, t + shift);
    return BigWordFrom(&w->part, t + shift);
}

bool ScaleQuickly(const uint16_t* mantissa, int16_t power, bool lowerNearer, Scaled* s, BigWork* w)
{
    // The decimal exponent from the binary one, log10(2) as 78913 / 2^18 (a little less):
    // at most one too small, which the digits tell.
    int32_t log2 = power + 52;
    int32_t product = log2 * 78913;
    int16_t decimalExponent = static_cast<int16_t>(product >= 0 ? product >> 18 : -((-product + 262143) >> 18));
    int16_t t;
    for (;;) {
        int16_t q = static_cast<int16_t>(16 - decimalExponent);
        if (q < 0)
            return false;
        SetBigWords(&w->scaled, mantissa, 4);
        MultiplyBigByPowerOfFive(&w->scaled, q);
        SetBigNumber(&w->ulp, 1);
        MultiplyBigByPowerOfFive(&w->ulp, q);
        t = static_cast<int16_t>(-(power + q));
        if (t < 0) {
            ShiftBigLeft(&w->scaled, -t);
            ShiftBigLeft(&w->ulp, -t);
            t = 0;
        }
        if (SetDigits(t, s, w))
            break;
        decimalExponent = static_cast<int16_t>(decimalExponent + (w->part.length == 0 ? -1 : 1));
    }
    s->exponent = decimalExponent;
    if (t == 0) {
        s->half = -1;
        s->restZero = true;
    } else {
        bool halfBit = TestBigBit(&w->scaled, t - 1);
        bool below = AnyBigBitBelow(&w->scaled, t - 1);
        s->half = static_cast<int16_t>(!halfBit ? -1 : (below ? 1 : 0));
        s->restZero = !halfBit && !below;
    }
    // The midpoints to the neighbours: (2 scaled + ulp) / 2^(t + 1) above, (2 scaled - ulp)
    // / 2^(t + 1) below, or (4 scaled - ulp) / 2^(t + 2) when the lower neighbour is nearer.
    uint16_t whole = BigWordFrom(&w->scaled, t);
    s->highGap = static_cast<int16_t>(static_cast<uint16_t>(BoundFrom(t, 1, false, &s->highExact, w) - whole));
    s->lowGap = static_cast<int16_t>(static_cast<uint16_t>(whole - BoundFrom(t, lowerNearer ? 2 : 1, true, &s->lowExact, w)));
    return true;
}

// ---- The quickest way, for a value between about 10^-11 and 10^15 ----
// There q = 16 - the decimal exponent is 0 to 27, so that 5^q fits four words (the table
// above) and m x 5^q eight, and the digits lie above bit t = -(power + q) > 0 of it: the
// same numbers as the quick way's, in fixed words.

// floor(log2(1 + i/16) x 78913) for the top four fraction bits i: the part of log10 of
// the value (in 2^-18) below its binary exponent's, a little less than it is.
const int32_t FractionLogs[16] = {0, 6901, 13409, 19564, 25404, 30958, 36255, 41315, 46161, 50808, 55273, 59570, 63710, 67705, 71565, 75298};
const Wide SixteenDigitWords = {{0x0000, 0x6FC1, 0x86F2, 0x0023}};     // 10^16
const Wide SeventeenDigitWords = {{0x0000, 0x5D8A, 0x4578, 0x0163}};   // 10^17

// Bits at to at + 15 of the five words d (at below 64), and in exact whether the bits
// below at are all 0.
inline uint16_t GapBits(const uint16_t* d, int16_t at, bool* exact)
{
    int16_t word = static_cast<int16_t>(at >> 4);
    int16_t bits = static_cast<int16_t>(at & 15);
    uint16_t below = static_cast<uint16_t>(d[word] & ((1u << bits) - 1));
    for (int16_t i = 0; i < word; i++)
        below |= d[i];
    *exact = below == 0;
    if (bits == 0)
        return d[word];
    return static_cast<uint16_t>(d[word] >> bits | d[word + 1] << (16 - bits));
}

inline bool ScaleByTable(const uint16_t* mantissa, int16_t power, bool lowerNearer, Scaled* s)
{
    int32_t product = static_cast<int32_t>(power + 52) * 78913 + FractionLogs[mantissa[3] & 0x000F];
    int16_t decimalExponent = static_cast<int16_t>(product >= 0 ? product >> 18 : -((-product + 262143) >> 18));
    Wide m;
    SetWide(&m, mantissa[3], mantissa[2], mantissa[1], mantissa[0]);
    uint16_t n[9];
    int16_t q;
    int16_t t;
    Wide whole;
    for (;;) {
        q = static_cast<int16_t>(16 - decimalExponent);
        t = static_cast<int16_t>(-(power + q));
        if (q < 0 || q >= TabledFives || t <= 0 || t > 63)
            return false;
        MultiplyWide(&FivePowers[q], &m, n);   // the power's zero top words cost nothing
        n[8] = 0;
        const uint16_t* from = n + (t >> 4);
        TakeFourWords(from, from[4], static_cast<int16_t>(t & 15), whole.w);
        if (CompareWide(&whole, &SixteenDigitWords) < 0)
            decimalExponent--;
        else if (CompareWide(&whole, &SeventeenDigitWords) >= 0)
            decimalExponent++;
        else
            break;
    }
    s->exponent = decimalExponent;
    // The rest below bit t, in five words (and a sixth, 0, for GapBits).
    uint16_t rest[6] = {0, 0, 0, 0, 0, 0};
    int16_t restWords = static_cast<int16_t>(t >> 4);
    for (int16_t i = 0; i < restWords; i++)
        rest[i] = n[i];
    rest[restWords] = static_cast<uint16_t>(n[restWords] & ((1u << (t & 15)) - 1));
    bool halfBit = ((rest[(t - 1) >> 4] >> ((t - 1) & 15)) & 1) != 0;
    bool below = AnyBitBelow(rest, static_cast<int16_t>(t - 1));
    s->half = static_cast<int16_t>(!halfBit ? -1 : (below ? 1 : 0));
    s->restZero = !halfBit && !below;
    // The digits: four divisions by 10^4 leave the first one. The number is below 10^17,
    // so that its top word is below 10^4, and each quotient has fewer words: below 10^13
    // (a top word below 10^4 again), 10^9 and 10^5 (a top word of 0 or 1).
    uint16_t groups[4];
    uint32_t d = DivideWords(whole.w[3], whole.w[2], 10000);
    uint16_t a2 = static_cast<uint16_t>(d);
    d = DivideWords(static_cast<uint16_t>(d >> 16), whole.w[1], 10000);
    uint16_t a1 = static_cast<uint16_t>(d);
    d = DivideWords(static_cast<uint16_t>(d >> 16), whole.w[0], 10000);
    uint16_t a0 = static_cast<uint16_t>(d);
    groups[0] = static_cast<uint16_t>(d >> 16);
    d = DivideWords(a2, a1, 10000);
    uint16_t b1 = static_cast<uint16_t>(d);
    d = DivideWords(static_cast<uint16_t>(d >> 16), a0, 10000);
    uint16_t b0 = static_cast<uint16_t>(d);
    groups[1] = static_cast<uint16_t>(d >> 16);
    d = DivideWords(0, b1, 10000);
    uint16_t c1 = static_cast<uint16_t>(d);
    d = DivideWords(static_cast<uint16_t>(d >> 16), b0, 10000);
    uint16_t c0 = static_cast<uint16_t>(d);
    groups[2] = static_cast<uint16_t>(d >> 16);
    d = DivideWords(c1, c0, 10000);
    groups[3] = static_cast<uint16_t>(d >> 16);
    s->digits[0] = static_cast<uint8_t>(d);
    SpreadGroups(groups, s->digits + 1);
    // The midpoints to the neighbours, in units of the last digit from the digits: above,
    // (2 rest + 5^q) / 2^(t + 1); below, (2 rest - 5^q) / 2^(t + 1), or (4 rest - 5^q) /
    // 2^(t + 2) when the lower neighbour is nearer. The rest is below 2^t and 5^q below
    // 2^(t + 5), so that five words hold each sum.
    const uint16_t* power5 = FivePowers[q].w;
    const uint16_t five[5] = {power5[0], power5[1], power5[2], power5[3], 0};
    uint16_t scaledRest[5];
    AddFiveWords(scaledRest, rest, rest);
    uint16_t sum[6];
    AddFiveWords(sum, scaledRest, five);
    sum[5] = 0;
    s->highGap = static_cast<int16_t>(GapBits(sum, static_cast<int16_t>(t + 1), &s->highExact));
    // Below: how far the midpoint lies under the digits, 5^q - 2 rest (or - 4 rest), when
    // it does; the gap is that over 2^(t + 1) (or 2^(t + 2)), rounded up.
    int16_t shift = 1;
    if (lowerNearer) {
        AddFiveWords(scaledRest, scaledRest, scaledRest);
        shift = 2;
    }
    int16_t order = 0;   // scaled rest against 5^q
    for (int16_t i = 4; i >= 0 && order == 0; i--)
        if (scaledRest[i] != five[i])
            order = static_cast<int16_t>(scaledRest[i] < five[i] ? -1 : 1);
    if (order >= 0) {
        s->lowGap = 0;
        s->lowExact = order == 0;
    } else {
        SubtractFiveWords(sum, five, scaledRest);
        bool exact;
        uint16_t steps = GapBits(sum, static_cast<int16_t>(t + shift), &exact);
        s->lowGap = static_cast<int16_t>(steps + (exact ? 0 : 1));
        s->lowExact = exact;
    }
    return true;
}

// The interval's tests of the multiples just below and just above the digits, given how
// far each lies from them (in units of the last digit).
struct Interval {
    const Scaled* s;
    bool inclusive;   // the interval holds its ends (the value's mantissa is even)
};

inline bool FloorIn(const Interval* in, int16_t below)
{
    return in->inclusive && in->s->lowExact ? below <= in->s->lowGap : below < in->s->lowGap;
}

inline bool CeilIn(const Interval* in, int16_t above)
{
    const Scaled* s = in->s;
    return in->inclusive ? above <= s->highGap : (above < s->highGap || (above == s->highGap && !s->highExact));
}

// The shortest decimal among those the interval holds, as the exact division's search
// finds it: of the multiples of 10^j just below and above the digits, for the largest j
// at which either lies in the interval, that one, or the nearer of the two. The gaps are
// below 100, so that for j >= 2 a multiple can only lie in the interval when the digits
// from the hundreds up to 10^(j - 1) are all 0 (the one below) or all 9 (the one above),
// and then lies as far off as for j = 2.
inline void ChooseShortest(const Scaled* s, bool inclusive, uint8_t* digits, int16_t* exponent)
{
    Interval in = {s, inclusive};
    const uint8_t* tens = s->digits + DigitCount - 1;   // tens[-k]: the digit of 10^k
    int16_t lastTwo = static_cast<int16_t>(tens[-1] * 10 + tens[0]);
    // The zero digits from the hundreds up, and the nines.
    const uint8_t* const hundreds = tens - 2;
    const uint8_t* const last = tens - 2 - (DigitCount - 3);   // the first place not looked at
    const uint8_t* d = hundreds;
    while (d != last && *d == 0)
        d--;
    int16_t zeros = static_cast<int16_t>(hundreds - d);
    d = hundreds;
    while (d != last && *d == 9)
        d--;
    int16_t nines = static_cast<int16_t>(hundreds - d);
    int16_t j = -1;
    bool takeFloor = false;
    if (FloorIn(&in, lastTwo)) {
        j = static_cast<int16_t>(2 + zeros);
        takeFloor = true;
    }
    if (CeilIn(&in, static_cast<int16_t>(100 - lastTwo)) && 2 + nines > j) {
        j = static_cast<int16_t>(2 + nines);
        takeFloor = false;
    }
    for (int16_t level = 1; j < 0; level--) {
        int16_t below = level == 1 ? tens[0] : 0;
        int16_t above = static_cast<int16_t>((level == 1 ? 10 : 1) - below);
        bool floorIn = FloorIn(&in, below);
        bool ceilIn = CeilIn(&in, above);
        if (!floorIn && !ceilIn)
            continue;
        j = level;
        takeFloor = floorIn;
        if (floorIn && ceilIn) {
            int16_t nearer = NearerMultiple(static_cast<int16_t>(above - below), s->half, s->restZero);
            takeFloor = nearer == 0 ? tens[-level] % 2 == 0 : nearer < 0;
        }
    }
    *exponent = s->exponent;
    int16_t at = static_cast<int16_t>(DigitCount - 1 - j);   // the digit of 10^j
    memcpy(digits, s->digits, static_cast<size_t>(at + 1));
    memset(digits + at + 1, 0, static_cast<size_t>(DigitCount - 1 - at));
    if (takeFloor)
        return;
    for (; at >= 0 && digits[at] == 9; at--)
        digits[at] = 0;
    if (at >= 0) {
        digits[at]++;
    } else {
        digits[0] = 1;   // 10^17: one digit more
        (*exponent)++;
    }
}

}  // namespace

void FormShortestDigits(double value, uint8_t* digits, int16_t* exponent)
{
    uint16_t words[4];
    SplitRealWords(value, words);
    int16_t biased = static_cast<int16_t>((words[3] >> 4) & 0x7FF);
    bool fractionZero = (words[3] & 0x000F) == 0 && (words[2] | words[1] | words[0]) == 0;
    words[3] = static_cast<uint16_t>((words[3] & 0x000F) | 0x0010);
    Scaled s;
    BigWork work;   // for the ways that are not the quickest
    int16_t power = static_cast<int16_t>(biased - 1075);
    bool lowerNearer = fractionZero && biased > 1;
    if (biased != 0 && (ScaleByTable(words, power, lowerNearer, &s) || ScaleQuickly(words, power, lowerNearer, &s, &work))) {
        ChooseShortest(&s, (words[0] & 1) == 0, digits, exponent);
        return;
    }
    uint64_t whole;
    FormShortestSlowly(value, &whole, exponent, &work);
    for (int16_t k = DigitCount - 1; k >= 0; k--) {
        digits[k] = static_cast<uint8_t>(whole % 10);
        whole /= 10;
    }
}

void FormShortestDecimal(double value, uint64_t* digits, int16_t* exponent)
{
    uint8_t each[DigitCount];
    FormShortestDigits(value, each, exponent);
    uint64_t whole = 0;
    for (int16_t k = 0; k < DigitCount; k++)
        whole = whole * 10 + each[k];
    *digits = whole;
}

void RoundDecimal(double value, int16_t digits, uint64_t* mantissa, int16_t* exponent)
{
    uint64_t bits;
    int16_t power;
    SplitDouble(value, &bits, &power);
    int16_t decimalExponent;
    BigWork work;
    BigWork* w = &work;
    uint64_t whole = ScaleToSeventeenDigits(bits, power, &decimalExponent, w);
    // The scaled rest against half a unit of the 17th digit: 2 rest against the denominator.
    w->part = w->scaled;
    ShiftBigLeft(&w->part, 1);
    int16_t restAgainstHalf = CompareBig(&w->part, &w->denominator);
    bool restZero = w->scaled.length == 0;
    uint64_t unit = 1;
    for (int16_t i = digits; i < 17; i++)
        unit *= 10;
    uint64_t below = whole % unit;
    uint64_t rounded = whole - below;
    int16_t against;   // what is cut off against half a unit: -1 less, 0 as much, 1 more
    if (unit == 1)
        against = restAgainstHalf;
    else if (below != unit / 2)
        against = below < unit / 2 ? -1 : 1;
    else
        against = restZero ? 0 : 1;
    if (against > 0 || (against == 0 && (rounded / unit) % 2 == 1))
        rounded += unit;
    if (rounded >= SeventeenDigits) {
        rounded /= 10;
        decimalExponent++;
    }
    *mantissa = rounded;
    *exponent = decimalExponent;
}

int16_t FormatFixedDecimal(double value, int16_t decimals, char* text, int16_t room)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    int16_t length = 0;
    if ((bits >> 63) != 0 && length < room - 1)
        text[length++] = '-';
    const char* special = nullptr;
    if (((bits >> 52) & 0x7FF) == 0x7FF)
        special = (bits & 0xFFFFFFFFFFFFFull) != 0 ? "nan" : "inf";
    if (special != nullptr) {
        for (; *special != '\0' && length < room - 1; special++)
            text[length++] = *special;
        text[length] = '\0';
        return length;
    }
    uint64_t mantissa;
    int16_t power;
    SplitDouble(value, &mantissa, &power);
    // value x 10^decimals, rounded half to even to an integer.
    BigNumber scaled;
    SetBigNumber64(&scaled, mantissa);
    MultiplyBigByPowerOfTen(&scaled, decimals);
    if (power >= 0) {
        ShiftBigLeft(&scaled, power);
    } else {
        int32_t shift = -power;
        bool half = TestBigBit(&scaled, shift - 1);
        bool more = AnyBigBitBelow(&scaled, shift - 1);
        ShiftBigRight(&scaled, shift);
        if (half && (more || TestBigBit(&scaled, 0)))
            MultiplyBigAdd(&scaled, 1, 1);   // one more
    }
    // The digits, last first, at least one before the point.
    char reversed[400];
    int16_t count = 0;
    while ((scaled.length > 0 || count <= decimals) && count < static_cast<int16_t>(sizeof reversed)) {
        uint16_t four = DivideBigSmall(&scaled, 10000);
        for (int16_t k = 0; k < 4 && count < static_cast<int16_t>(sizeof reversed); k++) {
            reversed[count++] = static_cast<char>('0' + four % 10);
            four = static_cast<uint16_t>(four / 10);
        }
    }
    while (count > decimals + 1 && reversed[count - 1] == '0')
        count--;
    for (int16_t i = count - 1; i >= 0 && length < room - 1; i--) {
        text[length++] = reversed[i];
        if (i == decimals && decimals > 0 && length < room - 1)
            text[length++] = '.';
    }
    text[length] = '\0';
    return length;
}
