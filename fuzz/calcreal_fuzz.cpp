// Decodes any 14 bytes; encodes any positive finite double and decodes it back.
#include "calcenv/calcreal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 14)
        return 0;
    double decoded = DecodeCalcReal(data);
    if (!(decoded >= 0.0))
        abort();   // never negative, never NaN
    if (size < 22)
        return 0;
    double value;
    memcpy(&value, data + 14, sizeof value);
    value = std::fabs(value);
    if (!(value > 0.0) || !std::isfinite(value))
        return 0;
    uint8_t field[14];
    memcpy(field, data, 14);
    EncodeCalcReal(value, field);
    if (field[3] != data[3] || field[13] != data[13] || (field[12] >> 4) != 0)
        abort();
    double back = DecodeCalcReal(field);
    if (!(back >= 0.0))
        abort();
    // Normalising costs up to one rounding a decade: 13 digits hold at the ends of the
    // range, so a value within that of the largest double may come back as infinity.
    if (std::isinf(back) && value < 1.797693134862e308)
        abort();
    if (std::isfinite(back) && value >= 2.2250738585072014e-308 && std::fabs(back / value - 1.0) > 1e-13)
        abort();
    return 0;
}
