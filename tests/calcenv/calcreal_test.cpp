/*
 * Checks the conversion between doubles and Calc's 14-byte decimal fields in both directions.
 * Encoding runs on buffers filled beforehand, so that a change to a byte it must leave alone shows
 * up, and decoding also runs on fields composed by hand. A table of worked examples fixes the byte
 * layout; a seeded sweep over many doubles then compares the encoded digits and exponent with the
 * C++ library's shortest form. The helpers that build and read fields know the layout on their
 * own, so the expected bytes do not come from the code under test.
 */
#include "calcenv/calcreal.h"
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <vector>

namespace {

using Field = std::vector<uint8_t>;

// Bytes 0 to 2 hold the exponent, two decimal digits a byte with the lowest pair first. Bytes 4 to
// 12 hold the 17 digits, again lowest pair first, with the leading digit in the low nibble of byte
// 12. Only bytes 3 and 13 keep the filler.
Field FieldOf(std::vector<uint8_t> low3, std::vector<uint8_t> mantissa9, uint8_t filler = 0xEE)
{
    Field f(14, filler);
    for (int i = 0; i < 3; i++)
        f[i] = low3[i];
    for (int i = 0; i < 9; i++)
        f[4 + i] = mantissa9[i];
    return f;
}

struct WorkedExample {
    double value;
    // A negative exponent is stored as 1000000 plus its value: 0.05 is 5e-2, so 999998, which
    // gives the bytes 98 99 99.
    std::vector<uint8_t> exponent;   // bytes 0 to 2
    std::vector<uint8_t> mantissa;   // bytes 4 to 12
    // All 17 digits are spelled out, so 2.5 ends in 15 zeros; 1e20 needs four more zeros to reach
    // its 21 places.
    const char* text;                // the decimal text of the field
};

const WorkedExample examples[] = {
    {1.0, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "1.0000000000000000"},
    {2.5, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x02}, "2.5000000000000000"},
    {10.0, {0x01, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "10.000000000000000"},
    {0.05, {0x98, 0x99, 0x99}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}, "0.050000000000000000"},
    // The digits a person types, not those of the double's binary expansion cut after 17.
    {0.8123, {0x99, 0x99, 0x99}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x12, 0x08}, "0.81230000000000000"},
    {1234.5678, {0x03, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x80, 0x67, 0x45, 0x23, 0x01}, "1234.5678000000000"},
    {1.3375, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x75, 0x33, 0x01}, "1.3375000000000000"},
    {12.0, {0x01, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x01}, "12.000000000000000"},
    {156.32, {0x02, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x56, 0x01}, "156.32000000000000"},
    {1e20, {0x20, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "100000000000000000000"},
};

TEST(CalcReal, WorkedExamplesEncodeToTheirBytesAndDecodeThroughTheirText)
{
    for (const WorkedExample& e : examples) {
        Field field(14, 0xEE);
        field[12] = 0xF0;   // the high nibble of byte 12 is written as 0
        EncodeCalcReal(e.value, field.data());
        EXPECT_EQ(field, FieldOf(e.exponent, e.mantissa)) << e.value;
        // The expected value is read from the text, not taken from e.value, which ties decoding to
        // the program's own reading of those 17 digits.
        EXPECT_EQ(DecodeCalcReal(field.data()), ConvertDecimalText(e.text, nullptr)) << e.text;
    }
}

TEST(CalcReal, DecodingReadsAllSixExponentDigitsAndIgnoresTheUnusedNibbles)
{
    struct Case {
        Field field;
        double value;
    };
    // Stored exponents from 900000 up are negative: 999849 means -151 and 900000 means -100000,
    // while 899999 is still positive and overflows to infinity.
    const Case cases[] = {
        {Field(14, 0), 0.0},
        {FieldOf({0x45, 0x23, 0x01}, {0, 0, 0, 0, 0, 0, 0, 0, 0}), 0.0},   // zero mantissa, any exponent
        {FieldOf({0x99, 0x99, 0x99}, {0, 0, 0, 0, 0, 0, 0, 0x50, 0x02}), 0.25},   // e = -1
        {FieldOf({0x23, 0x01, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0x01}), 1e123},
        {FieldOf({0x49, 0x98, 0x99}, {0, 0, 0, 0, 0, 0, 0, 0, 0x01}), 1e-151},
        {FieldOf({0x16, 0x00, 0x00}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x01}), 11111111111111111.0},
        {FieldOf({0x00, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0xF7}, 0x12), 7.0},   // byte 12's high nibble ignored
        // Beyond a double: infinite or zero, with no text formed at all.
        {FieldOf({0x99, 0x99, 0x89}, {0, 0, 0, 0, 0, 0, 0, 0, 0x01}), HUGE_VAL},
        {FieldOf({0x00, 0x00, 0x90}, {0, 0, 0, 0, 0, 0, 0, 0, 0x01}), 0.0},   // e = -100000
        {FieldOf({0x08, 0x03, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0x02}), HUGE_VAL},   // 2e308
        // A nibble above 9 is no Calc digit: the field is no number.
        {FieldOf({0x0A, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0x01}), 0.0},
        {FieldOf({0x00, 0x00, 0x00}, {0xF0, 0, 0, 0, 0, 0, 0, 0, 0x01}), 0.0},
        {FieldOf({0x00, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0x0C}), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCalcReal(c.field.data()), c.value);
    // Both fields spell 1.30 times 10 to the power 2; b differs only in places that carry no
    // digit.
    Field a = FieldOf({0x02, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0x30, 0x01}, 0x00);
    Field b = a;
    b[3] = 0x77;
    b[13] = 0x99;
    b[12] = 0x91;
    EXPECT_EQ(DecodeCalcReal(a.data()), 130.0);
    EXPECT_EQ(DecodeCalcReal(b.data()), 130.0);
}

