// Numbers as the user reads them, in the trial's report and in the run's messages alike:
// a rate in the room a column gives it, and the change from an old rate to a new one.
#include "core/shown.h"

#include "core/format.h"
#include "core/real.h"
#include "core/shortest.h"

#include <string.h>

namespace {

const int16_t MaxDigits = DigitCount;

// The characters of a decimal in plain form: n significant digits, the first of them at
// the power of ten exponent.
int16_t PlainLength(int16_t n, int16_t exponent)
{
    if (exponent < 0)
        return static_cast<int16_t>(n - exponent + 1);
    int16_t fraction = n > exponent + 1 ? static_cast<int16_t>(n - exponent - 1) : 0;
    return static_cast<int16_t>(exponent + 1 + (fraction > 0 ? fraction + 1 : 0));
}

// Writes n significant digits of the 17 digit values in plain form, or with a power of
// ten when scientific.
void WriteDigits(const uint8_t* values, int16_t n, int16_t exponent, bool scientific, char* out)
{
    char digits[MaxDigits];
    for (int16_t i = 0; i < MaxDigits; i++)
        digits[i] = static_cast<char>('0' + values[i]);
    int16_t length = 0;
    if (scientific) {
        out[length++] = digits[0];
        if (n > 1)
            out[length++] = '.';
        for (int16_t i = 1; i < n; i++)
            out[length++] = digits[i];
        FormatText(out + length, 8, "e%d", exponent);
        return;
    }
    if (exponent < 0) {
        out[length++] = '0';
        out[length++] = '.';
        for (int16_t i = 0; i < -exponent - 1; i++)
            out[length++] = '0';
    }
    for (int16_t i = 0; i < n || i <= exponent; i++) {
        out[length++] = i < n ? digits[i] : '0';
        if (i == exponent && i + 1 < n)
            out[length++] = '.';
    }
    out[length] = '\0';
}

}  // namespace

void FormatNumber(double value, int16_t room, char* out)
{
    if (!RealIsPositiveFinite(value)) {
        FormatText(out, static_cast<int16_t>(room + 1), "%.0f", value);
        return;
    }
    uint8_t digits[MaxDigits];
    int16_t exponent;
    FormShortestDigits(value, digits, &exponent);
    int16_t n = MaxDigits;
    while (n > 1 && digits[n - 1] == 0)
        n--;
    bool scientific = false;
    while (PlainLength(n, exponent) > room) {
        int16_t fewer = exponent >= 0 ? static_cast<int16_t>(room - 1) : static_cast<int16_t>(room - 1 + exponent);
        if (exponent >= 0 && fewer <= exponent)
            fewer = static_cast<int16_t>(exponent + 1);   // a whole number
        if (fewer >= n)
            fewer = static_cast<int16_t>(n - 1);
        if (fewer < 1 || (exponent >= 0 && exponent + 1 > room)) {
            scientific = true;
            n = static_cast<int16_t>(room - 6 > 1 ? room - 6 : 1);
            if (n > MaxDigits)
                n = MaxDigits;
            RoundDigits(value, n, digits, &exponent);
            break;
        }
        n = fewer;
        RoundDigits(value, n, digits, &exponent);
    }
    WriteDigits(digits, n, exponent, scientific, out);
}

namespace {

const int16_t FactorRoom = 5;   // characters of a factor of change on the report

}  // namespace

bool IsLargeChange(double before, double after)
{
    // after > 2 x before, or 2 x after < before: the doubling is exact. Two positive normal
    // numbers of one binary exponent, as most rates and their old ones are, are neither.
    int16_t exponent = RealSignAndExponent(before);
    if (exponent > 0 && exponent < 0x7FF && exponent == RealSignAndExponent(after))
        return false;
    return RealIsPositiveFinite(before) &&
           (RealBelow(TwiceReal(before), after) || RealBelow(TwiceReal(after), before));
}

void FormatFactor(double before, double after, char* out)
{
    double ratio = DivideReals(after, before);
    bool up = RealBelow(before, after);
    out[0] = up ? 'x' : '/';
    FormatNumber(up ? ratio : DivideReals(1.0, ratio), FactorRoom, out + 1);
    if (strchr(out, '.') != 0 && strchr(out, 'e') == 0) {
        size_t length = strlen(out);   // the zeros a rounding left at the end
        while (out[length - 1] == '0')
            out[--length] = '\0';
        if (out[length - 1] == '.')
            out[--length] = '\0';
    }
}
