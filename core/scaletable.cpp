// The quick way to a ScaledDecimal, on fixed words, for the values rates and Calc's
// numbers have: a normal value between about 10^-11 and 10^15.
//
// Such a value m x 2^power, times 10^q for q = 16 - its decimal exponent, is m x 5^q over
// 2^t with t = -(power + q): when 0 <= q <= 27 the power of five is in FivePowers and the
// product fits eight words, and when 0 < t < 64 the digits are its bits from t up and the
// rest the t bits below. A value from 10^-11 to 10^15 has q from 1 to 27 and t from 6 to
// 63 (t rises with q: q = 27 gives t = 63 at 10^-11, q = 1 gives t = 6 at 10^15).
#include "core/shortest.h"

#include "platform/words.h"

#include <string.h>

namespace {

const Wide SixteenDigitWords = {{0x0000, 0x6FC1, 0x86F2, 0x0023}};     // 10^16
const Wide SeventeenDigitWords = {{0x0000, 0x5D8A, 0x4578, 0x0163}};   // 10^17

// True when a bit of the words n below bit at is set.
bool AnyBitBelow(const uint16_t* n, int16_t at)
{
    int16_t whole = static_cast<int16_t>(at >> 4);
    for (int16_t i = 0; i < whole; i++)
        if (n[i] != 0)
            return true;
    return (n[whole] & ((1u << (at & 15)) - 1)) != 0;
}

// Bits at to at + 15 of the words d (at below 64, d one word longer than that needs), and
// in exact whether the bits below at are all 0.
inline uint16_t BitsFrom(const uint16_t* d, int16_t at, bool* exact)
{
    int16_t word = static_cast<int16_t>(at >> 4);
    int16_t bits = static_cast<int16_t>(at & 15);
    *exact = !AnyBitBelow(d, at);
    if (bits == 0)
        return d[word];
    return static_cast<uint16_t>(d[word] >> bits | d[word + 1] << (16 - bits));
}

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

// The 17 digits of whole (10^16 <= whole < 10^17): four divisions by 10^4 leave the
// first one. The number's top word is below 10^4 (10^17 < 10^4 x 2^48), and each
// quotient has fewer words: below 10^13 (a top word below 10^4 again), 10^9 and 10^5 (a
// top word of 0 or 1), so that every division is of a word pair by 10^4.
void SetDigits(const Wide* whole, uint8_t* digits)
{
    uint16_t groups[4];
    uint32_t d = DivideWords(whole->w[3], whole->w[2], 10000);
    uint16_t a2 = static_cast<uint16_t>(d);
    d = DivideWords(static_cast<uint16_t>(d >> 16), whole->w[1], 10000);
    uint16_t a1 = static_cast<uint16_t>(d);
    d = DivideWords(static_cast<uint16_t>(d >> 16), whole->w[0], 10000);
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
    digits[0] = static_cast<uint8_t>(d);
    SpreadGroups(groups, digits + 1);
}

}  // namespace

bool ScaleByTable(double value, ScaledDecimal* s)
{
    uint16_t mantissa[4];
    int16_t power;
    SplitDouble(value, mantissa, &power);
    if ((mantissa[3] & 0x0010) == 0)
        return false;   // a subnormal
    bool lowerNearer = mantissa[3] == 0x0010 && (mantissa[2] | mantissa[1] | mantissa[0]) == 0 && power > -1074;
    int16_t decimalExponent = EstimateDecimalExponent(static_cast<int16_t>(power + 52), mantissa[3]);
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
        int16_t bits = static_cast<int16_t>(t & 15);
        for (int16_t i = 0; i < 4; i++)
            whole.w[i] = bits == 0 ? from[i] : static_cast<uint16_t>(from[i] >> bits | from[i + 1] << (16 - bits));
        // An estimate one below the logarithm makes the digits one too many, one above it
        // (for a value just under a power of ten) one too few.
        if (CompareWide(&whole, &SeventeenDigitWords) >= 0)
            decimalExponent++;
        else if (CompareWide(&whole, &SixteenDigitWords) < 0)
            decimalExponent--;
        else
            break;
    }
    s->exponent = decimalExponent;
    SetDigits(&whole, s->digits);
    // The rest below bit t, in five words (and a sixth, 0, for BitsFrom).
    uint16_t rest[6] = {0, 0, 0, 0, 0, 0};
    int16_t restWords = static_cast<int16_t>(t >> 4);
    for (int16_t i = 0; i < restWords; i++)
        rest[i] = n[i];
    rest[restWords] = static_cast<uint16_t>(n[restWords] & ((1u << (t & 15)) - 1));
    bool halfBit = ((rest[(t - 1) >> 4] >> ((t - 1) & 15)) & 1) != 0;
    bool below = AnyBitBelow(rest, static_cast<int16_t>(t - 1));
    s->half = static_cast<int16_t>(!halfBit ? -1 : (below ? 1 : 0));
    s->restZero = !halfBit && !below;
    // The midpoints to the neighbours, in units of the last digit from the digits: above,
    // (2 rest + 5^q) / 2^(t + 1); below, (2 rest - 5^q) / 2^(t + 1), or (4 rest - 5^q) /
    // 2^(t + 2) when the lower neighbour is nearer. The rest is below 2^t and 5^q below
    // 2^(t + 5) (the reach is below 23 units), so that five words hold each sum.
    const uint16_t* power5 = FivePowers[q].w;
    const uint16_t five[5] = {power5[0], power5[1], power5[2], power5[3], 0};
    uint16_t scaledRest[5];
    AddFiveWords(scaledRest, rest, rest);
    uint16_t sum[6];
    AddFiveWords(sum, scaledRest, five);
    sum[5] = 0;
    s->highGap = BitsFrom(sum, static_cast<int16_t>(t + 1), &s->highExact);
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
        uint16_t steps = BitsFrom(sum, static_cast<int16_t>(t + shift), &exact);
        s->lowGap = steps + (exact ? 0 : 1);
        s->lowExact = exact;
    }
    return true;
}
