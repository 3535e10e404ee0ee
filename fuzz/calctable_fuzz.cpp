// Loads any bytes as Calc's environment file, converts every named slot and stores it:
// nothing is read or written outside the image, the backup holds the input exactly
// whenever the load got as far as writing it (and the old backup otherwise), and the
// rewritten file differs from the input only in the re-encoded fields. Then the same bytes
// as the whole replacement of an update cut short, with Calc's file missing: the run puts
// them in place exactly when they are a whole Calc file, and leaves them alone otherwise.
#include "calcenv/calcreal.h"
#include "calcenv/calctable.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <unistd.h>

namespace {

const char OldBackup[] = "the backup of an earlier run";

// A whole Calc file as a replacement cut short must be to be put in place: the magic,
// the table base, the tables inside the file, and less than 64 KB.
bool IsWholeCalcFile(const uint8_t* data, size_t size)
{
    if (size < 8 || memcmp(data, "HPCNF1", 6) != 0 || size > 65535)
        return false;
    size_t base = data[6] | (data[7] << 8);
    return base + 1825 <= size;
}

void CheckUpdate(const uint8_t* data, size_t size)
{
    const std::string env = ScratchDrive() + "/_dat/calc.env";
    const std::string bak = ScratchDrive() + "/_dat/calc.bak";
    WriteBytes(env, data, size);
    WriteBytes(bak, reinterpret_cast<const uint8_t*>(OldBackup), sizeof OldBackup - 1);
    static CurrencyRecord records[CalcSlotCount];
    int16_t count = 0;
    bool loaded = RunTrapped([&] { count = LoadCalcCurrencies(records); });
    // The backup is written once the file is read: it is neither empty nor 64 KB or more.
    const std::string input(reinterpret_cast<const char*>(data), size);
    bool backedUp = size > 0 && size <= 65535;
    if (ReadBytes(bak) != (backedUp ? input : std::string(OldBackup)))
        abort();
    if (!loaded || count == 0)
        return;
    std::string expected = input;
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
    if (ReadBytes(env) != expected || ReadBytes(bak) != input)
        abort();
}

void CheckCutShortRecovery(const uint8_t* data, size_t size)
{
    const std::string env = ScratchDrive() + "/_dat/calc.env";
    const std::string whole = ScratchDrive() + "/_dat/calc.$$$";
    const std::string bak = ScratchDrive() + "/_dat/calc.bak";
    unlink(env.c_str());
    WriteBytes(whole, data, size);
    WriteBytes(bak, reinterpret_cast<const uint8_t*>(OldBackup), sizeof OldBackup - 1);
    static CurrencyRecord records[CalcSlotCount];
    if (RunTrapped([&] { LoadCalcCurrencies(records); }))
        abort();   // a finished update, or a missing Calc file, ends the run
    const std::string input(reinterpret_cast<const char*>(data), size);
    bool finished = IsWholeCalcFile(data, size);
    if (SimTrappedStatus() != (finished ? 0 : 1))
        abort();
    if (finished ? (ReadBytes(env) != input || access(whole.c_str(), F_OK) == 0)
                 : (access(env.c_str(), F_OK) == 0 || ReadBytes(whole) != input))
        abort();
    if (ReadBytes(bak) != OldBackup)
        abort();   // the backup still holds Calc's file from before the update
    unlink(whole.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckUpdate(data, size);
    CheckCutShortRecovery(data, size);
    return 0;
}
