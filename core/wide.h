// Unsigned numbers of four 16-bit words, the lowest first, with the operations that the
// double arithmetic and the decimal conversions do on significands: each written a word
// at a time, with the processor's word multiplication and division (words.h).
#ifndef KAMBIO_WIDE_H
#define KAMBIO_WIDE_H

#include <stdint.h>

struct Wide {
    uint16_t w[4];
};

// x = the four words, the highest first.
inline void SetWide(Wide* x, uint16_t w3, uint16_t w2, uint16_t w1, uint16_t w0)
{
    x->w[0] = w0;
    x->w[1] = w1;
    x->w[2] = w2;
    x->w[3] = w3;
}

inline bool IsZeroWide(const Wide* x)
{
    return (x->w[0] | x->w[1] | x->w[2] | x->w[3]) == 0;
}
// -1, 0 or 1 as a is below, equal to or above b.
inline int16_t CompareWide(const Wide* a, const Wide* b)
{
    for (int16_t i = 3; i >= 0; i--)
        if (a->w[i] != b->w[i])
            return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}
// a += b; gives the carry out.
uint16_t AddWide(Wide* a, const Wide* b);
// a -= b, where a >= b.
void SubtractWide(Wide* a, const Wide* b);
// x <<= count and x >>= count, for count from 0 to 63.
void ShiftWideLeft(Wide* x, int16_t count);
void ShiftWideRight(Wide* x, int16_t count);
// x >>= count (any count from 0 up), bit 0 set when a nonzero bit was shifted out.
void ShiftWideRightSticky(Wide* x, int32_t count);
// The zero bits above the highest set one: 64 for zero.
int16_t LeadingZeros(const Wide* x);
// The bits of a word up to its highest set one: 0 for zero.
int16_t WordLength(uint16_t word);
// The eight-word product a x b.
void MultiplyWide(const Wide* a, const Wide* b, uint16_t* product);
// floor(n / d) for an eight-word n and a d whose top bit is set, where the quotient fits
// four words (n's top four words below d); n keeps the remainder in its low four words.
Wide DivideLong(uint16_t* n, const Wide* d);

#endif
