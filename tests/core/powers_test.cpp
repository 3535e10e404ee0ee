// The shared tables and the logarithm estimate, worked out again from their definitions
// instead of trusted.
#include "core/powers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

unsigned __int128 WideValue(const Wide& x)
{
    unsigned __int128 v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 16 | x.w[i];
    return v;
}

TEST(Powers, EachTableHoldsThePowersItNames)
{
    unsigned __int128 five = 1;
    for (int k = 0; k < TabledFives; k++, five *= 5)
        EXPECT_EQ(WideValue(FivePowers[k]), five) << "5^" << k;
    EXPECT_GT(five, static_cast<unsigned __int128>(UINT64_MAX)) << "5^28 does not fit four words";
    for (int k = 0, p = 1; k <= WordFives; k++, p *= 5)
        EXPECT_EQ(WordFivePowers[k], p);
    EXPECT_GT(WordFivePowers[WordFives] * 5, 65535) << "5^7 does not fit a word";
    for (int k = 0, p = 1; k <= WordTens; k++, p *= 10)
        EXPECT_EQ(WordTenPowers[k], p);
    uint64_t ten = 1;
    for (int k = 0; k <= DigitCount; k++, ten *= 10)
        EXPECT_EQ(DigitPlaces[k], ten);
}

TEST(Powers, TheLogarithmEstimateIsItsDefinitionAndWithinOneOfTheLogarithm)
{
    EXPECT_EQ(LogTwoScaled, static_cast<int32_t>(std::floor(std::log10(2.0L) * (1 << LogScale))));
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(FractionLogs[i], static_cast<int32_t>(std::floor(std::log2(1.0L + i / 16.0L) * LogTwoScaled))) << i;
    // Over every binary exponent a double's leading bit has, at both ends of each of the
    // sixteen fraction ranges, and with the fraction bits not at hand.
    for (int e = -1074; e <= 1023; e++) {
        for (int i = 0; i < 16; i++) {
            for (long double x : {std::ldexp(1.0L + i / 16.0L, e), std::ldexp(1.0L + (i + 1) / 16.0L, e) * (1 - 1e-18L)}) {
                int exact = static_cast<int>(std::floor(std::log10(x)));
                int estimate = EstimateDecimalExponent(static_cast<int16_t>(e), static_cast<uint16_t>(i));
                // Above the logarithm only below 1, and then within 0.001 of a place.
                int over = e < 0 && std::floor(std::log10(x) + 0.001L) > exact ? 1 : 0;
                EXPECT_TRUE(estimate >= exact - 1 && estimate <= exact + over) << e << " " << i;
                int bare = EstimateDecimalExponent(static_cast<int16_t>(e), 0);
                EXPECT_TRUE(bare >= exact - 1 && bare <= exact + over) << e << " " << i << " without fraction bits";
            }
        }
    }
}

TEST(Powers, SplitDoubleGivesTheMantissaAndPowerOfEveryKindOfValue)
{
    struct Case {
        double value;
        uint64_t mantissa;
        int power;
    } cases[] = {
        {1.0, 1ull << 52, -52},
        {1.5, 3ull << 51, -52},
        {0x1.fffffffffffffp1023, (1ull << 53) - 1, 971},
        {0x1p-1022, 1ull << 52, -1074},   // the smallest normal
        {0x1p-1074, 1, -1074},            // the smallest subnormal
        {0x0.8p-1022, 1ull << 51, -1074},
    };
    for (const Case& c : cases) {
        uint16_t words[4];
        int16_t power;
        SplitDouble(c.value, words, &power);
        uint64_t m = 0;
        for (int i = 3; i >= 0; i--)
            m = m << 16 | words[i];
        EXPECT_EQ(m, c.mantissa) << c.value;
        EXPECT_EQ(power, c.power) << c.value;
    }
}

}  // namespace
