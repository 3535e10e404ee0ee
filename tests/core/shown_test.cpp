// The large change a run names: a new rate more than twice the old one or less than half
// of it, as the exact doubling says, on ordinary rates and at the edges of the quick
// answer that two numbers of one binary exponent give.
#include "core/shown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

bool Expected(double before, double after)
{
    if (!(before > 0.0) || std::isinf(before))
        return false;
    return after > 2.0 * before || 2.0 * after < before;
}

TEST(LargeChange, IsMoreThanTwiceOrLessThanHalfTheOldRate)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    const double pairs[][2] = {
        {1.0, 1.99},  {1.0, 2.0},   {1.0, std::nextafter(2.0, 3.0)},   {1.0, 0.5}, {1.0, std::nextafter(0.5, 0.0)},
        {1.5, 1.9},   {1.9, 1.0},   {1.0, 4.0},   {4.0, 1.0},   {0.75, 1.49}, {0.75, 1.51}, {1.0, -1.0},
        {0.0, 1.0},   {-1.0, -1.5}, {inf, 1.0},   {1.0, inf},   {tiny, 2 * tiny}, {tiny, 3 * tiny},
        {1.0, std::nan("")},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(IsLargeChange(p[0], p[1]), Expected(p[0], p[1])) << p[0] << " -> " << p[1];
    std::mt19937_64 random(2027);
    std::uniform_real_distribution<double> factor(0.3, 3.3);
    for (int i = 0; i < 100000; i++) {
        double before = std::ldexp(1.0 + (random() >> 12) * 0x1p-52, static_cast<int>(random() % 40) - 20);
        double after = before * factor(random);
        ASSERT_EQ(IsLargeChange(before, after), Expected(before, after)) << before << " -> " << after;
    }
}

}  // namespace

// A rate in the room a column gives it: the shortest decimal that reads back as the
// value when it fits, else rounded to fewer digits, else with a power of ten.
TEST(ShownNumber, IsTheShortestDecimalThatFitsTheRoomElseRoundedElseScientific)
{
    struct Case {
        double value;
        int16_t room;
        const char* shown;
    };
    const Case cases[] = {
        {1.0823, 18, "1.0823"},       {1.0823, 5, "1.082"},
        {0.1, 5, "0.1"},              {1.0 / 3.0, 18, "0.3333333333333333"},
        {1.0 / 3.0, 9, "0.3333333"},  {123456.789, 9, "123456.79"},
        {123456.789, 5, "1e5"},       {0.000123456789, 9, "0.0001235"},
        {99999.96, 5, "1e5"},         {1234567.0, 9, "1234567"},
        {1e22, 18, "1.00000000000e22"}, {6.02214076e23, 9, "6.02e23"},
        {1.7976931348623157e308, 5, "2e308"}, {4.9406564584124654e-324, 9, "4.94e-324"},
        {0.0, 5, "0"},                {-1.5, 9, "-2"},
    };
    for (const Case& c : cases) {
        char out[40];
        FormatNumber(c.value, c.room, out);
        EXPECT_STREQ(out, c.shown) << c.value << " in " << c.room;
    }
}
