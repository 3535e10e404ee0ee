// Decimal text to double, correctly rounded, with no help from the C library's strtod
// (which also takes inf, nan and hexadecimal forms, and is not exact everywhere).
#include "core/decimal.h"

#include "core/bignum.h"
#include "core/real.h"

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

BigNumber number;      // the decimal's digits as one integer, then scaled
uint16_t group;        // the digits gathered since the last four went into number
int16_t groupDigits;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// number = the digits given to AddDigit between these two, four at a time.
void BeginDigits()
{
    SetBigNumber(&number, 0);
    group = 0;
    groupDigits = 0;
}

void AddDigit(uint16_t digit)
{
    group = static_cast<uint16_t>(group * 10 + digit);
    if (++groupDigits == 4) {
        MultiplyBigAdd(&number, 10000, group);
        group = 0;
        groupDigits = 0;
    }
}

void EndDigits()
{
    if (groupDigits > 0)
        MultiplyBigAdd(&number, TenPowers[groupDigits], group);
}

// n x 2^power, rounded once to the nearest double (ties to even); sticky tells that
// something nonzero below n's last bit was dropped. n's top 64 bits decide, the rest is
// sticky.
double RoundBigToDouble(const BigNumber* n, int32_t power, bool sticky)
{
    int16_t length = n->length;
    uint16_t words[4] = {0, 0, 0, 0};
    if (length <= 4) {
        for (int16_t i = 0; i < length; i++)
            words[i] = n->limb[i];
        return RealOfWordParts(false, words, power, sticky);
    }
    int16_t zeros = 0;   // above the top limb's leading 1
    for (uint16_t top = n->limb[length - 1]; (top & 0x8000) == 0; top = static_cast<uint16_t>(top << 1))
        zeros++;
    const uint16_t* limb = n->limb + length - 5;
    for (int16_t k = 0; k < 4; k++) {
        uint16_t high = limb[k + 1];
        uint16_t low = limb[k];
        words[k] = zeros == 0 ? high : static_cast<uint16_t>(high << zeros | low >> (16 - zeros));
    }
    if (static_cast<uint16_t>(limb[0] << zeros) != 0)
        sticky = true;
    for (int16_t i = 0; i < length - 5 && !sticky; i++)
        sticky = n->limb[i] != 0;
    return RealOfWordParts(false, words, power + 16 * static_cast<int32_t>(length - 4) - zeros, sticky);
}

// number x 10^scale, rounded once to the nearest double. Below zero, number is shifted up
// so that its quotient by 5^-scale keeps 64 bits or more, and divided by 5^6 at a time:
// the remainders tell whether the quotient is exact.
double ScaleToDouble(int32_t scale)
{
    if (number.length == 0)
        return 0.0;
    if (scale >= 0) {
        MultiplyBigByPowerOfTen(&number, scale);
        return RoundBigToDouble(&number, 0, false);
    }
    static const uint16_t FivePowers[] = {1, 5, 25, 125, 625, 3125};
    int16_t fives = static_cast<int16_t>(-scale);
    // 5 < 2^(2378 / 1024).
    int32_t shift = 64 + ((static_cast<int32_t>(fives) * 2378 + 1023) >> 10) - BigBitLength(&number);
    if (shift < 0)
        shift = 0;
    ShiftBigLeft(&number, shift);
    bool sticky = false;
    for (; fives >= 6; fives = static_cast<int16_t>(fives - 6))
        if (DivideBigSmall(&number, 15625) != 0)
            sticky = true;
    if (fives > 0 && DivideBigSmall(&number, FivePowers[fives]) != 0)
        sticky = true;
    return RoundBigToDouble(&number, scale - shift, sticky);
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

bool IsTextSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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
    int16_t last = static_cast<int16_t>(count - 1);
    while (digits[last] == 0)
        last--;
    int32_t lastScale = scale + (count - 1 - last);   // the place value of the last nonzero digit
    double value;
    if (OutOfRange(last - first + 1 + lastScale, &value))
        return value;
    BeginDigits();
    for (int16_t k = first; k <= last; k++)
        AddDigit(digits[k]);
    EndDigits();
    return ScaleToDouble(lastScale);
}

