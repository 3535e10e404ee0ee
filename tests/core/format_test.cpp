/*
 * Checks the program's text formatter against written-out strings and against what snprintf gives
 * for the same values. Most cases pass through Formatted, which hands its arguments on as a
 * va_list with ample room. The cut-off case and the fixed-point cases call the formatter with
 * their own buffers, because there the returned length counts as well as the text.
 */
#include "core/fixed.h"
#include "core/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string Formatted(const char* format, ...)
{
    char out[1000];
    va_list values;
    va_start(values, format);
    FormatTextList(out, sizeof out, format, values);
    va_end(values);
    return out;
}

TEST(FormatText, WritesEachDirectiveAsTheCLibraryDoes)
{
    EXPECT_EQ(Formatted("%s=%s,%d,%f", "USD", "USD", 1, 1.0), "USD=USD,1,1.000000");
    EXPECT_EQ(Formatted("[%-5s][%5s][%.2s][%-4.3s]", "ab", "ab", "abc", "abcdef"), "[ab   ][   ab][ab][abc ]");
    EXPECT_EQ(Formatted("%d %d %ld %4d|%-4d|", -32768, 0, -2147483647L - 1, 7, 7), "-32768 0 -2147483648    7|7   |");
    // 2.675 is stored slightly below its decimal value and so gives 2.67, while 0.5 is an exact
    // tie and goes to the even 0.
    EXPECT_EQ(Formatted("%lf %.2f %.0f %f %f %f", 0.0, 2.675, 0.5, -0.0, HUGE_VAL, -HUGE_VAL),
              "0.000000 2.67 0 -0.000000 inf -inf");
    EXPECT_EQ(Formatted("%c%c 100%% %q", 'o', 'k'), "ok 100% %q");
    char small[8];
    // The count is of the characters written, 7 and a terminator in 8 bytes, where snprintf would
    // return the full 16.
    EXPECT_EQ(FormatText(small, sizeof small, "%s", "longer than room"), 7);
    EXPECT_STREQ(small, "longer ");
}

TEST(FormatText, NumbersMatchTheCLibraryOnRandomValues)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; i++) {
        uint64_t bits = random();
        double value;
        memcpy(&value, &bits, sizeof value);
        // Every other value is a multiple of 1/1024, which brings exact ties: 0.125 to two
        // decimals, 0.0078125 to six.
        if (i % 2 == 1)
            value = static_cast<double>(static_cast<int64_t>(random() % 2000000001) - 1000000000) / 1024.0;
        char expected[1000];
        snprintf(expected, sizeof expected, "%f|%.2f", value, value);
        if (std::isnan(value))   // a NaN's sign, as glibc writes it ("-nan"); not every C library does
            snprintf(expected, sizeof expected, "%s|%s", std::signbit(value) ? "-nan" : "nan", std::signbit(value) ? "-nan" : "nan");
        EXPECT_EQ(Formatted("%f|%.2f", value, value), expected);
    }
}

TEST(FormatText, FixedPointTakesAnyPrecisionUpToTheLimitAndRefusesMore)
{
    // The largest magnitudes with the most decimals need the longest texts of all.
    for (double value : {1e308, 1.7976931348623157e308, -1e300, 5e-324, 0.1, 2.5, 123456789.987654321}) {
        for (int decimals : {0, 1, 6, 17, 40, 99, static_cast<int>(FixedDecimalsLimit)}) {
            char expected[1000];
            snprintf(expected, sizeof expected, "%.*f", decimals, value);
            char text[1000];
            EXPECT_EQ(FormatFixedDecimal(value, static_cast<int16_t>(decimals), text, sizeof text),
                      static_cast<int16_t>(strlen(expected)));
            EXPECT_STREQ(text, expected) << value << " to " << decimals;
        }
    }
    // Filled beforehand, so that the empty text below shows the refusal itself wrote the
    // terminator.
    char text[16] = "x";
    EXPECT_EQ(FormatFixedDecimal(1.0, FixedDecimalsLimit + 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

}  // namespace
