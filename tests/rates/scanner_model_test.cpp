// The scanner against the plain model of its rules (support/scan_model), on random rate
// files and texts chosen to make matchers overlap, to fill the scanner's step cache and
// to use most byte values.
#include "core/report.h"
#include "platform/sim/sim.h"
#include "rates/scanner.h"
#include "support/runner.h"
#include "support/scan_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace {

RunResult Actual(const Scratch& scratch, const ModelJob& job)
{
    scratch.Write(scratch.CPath("rates.txt"), job.file);
    return scratch.RunChild([&] {
        SimSetConsoleInput("");
        BeginTrial(nullptr);   // a real run (on Windows the part runs in the test process)
        static CurrencyRecord records[CalcSlotCount];
        JobSettings settings;
        SetUpScan(job, records, &settings);
        int16_t result = ScanRateFile(&settings, records);
        fputs(ScanOutcome(result, job, records).c_str(), stdout);
    });
}

// The same scan in a trial, which goes on past a fault of a currency's number: what it
// gives, after "first <status of its first fault>", is the real run's outcome when there
// is no fault, else that fault's message.
RunResult ActualTrial(const Scratch& scratch, const ModelJob& job)
{
    scratch.Write(scratch.CPath("rates.txt"), job.file);
    return scratch.RunChild([&] {
        SimSetConsoleInput("");
        static TrialFaults faults;
        BeginTrial(&faults);
        static CurrencyRecord records[CalcSlotCount];
        JobSettings settings;
        SetUpScan(job, records, &settings);
        int16_t result = ScanRateFile(&settings, records);
        printf("first %d\n", FirstFaultStatus());
        fputs(FirstFaultStatus() == 0 ? ScanOutcome(result, job, records).c_str() : FirstFaultMessage(), stdout);
        BeginTrial(nullptr);
    });
}

// What the trial must give for the real run's outcome: the same values when the run
// ends well, the same first fault when a number stops it, the same end when the file does.
void ExpectTrialAgrees(const RunResult& trial, const ModelResult& expected, const std::string& where)
{
    const std::string prompt = "Press any key to exit...";
    std::string message = expected.err;
    if (message.size() >= prompt.size() && message.compare(message.size() - prompt.size(), prompt.size(), prompt) == 0)
        message.erase(message.size() - prompt.size());
    if (expected.status == 0) {
        EXPECT_EQ(trial.status, 0) << where << "\n" << trial.err;
        EXPECT_EQ(trial.out, "first 0\n" + expected.out) << where;
    } else if (expected.status == 5) {
        EXPECT_EQ(trial.status, 0) << where << "\n" << trial.err;
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        EXPECT_EQ(trial.out, "first 5\n" + message) << where;
    } else {
        EXPECT_EQ(trial.status, expected.status) << where;
        EXPECT_EQ(trial.err, message) << where;
    }
}

std::string RandomText(std::mt19937& random, const std::string& alphabet, size_t minLength, size_t maxLength)
{
    std::string text;
    size_t length = minLength + random() % (maxLength - minLength + 1);
    for (size_t i = 0; i < length; i++)
        text += alphabet[random() % alphabet.size()];
    return text;
}

// How the random jobs read numbers and match texts.
struct ModelMode {
    char decimalMark = 0;
    bool wholeWords = false;
    bool before = false;        // some entries take a number before their text
    std::string endText;        // the end text, now and then; empty: none
};

// What the random jobs draw from.
struct JobShape {
    std::string textAlphabet;
    size_t minText, maxText;
    std::string fileAlphabet;
    size_t fileSize;
    int minRecords = 1;
    ModelMode mode = ModelMode();
};

