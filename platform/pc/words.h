// Word arithmetic of the 16-bit processor that C++ has no one-instruction form for: the
// 32-bit product of two 16-bit words, a row of such products with their carries, the
// division of a 32-bit number by a 16-bit word with a 16-bit quotient, and sums and
// differences of five words; fills and copies of words; and the words of a double. The host's form,
// plain C++; platform/dos/words.h gives the same results with the processor's MUL, DIV,
// ADC, SBB and REP STOSW instructions, and the registers the compiler holds a double in.
#ifndef KAMBIO_WORDS_H
#define KAMBIO_WORDS_H

#include <stdint.h>
#include <string.h>

// a x b.
inline uint32_t MultiplyWords(uint16_t a, uint16_t b)
{
    return static_cast<uint32_t>(a) * b;
}

// a x b + c + d, which always fits 32 bits.
inline uint32_t MultiplyAddWords(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return static_cast<uint32_t>(a) * b + c + d;
}

// (high x 65536 + low) divided by divisor, where high < divisor: the remainder in the
// high 16 bits of the result, the quotient in the low 16.
inline uint32_t DivideWords(uint16_t high, uint16_t low, uint16_t divisor)
{
    uint32_t n = static_cast<uint32_t>(high) << 16 | low;
    return (n % divisor) << 16 | (n / divisor);
}

// to[0..4] = to[0..3] + b[0..3] x m, for a to[4] that is 0: one row of a product of
// four-word numbers.
inline void MultiplyAddRow(uint16_t* to, const uint16_t* b, uint16_t m)
{
    uint32_t carry = 0;
    for (int i = 0; i < 4; i++) {
        uint32_t sum = static_cast<uint32_t>(m) * b[i] + to[i] + carry;
        to[i] = static_cast<uint16_t>(sum);
        carry = sum >> 16;
    }
    to[4] = static_cast<uint16_t>(carry);
}

// to = a + b and to = a - b over five words, modulo 2^80 (to may be a or b).
inline void AddFiveWords(uint16_t* to, const uint16_t* a, const uint16_t* b)
{
    uint32_t carry = 0;
    for (int i = 0; i < 5; i++) {
        uint32_t sum = static_cast<uint32_t>(a[i]) + b[i] + carry;
        to[i] = static_cast<uint16_t>(sum);
        carry = sum >> 16;
    }
}

inline void SubtractFiveWords(uint16_t* to, const uint16_t* a, const uint16_t* b)
{
    uint32_t borrow = 0;
    for (int i = 0; i < 5; i++) {
        uint32_t difference = static_cast<uint32_t>(a[i]) - b[i] - borrow;
        to[i] = static_cast<uint16_t>(difference);
        borrow = (difference >> 16) & 1;
    }
}

// The four words of a double, the lowest first, and the double of four words.
inline void SplitRealWords(double value, uint16_t* words)
{
    memcpy(words, &value, sizeof value);
}

inline double JoinRealWords(const uint16_t* words)
{
    double value;
    memcpy(&value, words, sizeof value);
    return value;
}

// count words at to, each the value.
inline void FillWords(void* to, uint16_t value, uint16_t count)
{
    uint8_t* at = static_cast<uint8_t*>(to);
    for (uint16_t i = 0; i < count; i++, at += 2)
        memcpy(at, &value, 2);
}

// count words from from to to; the two blocks do not overlap.
inline void CopyWords(void* to, const void* from, uint16_t count)
{
    memcpy(to, from, static_cast<size_t>(count) * 2);
}

#endif
