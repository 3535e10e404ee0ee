// The big integers against 128-bit integers where those reach, and against themselves
// (a shift and its inverse, a division and its product) at the top of their capacity.
#include "core/bignum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using U128 = unsigned __int128;

// Cuts v into eight 16-bit words, the lowest first. A small v leaves zero words on top, which must
// not count in the length: ValueOf checks that on what it reads back.
BigNumber BigOf(U128 v)
{
    BigNumber n;
    uint16_t words[8];
    for (int i = 0; i < 8; i++)
        words[i] = static_cast<uint16_t>(v >> (16 * i));
    SetBigWords(&n, words, 8);
    return n;
}

// Rebuilds the integer from the top limb down and checks the form of each result on the way: no
// zero limb on top, and at most eight limbs, since a ninth would push the highest bits out of v.
U128 ValueOf(const BigNumber& n)
{
    EXPECT_LE(n.length, 8);
    EXPECT_TRUE(n.length == 0 || n.limb[n.length - 1] != 0) << "the top limb is nonzero";
    U128 v = 0;
    for (int i = n.length - 1; i >= 0; i--)
        v = v << 16 | n.limb[i];
    return v;
}

// Gives 0 for zero, as BigBitLength must for a number without limbs, and 17 for 0x10000.
int BitsOf(U128 v)
{
    int bits = 0;
    for (; v != 0; v >>= 1)
        bits++;
    return bits;
}

std::vector<U128> Values()
{
    std::vector<U128> values = {0, 1, 0xFFFF, 0x10000, 0xFFFFFFFF, ~static_cast<uint64_t>(0),
                                static_cast<U128>(1) << 64, (static_cast<U128>(1) << 100) - 1};
    // The fixed seed gives each test the same values on every run. The first shift spreads the
    // lengths, and the last leaves at most 100 bits.
    std::mt19937_64 random(58);
    for (int i = 0; i < 300; i++)
        values.push_back(((static_cast<U128>(random()) << 64 | random()) >> (random() % 128)) >> 28);   // room for a product by a word
    return values;
}

TEST(BigNumber, AddSubtractMultiplyAndCompareAsIntegersDo)
{
    for (U128 a : Values()) {
        for (U128 b : {static_cast<U128>(0), static_cast<U128>(1), a, a / 7, static_cast<U128>(0xFFFF)}) {
            BigNumber x = BigOf(a);
            BigNumber y = BigOf(b);
            EXPECT_EQ(CompareBig(&x, &y), a < b ? -1 : (a > b ? 1 : 0));
            AddBig(&x, &y);
            EXPECT_EQ(ValueOf(x), a + b);
            SubtractBig(&x, &y);   // a borrow through every limb that carried
            EXPECT_EQ(ValueOf(x), a);
        }
        // The sum's remainder is that of 0xFFFF alone: factor 10 leaves 5 and the quotient a +
        // 6553, factor 0xFFFF leaves 0 and a + 1. The division puts its quotient in x, so x's
        // product has to be checked before it.
        for (uint16_t factor : {1, 10, 10000, 0xFFFF}) {
            BigNumber x = BigOf(a);
            MultiplyBigAdd(&x, factor, 0xFFFF);   // a carry into a new top limb
            EXPECT_EQ(ValueOf(x), a * factor + 0xFFFF) << factor;
            EXPECT_EQ(DivideBigSmall(&x, factor), (a * factor + 0xFFFF) % factor);
            EXPECT_EQ(ValueOf(x), (a * factor + 0xFFFF) / factor);
        }
        // 10^9 is below 2^30, so 98 bits are the most whose product surely stays within 128.
        if (BitsOf(a) <= 98) {
            BigNumber t = BigOf(a);
            MultiplyBigByPowerOfTen(&t, 9);
            EXPECT_EQ(ValueOf(t), a * 1000000000u);
        }
    }
}

TEST(BigNumber, ShiftsAndTellsItsBits)
{
    for (U128 a : Values()) {
        BigNumber x = BigOf(a);
        int bits = BigBitLength(&x);
        EXPECT_EQ(bits, BitsOf(a));
        for (int shift : {0, 1, 15, 16, 17, 31, 32}) {
            // The expected a << shift would lose its top bits here: a value of 100 bits skips the
            // shifts by 31 and 32.
            if (bits + shift > 128)
                continue;
            BigNumber l = BigOf(a);
            ShiftBigLeft(&l, shift);
            EXPECT_EQ(ValueOf(l), a << shift) << shift;
            BigNumber r = BigOf(a);
            ShiftBigRight(&r, shift);
            EXPECT_EQ(ValueOf(r), a >> shift) << shift;
            EXPECT_EQ(TestBigBit(&x, shift), ((a >> shift) & 1) != 0);
            // Bits strictly below the place count: for 0x10000 the answer is false at 16, where
            // TestBigBit is true, and true at 17. Nothing lies below place 0.
            EXPECT_EQ(AnyBigBitBelow(&x, shift), shift > 0 && (a & ((static_cast<U128>(1) << shift) - 1)) != 0);
        }
        BigNumber gone = BigOf(a);
        ShiftBigRight(&gone, 200);
        EXPECT_EQ(gone.length, 0) << "shifted out whole";
        EXPECT_EQ(LowBigBits(&x), static_cast<uint64_t>(a));
    }
}

TEST(BigNumber, DividesWithTheQuotientBitsItIsGiven)
{
    std::mt19937_64 random(5);
    for (U128 a : Values()) {
        U128 d = (static_cast<U128>(random()) << 32 | random()) >> (random() % 90);
        if (d == 0)
            d = 3;
        U128 q = a / d;
        // DivideBig returns its quotient in 64 bits, so a pair with a longer one can't be
        // compared.
        if (q >> 64 != 0)
            continue;
        BigNumber n = BigOf(a);
        BigNumber den = BigOf(d);
        // A zero quotient still gets one bit. For 65535 / 3 = 21845 it is 15 bits. The call leaves
        // the remainder in n.
        int quotientBits = q == 0 ? 1 : BitsOf(q);   // the fewest it may be given
        EXPECT_EQ(DivideBig(&n, &den, static_cast<int16_t>(quotientBits)), static_cast<uint64_t>(q));
        EXPECT_EQ(ValueOf(n), a % d);
    }
}

TEST(BigNumber, WorksAtTheTopOfItsCapacity)
{
    // 10^1200 (3,987 bits) shifted up to the last limb and down again, and divided by 10^4
    // back to 1.
    BigNumber n;
    SetBigNumber(&n, 1);
    MultiplyBigByPowerOfTen(&n, 1200);
    int bits = BigBitLength(&n);
    EXPECT_EQ(bits, 3987);
    BigNumber up = n;
    ShiftBigLeft(&up, LimbCapacity * 16 - bits);
    EXPECT_EQ(up.length, LimbCapacity);
    EXPECT_EQ(BigBitLength(&up), LimbCapacity * 16);
    ShiftBigRight(&up, LimbCapacity * 16 - bits);
    EXPECT_EQ(CompareBig(&up, &n), 0);
    // Each round takes off four of the 1200 decimal places, so a remainder other than 0 means a
    // digit went wrong higher up.
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(DivideBigSmall(&n, 10000), 0) << i;
    EXPECT_EQ(n.length, 1);
    EXPECT_EQ(n.limb[0], 1);
    BigNumber zero;
    SetBigNumber64(&zero, 0);
    EXPECT_EQ(zero.length, 0);
    ShiftBigLeft(&zero, 100);
    EXPECT_EQ(zero.length, 0) << "zero stays zero";
}

}  // namespace
