// Decimal text to double, correctly rounded, with no help from the C library's strtod
// (which also takes inf, nan and hexadecimal forms, and is not exact everywhere). One
// exact way for every number: the digits as a big integer, scaled by the power of ten on
// core/bignum and rounded once. One fast path takes the short decimals that rates,
// factors and Calc's numbers are through the same steps on a few fixed words, which the
// palmtop does some 80 times a run.
#include "core/decimal.h"

#include "core/bignum.h"
#include "core/powers.h"
#include "core/real.h"

#include "platform/words.h"

#include <stdint.h>

namespace {

// Enough significant digits to decide the rounding of any decimal number; the digits
// beyond them only count as "something nonzero follows". Rounding can only turn at a
// midpoint between two adjacent doubles, an odd multiple of 2^-1075 below 2^1024: its
// exact decimal has at most 768 significant digits (an odd number below 2^54 times
// 5^1075: 54 x 0.302 + 1075 x 0.699 < 768), so that a digit past the 768th cannot decide
// and a cut-off tail acts as one nonzero digit. 780 rounds that up with some margin, as
// double-conversion does with its 772.
const int16_t SignificantDigits = 780;
// Decimal magnitudes beyond these are an infinity or zero whatever the digits: a number
// with 310 digits before its point is at least 10^309, above the largest double (below
// 1.8 x 10^308); one below 10^-330 is under half the smallest subnormal (4.9 x 10^-324).
const int32_t LargestMagnitude = 310;
const int32_t SmallestMagnitude = -330;
// An exponent's digits are read up to this, which keeps exponent x 10 + 9 within 32 bits;
// any exponent beyond it puts the number out of those magnitudes, since a text holds far
// fewer than 10^6 - 330 digits.
const int32_t ExponentCap = 1000000;
// The bits a quotient keeps below its leading one for the rounding: 64, the four words
// RealOfWordParts takes (it needs 54 and a sticky bit).
const int16_t QuotientBits = 64;

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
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
    uint16_t fifth = word + 4 <= top ? at[4] : 0;
    if (bits == 0) {
        words[0] = at[0];
        words[1] = at[1];
        words[2] = at[2];
        words[3] = at[3];
    } else {
        int16_t back = static_cast<int16_t>(16 - bits);
        words[0] = static_cast<uint16_t>(at[0] >> bits | at[1] << back);
        words[1] = static_cast<uint16_t>(at[1] >> bits | at[2] << back);
        words[2] = static_cast<uint16_t>(at[2] >> bits | at[3] << back);
        words[3] = static_cast<uint16_t>(at[3] >> bits | fifth << back);
        if (static_cast<uint16_t>(at[0] << back) != 0)
            sticky = true;
    }
    for (int16_t i = 0; i < word && !sticky; i++)
        sticky = n[i] != 0;
    return RealOfWordParts(false, words, power + from, sticky);
}

// The words to move a number of bits bits up by before it is divided by 5^fives, so
// that the quotient keeps QuotientBits bits or more: 5 < 2^(7/3) (log2 5 = 2.3219), so
// that 5^fives has at most (7 fives + 2) / 3 bits. Whole words, a move with no bits to
// carry over; in 16 bits, as fives stays below 1,200 (the magnitudes and the significant
// digits bound the scale).
int16_t WordsUpForFives(int16_t bits, int16_t fives)
{
    int16_t shift = static_cast<int16_t>(QuotientBits + (fives * 7 + 2) / 3 - bits);
    return static_cast<int16_t>(shift > 0 ? (shift + 15) >> 4 : 0);
}

// n = n / 5^fives over its length words, 5^6 at a time, and sticky set when a division
// left a remainder: gives the words in use after it.
int16_t DivideByFives(uint16_t* n, int16_t length, int16_t fives, bool* sticky)
{
    while (fives > 0) {
        int16_t step = fives >= WordFives ? WordFives : fives;
        fives = static_cast<int16_t>(fives - step);
        uint16_t divisor = WordFivePowers[step];
        uint16_t rest = 0;
        for (uint16_t* word = n + length; word != n;) {
            --word;
            uint32_t division = DivideWords(rest, *word, divisor);
            *word = static_cast<uint16_t>(division);
            rest = static_cast<uint16_t>(division >> 16);
        }
        if (rest != 0)
            *sticky = true;
        while (length > 0 && n[length - 1] == 0)
            length--;
    }
    return length;
}

