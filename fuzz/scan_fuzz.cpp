// The scan of any rate file bytes against the plain model of its rules
// (tests/support/scan_model), with a small configuration taken from the input's head:
// flags (comments, a start text, the number of texts, whole words, the decimal mark), a
// byte for the start offset, an end text and a slot with no entry, up to eight search
// texts with their positions (1 to 3, and -1 to -8), the start and end texts. Every
// status, every message and every value must be the model's.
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

// Takes a text of 1 to 8 bytes from the head; zero bytes become 'A'.
bool TakeText(const uint8_t*& p, const uint8_t* end, std::string* text)
{
    if (p >= end)
        return false;
    size_t length = 1 + (*p++ & 7);
    if (static_cast<size_t>(end - p) < length)
        return false;
    text->clear();
    for (size_t i = 0; i < length; i++)
        *text += p[i] != 0 ? static_cast<char>(p[i]) : 'A';
    p += length;
    return true;
}

// Runs the scanner on the job, what it writes to the error stream collected: its outcome
// in the model's form. A trial goes on past a currency's fault: its outcome is then
// "first <status>" and the fault's message; without one, the real run's outcome.
ModelResult ScanWithScanner(const ModelJob& job, bool trial)
{
    static CurrencyRecord records[CalcSlotCount];
    static JobSettings settings;
    static const std::string errors = ScratchDrive() + "/errors.txt";
    SetUpScan(job, records, &settings);
    fflush(stderr);
    int saved = dup(2);
    int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || file < 0 || dup2(file, 2) < 0)
        abort();
    close(file);
    ModelResult result;
    int16_t returned = 0;
    static TrialFaults faults;
    BeginTrial(trial ? &faults : nullptr);
    bool ended = !RunTrapped([&] { returned = ScanRateFile(&settings, records); });
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    if (ended)
        result.status = SimTrappedStatus();
    else if (trial && FirstFaultStatus() != 0)
        result.out = "first " + std::to_string(FirstFaultStatus()) + "\n" + FirstFaultMessage();
    else
        result.out = ScanOutcome(returned, job, records);
    BeginTrial(nullptr);
    result.err = ReadBytes(errors);
    ReleaseScan(records, &settings);
    return result;
}

}  // namespace

// The scan's error stream goes to a file while it runs: a sanitizer's report goes to the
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
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    uint8_t flags = *p++;
    uint8_t more = *p++;
    ModelJob job;
    job.startOffset = more & 0x3F;
    job.skipComments = (flags & 1) != 0;
    job.wholeWords = ((flags >> 5) & 1) != 0;
    const char marks[] = {0, ',', '.', 0};
    job.decimalMark = marks[(flags >> 6) & 3];
    int count = 1 + ((flags >> 2) & 7);
    for (int i = 0; i < count; i++) {
        ModelRecord record;
        if (!TakeText(p, end, &record.text) || p >= end)
            return 0;
        int position = *p++ % 11;
        record.position = position < 3 ? position + 1 : 2 - position;
        job.records.push_back(record);
    }
    if ((more & 0x80) != 0)
        job.records.push_back(ModelRecord{"", 1});   // a slot in Calc with no entry
    if ((flags & 2) != 0 && !TakeText(p, end, &job.startText))
        return 0;
    if ((more & 0x40) != 0 && !TakeText(p, end, &job.endText))
        return 0;
    job.file.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    WriteBytes(ScratchDrive() + "/rates.txt", p, static_cast<size_t>(end - p));

    ModelResult expected = ModelScan(job);
    ModelResult actual = ScanWithScanner(job, false);
    if (actual.status != expected.status || actual.out != expected.out || actual.err != expected.err) {
        fprintf(stderr, "the scan is not the model's:\nstatus %d, model %d\n--- scan's output\n%s--- model's\n%s"
                        "--- scan's errors\n%s\n--- model's\n%s\n",
                actual.status, expected.status, actual.out.c_str(), expected.out.c_str(), actual.err.c_str(),
                expected.err.c_str());
        abort();
    }
    // The trial reads what the run reads: the same values, or the same first fault, or the
    // same end (its message without the key's prompt).
    ModelResult trial = ScanWithScanner(job, true);
    std::string message = expected.err;
    const std::string prompt = "Press any key to exit...";
    if (message.size() >= prompt.size() && message.compare(message.size() - prompt.size(), prompt.size(), prompt) == 0)
        message.erase(message.size() - prompt.size());
    if (expected.status == 5 && !message.empty() && message.back() == '\n')
        message.pop_back();
    bool agrees = expected.status == 0   ? trial.status == 0 && trial.out == expected.out
                  : expected.status == 5 ? trial.status == 0 && trial.out == "first 5\n" + message
                                         : trial.status == expected.status && trial.err == message;
    if (!agrees) {
        fprintf(stderr, "the trial's scan is not the run's:\nstatus %d, run %d\n--- trial's output\n%s\n"
                        "--- trial's errors\n%s\n--- the run's\n%s%s\n",
                trial.status, expected.status, trial.out.c_str(), trial.err.c_str(), expected.out.c_str(),
                expected.err.c_str());
        abort();
    }
    return 0;
}
