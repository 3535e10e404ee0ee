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
    // The field holds the shortest decimal that converts back: decoding gives the value itself.
    if (DecodeCalcReal(field) != value)
        abort();
    return 0;
}
