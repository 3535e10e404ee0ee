// Unsigned integers of up to 4,096 bits, for the exact decimal conversions in both
// directions. Values are kept in 16-bit limbs, least significant first.
#ifndef KAMBIO_BIGNUM_H
#define KAMBIO_BIGNUM_H

#include <stdint.h>

const int16_t LimbCapacity = 256;

struct BigNumber {
    int16_t length;                 // limbs in use; the top one is nonzero
    uint16_t limb[LimbCapacity];
};

// n = value.
void SetBigNumber(BigNumber* n, uint32_t value);
// n = the count words, the lowest first.
void SetBigWords(BigNumber* n, const uint16_t* words, int16_t count);
// to = from, copying only the limbs in use.
void CopyBig(BigNumber* to, const BigNumber* from);
// n = n x factor + addend, for a factor above 0.
void MultiplyBigAdd(BigNumber* n, uint16_t factor, uint16_t addend);
// n = n x 10^power, power >= 0.
void MultiplyBigByPowerOfTen(BigNumber* n, int32_t power);
// The number of bits up to the highest set one; 0 for zero.
int32_t BigBitLength(const BigNumber* n);
// True when that bit is set.
bool TestBigBit(const BigNumber* n, int32_t bit);
// True when any bit below that one is set.
bool AnyBigBitBelow(const BigNumber* n, int32_t bit);
// n = n x 2^bits; n = n / 2^bits, truncated.
void ShiftBigLeft(BigNumber* n, int32_t bits);
void ShiftBigRight(BigNumber* n, int32_t bits);
// -1, 0 or 1 as a is below, equal to or above b.
int16_t CompareBig(const BigNumber* a, const BigNumber* b);
// a = a + b; a = a - b, where a >= b.
void AddBig(BigNumber* a, const BigNumber* b);
void SubtractBig(BigNumber* a, const BigNumber* b);
// The low 64 bits.
uint64_t LowBigBits(const BigNumber* n);
// Divides a by b (b nonzero) when the quotient is below 2^quotientBits (at most 64):
// gives the quotient and leaves the remainder in a.
uint64_t DivideBig(BigNumber* a, const BigNumber* b, int16_t quotientBits);
// n = n / divisor, truncated; gives the remainder.
uint16_t DivideBigSmall(BigNumber* n, uint16_t divisor);
// n = value.
void SetBigNumber64(BigNumber* n, uint64_t value);

#endif
