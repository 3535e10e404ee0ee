// The shared powers and the logarithm estimate (see powers.h). tests/core/powers_test.cpp
// works every table and constant out again from its definition.
#include "core/powers.h"

#include "platform/words.h"

// Constant tables and two helpers with which decimal conversion moves between powers of two and
// powers of ten. One helper takes a double apart into an integer and a power of two; the other
// turns a binary exponent into a decimal one using only integer multiplication, addition and
// shifts. Every table of powers is indexed by the exponent itself, and nothing here changes after
// it is set, so calls may come in any order.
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

const uint16_t WordFivePowers[WordFives + 1] = {1, 5, 25, 125, 625, 3125, 15625};

const uint16_t WordTenPowers[WordTens + 1] = {1, 10, 100, 1000, 10000};

const uint64_t DigitPlaces[DigitCount + 1] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
};

const int32_t FractionLogs[16] = {0, 6901, 13409, 19564, 25404, 30958, 36255, 41315, 46161, 50808, 55273, 59570, 63710, 67705, 71565, 75298};

int16_t EstimateDecimalExponent(int16_t binaryExponent, uint16_t top)
{
    // The product reaches about 85 million in magnitude, so the cast keeps the multiplication in
    // 32 bits even where int has 16. For 1000 (exponent 9, top 15) it is 785,515, just under 3 x
    // 2^18, giving 2: the one-less case.
    int32_t product = static_cast<int32_t>(binaryExponent) * LogTwoScaled + FractionLogs[top & 0x000F];
    // The floor of product / 2^18, for either sign.
    const int32_t Below = (static_cast<int32_t>(1) << LogScale) - 1;
    // A negative product is negated and rounded up, so no negative number is shifted: 0.5 gives
    // -78,913 and so -1.
    return static_cast<int16_t>(product >= 0 ? product >> LogScale : -((-product + Below) >> LogScale));
}

// The sign is dropped, so a caller that needs it reads it separately, as FormatFixedDecimal does.
// An infinity or NaN must be handled beforehand, since it would come out as an ordinary number.
void SplitDouble(double value, uint16_t* mantissa, int16_t* power)
{
    SplitRealWords(value, mantissa);
    // Must be read before the next line clears these bits from the top word.
    int16_t biased = static_cast<int16_t>((mantissa[3] >> 4) & 0x7FF);
    mantissa[3] = static_cast<uint16_t>(mantissa[3] & 0x000F);
    if (biased == 0) {
        *power = -1074;   // a subnormal: 2^-1074 is its last bit's place
    } else {
        // For 1.0 the field is 1,023, giving 2^52 x 2^-52.
        mantissa[3] = static_cast<uint16_t>(mantissa[3] | 0x0010);   // the leading 1, bit 52
        *power = static_cast<int16_t>(biased - 1075);   // 1,023 the bias, 52 the fraction's bits
    }
}
