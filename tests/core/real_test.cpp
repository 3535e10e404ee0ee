// The program's own double arithmetic against the PC's SSE unit, bit for bit.
#include "core/real.h"
#include "support/real_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <emmintrin.h>
#include <random>
#include <vector>

namespace {

// The hardware's own results, with the first operand first, as the program's code has it.
double HardwareAdd(double a, double b) { return _mm_cvtsd_f64(_mm_add_sd(_mm_set_sd(a), _mm_set_sd(b))); }
double HardwareSubtract(double a, double b) { return _mm_cvtsd_f64(_mm_sub_sd(_mm_set_sd(a), _mm_set_sd(b))); }
double HardwareMultiply(double a, double b) { return _mm_cvtsd_f64(_mm_mul_sd(_mm_set_sd(a), _mm_set_sd(b))); }
double HardwareDivide(double a, double b) { return _mm_cvtsd_f64(_mm_div_sd(_mm_set_sd(a), _mm_set_sd(b))); }

// Operands that reach every path: random bits, near neighbours and the special values.
std::vector<std::pair<double, double>> Operands(uint32_t seed, int count)
{
    std::mt19937_64 random(seed);
    const uint64_t specials[] = {0, 0x8000000000000000ull, 1, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull,
                                 0x7FEFFFFFFFFFFFFFull, 0x7FF0000000000000ull, 0xFFF0000000000000ull,
                                 0x7FF8000000000000ull, 0x7FF0000000000001ull, 0x3FF0000000000000ull,
                                 0x3FEFFFFFFFFFFFFFull, 0x4024000000000000ull, 0x3CA0000000000000ull};
    std::vector<std::pair<double, double>> pairs;
    for (uint64_t a : specials)
        for (uint64_t b : specials) {
            pairs.push_back({RealOfBits(a), RealOfBits(b)});
            pairs.push_back({RealOfBits(a ^ 0x8000000000000000ull), RealOfBits(b)});
        }
    for (int i = 0; i < count; i++) {
        uint64_t a = random();
        uint64_t b;
        switch (i % 5) {
        case 0: b = random(); break;                                                  // anything
        case 1: b = a + (random() % 16) - 8; break;                                   // a neighbour: cancellation
        case 2: b = (a & 0xFFF0000000000000ull) | (random() & 0x000FFFFFFFFFFFFFull); break;   // same exponent
        case 3: b = a + (static_cast<uint64_t>(random() % 120) << 52); break;        // exponents apart
        default:
            a &= 0x800FFFFFFFFFFFFFull | (static_cast<uint64_t>(random() % 3) << 52);  // subnormals and the smallest
            b = random() & 0x801FFFFFFFFFFFFFull;
            break;
        }
        pairs.push_back({RealOfBits(a), RealOfBits(b)});
    }
    return pairs;
}

TEST(Reals, EachOperationGivesTheHardwaresBitsOnMillionsOfOperands)
{
    // The kinds of result every path of the arithmetic gives, each of which the operands
    // must reach: a zero, a subnormal, an infinity, a NaN, and a normal number.
    bool reached[5] = {false, false, false, false, false};
    for (const auto& [a, b] : Operands(2027, 1000000)) {
        ASSERT_EQ(RealBits(AddReals(a, b)), RealBits(HardwareAdd(a, b))) << std::hexfloat << a << " + " << b;
        ASSERT_EQ(RealBits(SubtractReals(a, b)), RealBits(HardwareSubtract(a, b))) << std::hexfloat << a << " - " << b;
        ASSERT_EQ(RealBits(MultiplyReals(a, b)), RealBits(HardwareMultiply(a, b))) << std::hexfloat << a << " * " << b;
        ASSERT_EQ(RealBits(DivideReals(a, b)), RealBits(HardwareDivide(a, b))) << std::hexfloat << a << " / " << b;
        ASSERT_EQ(RealBits(TwiceReal(a)), RealBits(HardwareMultiply(a, 2.0))) << std::hexfloat << "2 * " << a;
        ASSERT_EQ(RealBelow(a, b), a < b) << a << " < " << b;
        ASSERT_EQ(RealAbove(a, b), a > b) << a << " > " << b;
        ASSERT_EQ(RealsEqual(a, b), a == b) << a << " == " << b;
        ASSERT_EQ(RealIsPositiveFinite(a), a > 0 && std::isfinite(a)) << std::hexfloat << a;
        ASSERT_EQ(RealIsPositive(a), a > 0) << std::hexfloat << a;
        for (double r : {HardwareAdd(a, b), HardwareSubtract(a, b), HardwareMultiply(a, b), HardwareDivide(a, b)}) {
            int kind = std::fpclassify(r);
            reached[kind == FP_ZERO ? 0 : kind == FP_SUBNORMAL ? 1 : kind == FP_INFINITE ? 2 : kind == FP_NAN ? 3 : 4] = true;
        }
    }
    for (int kind = 0; kind < 5; kind++)
        EXPECT_TRUE(reached[kind]) << "no operands give a result of kind " << kind;
}

TEST(Reals, TheHardCasesOfRounding)
{
    // Halfway cases in each operation, the ends of the range and every power of ten a
    // double holds exactly, in both directions.
    const double one = 1.0;
    const double ulp = std::ldexp(1.0, -52);
    std::vector<std::pair<double, double>> cases = {
        {one, ulp / 2}, {one, ulp / 2 * 3}, {one + ulp, ulp / 2}, {1.7976931348623157e308, 1e292},
        {1.7976931348623157e308, 2.0}, {2.2250738585072014e-308, 0.5}, {4.9406564584124654e-324, 0.5},
        {3.0, 1.0 / 3}, {0.1, 0.2}, {1e16, 1.0}, {9007199254740992.0, 1.0}, {-0.0, 0.0}, {0.0, -0.0}};
    for (int e = -22; e <= 22; e++)
        for (double m : {1.0, 1.5, 156.32, 0.9612, 123456789012345678.0, 4503599627370497.0})
            cases.push_back({m, std::pow(10.0, e)});
    for (const auto& [a, b] : cases) {
        EXPECT_EQ(RealBits(AddReals(a, b)), RealBits(HardwareAdd(a, b))) << a << " + " << b;
        EXPECT_EQ(RealBits(SubtractReals(b, a)), RealBits(HardwareSubtract(b, a))) << b << " - " << a;
        EXPECT_EQ(RealBits(MultiplyReals(a, b)), RealBits(HardwareMultiply(a, b))) << a << " * " << b;
        EXPECT_EQ(RealBits(DivideReals(a, b)), RealBits(HardwareDivide(a, b))) << a << " / " << b;
        EXPECT_EQ(RealBits(DivideReals(b, a)), RealBits(HardwareDivide(b, a))) << b << " / " << a;
    }
}

TEST(Reals, IntegersAndPartsRoundOnceToTheNearest)
{
    std::mt19937_64 random(5);
    for (int32_t n : {0, 1, -1, 2147483647, -2147483647 - 1, 100, 10000})
        EXPECT_EQ(RealBits(RealOfInteger(n)), RealBits(static_cast<double>(n))) << n;
    for (int i = 0; i < 100000; i++) {
        uint64_t n = random() >> (random() % 64);
        EXPECT_EQ(RealBits(RealOfUnsigned(n)), RealBits(static_cast<double>(n))) << n;
        // mantissa x 2^power, 60 bits of it, and with a sticky remainder below its last bit,
        // which rounds as that value with a quarter of the last bit added: the x87's 64-bit
        // significand holds both exactly, and its conversion to a double rounds once.
        uint64_t wide = (random() >> 4) | (1ull << 59) | 1;   // 60 bits: the quarter lies below a double's last bit
        int power = static_cast<int>(random() % 2200) - 1150;
        double plain = static_cast<double>(std::ldexp(static_cast<long double>(wide), power));
        double sticky = static_cast<double>(std::ldexp(static_cast<long double>(wide * 4 + 1), power - 2));
        EXPECT_EQ(RealBits(RealOfParts(false, wide, power, false)), RealBits(plain)) << wide << " x 2^" << power;
        EXPECT_EQ(RealBits(RealOfParts(true, wide, power, true)), RealBits(-sticky)) << wide << " x 2^" << power << " and more";
        // A mantissa of one word, which is packed at once when the double holds it exactly,
        // out to the ends of the range, where it is not.
        uint64_t word = random() & 0xFFFF;
        int wordPower = static_cast<int>(random() % 2200) - 1150;
        double exact = static_cast<double>(std::ldexp(static_cast<long double>(word), wordPower));
        EXPECT_EQ(RealBits(RealOfParts(false, word, wordPower, false)), RealBits(exact)) << word << " x 2^" << wordPower;
        EXPECT_EQ(RealBits(RealOfParts(true, word, wordPower, false)), RealBits(-exact)) << word << " x 2^" << wordPower;
    }
    EXPECT_EQ(RealBits(RealOfParts(true, 3, -1, false)), RealBits(-1.5));
    EXPECT_EQ(RealBits(RealOfParts(false, 1, 1024, false)), RealBits(HUGE_VAL));
    EXPECT_EQ(RealBits(RealOfParts(false, 1, -1075, true)), RealBits(4.9406564584124654e-324)) << "a quarter above half the least: up";
    EXPECT_EQ(RealBits(RealOfParts(false, 1, -1075, false)), RealBits(0.0)) << "exactly half the least: to even";
    EXPECT_EQ(RealBits(NegateReal(2.0)), RealBits(-2.0));
    EXPECT_TRUE(RealIsFinite(1e308));
    EXPECT_FALSE(RealIsFinite(RealInfinity()));
    for (double positive : {RealInfinity(), 4.9406564584124654e-324, 1.0})
        EXPECT_TRUE(RealIsPositive(positive)) << positive;
    for (double notPositive : {0.0, -0.0, -RealInfinity(), std::nan(""), -std::nan(""), -1.0})
        EXPECT_FALSE(RealIsPositive(notPositive)) << notPositive;
    EXPECT_EQ(CompareReals(std::nan(""), 1.0), 2);
}

}  // namespace