ModelJob RandomJob(std::mt19937& random, const JobShape& shape)
{
    const ModelMode& mode = shape.mode;
    ModelJob job;
    job.file = RandomText(random, shape.fileAlphabet, shape.fileSize / 2, shape.fileSize);
    job.skipComments = random() % 2 == 0;
    job.decimalMark = mode.decimalMark;
    job.wholeWords = mode.wholeWords;
    if (!mode.endText.empty() && random() % 2 == 0)
        job.endText = mode.endText;
    if (random() % 4 == 0)
        job.startText = RandomText(random, "AB<-", 1, 2);
    if (random() % 4 == 0)
        job.startOffset = static_cast<int>(random() % 50);
    int count = shape.minRecords + static_cast<int>(random() % (CalcSlotCount - shape.minRecords + 1));
    for (int i = 0; i < count; i++) {
        ModelRecord record;
        if (shape.minRecords > 1 || random() % 6 != 0) {
            record.text = (i > 0 && random() % 5 == 0) ? job.records[random() % i].text : "";
            if (record.text.empty())
                record.text = RandomText(random, shape.textAlphabet, shape.minText, shape.maxText);
            record.position = 1 + static_cast<int>(random() % 2);
            if (mode.before && random() % 2 == 0)
                record.position = -1 - static_cast<int>(random() % 3);
        }
        job.records.push_back(record);
    }
    // Put some of the texts into the file, each followed by numbers.
    for (const ModelRecord& record : job.records) {
        if (record.text.empty() || random() % 3 == 0)
            continue;
        size_t at = random() % (job.file.size() + 1);
        job.file.insert(at, (random() % 2 == 0 ? Upper(record.text) : record.text) + " " +
                                std::to_string(1 + random() % 999) + "." + std::to_string(random() % 100) + " 3,5;");
    }
    if (!job.endText.empty())
        job.file.insert(random() % (job.file.size() + 1), job.endText);
    return job;
}

