// Decimal text to double, correctly rounded, with no help from the C library's strtod
// (which also takes inf, nan and hexadecimal forms, and is not exact everywhere).
#include "calcenv/decimal.h"

#include <math.h>
#include <stdint.h>

namespace {

// Enough significant digits to decide the rounding of any decimal number; the digits
// beyond them only count as "something nonzero follows".
const int16_t SignificantDigits = 780;
// Decimal magnitudes beyond these are an infinity or zero whatever the digits.
const int32_t LargestMagnitude = 310;
const int32_t SmallestMagnitude = -330;
const int32_t ExponentCap = 1000000;

// An unsigned integer in 16-bit limbs, least significant first; room for 4,096 bits,
// which the bounds above keep every intermediate value within.
const int16_t LimbCapacity = 256;
struct BigNumber {
    int16_t length;     // limbs in use; the top one is nonzero
    uint16_t limb[LimbCapacity];
};

BigNumber dividend;
BigNumber divisor;
BigNumber quotient;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void SetSmall(BigNumber* n, uint16_t value)
{
    n->length = value != 0 ? 1 : 0;
    n->limb[0] = value;
}

void MultiplyAdd(BigNumber* n, uint16_t factor, uint16_t addend)
{
    uint32_t carry = addend;
    for (int16_t i = 0; i < n->length; i++) {
        uint32_t product = static_cast<uint32_t>(n->limb[i]) * factor + carry;
        n->limb[i] = static_cast<uint16_t>(product & 0xFFFF);
        carry = product >> 16;
    }
    if (carry != 0 && n->length < LimbCapacity)
        n->limb[n->length++] = static_cast<uint16_t>(carry);
}

void MultiplyByPowerOfTen(BigNumber* n, int32_t power)
{
    for (; power >= 4; power -= 4)
        MultiplyAdd(n, 10000, 0);
    for (; power > 0; power--)
        MultiplyAdd(n, 10, 0);
}

int32_t BitLength(const BigNumber* n)
{
    if (n->length == 0)
        return 0;
    int32_t bits = static_cast<int32_t>(n->length - 1) * 16;
    for (uint16_t top = n->limb[n->length - 1]; top != 0; top = static_cast<uint16_t>(top >> 1))
        bits++;
    return bits;
}

bool TestBit(const BigNumber* n, int32_t bit)
{
    if (bit < 0 || bit >= static_cast<int32_t>(n->length) * 16)
        return false;
    return ((n->limb[bit / 16] >> (bit % 16)) & 1) != 0;
}

bool AnyBitBelow(const BigNumber* n, int32_t bit)
{
    for (int32_t i = 0; i < bit && i < static_cast<int32_t>(n->length) * 16; i++)
        if (TestBit(n, i))
            return true;
    return false;
}

void ShiftLeft(BigNumber* n, int32_t bits)
{
    if (n->length == 0 || bits <= 0)
        return;
    int16_t limbs = static_cast<int16_t>(bits / 16);
    int16_t rest = static_cast<int16_t>(bits % 16);
    int16_t length = static_cast<int16_t>(n->length + limbs + 1);
    if (length > LimbCapacity)
        length = LimbCapacity;
    for (int16_t i = static_cast<int16_t>(length - 1); i >= 0; i--) {
        int16_t from = static_cast<int16_t>(i - limbs);
        uint32_t high = (from >= 0 && from < n->length) ? n->limb[from] : 0;
        uint32_t low = (from - 1 >= 0 && from - 1 < n->length) ? n->limb[from - 1] : 0;
        uint32_t both = (high << 16) | low;
        n->limb[i] = static_cast<uint16_t>((both << rest) >> 16);
    }
    n->length = length;
    while (n->length > 0 && n->limb[n->length - 1] == 0)
        n->length--;
}

void ShiftRightOne(BigNumber* n)
{
    for (int16_t i = 0; i < n->length; i++) {
        uint16_t next = (i + 1 < n->length) ? n->limb[i + 1] : 0;
        n->limb[i] = static_cast<uint16_t>((n->limb[i] >> 1) | ((next & 1) << 15));
    }
    while (n->length > 0 && n->limb[n->length - 1] == 0)
        n->length--;
}

int16_t Compare(const BigNumber* a, const BigNumber* b)
{
    if (a->length != b->length)
        return a->length < b->length ? -1 : 1;
    for (int16_t i = static_cast<int16_t>(a->length - 1); i >= 0; i--)
        if (a->limb[i] != b->limb[i])
            return a->limb[i] < b->limb[i] ? -1 : 1;
    return 0;
}

// a -= b, where a >= b.
void Subtract(BigNumber* a, const BigNumber* b)
{
    uint32_t borrow = 0;
    for (int16_t i = 0; i < a->length; i++) {
        uint32_t take = (i < b->length ? b->limb[i] : 0) + borrow;
        uint32_t have = a->limb[i];
        borrow = have < take ? 1 : 0;
        a->limb[i] = static_cast<uint16_t>((have + (borrow << 16) - take) & 0xFFFF);
    }
    while (a->length > 0 && a->limb[a->length - 1] == 0)
        a->length--;
}

void SetBit(BigNumber* n, int32_t bit)
{
    int16_t at = static_cast<int16_t>(bit / 16);
    while (n->length <= at)
        n->limb[n->length++] = 0;
    n->limb[at] = static_cast<uint16_t>(n->limb[at] | (1u << (bit % 16)));
}

// The value q * 2^binaryExponent, rounded to nearest even; sticky tells that a nonzero
// remainder below q's last bit was dropped.
double RoundToDouble(const BigNumber* q, int32_t binaryExponent, bool sticky)
{
    int32_t length = BitLength(q);
    if (length == 0)
        return 0.0;
    int32_t lead = length - 1 + binaryExponent;
    if (lead > 1023)
        return HUGE_VAL;
    int32_t precision = 53;
    if (lead < -1022)
        precision = 53 - (-1022 - lead);
    int32_t drop = length - precision;
    if (drop < 0)
        drop = 0;
    double mantissa = 0.0;
    for (int32_t bit = length - 1; bit >= drop; bit--)
        mantissa = mantissa * 2.0 + (TestBit(q, bit) ? 1.0 : 0.0);
    if (drop > 0 && TestBit(q, drop - 1)) {
        bool odd = fmod(mantissa, 2.0) != 0.0;
        if (sticky || AnyBitBelow(q, drop - 1) || odd)
            mantissa += 1.0;
    }
    return ldexp(mantissa, static_cast<int>(binaryExponent + drop));
}

// digits: the significant digits as a number (dividend), times 10^exponent.
double ScaleByPowerOfTen(int32_t exponent)
{
    if (exponent >= 0) {
        MultiplyByPowerOfTen(&dividend, exponent);
        return RoundToDouble(&dividend, 0, false);
    }
    SetSmall(&divisor, 1);
    MultiplyByPowerOfTen(&divisor, -exponent);
    // Scale so that the quotient has 55 or 56 bits: enough for a rounding bit and more.
    int32_t shift = 55 - (BitLength(&dividend) - BitLength(&divisor));
    if (shift > 0)
        ShiftLeft(&dividend, shift);
    else
        ShiftLeft(&divisor, -shift);
    const int32_t QuotientBits = 57;
    ShiftLeft(&divisor, QuotientBits + 1);
    SetSmall(&quotient, 0);
    for (int32_t bit = QuotientBits; bit >= 0; bit--) {
        ShiftRightOne(&divisor);
        if (Compare(&dividend, &divisor) >= 0) {
            Subtract(&dividend, &divisor);
            SetBit(&quotient, bit);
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
        value = HUGE_VAL;
    } else if (magnitude < SmallestMagnitude) {
        value = 0.0;
    } else if (digitCount <= 15 && scale >= -22 && scale <= 22) {
        // Exact digits and an exact power of ten: one correctly rounded operation.
        double digits = 0.0;
        for (int32_t k = first; k <= last; k++)
            digits = digits * 10.0 + ((k < integerDigits ? integerStart[k] : fractionStart[k - integerDigits]) - '0');
        double power = 1.0;
        for (int32_t i = 0; i < (scale < 0 ? -scale : scale); i++)
            power *= 10.0;
        value = scale < 0 ? digits / power : digits * power;
    } else {
        SetSmall(&dividend, 0);
        int32_t limit = truncated ? first + SignificantDigits - 1 : last;
        for (int32_t k = first; k <= limit; k++)
            MultiplyAdd(&dividend, 10, static_cast<uint16_t>((k < integerDigits ? integerStart[k] : fractionStart[k - integerDigits]) - '0'));
        if (truncated)
            MultiplyAdd(&dividend, 10, 1);
        value = ScaleByPowerOfTen(scale);
    }
    return negative ? -value : value;
}
