// The exact way to a ScaledDecimal, on core/bignum, for any positive finite value: the
// subnormals and the values beyond the quick way's table included. The value m x 2^power
// times 10^q (q = 16 - its decimal exponent) is a fraction scaled / denominator of big
// integers: its integer part is the digits, and the reach of the decimals that convert
// back to the value is worked out from the rest and the scaled unit in the last place by
// exact divisions.
#include "core/shortest.h"

#include "platform/words.h"

namespace {

// 10^18 < 2^60: the quotient of a scaling whose estimate was one short still fits 61 bits.
const int16_t WholeBits = 61;

// How many times den fits into num, and whether it fits exactly; num keeps the rest. The
// quotient is below 2^62 here (at most the scaled unit in the last place, below 10^17).
int64_t WholeQuotient(BigNumber* num, const BigNumber* den, bool* exact)
{
    int32_t bits = BigBitLength(num) - BigBitLength(den) + 1;
    int64_t count = bits > 0 ? static_cast<int64_t>(DivideBig(num, den, static_cast<int16_t>(bits))) : 0;
    *exact = num->length == 0;
    return count;
}

// scaled = the rest of value x 10^q over the denominator, with ulp scaled alike; gives
// the integer part. A power of two left in the denominator makes the division a shift.
uint64_t ScaleValue(const uint16_t* mantissa, int16_t power, int16_t q, ScalingWork* w)
{
    SetBigWords(&w->scaled, mantissa, 4);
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
        CopyBig(&w->part, &w->scaled);
        ShiftBigRight(&w->part, -power);
        uint64_t whole = LowBigBits(&w->part);
        ShiftBigLeft(&w->part, -power);
        SubtractBig(&w->scaled, &w->part);
        ShiftBigLeft(&w->denominator, -power);
        return whole;
    }
    if (power < 0)
        ShiftBigLeft(&w->denominator, -power);
    return DivideBig(&w->scaled, &w->denominator, WholeBits);
}

}  // namespace

void ScaleExactly(double value, ScaledDecimal* s, ScalingWork* w)
{
    uint16_t mantissa[4];
    int16_t power;
    SplitDouble(value, mantissa, &power);
    // The leading 1 and the four bits below it, for the estimate of the decimal exponent.
    Wide m;
    SetWide(&m, mantissa[3], mantissa[2], mantissa[1], mantissa[0]);
    int16_t lead = static_cast<int16_t>(63 - LeadingZeros(&m));
    Wide top = m;
    if (lead >= 4)
        ShiftWideRight(&top, static_cast<int16_t>(lead - 4));
    else
        ShiftWideLeft(&top, static_cast<int16_t>(4 - lead));
    int16_t decimalExponent = EstimateDecimalExponent(static_cast<int16_t>(power + lead), top.w[0]);
    uint64_t whole = ScaleValue(mantissa, power, static_cast<int16_t>(16 - decimalExponent), w);
    while (whole >= DigitPlaces[DigitCount] || whole < DigitPlaces[DigitCount - 1]) {
        decimalExponent = static_cast<int16_t>(decimalExponent + (whole >= DigitPlaces[DigitCount] ? 1 : -1));
        whole = ScaleValue(mantissa, power, static_cast<int16_t>(16 - decimalExponent), w);
    }
    s->exponent = decimalExponent;
    // The digits: four divisions by 10^4 and the one left, which is below 10.
    SetBigNumber64(&w->part, whole);
    uint16_t groups[4];
    for (int16_t g = 3; g >= 0; g--)
        groups[g] = DivideBigSmall(&w->part, 10000);
    s->digits[0] = static_cast<uint8_t>(w->part.limb[0]);
    for (int16_t g = 0; g < 4; g++) {
        uint16_t group = groups[g];
        for (int16_t k = 4; k >= 1; k--) {
            uint32_t division = DivideWords(0, group, 10);
            s->digits[4 * g + k] = static_cast<uint8_t>(division >> 16);
            group = static_cast<uint16_t>(division);
        }
    }
    // The decimals that convert back to the value lie between the midpoints to its two
    // neighbours: the digits + rest/denominator give or take half a unit in the last place
    // (a quarter below when the value is a power of two, whose lower neighbour is nearer).
    bool lowerNearer = mantissa[3] == 0x0010 && (mantissa[2] | mantissa[1] | mantissa[0]) == 0 && power > -1074;
    const BigNumber* rest = &w->scaled;
    CopyBig(&w->part, rest);
    ShiftBigLeft(&w->part, 1);
    s->half = CompareBig(&w->part, &w->denominator);   // 2 rest against the denominator
    s->restZero = rest->length == 0;
    // Above: (2 rest + ulp) / (2 denominator).
    AddBig(&w->part, &w->ulp);
    CopyBig(&w->twice, &w->denominator);
    ShiftBigLeft(&w->twice, 1);
    s->highGap = WholeQuotient(&w->part, &w->twice, &s->highExact);
    // Below: (2 rest - ulp) / (2 denominator), or (4 rest - ulp) / (4 denominator), when
    // the midpoint lies under the digits: how far, rounded up.
    int16_t shift = lowerNearer ? 2 : 1;
    CopyBig(&w->part, rest);
    ShiftBigLeft(&w->part, shift);
    CopyBig(&w->twice, &w->denominator);
    ShiftBigLeft(&w->twice, shift);
    int16_t order = CompareBig(&w->part, &w->ulp);
    if (order >= 0) {
        s->lowGap = 0;
        s->lowExact = order == 0;
    } else {
        SubtractBig(&w->ulp, &w->part);
        bool exact;
        int64_t steps = WholeQuotient(&w->ulp, &w->twice, &exact);
        s->lowGap = steps + (exact ? 0 : 1);
        s->lowExact = exact;
    }
}
