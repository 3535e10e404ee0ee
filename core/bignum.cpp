// Unsigned big integers in 16-bit limbs. Every operation keeps the top limb nonzero; a
// result beyond the capacity loses its top limbs (the callers' bounds keep within it).
// The loops work a limb at a time with the processor's own word multiplication, division
// and shifts (words.h), and bit counts are taken as 16-bit numbers: no number here has
// more than 4,096 bits.
#include "core/bignum.h"

#include "core/powers.h"
#include "core/wide.h"
#include "platform/words.h"

namespace {

// Works on the caller's numbers in place, carrying between limbs through 32-bit intermediates.
// Operations that may leave zero limbs on top end by cutting them off here, so zero has length 0.
// CompareBig and BigBitLength depend on that, as they judge size by the length and the top limb.
// Limbs at or above the length are leftovers, which readers treat as zero. Long division is put
// together from the copy, shift, compare and subtract operations.
void Trim(BigNumber* n)
{
    while (n->length > 0 && n->limb[n->length - 1] == 0)
        n->length--;
}

}  // namespace

void SetBigNumber(BigNumber* n, uint32_t value)
{
    n->limb[0] = static_cast<uint16_t>(value & 0xFFFF);
    n->limb[1] = static_cast<uint16_t>(value >> 16);
    n->length = 2;
    Trim(n);
}

void SetBigNumber64(BigNumber* n, uint64_t value)
{
    for (int16_t i = 0; i < 4; i++)
        n->limb[i] = static_cast<uint16_t>((value >> (16 * i)) & 0xFFFF);
    n->length = 4;
    Trim(n);
}

// Expects count within LimbCapacity; zero words on top are allowed and trimmed off.
void SetBigWords(BigNumber* n, const uint16_t* words, int16_t count)
{
    for (int16_t i = 0; i < count; i++)
        n->limb[i] = words[i];
    n->length = count;
    Trim(n);
}

void CopyBig(BigNumber* to, const BigNumber* from)
{
    for (int16_t i = 0; i < from->length; i++)
        to->limb[i] = from->limb[i];
    to->length = from->length;
}

uint64_t LowBigBits(const BigNumber* n)
{
    uint64_t value = 0;
    // Zero starts at index -1, so the loop is skipped and the result is 0.
    for (int16_t i = n->length < 4 ? static_cast<int16_t>(n->length - 1) : 3; i >= 0; i--)
        value = (value << 16) | n->limb[i];
    return value;
}

void MultiplyBigAdd(BigNumber* n, uint16_t factor, uint16_t addend)
{
    uint16_t carry = addend;
    uint16_t* limb = n->limb;
    // The carry starts as the addend and always fits a word: 65535 x 65535 + 65535 is still below
    // 2^32. For zero the loop does not run and a nonzero addend becomes the first limb.
    for (int16_t i = n->length; i > 0; i--) {
        uint32_t product = MultiplyAddWords(*limb, factor, carry, 0);
        *limb++ = static_cast<uint16_t>(product);
        carry = static_cast<uint16_t>(product >> 16);
    }
    if (carry != 0 && n->length < LimbCapacity)
        n->limb[n->length++] = carry;
}

void MultiplyBigByPowerOfTen(BigNumber* n, int32_t power)
{
    // A power of 10 goes as 10^4, 10^4 and 10^2, each factor fitting one word.
    for (; power >= WordTens; power -= WordTens)
        MultiplyBigAdd(n, WordTenPowers[WordTens], 0);
    if (power > 0)
        MultiplyBigAdd(n, WordTenPowers[power], 0);
}

int32_t BigBitLength(const BigNumber* n)
{
    if (n->length == 0)
        return 0;
    return static_cast<int16_t>((n->length - 1) * 16 + WordLength(n->limb[n->length - 1]));
}

bool TestBigBit(const BigNumber* n, int32_t bit)
{
    // Compared in 32 bits, before the narrowing below; bits outside the limbs in use read as
    // clear.
    if (bit < 0 || bit >= static_cast<int32_t>(n->length) * 16)
        return false;
    int16_t at = static_cast<int16_t>(bit);
    return ((n->limb[at >> 4] >> (at & 15)) & 1) != 0;
}

bool AnyBigBitBelow(const BigNumber* n, int32_t bit)
{
    if (bit <= 0)
        return false;
    int16_t whole = static_cast<int16_t>(bit >> 4);
    for (int16_t i = 0; i < whole && i < n->length; i++)
        if (n->limb[i] != 0)
            return true;
    if (whole >= n->length)
        return false;
    // For bit 20, limb 0 was tested whole and the mask 15 takes the low four bits of limb 1; a
    // multiple of 16 gives mask 0.
    uint16_t mask = static_cast<uint16_t>((1u << (bit & 15)) - 1);
    return (n->limb[whole] & mask) != 0;
}