TEST(CalcReal, EncodingKeepsBytes3And13AndRefusesValuesWithoutAnEncoding)
{
    Field field(14, 0x5C);
    EncodeCalcReal(42.0, field.data());
    EXPECT_EQ(field[3], 0x5C);
    EXPECT_EQ(field[13], 0x5C);
    EXPECT_EQ(field[12] >> 4, 0);
    // Zero, negative, infinite and NaN input must leave the whole field as it was, exponent bytes
    // included.
    for (double bad : {0.0, -0.0, -1.0, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        Field untouched(14, 0x33);
        EncodeCalcReal(bad, untouched.data());
        EXPECT_EQ(untouched, Field(14, 0x33)) << bad;
    }
}

// The digits of a field: M1 to M17 as text, without the trailing zeros, and the exponent.
std::string DigitsOf(const Field& f, int* exponent)
{
    // The bytes 01 23 45 67 80 from byte 12 downwards read as 1, 23, 45, 67, 80, which is 12345678
    // once the trailing zeros are gone.
    std::string digits(1, static_cast<char>('0' + (f[12] & 0x0F)));
    for (int byte = 11; byte >= 4; byte--) {
        digits += static_cast<char>('0' + (f[byte] >> 4));
        digits += static_cast<char>('0' + (f[byte] & 0x0F));
    }
    // If every digit is 0, find_last_not_of gives npos; adding 1 wraps it to 0 and the text
    // becomes empty.
    digits.erase(digits.find_last_not_of('0') + 1);
    int e = 0;
    // The highest pair comes first: 99, 99, 98 build 999998, which then becomes -2.
    for (int byte = 2; byte >= 0; byte--)
        e = e * 100 + (f[byte] >> 4) * 10 + (f[byte] & 0x0F);
    *exponent = e >= 900000 ? e - 1000000 : e;
    return digits;
}

TEST(CalcReal, EncodesTheShortestDecimalThatDecodesToTheSameDouble)
{
    // The C++ library's shortest round-trip form is the reference: the fewest digits that
    // read back as the double, and of two such the nearer.
    std::mt19937_64 random(7);
    // The list starts at the edges of the format: the smallest subnormal, the largest subnormal,
    // the smallest normal and the largest double.
    std::vector<double> values = {5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308, 1.7976931348623157e308,
                                  9.5, 0.1, 1e23, 8.41e21, 5e-310, 9007199254740993.0, 0.3, 2.0 / 3.0,
                                  9.999999999999999e22, 1.9999999999999998, 4.35e-7};
    for (int i = 0; i < 4000; i++) {
        uint64_t bits = random() & 0x7FFFFFFFFFFFFFFFull;   // every positive finite double alike
        double value;
        memcpy(&value, &bits, sizeof value);
        // Random bits with an exponent field of all ones make an infinity or a NaN, which is
        // dropped.
        if (std::isfinite(value) && value > 0.0)
            values.push_back(value);
        // The exponents run from -1074 to 1023, the full range of a double. At a normal power of
        // two the neighbour below is closer than the one above, so the interval that reads back as
        // the value is lopsided.
        values.push_back(std::ldexp(1.0, static_cast<int>(random() % 2098) - 1074));   // the powers of two
        values.push_back(static_cast<double>(random() % 100000000) / 10000.0);         // rates as pages write them
    }
    for (double value : values) {
        // The four-decimal rates can come out as 0, which has no encoding.
        if (!(value > 0.0))
            continue;
        Field field(14, 0);
        EncodeCalcReal(value, field.data());
        EXPECT_EQ(DecodeCalcReal(field.data()), value) << value;
        char text[64];
        // For 1234.5678 the reference is 1.2345678e+03: without its point the part before the e is
        // what DigitsOf gives, and stoi accepts the signed exponent.
        auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
        std::string reference(text, result.ptr);
        size_t e = reference.find('e');
        std::string digits = reference.substr(0, e);
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        int exponent = 0;
        EXPECT_EQ(DigitsOf(field, &exponent), digits) << reference;
        EXPECT_EQ(exponent, std::stoi(reference.substr(e + 1))) << reference;
    }
}

}  // namespace
