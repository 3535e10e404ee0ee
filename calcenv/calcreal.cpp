// Calc's decimal real codec. Decoding converts the field's digits with the shared decimal
// conversion; encoding writes the shortest decimal that converts back to the same double.
#include "calcenv/calcreal.h"

#include "core/decimal.h"
#include "core/shortest.h"
#include "core/real.h"

#include <string.h>

namespace {

const int16_t MantissaDigits = 17;

}  // namespace

double DecodeCalcReal(const uint8_t* field)
{
    // The exponent's digits: a nibble above 9 makes no Calc number. Beyond four digits
    // the value is 0 or infinite whatever the mantissa, as it is for 9999.
    bool negative = (field[2] >> 4) == 9;
    uint8_t pairs[3];
    for (int16_t i = 0; i < 3; i++) {
        uint8_t high = static_cast<uint8_t>(field[i] >> 4);
        uint8_t low = static_cast<uint8_t>(field[i] & 0x0F);
        if (high > 9 || low > 9)
            return 0.0;
        if (negative) {
            high = static_cast<uint8_t>(9 - high);
            low = static_cast<uint8_t>(9 - low);
        }
        pairs[i] = static_cast<uint8_t>(high * 10 + low);
    }
    int16_t exponent = pairs[2] != 0 ? 9999 : static_cast<int16_t>(pairs[1] * 100 + pairs[0]);
    if (negative)
        exponent = static_cast<int16_t>(-(exponent + 1));   // the nines' complement is |e| - 1
    // M1 is byte 12's low nibble, then two digits to a byte from byte 11 down to byte 4,
    // the high nibble first: M1 and four groups of four digits.
    uint16_t groups[5];
    groups[0] = static_cast<uint16_t>(field[12] & 0x0F);
    uint16_t bad = groups[0] > 9 ? 1 : 0;
    const uint8_t* pair = field + 10;   // bytes 10 and 11, then 8 and 9, down to 4 and 5
    for (int16_t g = 1; g < 5; g++, pair -= 2) {
        // The two bytes as a word hold four digits, the first in the top nibble. Adding 6
        // to each carries out of those above 9; a byte less 6 for each ten is its number.
        uint16_t word = static_cast<uint16_t>(pair[0] | pair[1] << 8);
        bad |= static_cast<uint16_t>(((word + 0x6666u) ^ word ^ 0x6666u) & 0x1110u);
        bad |= word >= 0xA000 ? 1 : 0;
        uint16_t pairs = static_cast<uint16_t>(word - 6 * ((word >> 4) & 0x0F0F));
        groups[g] = static_cast<uint16_t>((pairs >> 8) * 100 + (pairs & 0xFF));
    }
    if (bad != 0)
        return 0.0;
    // M1 stands before the point: the digits as an integer count 10^(exponent - 16).
    return ConvertDecimalGroups(groups, 5, exponent - (MantissaDigits - 1));
}

bool EncodeCalcReal(double value, uint8_t* field)
{
    // Neither zero, a negative, an infinity nor a NaN has an encoding; NaN fails every test.
    if (!RealIsPositiveFinite(value))
        return false;
    // The digits are those Calc stores when the number is typed: the shortest decimal
    // that reads back as this very double.
    uint8_t digits[MantissaDigits];
    int16_t exponent;
    FormShortestDigits(value, digits, &exponent);
    // A negative exponent e is stored as 1000000 + e: 999 and the three digits of 1000 + e
    // (the shortest decimal's exponent lies within +-999).
    bool negative = exponent < 0;
    int16_t low = static_cast<int16_t>(negative ? 1000 + exponent : exponent);
    field[2] = static_cast<uint8_t>(negative ? 0x99 : 0x00);
    field[1] = static_cast<uint8_t>((negative ? 0x90 : 0x00) | low / 100);
    field[0] = static_cast<uint8_t>((low / 10 % 10) << 4 | low % 10);
    field[12] = digits[0];
    uint8_t* byte = field + 11;
    for (const uint8_t* pair = digits + 1; pair != digits + MantissaDigits; pair += 2)
        *byte-- = static_cast<uint8_t>(pair[0] << 4 | pair[1]);
    return true;
}

bool SameCalcDigits(const uint8_t* a, const uint8_t* b)
{
    return memcmp(a, b, 3) == 0 && memcmp(a + 4, b + 4, 9) == 0;
}

void CopyCalcDigits(const uint8_t* from, uint8_t* to)
{
    memcpy(to, from, 3);
    memcpy(to + 4, from + 4, 9);
}