void ShiftBigLeft(BigNumber* n, int32_t bits)
{
    if (n->length == 0 || bits <= 0)
        return;
    int16_t limbs = static_cast<int16_t>(bits >> 4);
    int16_t rest = static_cast<int16_t>(bits & 15);
    int16_t length = static_cast<int16_t>(n->length + limbs + 1);
    if (length > LimbCapacity)
        length = LimbCapacity;
    int16_t from = static_cast<int16_t>(length - 1 - limbs);   // the source of the top limb
    // From the top down, because the sources lie at or below the target and must be read before
    // they are overwritten. Two limbs moved up 20 bits give length 4, with limb 3 taking the top
    // four bits of old limb 1.
    for (int16_t i = static_cast<int16_t>(length - 1); i >= limbs; i--, from--) {
        uint16_t high = from < n->length ? n->limb[from] : 0;
        uint16_t low = from >= 1 ? n->limb[from - 1] : 0;
        // With rest 0 the other branch would shift by 16, a limb's full width.
        n->limb[i] = rest == 0 ? high : static_cast<uint16_t>(high << rest | low >> (16 - rest));
    }
    // Cleared only now, since these limbs were sources above.
    for (int16_t i = 0; i < limbs && i < length; i++)
        n->limb[i] = 0;
    n->length = length;
    Trim(n);
}

void ShiftBigRight(BigNumber* n, int32_t bits)
{
    if (bits <= 0)
        return;
    int32_t limbs32 = bits >> 4;
    if (limbs32 >= n->length) {
        n->length = 0;
        return;
    }
    int16_t limbs = static_cast<int16_t>(limbs32);
    int16_t rest = static_cast<int16_t>(bits & 15);
    int16_t length = static_cast<int16_t>(n->length - limbs);
    // From the bottom up, the reverse of ShiftBigLeft, as the sources lie at or above the target.
    for (int16_t i = 0; i < length; i++) {
        uint16_t low = n->limb[i + limbs];
        uint16_t high = (i + limbs + 1 < n->length) ? n->limb[i + limbs + 1] : 0;
        n->limb[i] = rest == 0 ? low : static_cast<uint16_t>(low >> rest | high << (16 - rest));
    }
    n->length = length;
    Trim(n);
}

int16_t CompareBig(const BigNumber* a, const BigNumber* b)
{
    // Enough to decide, because top limbs are nonzero.
    if (a->length != b->length)
        return a->length < b->length ? -1 : 1;
    for (int16_t i = static_cast<int16_t>(a->length - 1); i >= 0; i--)
        if (a->limb[i] != b->limb[i])
            return a->limb[i] < b->limb[i] ? -1 : 1;
    return 0;
}

void AddBig(BigNumber* a, const BigNumber* b)
{
    uint16_t carry = 0;
    int16_t length = a->length > b->length ? a->length : b->length;
    for (int16_t i = 0; i < length; i++) {
        uint32_t sum = static_cast<uint32_t>(carry) + (i < a->length ? a->limb[i] : 0) + (i < b->length ? b->limb[i] : 0);
        a->limb[i] = static_cast<uint16_t>(sum);
        carry = static_cast<uint16_t>(sum >> 16);
    }
    a->length = length;
    if (carry != 0 && a->length < LimbCapacity)
        a->limb[a->length++] = carry;
}

void SubtractBig(BigNumber* a, const BigNumber* b)
{
    uint16_t borrow = 0;
    for (int16_t i = 0; i < a->length; i++) {
        // Kept in 32 bits: limb 0xFFFF plus a borrow is 0x10000, which leaves the limb of a
        // unchanged and borrows again.
        uint32_t take = static_cast<uint32_t>(i < b->length ? b->limb[i] : 0) + borrow;
        uint16_t have = a->limb[i];
        borrow = have < take ? 1 : 0;
        a->limb[i] = static_cast<uint16_t>(have - take);
    }
    Trim(a);
}

uint64_t DivideBig(BigNumber* a, const BigNumber* b, int16_t quotientBits)
{
    BigNumber shifted;   // the divisor as it moves down
    CopyBig(&shifted, b);
    ShiftBigLeft(&shifted, quotientBits);
    uint64_t quotient = 0;
    // Before each step a is below the shifted divisor, so halving that allows one subtraction at
    // most. 13 by 3 with 3 bits tries 12, 6 and 3: quotient binary 100, remainder 1.
    for (int16_t bit = static_cast<int16_t>(quotientBits - 1); bit >= 0; bit--) {
        ShiftBigRight(&shifted, 1);
        quotient <<= 1;
        if (CompareBig(a, &shifted) >= 0) {
            SubtractBig(a, &shifted);
            quotient |= 1;
        }
    }
    return quotient;
}

uint16_t DivideBigSmall(BigNumber* n, uint16_t divisor)
{
    uint16_t rest = 0;
    uint16_t* limb = n->limb + n->length;
    // From the top limb down, each remainder going in as the high word of the next division. It
    // stays below the divisor, so each quotient fits a word: 65536 by 10 gives limbs 0 and 6553,
    // remainder 6.
    for (int16_t i = n->length; i > 0; i--) {
        uint32_t division = DivideWords(rest, *--limb, divisor);
        *limb = static_cast<uint16_t>(division);
        rest = static_cast<uint16_t>(division >> 16);
    }
    Trim(n);
    return rest;
}

