// The four-word numbers against 128-bit integers: carries and borrows through every word,
// the top word, and the shifts at 0 and at the full width.
#include "core/wide.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using U128 = unsigned __int128;

// SetWide takes the highest word first, while w[] keeps the lowest at index 0: 0x10000 must give
// w[1] = 1 and the other words 0.
Wide WideOf(uint64_t v)
{
    Wide x;
    SetWide(&x, static_cast<uint16_t>(v >> 48), static_cast<uint16_t>(v >> 32), static_cast<uint16_t>(v >> 16),
            static_cast<uint16_t>(v));
    return x;
}

// The casts come before the shifts because a uint16_t promotes to int, too narrow for a shift by
// 32 or 48.
uint64_t ValueOf(const Wide& x)
{
    return static_cast<uint64_t>(x.w[3]) << 48 | static_cast<uint64_t>(x.w[2]) << 32 |
           static_cast<uint64_t>(x.w[1]) << 16 | x.w[0];
}

// Edge values (a carry or borrow through every word, the top word alone) and random ones.
std::vector<uint64_t> Values()
{
    std::vector<uint64_t> values = {0, 1, 0xFFFF, 0x10000, 0xFFFFFFFF, 0xFFFFFFFFFFFF, 0x8000000000000000ull,
                                    0xFFFFFFFFFFFFFFFFull, 0xFFFF000000000000ull, 0x0000FFFF0000FFFFull};
    // The fixed seed makes every call return the same list, so a failure repeats.
    std::mt19937_64 random(23);
    // The second draw shifts by 0 to 63 bits, so short numbers turn up as well as full ones.
    for (int i = 0; i < 300; i++)
        values.push_back(random() >> (random() % 64));
    return values;
}

TEST(Wide, AddSubtractAndCompareAsIntegersDo)
{
    for (uint64_t a : Values()) {
        // a / 3 keeps the subtraction below in play, and a + ~a fills every word with ones without
        // a carry.
        for (uint64_t b : std::vector<uint64_t>{0, 1, 0xFFFF, 0xFFFFFFFFFFFFFFFFull, a, a / 3, ~a}) {
            Wide x = WideOf(a);
            Wide y = WideOf(b);
            // The sum replaces x and the carry out of the top word is returned: all ones plus 1
            // leaves 0 and returns 1.
            EXPECT_EQ(AddWide(&x, &y), (static_cast<U128>(a) + b) >> 64) << a << "+" << b;
            EXPECT_EQ(ValueOf(x), a + b);
            EXPECT_EQ(CompareWide(&y, &y), 0);
            // x holds the sum by now, so the comparison needs a fresh copy of a.
            Wide p = WideOf(a);
            EXPECT_EQ(CompareWide(&p, &y), a < b ? -1 : (a > b ? 1 : 0));
            if (a >= b) {
                Wide d = WideOf(a);
                SubtractWide(&d, &y);
                EXPECT_EQ(ValueOf(d), a - b) << a << "-" << b;
            }
        }
    }
}

TEST(Wide, ShiftsAndCountsBitsAtEveryWidth)
{
    for (uint64_t a : Values()) {
        for (int count = 0; count < 64; count++) {
            Wide l = WideOf(a);
            ShiftWideLeft(&l, static_cast<int16_t>(count));
            EXPECT_EQ(ValueOf(l), a << count) << a << "<<" << count;
            Wide r = WideOf(a);
            ShiftWideRight(&r, static_cast<int16_t>(count));
            EXPECT_EQ(ValueOf(r), a >> count) << a << ">>" << count;
        }
        for (int count : {0, 1, 15, 16, 17, 63, 64, 65, 1000}) {
            Wide s = WideOf(a);
            ShiftWideRightSticky(&s, count);
            uint64_t kept = count >= 64 ? 0 : a >> count;
            // A set bit among those shifted out must show in bit 0: 0x10000 by 17 keeps 0 but
            // gives 1. Counts from 64 up are handled apart, since C++ leaves such a shift of a
            // uint64_t undefined.
            bool lost = count >= 64 ? a != 0 : (a & ((1ull << count) - 1)) != 0;
            EXPECT_EQ(ValueOf(s), kept | (lost ? 1 : 0)) << a << " sticky>>" << count;
        }
        Wide x = WideOf(a);
        // The builtin is undefined for 0, hence the separate 64.
        EXPECT_EQ(LeadingZeros(&x), a == 0 ? 64 : __builtin_clzll(a)) << a;
        EXPECT_EQ(IsZeroWide(&x), a == 0);
    }
    // The counter is wider than a word so that it can pass 0xFFFF and end the loop.
    for (uint32_t word = 0; word <= 0xFFFF; word++)
        ASSERT_EQ(WordLength(static_cast<uint16_t>(word)), word == 0 ? 0 : 32 - __builtin_clz(word)) << word;
}

TEST(Wide, MultipliesAndDividesAsIntegersDo)
{
    std::vector<uint64_t> values = Values();
    for (uint64_t a : values) {
        for (uint64_t b : std::vector<uint64_t>{a, 0xFFFFFFFFFFFFFFFFull, 1, values[a % values.size()]}) {
            Wide x = WideOf(a);
            Wide y = WideOf(b);
            uint16_t product[8];
            MultiplyWide(&x, &y, product);
            U128 got = 0;
            for (int i = 7; i >= 0; i--)
                got = got << 16 | product[i];
            EXPECT_EQ(got, static_cast<U128>(a) * b) << a << "*" << b;
            // floor(n / d) for a d with its top bit set and a quotient of four words.
            uint64_t d = b | 0x8000000000000000ull;
            // The high half is a remainder by d and so below d, which keeps the quotient under
            // 2^64.
            U128 n = static_cast<U128>(a % d) << 64 | (a * 0x9E3779B97F4A7C15ull);
            uint16_t words[8];
            for (int i = 0; i < 8; i++)
                words[i] = static_cast<uint16_t>(n >> (16 * i));
            Wide divisor = WideOf(d);
            Wide q = DivideLong(words, &divisor);
            EXPECT_EQ(ValueOf(q), static_cast<uint64_t>(n / d)) << "quotient";
            // DivideLong leaves the remainder in the low four words of the dividend it was given.
            uint64_t rest = static_cast<uint64_t>(words[3]) << 48 | static_cast<uint64_t>(words[2]) << 32 |
                            static_cast<uint64_t>(words[1]) << 16 | words[0];
            EXPECT_EQ(rest, static_cast<uint64_t>(n % d)) << "remainder";
        }
    }
}

}  // namespace