// m / 10^fives for fives from 1 to WordFives, the form most rates take on a page: m moved
// up 80 bits and divided by 5^fives word by word, the remainder sticky, and rounded once.
// The quotient keeps 66 bits and more (2^80 / 5^6 > 2^66), where the rounding wants 54
// and a sticky bit.
double ScaleSmallDecimal(uint32_t m, int16_t fives)
{
    uint16_t n[7] = {0, 0, 0, 0, 0, static_cast<uint16_t>(m & 0xFFFF), static_cast<uint16_t>(m >> 16)};
    uint16_t divisor = WordFivePowers[fives];
    uint16_t rest = 0;
    for (int16_t i = 6; i >= 0; i--) {
        uint32_t division = DivideWords(rest, n[i], divisor);
        n[i] = static_cast<uint16_t>(division);
        rest = static_cast<uint16_t>(division >> 16);
    }
    return RoundWordsToDouble(n, 7, -80 - fives, rest != 0);
}

}  // namespace

// Above zero the product with the tabled 5^scale is exact in eight words; below, the
// number goes up and is divided as the exact way divides it, in fixed words.
bool ScaleShortDecimal(const BigNumber* number, int32_t scale, double* value)
{
    // Room for the product and for the number moved up: a number of L bits goes up
    // ceil((64 + 63 - L) / 16) words at most for 5^27 (63 = (7 x 27 + 2) / 3), and with
    // its own ceil(L / 16) words that is ceil(142 / 16) = 9 words at most.
    const int16_t Room = 9;
    if (number->length > 4 || scale <= -TabledFives || scale >= TabledFives)
        return false;
    uint16_t n[Room];
    Wide m;
    SetWide(&m, 0, 0, 0, 0);
    for (int16_t i = 0; i < number->length; i++)
        m.w[i] = number->limb[i];
    if (scale == 0) {
        *value = RoundWordsToDouble(m.w, 4, 0, false);
        return true;
    }
    if (scale > 0) {
        MultiplyWide(&FivePowers[scale], &m, n);
        *value = RoundWordsToDouble(n, 8, scale, false);
        return true;
    }
    int16_t fives = static_cast<int16_t>(-scale);
    int16_t up = WordsUpForFives(static_cast<int16_t>(BigBitLength(number)), fives);
    FillWords(n, 0, static_cast<uint16_t>(up));
    for (int16_t i = 0; i < number->length; i++)
        n[up + i] = m.w[i];
    bool sticky = false;
    int16_t length = DivideByFives(n, static_cast<int16_t>(up + number->length), fives, &sticky);
    *value = RoundWordsToDouble(n, length, scale - 16 * static_cast<int32_t>(up), sticky);
    return true;
}

// At or above zero the product is exact. Below zero, number is moved up so that its
// quotient by 5^-scale keeps QuotientBits bits or more and divided: the remainders tell
// whether the quotient is exact, and the twos of 10^-scale are the binary exponent.
double ScaleDecimalExactly(BigNumber* number, int32_t scale)
{
    if (number->length == 0)
        return 0.0;
    if (scale >= 0) {
        MultiplyBigByPowerOfTen(number, scale);
        return RoundWordsToDouble(number->limb, number->length, 0, false);
    }
    int16_t fives = static_cast<int16_t>(-scale);
    int16_t up = WordsUpForFives(static_cast<int16_t>(BigBitLength(number)), fives);
    ShiftBigLeft(number, 16 * static_cast<int32_t>(up));
    bool sticky = false;
    number->length = DivideByFives(number->limb, number->length, fives, &sticky);
    return RoundWordsToDouble(number->limb, number->length, scale - 16 * static_cast<int32_t>(up), sticky);
}

