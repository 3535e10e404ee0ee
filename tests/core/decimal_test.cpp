#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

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

}  // namespace
