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