namespace {

// number x 10^scale by the fast path where it reaches, else the exact way.
double ScaleToDouble(BigNumber* number, int32_t scale)
{
    double value;
    if (ScaleShortDecimal(number, scale, &value))
        return value;
    return ScaleDecimalExactly(number, scale);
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
    if (last - first < 9 && scale >= -WordFives) {
        // Nine digits at most, as a double word: over 10^1 to 10^6 one pass of division;
        // a whole number below 10^4 (a factor, a count) is one word, exact.
        uint32_t m = 0;
        for (int16_t k = first; k <= last; k++)
            m = (m << 3) + (m << 1) + digits[k];
        if (scale < 0)
            return ScaleSmallDecimal(m, static_cast<int16_t>(-scale));
        if (last - first + 1 + scale <= WordTens) {
            uint16_t words[4] = {static_cast<uint16_t>(m * WordTenPowers[scale]), 0, 0, 0};
            return RealOfWordParts(false, words, 0, false);
        }
    }
    // The digits from first to last, gathered four at a time: the first group takes what
    // is left over, so that the others are whole.
    BigNumber number;   // on the stack: static memory is cleared when the program starts
    SetBigNumber(&number, 0);
    int16_t group = static_cast<int16_t>((last - first + 1) % WordTens);
    if (group == 0)
        group = WordTens;
    for (int16_t k = first; k <= last;) {
        uint16_t value4 = 0;
        for (int16_t end = static_cast<int16_t>(k + group); k < end; k++)
            value4 = static_cast<uint16_t>(value4 * 10 + digits[k]);
        MultiplyBigAdd(&number, WordTenPowers[group], value4);
        group = WordTens;
    }
    return ScaleToDouble(&number, scale);
}

double ConvertDecimalGroups(const uint16_t* groups, int16_t count, int32_t scale)
{
    if (count > 5)
        count = 5;   // the groups read
    while (count > 0 && groups[count - 1] == 0) {
        count--;
        scale += WordTens;   // a group of zeros at the end is a power of ten
    }
    if (scale < 0 && scale >= -WordFives && (count <= 2 || (count == 3 && groups[0] < 42))) {
        // Below 2^32 (a first group below 42 of three) over 10^1 to 10^6, as the short
        // numbers of Calc that a user typed are: one pass.
        uint32_t m = 0;
        for (int16_t g = 0; g < count; g++)
            m = m * 10000u + groups[g];
        if (m != 0)
            return ScaleSmallDecimal(m, static_cast<int16_t>(-scale));
    }
    BigNumber number;
    SetBigNumber(&number, 0);
    for (int16_t g = 0; g < count; g++)
        MultiplyBigAdd(&number, WordTenPowers[WordTens], groups[g]);
    if (number.length == 0)
        return 0.0;
    // The magnitude from the first nonzero group's digits: 10^magnitude exceeds the number.
    int16_t first = 0;
    while (groups[first] == 0)
        first++;
    int16_t lead = 1;
    while (lead < WordTens && groups[first] >= WordTenPowers[lead])
        lead++;
    double value;
    if (OutOfRange(static_cast<int32_t>(count - 1 - first) * WordTens + lead + scale, &value))
        return value;
    return ScaleToDouble(&number, scale);
}

namespace {

// The short decimals rates and factors are (nine significant digits at most, no exponent,
// at most WordFives digits after the point), read straight into one double word and
// converted by the quick ways ConvertDecimalDigits takes for them: true when the text at p
// is one, with its value (before the sign) in value and its end in end.
bool ReadShortDecimal(const char* p, double* value, const char** end)
{
    uint32_t m = 0;
    int16_t significant = 0;
    int16_t places = 0;
    bool any = false;
    for (; IsDigit(*p); p++) {
        any = true;
        if (m == 0 && *p == '0')
            continue;
        if (++significant > 9)
            return false;
        m = (m << 3) + (m << 1) + static_cast<uint32_t>(*p - '0');
    }
    if (*p == '.' && (any || IsDigit(p[1]))) {
        for (p++; IsDigit(*p); p++) {
            any = true;
            places++;
            if (m == 0 && *p == '0')
                continue;
            if (++significant > 9)
                return false;
            m = (m << 3) + (m << 1) + static_cast<uint32_t>(*p - '0');
        }
    }
    if (!any || *p == 'e' || *p == 'E' || places > WordFives)
        return false;
    *end = p;
    if (m == 0) {
        *value = 0.0;
    } else if (places > 0) {
        *value = ScaleSmallDecimal(m, places);
    } else {
        uint16_t words[4] = {static_cast<uint16_t>(m & 0xFFFF), static_cast<uint16_t>(m >> 16), 0, 0};
        *value = RealOfWordParts(false, words, 0, false);
    }
    return true;
}

}  // namespace

double ConvertDecimalText(const char* text, const char** end)
{
    bool negative;
    const char* p = SkipSpaceAndSign(text, &negative);
    double shortValue;
    const char* shortEnd;
    if (ReadShortDecimal(p, &shortValue, &shortEnd)) {
        if (end != nullptr)
            *end = shortEnd;
        return negative ? NegateReal(shortValue) : shortValue;
    }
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
    double value = ConvertDecimalDigits(digits, count, exponent - places);
    return negative ? NegateReal(value) : value;
}