void CompareOnRandomJobs(uint32_t seed, int rounds, const std::string& textAlphabet, size_t minText, size_t maxText,
                         const std::string& fileAlphabet, size_t fileSize, int minRecords = 1,
                         const ModelMode& mode = ModelMode())
{
    std::mt19937 random(seed);
    Scratch scratch;
    JobShape shape{textAlphabet, minText, maxText, fileAlphabet, fileSize, minRecords, mode};
    for (int round = 0; round < rounds; round++) {
        ModelJob job = RandomJob(random, shape);
        ModelResult expected = ModelScan(job);
        RunResult actual = Actual(scratch, job);
        std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        ASSERT_EQ(actual.status, expected.status) << where << "\n" << actual.err;
        ASSERT_EQ(actual.out, expected.out) << where;
        ASSERT_EQ(actual.err, expected.err) << where;
        ExpectTrialAgrees(ActualTrial(scratch, job), expected, where + ", trial");
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(ScannerModel, AgreesOnOverlappingShortTextsAndComments)
{
    CompareOnRandomJobs(1, 150, "ABab<!-", 1, 4, "AaBb<!->- 1.,9x", 3000);
}

TEST(ScannerModel, AgreesOnLongTextsThatFillTheStepCache)
{
    CompareOnRandomJobs(2, 60, "AB", 1, 12, "AABBAB 7", 6000);
}

TEST(ScannerModel, AgreesWhenTheTextsHoldManyDistinctBytes)
{
    std::string many;
    for (int c = 33; c < 127; c++)
        if (c != ',' && c != '.' && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z'))
            many += static_cast<char>(c);
    for (int c = 128; c < 200; c++)
        many += static_cast<char>(c);
    // 21 texts of 5 or 6 bytes out of 150, and zero bytes (the scanner's sentinel) in the file.
    CompareOnRandomJobs(3, 40, many, 5, 6, many + " 12.5" + std::string(1, '\0'), 5000, CalcSlotCount);
}

TEST(ScannerModel, AgreesOnNumbersWithDecimalMarksAndDigitGroups)
{
    const std::string marks = "12 .,;'&\xA0\xFF\xC2\xE2\x80\xAF<!->AeE+-";
    std::string file = marks + "&nbsp;&#160;&#xA0;&#163;&NBSP;&#8239;&thinsp;" + "\xC2\xA0\xE2\x80\x89";
    CompareOnRandomJobs(4, 80, "AB<", 1, 3, file, 3000, 1, {',', false});
    CompareOnRandomJobs(5, 80, "AB;", 1, 3, file, 3000, 1, {'.', false});
}

TEST(ScannerModel, AgreesOnNumbersBeforeTheirTexts)
{
    ModelMode mode;
    mode.before = true;
    CompareOnRandomJobs(9, 120, "ABab<!-", 1, 4, "AaBb<!->- 1.,9x", 3000, 1, mode);
    mode.decimalMark = ',';
    CompareOnRandomJobs(10, 80, "AB<", 1, 3, "12 .,;'&\xA0<!->Ae-+&nbsp;", 3000, 1, mode);
    mode.decimalMark = 0;
    mode.wholeWords = true;
    CompareOnRandomJobs(11, 80, "AB1<-", 1, 4, "AaBb1 <!->-,.", 3000, 1, mode);
    // Long texts on pages of several blocks, so that numbers and texts straddle them.
    mode.wholeWords = false;
    CompareOnRandomJobs(12, 20, "AB", 8, 30, "AABBAB 7.1", 150000, 1, mode);
}

TEST(ScannerModel, AgreesOnAnEndText)
{
    ModelMode mode;
    mode.endText = "</Cube>";
    CompareOnRandomJobs(13, 120, "ABab<!-", 1, 4, "AaBb<!->- 1.,9x</Cube>", 3000, 1, mode);
    mode.decimalMark = '.';
    mode.before = true;
    CompareOnRandomJobs(14, 80, "AB;", 1, 3, "12 .,;'&<Cube>/A", 3000, 1, mode);
    mode.decimalMark = 0;
    mode.wholeWords = true;
    mode.endText = "eNd";   // its letters in their case
    CompareOnRandomJobs(15, 80, "AB1e", 1, 4, "AaBb1 eNDend <!->-,.", 3000, 1, mode);
}

TEST(ScannerModel, AgreesOnWholeWords)
{
    CompareOnRandomJobs(6, 100, "AB1<-", 1, 4, "AaBb1 <!->-,.", 3000, 1, {0, true});
    CompareOnRandomJobs(7, 60, "AB", 1, 12, "AABBAB 7.", 6000, 1, {0, true});
    CompareOnRandomJobs(8, 80, "AB&;", 1, 3, "AB1 ,.&nbsp;#160;\xA0", 3000, 1, {',', true});
}

// Scans one after another in one process, as a test or a fuzzer runs them, some ended
// early by a fault: each must come out as if it were the process's first. (A scan that
// kept numbers before its texts once left its watching reader set up for the next one,
// whose search for its start text then fed it a block already freed.)
TEST(ScannerModel, AgreesOnScansOneAfterAnother)
{
    std::mt19937 random(16);
    ModelMode before;
    before.before = true;
    const std::vector<JobShape> shapes = {
        {"AB", 8, 30, "AABBAB 7.1", 150000, 1, before},
        {"ABab<!-", 1, 4, "AaBb<!->- 1.,9x", 3000, 1, before},
        {"AB;", 1, 3, "12 .,;'&<Cube>/A", 3000, 1, {'.', false, true, "</Cube>"}},
        {"AB1<-", 1, 4, "AaBb1 <!->-,.", 3000, 1, {0, true, true, ""}},
    };
    std::vector<ModelJob> jobs;
    std::string expected;
    for (int round = 0; round < 40; round++) {
        jobs.push_back(RandomJob(random, shapes[random() % shapes.size()]));
        if (round % 3 == 0)
            jobs.back().startText = "A";   // a start text in a later block, after a long scan
        ModelResult model = ModelScan(jobs.back());
        expected += model.err + "status " + std::to_string(model.status) + "\n" + model.out;
    }
    Scratch scratch;
    RunResult actual = scratch.RunChild([&] {
        SimSetConsoleInput("");
        static CurrencyRecord records[CalcSlotCount];
        for (const ModelJob& job : jobs) {
            scratch.Write(scratch.CPath("rates.txt"), job.file);
            JobSettings settings;
            SetUpScan(job, records, &settings);
            static jmp_buf trap;
            SimTrapEndProcess(&trap);
            if (setjmp(trap) == 0) {
                int16_t result = ScanRateFile(&settings, records);
                SimTrapEndProcess(nullptr);
                printf("status 0\n%s", ScanOutcome(result, job, records).c_str());
            } else {
                SimTrapEndProcess(nullptr);
                printf("status %d\n", SimTrappedStatus());
            }
            fflush(stdout);
            ReleaseScan(records, &settings);
        }
    }, true);
    EXPECT_EQ(actual.out, expected);
}

}  // namespace
