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

BigNumber dividend;
BigNumber divisor;
BigNumber quotient;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value q * 2^binaryExponent, rounded to nearest even; sticky tells that a nonzero
// remainder below q's last bit was dropped.
double RoundToDouble(const BigNumber* q, int32_t binaryExponent, bool sticky)
{
    int32_t length = BigBitLength(q);
    int32_t drop = length > 63 ? length - 63 : 0;   // the top 63 bits decide; the rest is sticky
    if (drop > 0 && AnyBigBitBelow(q, drop))
        sticky = true;
    return RealOfParts(false, BigBitsFrom(q, drop), binaryExponent + drop, sticky);
}

// digits: the significant digits as a number (dividend), times 10^exponent.
double ScaleByPowerOfTen(int32_t exponent)
{
    if (exponent >= 0) {
        MultiplyBigByPowerOfTen(&dividend, exponent);
        return RoundToDouble(&dividend, 0, false);
    }
    SetBigNumber(&divisor, 1);
    MultiplyBigByPowerOfTen(&divisor, -exponent);
    // Scale so that the quotient has 55 or 56 bits: enough for a rounding bit and more.
    int32_t shift = 55 - (BigBitLength(&dividend) - BigBitLength(&divisor));
    if (shift > 0)
        ShiftBigLeft(&dividend, shift);
    else
        ShiftBigLeft(&divisor, -shift);
    const int32_t QuotientBits = 57;
    ShiftBigLeft(&divisor, QuotientBits + 1);
    SetBigNumber(&quotient, 0);
    for (int32_t bit = QuotientBits; bit >= 0; bit--) {
        ShiftBigRight(&divisor, 1);
        if (CompareBig(&dividend, &divisor) >= 0) {
            SubtractBig(&dividend, &divisor);
            SetBigBit(&quotient, bit);
        }
    }
    return RoundToDouble(&quotient, -shift, dividend.length != 0);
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
    int32_t magnitude = digitCount + scale;
    double value;
    if (magnitude > LargestMagnitude) {
        value = RealInfinity();
    } else if (magnitude < SmallestMagnitude) {
        value = 0.0;
    } else if (digitCount <= 15 && scale >= -22 && scale <= 22) {
        // Exact digits and an exact power of ten (5^22 x 2^22 has 52 bits): one correctly
        // rounded operation.
        uint64_t digits = 0;
        for (int32_t k = first; k <= last; k++)
            digits = digits * 10 + static_cast<uint64_t>((k < integerDigits ? integerStart[k] : fractionStart[k - integerDigits]) - '0');
        int16_t magnitudeOfScale = static_cast<int16_t>(scale < 0 ? -scale : scale);
        uint64_t fives = 1;
        for (int16_t i = 0; i < magnitudeOfScale; i++)
            fives *= 5;
        double power = RealOfParts(false, fives, magnitudeOfScale, false);
        double exact = RealOfUnsigned(digits);
        value = scale < 0 ? DivideReals(exact, power) : MultiplyReals(exact, power);
    } else {
        SetBigNumber(&dividend, 0);
        int32_t limit = truncated ? first + SignificantDigits - 1 : last;
        for (int32_t k = first; k <= limit; k++)
            MultiplyBigAdd(&dividend, 10, static_cast<uint16_t>((k < integerDigits ? integerStart[k] : fractionStart[k - integerDigits]) - '0'));
        if (truncated)
            MultiplyBigAdd(&dividend, 10, 1);
        value = ScaleByPowerOfTen(scale);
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

}  // namespace

void FormShortestDecimal(double value, uint64_t* digits, int16_t* exponent)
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
