// The reading of any rate file bytes as a table, with a small configuration taken from the
// input's head: flags (the separator, Row=last, whole words, the decimal mark, an end
// text), up to eight search texts each with a position (-3 to 3, or column). Whatever the
// bytes, the reading ends with status 0 or with a number not above 0 (status 5), in a real
// run and in a trial alike, and leaves every entry in one of three states: converted from
// a number above 0 that the file holds, named missing where its text or header was found,
// or not found.
#include "core/records.h"
#include "core/report.h"
#include "fuzz/fuzz_support.h"
#include "rates/scanner.h"
#include "support/scan_model.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstring>

namespace {

// Takes a text of 1 to 8 bytes from the head; zero bytes, line ends and commas (which no
// search text holds) become 'A'.
bool TakeText(const uint8_t*& p, const uint8_t* end, std::string* text)
{
    if (p >= end)
        return false;
    size_t length = 1 + (*p++ & 7);
    if (static_cast<size_t>(end - p) < length)
        return false;
    text->clear();
    for (size_t i = 0; i < length; i++)
        *text += p[i] != 0 && p[i] != '\n' && p[i] != '\r' && p[i] != ',' ? static_cast<char>(p[i]) : 'A';
    p += length;
    return true;
}

// Runs the scan of the job as a table; false when it ended otherwise than with status 0
// or 5.
bool ReadAsTable(const ModelJob& job, const std::vector<bool>& byColumn, char separator, bool lastRow, bool trial,
                 const std::string& file)
{
    static CurrencyRecord records[CalcSlotCount];
    static JobSettings settings;
    SetUpScan(job, records, &settings);
    settings.cellSeparator = separator;
    settings.lastRow = lastRow ? 1 : 0;
    for (size_t i = 0; i < job.records.size(); i++)
        records[i].byColumn = byColumn[i];
    static TrialFaults faults;
    BeginTrial(trial ? &faults : nullptr);
    int saved = dup(2);
    int sink = open("/dev/null", O_WRONLY);
    if (saved < 0 || sink < 0 || dup2(sink, 2) < 0)
        abort();
    close(sink);
    bool ended = !RunTrapped([&] { ScanRateFile(&settings, records); });
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    if (ended && SimTrappedStatus() != 5) {
        fprintf(stderr, "the table's reading ended with status %d\n", SimTrappedStatus());
        BeginTrial(nullptr);
        return false;
    }
    for (size_t i = 0; !ended && i < job.records.size(); i++) {
        const CurrencyRecord* r = &records[i];
        bool converted = r->state == Converted;
        bool missing = r->state == Configured && r->doubt >= DoubtEmptyCell && r->foundAt != NoOffset;
        bool unfound = r->state == Configured && r->foundAt == NoOffset;
        bool faulty = trial && KeptFault(static_cast<int16_t>(i)) != nullptr;   // a number not above 0
        if (!(converted || missing || unfound || faulty)) {
            fprintf(stderr, "entry %zu (%s, position %d%s) in state %d, doubt %d, found at %lu, column %d, page %s%s\n",
                    i, r->searchText, r->position, r->byColumn ? ", by column" : "", r->state, r->doubt,
                    static_cast<unsigned long>(r->foundAt), r->cellColumn, r->pageText, trial ? ", a trial" : "");
            return false;
        }
        if (converted && (!(r->value > 0) ||   // (a value too large for a double is the computation's to refuse)
                          (strchr(r->pageText, '~') == nullptr && strstr(r->pageText, "...") == nullptr &&
                           file.find(r->pageText) == std::string::npos))) {
            fprintf(stderr, "entry %zu (%s) took %.17g from \"%s\", which the file lacks (column %d of the row at %lu)\n",
                    i, r->searchText, r->value, r->pageText, r->cellColumn, static_cast<unsigned long>(r->rowAt));
            return false;
        }
        if (r->foundAt != NoOffset && r->foundAt >= file.size()) {
            fprintf(stderr, "entry %zu found at %lu, past the file's end\n", i, static_cast<unsigned long>(r->foundAt));
            return false;
        }
    }
    BeginTrial(nullptr);   // (its faults are read above)
    ReleaseScan(records, &settings);
    return true;
}

}  // namespace

// The scan's error stream is set aside while it runs: a sanitizer's report goes to the
// fuzzer's own error stream all the same.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(2))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    ScratchDrive();
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    uint8_t flags = *p++;
    ModelJob job;
    const char separators[] = {',', ';', '|', '\t'};
    char separator = separators[flags & 3];
    bool lastRow = ((flags >> 2) & 1) != 0;
    job.wholeWords = ((flags >> 3) & 1) != 0;
    const char marks[] = {0, ',', '.', 0};
    job.decimalMark = marks[(flags >> 4) & 3];
    int count = 1 + (*p++ & 7);
    std::vector<bool> byColumn;
    for (int i = 0; i < count; i++) {
        ModelRecord record;
        if (!TakeText(p, end, &record.text) || p >= end)
            return 0;
        int position = *p++ % 8;   // 0: column; 1 to 3, and -1 to -3 (not with Row=last)
        byColumn.push_back(position == 0);
        record.position = position == 0 ? 0 : position <= 3 ? position : (lastRow ? position - 3 : 3 - position);
        job.records.push_back(record);
    }
    if ((flags & 0x40) != 0 && !TakeText(p, end, &job.endText))
        return 0;
    std::string file(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    WriteBytes(ScratchDrive() + "/rates.txt", p, static_cast<size_t>(end - p));
    if (!ReadAsTable(job, byColumn, separator, lastRow, false, file) ||
        !ReadAsTable(job, byColumn, separator, lastRow, true, file))
        abort();
    return 0;
}
