// Four-word unsigned numbers, a word at a time: shifts by a count below 16 are one
// instruction a word, longer ones move whole words first.
#include "core/wide.h"

#include "platform/words.h"

namespace {

// The bits of each value of four bits up to its highest set one.
const uint8_t NibbleLength[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};

}  // namespace

int16_t WordLength(uint16_t word)
{
    int16_t length = 0;
    if (word >= 0x100) {
        word = static_cast<uint16_t>(word >> 8);
        length = 8;
    }
    if (word >= 0x10) {
        word = static_cast<uint16_t>(word >> 4);
        length = static_cast<int16_t>(length + 4);
    }
    return static_cast<int16_t>(length + NibbleLength[word]);
}

uint16_t AddWide(Wide* a, const Wide* b)
{
    uint16_t carry = 0;
    for (int16_t i = 0; i < 4; i++) {
        // Two words and a carry come to at most 0x1FFFF, so the upper half of the sum is the next
        // carry, 0 or 1.
        uint32_t sum = static_cast<uint32_t>(a->w[i]) + b->w[i] + carry;
        a->w[i] = static_cast<uint16_t>(sum);
        carry = static_cast<uint16_t>(sum >> 16);
    }
    return carry;
}

void SubtractWide(Wide* a, const Wide* b)
{
    uint16_t borrow = 0;
    for (int16_t i = 0; i < 4; i++) {
        // A negative difference wraps in 32 bits and leaves bit 16 set: 0 - 1 stores 0xFFFF and
        // borrows 1. The borrow out of the top word is dropped, hence the need for a >= b.
        uint32_t difference = static_cast<uint32_t>(a->w[i]) - b->w[i] - borrow;
        a->w[i] = static_cast<uint16_t>(difference);
        borrow = static_cast<uint16_t>((difference >> 16) & 1);
    }
}

void ShiftWideLeft(Wide* x, int16_t count)
{
    // Words move from the top down, so that each is read before it is overwritten.
    for (; count >= 16; count = static_cast<int16_t>(count - 16)) {
        x->w[3] = x->w[2];
        x->w[2] = x->w[1];
        x->w[1] = x->w[0];
        x->w[0] = 0;
    }
    // Without this return, back would be 16, a shift that C++ leaves undefined where int has 16
    // bits.
    if (count == 0)
        return;
    int16_t back = static_cast<int16_t>(16 - count);
    // The higher word goes first because it needs the old top bits of the one below: with count 4,
    // words 0x0001 and 0x8000 give 0x0018 on top.
    x->w[3] = static_cast<uint16_t>(x->w[3] << count | x->w[2] >> back);
    x->w[2] = static_cast<uint16_t>(x->w[2] << count | x->w[1] >> back);
    x->w[1] = static_cast<uint16_t>(x->w[1] << count | x->w[0] >> back);
    x->w[0] = static_cast<uint16_t>(x->w[0] << count);
}

void ShiftWideRight(Wide* x, int16_t count)
{
    // The mirror of the left shift: the lowest word is filled first, from words not yet changed.
    for (; count >= 16; count = static_cast<int16_t>(count - 16)) {
        x->w[0] = x->w[1];
        x->w[1] = x->w[2];
        x->w[2] = x->w[3];
        x->w[3] = 0;
    }
    if (count == 0)
        return;
    int16_t back = static_cast<int16_t>(16 - count);
    x->w[0] = static_cast<uint16_t>(x->w[0] >> count | x->w[1] << back);
    x->w[1] = static_cast<uint16_t>(x->w[1] >> count | x->w[2] << back);
    x->w[2] = static_cast<uint16_t>(x->w[2] >> count | x->w[3] << back);
    x->w[3] = static_cast<uint16_t>(x->w[3] >> count);
}

void ShiftWideRightSticky(Wide* x, int32_t count)
{
    if (count <= 0)
        return;
    // From 63 on, at most bit 63 could land in bit 0, where the sticky bit goes anyway, so the
    // result is just 1 or 0. This also keeps the word index below within 0 to 3.
    if (count >= 63) {
        uint16_t nonzero = IsZeroWide(x) ? 0 : 1;
        SetWide(x, 0, 0, 0, nonzero);
        return;
    }
    int16_t words = static_cast<int16_t>(count >> 4);
    int16_t bits = static_cast<int16_t>(count & 15);
    uint16_t lost = 0;
    for (int16_t i = 0; i < words; i++)
        lost |= x->w[i];
    // Keeps just the low bits that the shift drops, and must come before it: 0x28 shifted by 4
    // loses 8, so the result 2 becomes 3.
    if (bits != 0)
        lost |= static_cast<uint16_t>(x->w[words] << (16 - bits));
    ShiftWideRight(x, static_cast<int16_t>(count));
    if (lost != 0)
        x->w[0] |= 1;
}

