// The shortest digits and the rounding, against the C++ library, and the two ways of
// scaling against each other: every field of the record the quick way fills must be the
// exact way's.
#include "core/shortest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies the bits with memcpy because reading an integer through a double pointer would break the
// language's aliasing rules.
double DoubleOf(uint64_t bits)
{
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Joins all compared fields into one string, so a single comparison covers the record and a
// failure prints both sides in full.
std::string Record(const ScaledDecimal& s)
{
    std::string r;
    for (uint8_t d : s.digits)
        r += static_cast<char>('0' + d);
    char rest[200];
    snprintf(rest, sizeof rest, " e%d half %d zero %d low %lld%s high %lld%s", s.exponent, s.half, s.restZero,
             static_cast<long long>(s.lowGap), s.lowExact ? "=" : "", static_cast<long long>(s.highGap),
             s.highExact ? "=" : "");
    return r + rest;
}

TEST(ScaleByTable, FillsTheRecordExactlyAsTheExactWayDoesWhereverItReaches)
{
    std::mt19937_64 random(2312);
    for (int i = 0; i < 100000; i++) {
        // Doubles from 10^-13 to 10^17, past the table's reach at both ends, and rates
        // as pages write them.
        double value = i % 2 == 0 ? std::pow(10.0, -13.0 + 30.0 * (random() % 1000000) / 1e6) * (1 + (random() % 1000) * 1e-16)
                                  : static_cast<double>(random() % 100000000) / 10000.0;
        if (i % 7 == 0)
            value = std::ldexp(1.0, static_cast<int>(random() % 100) - 45);   // powers of two: the lower neighbour nearer
        if (!(value > 0))
            continue;
        ScaledDecimal quick;
        ScaledDecimal exact;
        ScalingWork work;
        ScaleExactly(value, &exact, &work);
        // The table's reach, as its contract gives it: every value from 1e-10 to 1e14.
        if (!ScaleByTable(value, &quick)) {
            EXPECT_TRUE(value < 1e-10 || value > 1e14) << "the table reaches " << value;
            continue;
        }
        EXPECT_EQ(Record(quick), Record(exact)) << value;
    }
    ScaledDecimal s;
    EXPECT_FALSE(ScaleByTable(5e-324, &s)) << "no subnormal";
    EXPECT_FALSE(ScaleByTable(1e300, &s));
}

// The 17 digit values as one integer, as the C library's digits are compared with them.
uint64_t Joined(const uint8_t* digits)
{
    uint64_t whole = 0;
    for (int k = 0; k < DigitCount; k++)
        whole = whole * 10 + digits[k];
    return whole;
}

std::vector<double> Values()
{
    std::mt19937_64 random(17);
    std::vector<double> values = {5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308, 1.7976931348623157e308,
                                  9.5, 0.1, 1e23, 9.999999999999999e22, 0.3, 2.0 / 3.0, 1.085, 156.32};
    for (int i = 0; i < 20000; i++) {
        // Clearing the top bit makes the value positive. An exponent of all ones gives infinity or
        // NaN, which the next test drops.
        double value = DoubleOf(random() & 0x7FFFFFFFFFFFFFFFull);
        if (std::isfinite(value) && value > 0)
            values.push_back(value);
        // Exponents from -1074 to 1023 cover the powers of two a double can hold, subnormal ones
        // included.
        values.push_back(std::ldexp(1.0, static_cast<int>(random() % 2098) - 1074));
        values.push_back(static_cast<double>(random() % 100000000) / 10000.0);
    }
    return values;
}

TEST(RoundDigits, RoundsAsTheCLibraryDoesToEachCountOfDigits)
{
    std::mt19937 random(3);
    for (double value : Values()) {
        int digits = 1 + static_cast<int>(random() % 17);
        uint8_t each[DigitCount];
        int16_t exponent;
        RoundDigits(value, static_cast<int16_t>(digits), each, &exponent);
        uint64_t mantissa = Joined(each);
        char expected[64];
        snprintf(expected, sizeof expected, "%.*e", digits - 1, value);
        std::string m = std::to_string(mantissa).substr(0, static_cast<size_t>(digits));
        std::string got = m.substr(0, 1) + (digits > 1 ? "." + m.substr(1) : "");
        char e[16];
        snprintf(e, sizeof e, "e%+03d", exponent);
        EXPECT_EQ(got + e, expected) << value << " to " << digits;
        EXPECT_GE(mantissa, 10000000000000000ull);
        EXPECT_LT(mantissa, 100000000000000000ull);
    }
}

TEST(FormShortestDigits, IsTheShortestThatReadsBackAsTheLibraryGivesIt)
{
    for (double value : Values()) {
        uint8_t each[DigitCount];
        int16_t exponent;
        FormShortestDigits(value, each, &exponent);
        uint64_t digits = Joined(each);
        char text[64];
        auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
        std::string reference(text, end);
        size_t e = reference.find('e');
        std::string wanted = reference.substr(0, e);
        wanted.erase(std::remove(wanted.begin(), wanted.end(), '.'), wanted.end());
        std::string got = std::to_string(digits);
        while (got.size() > 1 && got.back() == '0')
            got.pop_back();
        EXPECT_EQ(got, wanted) << reference;
        EXPECT_EQ(exponent, std::stoi(reference.substr(e + 1))) << reference;
    }
}

}  // namespace
