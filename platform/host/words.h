// Word arithmetic of the 16-bit processor that C++ has no one-instruction form for: the
// 32-bit product of two 16-bit words and the division of a 32-bit number by a 16-bit word
// with a 16-bit quotient. The host's form, plain C++; platform/dos/words.h gives the same
// results as the processor's MUL and DIV instructions.
#ifndef KAMBIO_WORDS_H
#define KAMBIO_WORDS_H

#include <stdint.h>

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

#endif
