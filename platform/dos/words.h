// Word arithmetic of the 16-bit processor that C++ has no one-instruction form for: the
// 32-bit product of two 16-bit words (MUL), a row of such products with their carries,
// the division of a 32-bit number by a 16-bit word with a 16-bit quotient (DIV), and sums
// and differences of five words with their carries (ADC, SBB).
// Also fills and copies of blocks a word at a time (REP STOSW, REP MOVSW), which the
// compiler's own memset and memcpy do a byte at a time when optimizing for size, and the
// words of a double as the compiler holds it in registers. The MS-DOS build's form,
// inline instructions; platform/pc/words.h gives the same results in plain C++. Every
// form here is an instruction sequence (#pragma aux) that only Open Watcom builds, so that
// the host's tests cannot run them: tests/dos/run_dos_tests.sh does, through the random
// full updates (tests/dos/random_cases.py) whose CALC.ENV must be byte for byte the host
// build's, and through the profile of dos/prof.cpp, which times each operation.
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

// to[0..4] = to[0..3] + b[0..3] x m, for a to[4] that is 0: one row of a product of
// four-word numbers.
void MultiplyAddRow(uint16_t* to, const uint16_t* b, uint16_t m);
#pragma aux MultiplyAddRow = \
    "mov ax, [si]"            \
    "mul cx"                  \
    "add ax, [di]"            \
    "adc dx, 0"               \
    "mov [di], ax"            \
    "mov bx, dx"              \
    "mov ax, [si+2]"          \
    "mul cx"                  \
    "add ax, bx"              \
    "adc dx, 0"               \
    "add ax, [di+2]"          \
    "adc dx, 0"               \
    "mov [di+2], ax"          \
    "mov bx, dx"              \
    "mov ax, [si+4]"          \
    "mul cx"                  \
    "add ax, bx"              \
    "adc dx, 0"               \
    "add ax, [di+4]"          \
    "adc dx, 0"               \
    "mov [di+4], ax"          \
    "mov bx, dx"              \
    "mov ax, [si+6]"          \
    "mul cx"                  \
    "add ax, bx"              \
    "adc dx, 0"               \
    "add ax, [di+6]"          \
    "adc dx, 0"               \
    "mov [di+6], ax"          \
    "mov [di+8], dx"          \
    __parm [__di] [__si] [__cx] __modify __exact [__ax __bx __dx];

// to = a + b and to = a - b over five words, modulo 2^80 (to may be a or b): the sums and
// differences of the shortest decimal's bounds.
void AddFiveWords(uint16_t* to, const uint16_t* a, const uint16_t* b);
#pragma aux AddFiveWords = \
    "mov ax, [si]"          \
    "add ax, [bx]"          \
    "mov [di], ax"          \
    "mov ax, [si+2]"        \
    "adc ax, [bx+2]"        \
    "mov [di+2], ax"        \
    "mov ax, [si+4]"        \
    "adc ax, [bx+4]"        \
    "mov [di+4], ax"        \
    "mov ax, [si+6]"        \
    "adc ax, [bx+6]"        \
    "mov [di+6], ax"        \
    "mov ax, [si+8]"        \
    "adc ax, [bx+8]"        \
    "mov [di+8], ax"        \
    __parm [__di] [__si] [__bx] __modify __exact [__ax];

void SubtractFiveWords(uint16_t* to, const uint16_t* a, const uint16_t* b);
#pragma aux SubtractFiveWords = \
    "mov ax, [si]"               \
    "sub ax, [bx]"               \
    "mov [di], ax"               \
    "mov ax, [si+2]"             \
    "sbb ax, [bx+2]"             \
    "mov [di+2], ax"             \
    "mov ax, [si+4]"             \
    "sbb ax, [bx+4]"             \
    "mov [di+4], ax"             \
    "mov ax, [si+6]"             \
    "sbb ax, [bx+6]"             \
    "mov [di+6], ax"             \
    "mov ax, [si+8]"             \
    "sbb ax, [bx+8]"             \
    "mov [di+8], ax"             \
    __parm [__di] [__si] [__bx] __modify __exact [__ax];

// The four words of a double, the lowest first, and the double of four words: the
// compiler passes and gives a double in AX (its top word), BX, CX and DX.
void SplitRealWords(double value, uint16_t* words);
#pragma aux SplitRealWords = \
    "mov [si], dx"           \
    "mov [si+2], cx"         \
    "mov [si+4], bx"         \
    "mov [si+6], ax"         \
    __parm [__ax __bx __cx __dx] [__si] __modify __exact [];

double JoinRealWords(const uint16_t* words);
#pragma aux JoinRealWords = \
    "mov dx, [si]"           \
    "mov cx, [si+2]"         \
    "mov bx, [si+4]"         \
    "mov ax, [si+6]"         \
    __parm [__si] __value [__ax __bx __cx __dx] __modify __exact [__ax __bx __cx __dx];

// count words at to, each the value.
void FillWords(void* to, uint16_t value, uint16_t count);
#pragma aux FillWords = \
    "push ds"            \
    "pop es"             \
    "rep stosw"          \
    __parm [__di] [__ax] [__cx] __modify __exact [__di __cx __es];

// count words from from to to; the two blocks do not overlap.
void CopyWords(void* to, const void* from, uint16_t count);
#pragma aux CopyWords = \
    "push ds"            \
    "pop es"             \
    "rep movsw"          \
    __parm [__di] [__si] [__cx] __modify __exact [__di __si __cx __es];

#endif
