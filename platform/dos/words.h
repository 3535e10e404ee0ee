// Word arithmetic of the 16-bit processor that C++ has no one-instruction form for: the
// 32-bit product of two 16-bit words (MUL) and the division of a 32-bit number by a
// 16-bit word with a 16-bit quotient (DIV). The MS-DOS build's form, inline instructions;
// platform/host/words.h gives the same results in plain C++.
#ifndef KAMBIO_WORDS_H
#define KAMBIO_WORDS_H

#include <stdint.h>

// a x b.
uint32_t MultiplyWords(uint16_t a, uint16_t b);
#pragma aux MultiplyWords = \
    "mul dx"                \
    __parm [__ax] [__dx] __value [__dx __ax] __modify __exact [__ax __dx] __nomemory;

// a x b + c + d, which always fits 32 bits.
uint32_t MultiplyAddWords(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
#pragma aux MultiplyAddWords = \
    "mul dx"                   \
    "add ax, bx"               \
    "adc dx, 0"                \
    "add ax, cx"               \
    "adc dx, 0"                \
    __parm [__ax] [__dx] [__bx] [__cx] __value [__dx __ax] __modify __exact [__ax __dx] __nomemory;

// (high x 65536 + low) divided by divisor, where high < divisor: the remainder in the
// high 16 bits of the result, the quotient in the low 16.
uint32_t DivideWords(uint16_t high, uint16_t low, uint16_t divisor);
#pragma aux DivideWords = \
    "div bx"              \
    __parm [__dx] [__ax] [__bx] __value [__dx __ax] __modify __exact [__ax __dx] __nomemory;

#endif
