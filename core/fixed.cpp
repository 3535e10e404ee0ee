// Fixed-point text of a double: the exact value times 10^decimals as a big integer,
// rounded half to even once, and its digits.
#include "core/fixed.h"

#include "core/bignum.h"
#include "core/powers.h"

#include "platform/words.h"

namespace {

// The most digits before the point: the largest double is below 1.8 x 10^308, 309 digits.
const int16_t WholeDigitsLimit = 309;

}  // namespace

int16_t FormatFixedDecimal(double value, int16_t decimals, char* text, int16_t room)
{
    int16_t length = 0;
    if (room < 1)
        return 0;
    text[0] = '\0';
    if (decimals < 0 || decimals > FixedDecimalsLimit)
        return 0;
    uint16_t words[4];
    SplitRealWords(value, words);
    if ((words[3] & 0x8000) != 0 && length < room - 1)
        text[length++] = '-';
    if ((words[3] & 0x7FF0) == 0x7FF0) {
        bool nan = (words[3] & 0x000F) != 0 || (words[2] | words[1] | words[0]) != 0;
        for (const char* special = nan ? "nan" : "inf"; *special != '\0' && length < room - 1; special++)
            text[length++] = *special;
        text[length] = '\0';
        return length;
    }
    uint16_t mantissa[4];
    int16_t power;
    SplitDouble(value, mantissa, &power);
    // value x 10^decimals, rounded half to even to an integer.
    BigNumber scaled;
    SetBigWords(&scaled, mantissa, 4);
    MultiplyBigByPowerOfTen(&scaled, decimals);
    if (power >= 0) {
        ShiftBigLeft(&scaled, power);
    } else {
        int32_t shift = -power;
        bool half = TestBigBit(&scaled, shift - 1);
        bool more = AnyBigBitBelow(&scaled, shift - 1);
        ShiftBigRight(&scaled, shift);
        if (half && (more || TestBigBit(&scaled, 0)))
            MultiplyBigAdd(&scaled, 1, 1);   // one more
    }
    // The digits, last first, four at a time, at least one before the point: the room
    // holds every digit the limits allow, and the four of the last group.
    char reversed[WholeDigitsLimit + FixedDecimalsLimit + WordTens];
    int16_t count = 0;
    while (scaled.length > 0 || count <= decimals) {
        uint16_t four = DivideBigSmall(&scaled, WordTenPowers[WordTens]);
        for (int16_t k = 0; k < WordTens; k++) {
            uint32_t division = DivideWords(0, four, 10);
            reversed[count++] = static_cast<char>('0' + (division >> 16));
            four = static_cast<uint16_t>(division);
        }
    }
    while (count > decimals + 1 && reversed[count - 1] == '0')
        count--;
    for (int16_t i = static_cast<int16_t>(count - 1); i >= 0 && length < room - 1; i--) {
        text[length++] = reversed[i];
        if (i == decimals && decimals > 0 && length < room - 1)
            text[length++] = '.';
    }
    text[length] = '\0';
    return length;
}
