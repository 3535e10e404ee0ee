// Loads any bytes as Calc's environment file, converts every named slot and stores it:
// nothing is read or written outside the image, and the rewritten file differs from the
// input only in the re-encoded fields.
#include "calcenv/calcreal.h"
#include "calcenv/currency.h"
#include "fuzz/fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string env = ScratchDrive() + "/_dat/calc.env";
    WriteBytes(env, data, size);
    static CurrencyRecord records[CalcSlotCount];
    int16_t count = 0;
    if (!RunTrapped([&] { count = LoadCalcCurrencies(records); }) || count == 0)
        return 0;
    std::string expected(reinterpret_cast<const char*>(data), size);
    uint16_t base = static_cast<uint16_t>(data[6] | (data[7] << 8));
    for (int slot = 0; slot < CalcSlotCount; slot++) {
        if (records[slot].state != InCalc)
            continue;
        records[slot].state = Converted;
        records[slot].rate1 = 0.5 + slot;
        records[slot].rate2 = 1234.5678 * (slot + 1);
        EncodeCalcReal(records[slot].rate1, reinterpret_cast<uint8_t*>(&expected[base + 489 + 14 * slot]));
        EncodeCalcReal(records[slot].rate2, reinterpret_cast<uint8_t*>(&expected[base + 1217 + 14 * slot]));
    }
    if (!RunTrapped([&] { StoreCalcCurrencies(records); }))
        abort();
    if (ReadBytes(env) != expected)
        abort();
    return 0;
}
