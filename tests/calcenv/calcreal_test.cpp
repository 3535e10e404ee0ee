#include "calcenv/calcreal.h"
#include "calcenv/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Field = std::vector<uint8_t>;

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
    std::vector<uint8_t> exponent;   // bytes 0 to 2
    std::vector<uint8_t> mantissa;   // bytes 4 to 12
    const char* text;                // the decimal text of the field
};

const WorkedExample examples[] = {
    {1.0, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "1.0000000000000000"},
    {2.5, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x02}, "2.5000000000000000"},
    {10.0, {0x01, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "10.000000000000000"},
    {0.05, {0x98, 0x99, 0x99}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}, "0.050000000000000000"},
    {0.8123, {0x99, 0x99, 0x99}, {0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x12, 0x08}, "0.81230000000000011"},
    {1234.5678, {0x03, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x00, 0x80, 0x67, 0x45, 0x23, 0x01}, "1234.5678000000002"},
    {1.3375, {0x00, 0x00, 0x00}, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x74, 0x33, 0x01}, "1.3374999999999999"},
    {1e20, {0x20, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "100000000000000000000"},
};

TEST(CalcReal, WorkedExamplesEncodeToTheirBytesAndDecodeThroughTheirText)
{
    for (const WorkedExample& e : examples) {
        Field field(14, 0xEE);
        field[12] = 0xF0;   // the high nibble of byte 12 is written as 0
        EncodeCalcReal(e.value, field.data());
        EXPECT_EQ(field, FieldOf(e.exponent, e.mantissa)) << e.value;
        EXPECT_EQ(DecodeCalcReal(field.data()), ConvertDecimalText(e.text, nullptr)) << e.text;
    }
}

TEST(CalcReal, DecodingReadsAllSixExponentDigitsAndIgnoresTheUnusedNibbles)
{
    struct Case {
        Field field;
        double value;
    };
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
    for (double bad : {0.0, -0.0, -1.0, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        Field untouched(14, 0x33);
        EncodeCalcReal(bad, untouched.data());
        EXPECT_EQ(untouched, Field(14, 0x33)) << bad;
    }
}

TEST(CalcReal, EncodeThenDecodeKeepsTheValueWithinTheCodecsPrecision)
{
    // Normalising divides or multiplies by 10 once per decade, so the error grows with the
    // exponent: about 15 digits for rates, 13 at the ends of a double's range.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 5000; i++) {
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        Field field(14, 0);
        EncodeCalcReal(value, field.data());
        EXPECT_NEAR(DecodeCalcReal(field.data()) / value, 1.0, 4e-16 * 13) << value;
    }
    for (double extreme : {4.9406564584124654e-324, 2.2250738585072014e-308, 1e308}) {
        Field field(14, 0);
        EncodeCalcReal(extreme, field.data());
        EXPECT_NEAR(DecodeCalcReal(field.data()) / extreme, 1.0, 1e-13) << extreme;
    }
}

}  // namespace
