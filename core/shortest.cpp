// The shortest decimal and the rounding to fewer digits, from a ScaledDecimal that either
// way fills (core/scaletable.cpp, core/scaleexact.cpp): the one chooser.
#include "core/shortest.h"

#include "platform/words.h"

#include <string.h>

namespace {

// Which of the two multiples around a value lies nearer it: -1 the lower, 1 the upper, 0
// both as near. difference is (upper - value) - (value - lower) counted in whole units of
// the value's last digit (2 for anything above 1); at 1 or 0 the value's rest below that
// digit decides: half compares it with one half of a unit (-1 below, 0 at, 1 above), and
// restZero tells that there is none.
int16_t NearerMultiple(int64_t difference, int16_t half, bool restZero)
{
    if (difference >= 2)
        return -1;
    if (difference <= -1)
        return 1;
    if (difference == 1)
        return half;
    return static_cast<int16_t>(restZero ? 0 : 1);
}

// The distances, under the digits and over them, that a multiple must stay below to
// convert back to the value (its mantissa even: the reach's exact ends do too).
inline int64_t FloorLimit(const ScaledDecimal* s, bool even)
{
    return s->lowGap + (even && s->lowExact ? 1 : 0);
}

inline int64_t CeilLimit(const ScaledDecimal* s, bool even)
{
    return s->highGap + (even || !s->highExact ? 1 : 0);
}

// distance + d x 10^j: a word product while 10^j fits a word, else d additions (only
// the subnormals' wide reach needs those).
int64_t AddDigitShare(int64_t distance, uint8_t d, int16_t j)
{
    if (j <= WordTens)
        return distance + static_cast<int64_t>(MultiplyWords(d, WordTenPowers[j]));
    for (; d > 0; d--)
        distance += static_cast<int64_t>(DigitPlaces[j]);
    return distance;
}

// The value scaled by the quick way where it reaches, else by the exact one.
void Scale(double value, ScaledDecimal* s)
{
    if (ScaleByTable(value, s))
        return;
    ScalingWork work;
    ScaleExactly(value, s, &work);
}

bool IsEven(double value)
{
    uint16_t mantissa[4];
    int16_t power;
    SplitDouble(value, mantissa, &power);
    return (mantissa[0] & 1) == 0;
}

}  // namespace

void ChooseShortest(const ScaledDecimal* s, bool even, uint8_t* digits, int16_t* exponent)
{
    // The multiples of 10^j just below and just above the digits lie below_j under and
    // above_j = 10^j - below_j over them, below_j being the number the last j digits
    // form. Both distances grow with j, so that a multiple once out of the reach stays
    // out: the search goes up from j = 0 (the digits and the next one up, of which the
    // reach, wider than a unit, holds one) while either is in, and the largest j that has
    // one gives the shortest decimal. A side once out is followed no further, and over
    // the zeros or nines that end most digits the side still in costs a byte test a digit.
    const int64_t floorLimit = FloorLimit(s, even);
    const int64_t ceilLimit = CeilLimit(s, even);
    int64_t below = 0;
    int64_t above = 1;
    bool floorIn = below < floorLimit;
    bool ceilIn = above < ceilLimit;
    int16_t j = 0;
    const uint8_t* digit = s->digits + DigitCount - 1;   // the digit of 10^j
    for (; j < DigitCount; j++, digit--) {
        // The one side still in stays as it was over zeros (the floor) or nines (the ceiling).
        if (!ceilIn) {
            for (; j < DigitCount && *digit == 0; j++)
                digit--;
        } else if (!floorIn) {
            for (; j < DigitCount && *digit == 9; j++)
                digit--;
        }
        if (j == DigitCount)
            break;
        // Going up adds d x 10^j below and (9 - d) x 10^j above: a side whose reach is
        // narrower than 10^j is out at once (a normal value's search stops so, at j = 1
        // or 2, past the zeros or nines).
        const int64_t place = static_cast<int64_t>(DigitPlaces[j]);
        uint8_t d = *digit;
        uint8_t up = static_cast<uint8_t>(9 - d);
        int64_t nextBelow = below;
        int64_t nextAbove = above;
        bool nextFloor = false;
        bool nextCeil = false;
        if (floorIn && (d == 0 || place < floorLimit)) {
            nextBelow = AddDigitShare(below, d, j);
            nextFloor = nextBelow < floorLimit;
        }
        if (ceilIn && (up == 0 || place < ceilLimit)) {
            nextAbove = AddDigitShare(above, up, j);
            nextCeil = nextAbove < ceilLimit;
        }
        if (!nextFloor && !nextCeil)
            break;
        below = nextBelow;
        above = nextAbove;
        floorIn = nextFloor;
        ceilIn = nextCeil;
    }
    bool takeFloor = floorIn;
    if (floorIn && ceilIn) {
        int16_t nearer = NearerMultiple(above - below, s->half, s->restZero);
        // Of two as near, the one whose digit of 10^j is even (0 for 10^17).
        takeFloor = nearer == 0 ? (j == DigitCount || s->digits[DigitCount - 1 - j] % 2 == 0) : nearer < 0;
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

void FormShortestDigits(double value, uint8_t* digits, int16_t* exponent)
{
    ScaledDecimal s;
    Scale(value, &s);
    ChooseShortest(&s, IsEven(value), digits, exponent);
}

void RoundDigits(double value, int16_t count, uint8_t* digits, int16_t* exponent)
{
    ScaledDecimal s;
    Scale(value, &s);
    memcpy(digits, s.digits, DigitCount);
    // What is cut off against half a unit of the last digit kept: -1 less, 0 as much, 1 more.
    int16_t against = s.half;
    if (count < DigitCount) {
        uint8_t cut = digits[count];
        bool more = !s.restZero;
        for (int16_t k = static_cast<int16_t>(count + 1); k < DigitCount && !more; k++)
            more = digits[k] != 0;
        against = static_cast<int16_t>(cut > 5 ? 1 : (cut < 5 ? -1 : (more ? 1 : 0)));
        memset(digits + count, 0, static_cast<size_t>(DigitCount - count));
    }
    *exponent = s.exponent;
    if (against > 0 || (against == 0 && digits[count - 1] % 2 == 1)) {
        int16_t at = static_cast<int16_t>(count - 1);
        for (; at >= 0 && digits[at] == 9; at--)
            digits[at] = 0;
        if (at >= 0) {
            digits[at]++;
        } else {
            digits[0] = 1;   // all nines rounded up: one digit more
            (*exponent)++;
        }
    }
}