double ConvertDecimalText(const char* text, const char** end)
{
    bool negative;
    const char* p = SkipSpaceAndSign(text, &negative);
    const char* integerStart = p;
    while (IsDigit(*p))
        p++;
    int32_t integerDigits = static_cast<int32_t>(p - integerStart);
    const char* fractionStart = p;
    int32_t fractionDigits = 0;
    if (*p == '.') {
        const char* q = p + 1;
        while (IsDigit(*q))
            q++;
        fractionDigits = static_cast<int32_t>(q - (p + 1));
        if (integerDigits + fractionDigits > 0) {
            fractionStart = p + 1;
            p = q;
        }
    }
    if (integerDigits + fractionDigits == 0) {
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

    // Walk the digits as one run: index k has the place value 10^(integerDigits - 1 - k).
    int32_t total = integerDigits + fractionDigits;
    int32_t first = 0;
    while (first < total) {
        char c = first < integerDigits ? integerStart[first] : fractionStart[first - integerDigits];
        if (c != '0')
            break;
        first++;
    }
    if (first == total)
        return negative ? -0.0 : 0.0;
    int32_t last = first;   // the last nonzero digit among those kept
    int32_t kept = 0;
    bool truncated = false;
    for (int32_t k = first; k < total; k++) {
        char c = k < integerDigits ? integerStart[k] : fractionStart[k - integerDigits];
        if (kept < SignificantDigits) {
            kept++;
            if (c != '0')
                last = k;
        } else if (c != '0') {
            truncated = true;
            break;
        }
    }
    int32_t digitCount = last - first + 1;
    int32_t scale = exponent + (integerDigits - 1 - last);
    if (truncated) {
        // Digits cut off: one more digit 1 stands for them and rounds the same way.
        digitCount = SignificantDigits + 1;
        scale = exponent + (integerDigits - 1 - (first + SignificantDigits));
    }
    double value;
    if (!OutOfRange(digitCount + scale, &value)) {
        BeginDigits();
        int32_t limit = truncated ? first + SignificantDigits - 1 : last;
        for (int32_t k = first; k <= limit; k++)
            AddDigit(static_cast<uint16_t>((k < integerDigits ? integerStart[k] : fractionStart[k - integerDigits]) - '0'));
        if (truncated)
            AddDigit(1);
        EndDigits();
        value = ScaleToDouble(scale);
    }
    return negative ? NegateReal(value) : value;
}

// ---- The shortest decimal of a double ----

namespace {

const uint64_t SeventeenDigits = 100000000000000000ull;   // 10^17
const uint64_t SixteenDigits = 10000000000000000ull;      // 10^16

BigNumber scaled;      // the value times 10^q, over the denominator
BigNumber denominator;
BigNumber ulp;         // one unit in the last place of the value, scaled alike
BigNumber part;        // a working number
BigNumber twiceDenominator;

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
uint64_t ScaleValue(uint64_t mantissa, int16_t power, int16_t decimalExponent)
{
    int16_t q = static_cast<int16_t>(16 - decimalExponent);
    SetBigNumber64(&scaled, mantissa);
    SetBigNumber(&ulp, 1);
    SetBigNumber(&denominator, 1);
    if (power >= 0) {
        ShiftBigLeft(&scaled, power);
        ShiftBigLeft(&ulp, power);
    }
    if (q >= 0) {
        MultiplyBigByPowerOfTen(&scaled, q);
        MultiplyBigByPowerOfTen(&ulp, q);
    } else {
        MultiplyBigByPowerOfTen(&denominator, -q);
    }
    if (power < 0 && q >= 0) {
        // The denominator is a power of two: the division is a shift.
        part = scaled;
        ShiftBigRight(&part, -power);
        uint64_t whole = LowBigBits(&part);
        ShiftBigLeft(&part, -power);
        SubtractBig(&scaled, &part);
        ShiftBigLeft(&denominator, -power);
        return whole;
    }
    if (power < 0)
        ShiftBigLeft(&denominator, -power);
    return DivideBig(&scaled, &denominator, 61);
}

// Scales value (positive, finite) to 17 digits before the point: gives them, leaves the
// rest over the denominator in scaled and ulp alike, and the power of ten of the first
// digit in decimalExponent.
uint64_t ScaleToSeventeenDigits(uint64_t mantissa, int16_t power, int16_t* decimalExponent)
{
    int16_t bits = 0;
    for (uint64_t m = mantissa; m != 0; m >>= 1)
        bits++;
    // floor(log10 value) is near log2 x log10(2), with log10(2) as 1292913986 / 2^32;
    // the scaled integer part tells when it is one off.
    int64_t log2Floor = static_cast<int64_t>(power + bits - 1);
    *decimalExponent = static_cast<int16_t>(FloorDivide(log2Floor * 1292913986, 4294967296ll));
    uint64_t whole = ScaleValue(mantissa, power, *decimalExponent);
    while (whole >= SeventeenDigits || whole < SixteenDigits) {
        *decimalExponent = static_cast<int16_t>(*decimalExponent + (whole >= SeventeenDigits ? 1 : -1));
        whole = ScaleValue(mantissa, power, *decimalExponent);
    }
    return whole;
}

// The shortest decimal by exact division, for any positive finite value: as
// FormShortestDecimal gives it.
void FormShortestSlowly(double value, uint64_t* digits, int16_t* exponent)
{
    uint64_t mantissa;
    int16_t power;
    SplitDouble(value, &mantissa, &power);
    int16_t decimalExponent;
    uint64_t whole = ScaleToSeventeenDigits(mantissa, power, &decimalExponent);
    // The decimals that convert back to value lie between the midpoints to its two
    // neighbours: whole + scaled/denominator give or take half a unit in the last place
    // (a quarter below when the value is a power of two, whose lower neighbour is nearer).
    // A decimal on a midpoint converts to the neighbour with the even mantissa.
    bool lowerNearer = mantissa == (1ull << 52) && power > -1074;
    bool inclusive = (mantissa & 1) == 0;
    const BigNumber* rest = &scaled;

    part = *rest;
    ShiftBigLeft(&part, 1);
    int16_t half = CompareBig(&part, &denominator);   // 2 rest against the denominator

    AddBig(&part, &ulp);   // the upper midpoint: whole + (2 rest + ulp) / (2 denominator)
    twiceDenominator = denominator;
    ShiftBigLeft(&twiceDenominator, 1);
    bool highExact;
    int64_t high = static_cast<int64_t>(whole) + WholeQuotient(&part, &twiceDenominator, &highExact);

    int16_t lowShift = lowerNearer ? 2 : 1;   // the lower midpoint: whole + (2 rest - ulp) / (2 denominator)
    part = *rest;
    ShiftBigLeft(&part, lowShift);
    twiceDenominator = denominator;
    ShiftBigLeft(&twiceDenominator, lowShift);
    bool lowExact;
    int64_t low = static_cast<int64_t>(whole);
    if (CompareBig(&part, &ulp) >= 0) {
        lowExact = CompareBig(&part, &ulp) == 0;
    } else {
        SubtractBig(&ulp, &part);   // how far the midpoint lies below whole
        int64_t steps = WholeQuotient(&ulp, &twiceDenominator, &lowExact);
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
                int16_t nearer;   // -1 the lower multiple, 1 the upper, 0 both as near
                if (difference >= 2)
                    nearer = -1;
                else if (difference <= -1)
                    nearer = 1;
                else if (difference == 1)
                    nearer = static_cast<int16_t>(half < 0 ? -1 : (half > 0 ? 1 : 0));
                else
                    nearer = static_cast<int16_t>(rest->length == 0 ? 0 : 1);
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

// Sets the digits of the integer part of scaled / 2^t; false when it has fewer or more
// than 17.
bool SetDigits(int16_t t, Scaled* s)
{
    CopyBig(&part, &scaled);
    ShiftBigRight(&part, t);
    uint16_t groups[4];
    for (int16_t g = 0; g < 4; g++)
        groups[g] = DivideBigSmall(&part, 10000);
    if (part.length != 1 || part.limb[0] > 9)
        return false;
    s->digits[0] = static_cast<uint8_t>(part.limb[0]);
    uint8_t* digit = s->digits + 1;
    for (int16_t g = 3; g >= 0; g--) {
        uint16_t four = groups[g];
        digit[3] = static_cast<uint8_t>(four % 10);
        four = static_cast<uint16_t>(four / 10);
        digit[2] = static_cast<uint8_t>(four % 10);
        four = static_cast<uint16_t>(four / 10);
        digit[1] = static_cast<uint8_t>(four % 10);
        digit[0] = static_cast<uint8_t>(four / 10);
        digit += 4;
    }
    return true;
}

// The low 16 bits of floor((scaled x 2^shift +- ulp) / 2^(t + shift)), and in exact
// whether that division leaves nothing.
uint16_t BoundFrom(int16_t t, int16_t shift, bool below, bool* exact)
{
    CopyBig(&part, &scaled);
    ShiftBigLeft(&part, shift);
    if (below)
        SubtractBig(&part, &ulp);
    else
        AddBig(&part, &ulp);
    *exact = !AnyBigBitBelow(&part, t + shift);
    return BigWordFrom(&part, t + shift);
}

bool ScaleQuickly(const uint16_t* mantissa, int16_t power, bool lowerNearer, Scaled* s)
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
        SetBigWords(&scaled, mantissa, 4);
        MultiplyBigByPowerOfFive(&scaled, q);
        SetBigNumber(&ulp, 1);
        MultiplyBigByPowerOfFive(&ulp, q);
        t = static_cast<int16_t>(-(power + q));
        if (t < 0) {
            ShiftBigLeft(&scaled, -t);
            ShiftBigLeft(&ulp, -t);
            t = 0;
        }
        if (SetDigits(t, s))
            break;
        decimalExponent = static_cast<int16_t>(decimalExponent + (part.length == 0 ? -1 : 1));
    }
    s->exponent = decimalExponent;
    if (t == 0) {
        s->half = -1;
        s->restZero = true;
    } else {
        bool halfBit = TestBigBit(&scaled, t - 1);
        bool below = AnyBigBitBelow(&scaled, t - 1);
        s->half = static_cast<int16_t>(!halfBit ? -1 : (below ? 1 : 0));
        s->restZero = !halfBit && !below;
    }
    // The midpoints to the neighbours: (2 scaled + ulp) / 2^(t + 1) above, (2 scaled - ulp)
    // / 2^(t + 1) below, or (4 scaled - ulp) / 2^(t + 2) when the lower neighbour is nearer.
    uint16_t whole = BigWordFrom(&scaled, t);
    s->highGap = static_cast<int16_t>(static_cast<uint16_t>(BoundFrom(t, 1, false, &s->highExact) - whole));
    s->lowGap = static_cast<int16_t>(static_cast<uint16_t>(whole - BoundFrom(t, lowerNearer ? 2 : 1, true, &s->lowExact)));
    return true;
}

// The shortest decimal among those the interval holds, as the exact division's search
// finds it: of the multiples of 10^j just below and above the digits, for the largest j
// at which either lies in the interval, that one, or the nearer of the two.
void ChooseShortest(const Scaled* s, bool inclusive, uint8_t* digits, int16_t* exponent)
{
    // below[j]: the digits modulo 10^j, and toNext[j]: 10^j less that, capped at 1000.
    const int16_t Cap = 1000;
    int16_t below[DigitCount];
    int16_t toNext[DigitCount];
    below[0] = 0;
    toNext[0] = 1;
    int16_t place = 1;   // 10^(j - 1), capped
    for (int16_t j = 1; j < DigitCount; j++) {
        int16_t digit = s->digits[DigitCount - j];
        int16_t up = static_cast<int16_t>(below[j - 1] + digit * place);
        int16_t down = static_cast<int16_t>(toNext[j - 1] + (9 - digit) * place);
        below[j] = up < Cap ? up : Cap;
        toNext[j] = down < Cap ? down : Cap;
        place = static_cast<int16_t>(place < Cap ? place * 10 : Cap);
    }
    int16_t j = DigitCount - 1;
    bool takeFloor;
    for (;; j--) {
        bool floorIn = inclusive && s->lowExact ? below[j] <= s->lowGap : below[j] < s->lowGap;
        bool ceilIn = inclusive ? toNext[j] <= s->highGap
                                : (toNext[j] < s->highGap || (toNext[j] == s->highGap && !s->highExact));
        if (!floorIn && !ceilIn)
            continue;
        takeFloor = floorIn;
        if (floorIn && ceilIn) {
            int16_t difference = static_cast<int16_t>(toNext[j] - below[j]);
            int16_t nearer;   // -1 the lower multiple, 1 the upper, 0 both as near
            if (difference >= 2)
                nearer = -1;
            else if (difference <= -1)
                nearer = 1;
            else if (difference == 1)
                nearer = s->half;
            else
                nearer = static_cast<int16_t>(s->restZero ? 0 : 1);
            takeFloor = nearer == 0 ? s->digits[DigitCount - 1 - j] % 2 == 0 : nearer < 0;
        }
        break;
    }
    *exponent = s->exponent;
    int16_t at = static_cast<int16_t>(DigitCount - 1 - j);   // the digit of 10^j
    for (int16_t k = 0; k < DigitCount; k++)
        digits[k] = k <= at ? s->digits[k] : 0;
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
    memcpy(words, &value, sizeof words);
    int16_t biased = static_cast<int16_t>((words[3] >> 4) & 0x7FF);
    bool fractionZero = (words[3] & 0x000F) == 0 && (words[2] | words[1] | words[0]) == 0;
    words[3] = static_cast<uint16_t>((words[3] & 0x000F) | 0x0010);
    Scaled s;
    if (biased != 0 && ScaleQuickly(words, static_cast<int16_t>(biased - 1075), fractionZero && biased > 1, &s)) {
        ChooseShortest(&s, (words[0] & 1) == 0, digits, exponent);
        return;
    }
    uint64_t whole;
    FormShortestSlowly(value, &whole, exponent);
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
    uint64_t whole = ScaleToSeventeenDigits(bits, power, &decimalExponent);
    // The scaled rest against half a unit of the 17th digit: 2 rest against the denominator.
    part = scaled;
    ShiftBigLeft(&part, 1);
    int16_t restAgainstHalf = CompareBig(&part, &denominator);
    bool restZero = scaled.length == 0;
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
    SetBigNumber64(&scaled, mantissa);
    MultiplyBigByPowerOfTen(&scaled, decimals);
    if (power >= 0) {
        ShiftBigLeft(&scaled, power);
    } else {
        int32_t shift = -power;
        bool half = TestBigBit(&scaled, shift - 1);
        bool more = AnyBigBitBelow(&scaled, shift - 1);
        ShiftBigRight(&scaled, shift);
        if (half && (more || TestBigBit(&scaled, 0))) {
            SetBigNumber(&part, 1);
            AddBig(&scaled, &part);
        }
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