int16_t LeadingZeros(const Wide* x)
{
    // Stopping at word 0 lets zero come out as 48 + 16 - 0 = 64.
    int16_t i = 3;
    while (i > 0 && x->w[i] == 0)
        i--;
    return static_cast<int16_t>(16 * (3 - i) + 16 - WordLength(x->w[i]));
}

void MultiplyWide(const Wide* a, const Wide* b, uint16_t* product)
{
    // The product is cleared before the factors are read, so it must not overlap either one.
    FillWords(product, 0, 8);
    // Row i adds into product[i] to product[i + 4]: the rows before it reach product[i + 3].
    // Written out, so that the 16-bit build keeps no count of rows in memory.
    const uint16_t* m = a->w;
    // A zero word of a would add nothing, so its row is skipped; a factor with zero words is
    // cheaper as a than as b.
    if (m[0] != 0)
        MultiplyAddRow(product, b->w, m[0]);
    if (m[1] != 0)
        MultiplyAddRow(product + 1, b->w, m[1]);
    if (m[2] != 0)
        MultiplyAddRow(product + 2, b->w, m[2]);
    if (m[3] != 0)
        MultiplyAddRow(product + 3, b->w, m[3]);
}

Wide DivideLong(uint16_t* n, const Wide* d)
{
    Wide quotient;
    const uint16_t top = d->w[3];
    const uint16_t next = d->w[2];
    // Before each step the words u[1] to u[4] are below d, so the quotient digit fits one word;
    // the remainder left by one step gives the next the same guarantee.
    for (int16_t j = 3; j >= 0; j--) {
        // The quotient word from the top two words of the remainder, at most two too large
        // after the test against the divisor's second word (Knuth's algorithm D).
        uint16_t* u = n + j;   // the remainder's words j to j + 4
        uint16_t estimate;
        uint32_t rest;
        bool restFits;
        // Here the word division's quotient would overflow, so the largest digit is taken. As u[4]
        // can only equal top, the rest is u[3] + top.
        if (u[4] >= top) {
            estimate = 0xFFFF;
            rest = static_cast<uint32_t>(u[3]) + top;
            restFits = rest <= 0xFFFF;
        } else {
            uint32_t division = DivideWords(u[4], u[3], top);
            estimate = static_cast<uint16_t>(division);
            rest = division >> 16;
            restFits = true;
        }
        // Lowering the estimate by one returns top to the rest. Once the rest exceeds a word, the
        // product can no longer be greater, and shifting it by 16 would overflow. With top at
        // least 0x8000 this takes two passes at most.
        while (restFits && MultiplyWords(estimate, next) > (rest << 16 | u[2])) {
            estimate--;
            rest += top;
            restFits = rest <= 0xFFFF;
        }
        // u -= estimate x d.
        uint16_t carry = 0;
        // The product's carry and the subtraction's borrow run side by side and are both settled
        // in u[4].
        uint16_t borrow = 0;
        for (int16_t i = 0; i < 4; i++) {
            uint32_t product = MultiplyAddWords(estimate, d->w[i], carry, 0);
            carry = static_cast<uint16_t>(product >> 16);
            uint32_t difference = static_cast<uint32_t>(u[i]) - static_cast<uint16_t>(product) - borrow;
            u[i] = static_cast<uint16_t>(difference);
            borrow = static_cast<uint16_t>((difference >> 16) & 1);
        }
        uint32_t last = static_cast<uint32_t>(u[4]) - carry - borrow;
        u[4] = static_cast<uint16_t>(last);
        // A nonzero upper half means that the subtraction went below zero.
        if ((last >> 16) != 0) {
            // One too large: add the divisor back.
            estimate--;
            uint16_t addCarry = 0;
            for (int16_t i = 0; i < 4; i++) {
                uint32_t sum = static_cast<uint32_t>(u[i]) + d->w[i] + addCarry;
                u[i] = static_cast<uint16_t>(sum);
                addCarry = static_cast<uint16_t>(sum >> 16);
            }
            // The carry out of the addition cancels the wrapped top word, 0xFFFF + 1 giving 0, so
            // the remainder is back in four words.
            u[4] = static_cast<uint16_t>(u[4] + addCarry);
        }
        quotient.w[j] = estimate;
    }
    return quotient;
}
