#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct DecimalCase {
    const char* text;
    double value;
    int consumed;   // characters that form the number
};

TEST(ConvertDecimalText, TakesTheLongestLeadingNumberAndNothingElse)
{
    const DecimalCase cases[] = {
        {"12.5xyz", 12.5, 4},
        {" \t\n\v\f\r7", 7, 7},
        {"-3", -3, 2},
        {"+.5", 0.5, 3},
        {"5.", 5, 2},
        {".", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {"abc", 0, 0},
        {"1e5", 1e5, 3},
        {"1E-2x", 0.01, 4},
        {"2e", 2, 1},
        {"2e+", 2, 1},
        {"2e+x", 2, 1},
        {"1.2.3", 1.2, 3},
        {"12,5", 12, 2},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"-infinity", 0, 0},
        {"0x10", 0, 1},
        {"0X1p3", 0, 1},
        {"007", 7, 3},
        {"9999", 9999, 4},      // whole numbers below 10^4, however written
        {"-12.", -12, 4},
        {"1.5e1", 15, 5},
        {"0.0025e4", 25, 8},
        {"10000", 10000, 5},
        {"1e999", HUGE_VAL, 5},
        {"-1e999", -HUGE_VAL, 6},
        {"1e-999", 0, 6},
        {"1e99999999999999", HUGE_VAL, 16},
        {"0e99999999999999", 0, 16},
        {"\xA0" "5", 0, 0},   // no byte from 80h up is white space
    };
    for (const DecimalCase& c : cases) {
        const char* end = nullptr;
        double value = ConvertDecimalText(c.text, &end);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

TEST(ConvertDecimalText, RoundsCorrectlyAtTheHardPlaces)
{
    const char* texts[] = {
        "9007199254740993",                        // halfway: ties to even, down
        "9007199254740995",                        // halfway: ties to even, up
        "9007199254740993.000000000000000000001",  // just above halfway
        "2.2250738585072011e-308",                 // near the smallest normal
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",                 // the smallest subnormal
        "2.4703282292062327e-324",                 // just below half of it: zero
        "2.4703282292062328e-324",                 // just above half of it
        "1.7976931348623157e308",                  // the largest double
        "1.7976931348623158e308",
        "1.7976931348623159e308",                  // rounds to infinity
        "0.1", "0.2", "0.3", "1.3375", "0.8123", "1234.5678000000002",
        "0.81230000000000011", "123456789012345678901234567890",
        "0.000000000000000000000000000000000000001234567890123456789",
        "7.038531e-26", "8.98846567431158e307",
    };
    // Beyond the 780 significant digits kept, in the integer part and in the fraction: a
    // nonzero digit cut off there still tips a halfway case, and the integer digits still
    // count their places.
    std::string halfway = "9007199254740993" + std::string(800, '0');   // 2^53 + 1, times 10^800
    std::string integerCut = halfway.substr(0, 790) + "1" + halfway.substr(791) + "e-800";
    std::string fractionCut = "0." + halfway.substr(0, 790) + "1" + "e16";
    const std::string longTexts[] = {halfway + "e-800", integerCut, fractionCut, std::string(790, '7') + "e-700"};
    for (const std::string& text : longTexts)
        EXPECT_EQ(ConvertDecimalText(text.c_str(), nullptr), strtod(text.c_str(), nullptr)) << text.substr(0, 40);
    for (const char* text : texts)
        EXPECT_EQ(ConvertDecimalText(text, nullptr), strtod(text, nullptr)) << text;
}

TEST(ConvertDecimalText, AgreesWithACorrectlyRoundingLibraryOnRandomNumbers)
{
    std::mt19937 random(20261222);
    for (int round = 0; round < 20000; round++) {
        std::string text;
        int digits = 1 + static_cast<int>(random() % (round % 10 == 0 ? 800 : 25));
        int point = static_cast<int>(random() % (digits + 1));
        for (int i = 0; i < digits; i++) {
            if (i == point)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 2 != 0)
            text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
        EXPECT_EQ(ConvertDecimalText(text.c_str(), nullptr), strtod(text.c_str(), nullptr)) << text;
    }
}

// Groups of four digits give what the same digits give as text, on the quick path (up to
// 17 digits within the table of powers) and off it: 20 digits, scales beyond the table,
// groups of zeros at the end, and groups past the fifth, which are not read.
TEST(ConvertDecimalGroups, GivesWhatTheSameDigitsGiveAsText)
{
    struct GroupCase {
        std::vector<uint16_t> groups;
        int scale;
        const char* text;
    };
    const GroupCase cases[] = {
        {{1, 850, 0, 0, 0}, -16, "1.085"},
        {{2, 1749, 9999, 9999, 9998}, -16, "2.1749999999999998"},
        {{9, 9999, 9999, 9999, 9999}, 0, "99999999999999999"},
        {{1234, 5678, 9012, 3456, 7890}, -10, "1234567890.1234567890"},
        {{7, 0, 0, 0, 1}, 300, "7000000000000001e300"},
        {{5, 0, 0, 0, 0}, -340, "5e-324"},
        {{0, 0, 0, 0, 0}, -5, "0"},
        {{0, 12}, -2, "0.12"},
        {{4, 4, 4, 4, 4, 4}, -17, "0.40004000400040004"},
        {{41, 9999, 9999, 0, 0}, -13, "41999.99999"},   // the largest of three groups below 2^32
        {{42, 0, 0, 0, 1}, -13, "42000.0000000000001"},
        {{42, 9999, 9999, 0, 0}, -13, "42999.99999"},   // beyond 2^32: the general way
    };
    for (const GroupCase& c : cases) {
        double value = ConvertDecimalGroups(c.groups.data(), static_cast<int16_t>(c.groups.size()), c.scale);
        EXPECT_EQ(value, strtod(c.text, nullptr)) << c.text;
    }
    std::mt19937 random(1222);
    for (int round = 0; round < 20000; round++) {
        uint16_t groups[5];
        std::string digits;
        for (uint16_t& group : groups) {
            group = static_cast<uint16_t>(random() % 4 == 0 ? 0 : random() % 10000);
            std::string four = std::to_string(group);
            digits += std::string(4 - four.size(), '0') + four;
        }
        int scale = static_cast<int>(random() % 80) - 50;
        std::string text = digits + "e" + std::to_string(scale);
        EXPECT_EQ(ConvertDecimalGroups(groups, 5, scale), strtod(text.c_str(), nullptr)) << text;
    }
}

// The fast path gives the exact way's double, bit for bit, everywhere it reaches: numbers
// of one to four words (the words' edges included) at every scale of its range.
TEST(ScaleShortDecimal, GivesTheExactWaysDoubleWhereverItReaches)
{
    std::mt19937_64 random(441);
    for (int round = 0; round < 40000; round++) {
        uint64_t m = random() >> (random() % 64);
        if (round % 10 == 0)
            m = (1ull << (16 * (round / 10 % 4 + 1) - 1)) - (round % 3);   // the top of one to four words
        uint16_t words[4] = {static_cast<uint16_t>(m), static_cast<uint16_t>(m >> 16), static_cast<uint16_t>(m >> 32),
                             static_cast<uint16_t>(m >> 48)};
        int scale = static_cast<int>(random() % 55) - 27;
        BigNumber number;
        SetBigWords(&number, words, 4);
        double quick;
        ASSERT_TRUE(ScaleShortDecimal(&number, scale, &quick)) << m << "e" << scale;
        double exact = ScaleDecimalExactly(&number, scale);
        EXPECT_EQ(memcmp(&quick, &exact, sizeof quick), 0) << m << "e" << scale;
        std::string text = std::to_string(m) + "e" + std::to_string(scale);
        EXPECT_EQ(quick, strtod(text.c_str(), nullptr)) << text;
    }
    BigNumber five;
    SetBigNumber(&five, 5);
    double value;
    EXPECT_FALSE(ScaleShortDecimal(&five, 28, &value)) << "beyond the table";
    EXPECT_FALSE(ScaleShortDecimal(&five, -28, &value));
    MultiplyBigByPowerOfTen(&five, 20);
    EXPECT_FALSE(ScaleShortDecimal(&five, 0, &value)) << "five words";
}

}  // namespace
