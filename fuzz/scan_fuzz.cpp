// Scans any rate file bytes with a small configuration taken from the input's head:
// flags (comments, start text, the number of texts, whole words, the decimal mark), a
// start offset, up to eight search texts with their positions, a start text.
#include "calcenv/currency.h"
#include "core/records.h"
#include "fuzz/fuzz_support.h"
#include "rates/scanner.h"

#include <cstring>

namespace {

// Takes a text of 1 to 8 bytes from the head; zero bytes become 'A'.
bool TakeText(const uint8_t*& p, const uint8_t* end, char* text)
{
    if (p >= end)
        return false;
    size_t length = 1 + (*p++ & 7);
    if (static_cast<size_t>(end - p) < length)
        return false;
    for (size_t i = 0; i < length; i++)
        text[i] = p[i] != 0 ? static_cast<char>(p[i] >= 'a' && p[i] <= 'z' ? p[i] - 'a' + 'A' : p[i]) : 'A';
    text[length] = '\0';
    p += length;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    uint8_t flags = *p++;
    int32_t offset = *p++ & 0x3F;
    int count = 1 + ((flags >> 2) & 7);
    static char texts[CalcSlotCount][16];
    static char startText[16];
    static CurrencyRecord records[CalcSlotCount];
    memset(records, 0, sizeof records);
    for (int i = 0; i < count; i++) {
        if (!TakeText(p, end, texts[i]) || p >= end)
            return 0;
        records[i].state = Configured;
        records[i].searchText = texts[i];
        records[i].position = static_cast<int16_t>(1 + (*p++ % 3));
        strcpy(records[i].name, "X");
    }
    records[count].state = Base;
    JobSettings job;
    InitJobSettings(&job);
    job.skipComments = flags & 1;
    job.wholeWords = (flags >> 5) & 1;
    const char marks[] = {0, ',', '.', 0};
    job.decimalMark = marks[(flags >> 6) & 3];
    job.startOffset = offset;
    if ((flags & 2) != 0) {
        if (!TakeText(p, end, startText))
            return 0;
        job.startText = startText;
    }
    const std::string rates = ScratchDrive() + "/rates.txt";
    WriteBytes(rates, p, static_cast<size_t>(end - p));
    static char dataFile[] = "c:rates.txt";
    job.dataFile = dataFile;
    if (RunTrapped([&] { ScanRateFile(&job, records); }))
        for (int i = 0; i < count; i++)
            if (records[i].state == Converted && !(records[i].value > 0.0))
                abort();
    return 0;
}
