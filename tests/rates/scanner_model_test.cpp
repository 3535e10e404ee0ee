// The scanner against a plain model of its rules, written here byte by byte without any
// of the scanner's shortcuts, on random rate files and texts chosen to make matchers
// overlap, to fill the scanner's step cache and to use most byte values.
#include "platform/host_sim.h"
#include "rates/scanner.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace {

struct ModelRecord {
    std::string text;   // empty: InCalc without entry
    int position = 1;
};

struct ModelJob {
    std::string file;
    std::string startText;   // empty: none
    int startOffset = 0;
    bool skipComments = false;
    char decimalMark = 0;     // 0: the plain number reading
    bool wholeWords = false;
    std::vector<ModelRecord> records;
};

bool IsWordByte(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the digit-group mark at the start of text (HTML blanks alone when
// htmlOnly), or 0.
size_t MarkAt(const std::string& text, bool htmlOnly)
{
    std::string lower = text.substr(0, 6);
    for (char& c : lower)
        if (c == 'X' || c == 'A')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "&nbsp;" || lower == "&#160;" || lower == "&#xa0;")
        return 6;
    if (htmlOnly)
        return 0;
    for (const std::string mark : {"'", "\xA0", "\xFF", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"})
        if (text.compare(0, mark.size(), mark) == 0)
            return mark.size();
    return 0;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The rules, one byte at a time: what the run prints and its status.
RunResult Model(const ModelJob& job)
{
    struct M {
        std::string text;
        size_t cur = 0;
        int kind;   // 0 open, 1 close, 2 currency
        std::vector<int> slots;
    };
    std::ostringstream out, err;
    std::vector<int> state(job.records.size());
    std::vector<double> value(job.records.size());
    std::vector<M> ms;
    int firstCurrency = 0;
    if (job.skipComments) {
        ms.push_back({"-->", 0, 1, {}});
        ms.push_back({"<!--", 0, 0, {}});
        firstCurrency = 2;
    }
    for (size_t i = 0; i < job.records.size(); i++) {
        state[i] = job.records[i].text.empty() ? 1 : 2;
        if (state[i] != 2)
            continue;
        size_t k = firstCurrency;
        while (k < ms.size() && ms[k].text != Upper(job.records[i].text))
            k++;
        if (k == ms.size())
            ms.push_back({Upper(job.records[i].text), 0, 2, {}});
        ms[k].slots.push_back(static_cast<int>(i));
    }
    auto finish = [&](int result) {
        RunResult r;
        out << "result " << result << "\n";
        for (size_t i = 0; i < job.records.size(); i++)
            if (!job.records[i].text.empty()) {
                char line[64];
                snprintf(line, sizeof line, "%d %.17g\n", state[i], state[i] == 5 ? value[i] : 0.0);
                out << line;
            }
        r.status = 0;
        r.out = out.str();
        r.err = err.str();
        return r;
    };
    auto fail = [&](int status, const std::string& message) {
        RunResult r;
        r.status = status;
        r.err = err.str() + message + "Press any key to exit...";
        return r;
    };
    if (static_cast<int>(ms.size()) == firstCurrency)
        return finish(1);
    size_t pos = static_cast<size_t>(job.startOffset);
    auto read = [&]() -> int { return pos < job.file.size() ? static_cast<unsigned char>(job.file[pos++]) : -1; };
    if (!job.startText.empty()) {
        size_t at = 0;
        while (at < job.startText.size()) {
            int c = read();
            if (c < 0)
                return fail(4, "Cant find start string '" + job.startText + "' in file c:rates.txt\n");
            at = (c == static_cast<unsigned char>(job.startText[at])) ? at + 1 : 0;
        }
        pos--;
    }
    // Whether the byte before the next one continues a word: the byte before the start
    // text's last byte when it was read, else none.
    bool afterWord = !job.startText.empty() && pos > static_cast<size_t>(job.startOffset) &&
                     IsWordByte(static_cast<unsigned char>(job.file[pos - 1]));
    bool inComment = false;
    int rangeStart = firstCurrency > 0 ? 1 : 0;
    size_t rangeEnd = ms.size();
    auto ends = [&](const M& m) { return IsWordByte(static_cast<unsigned char>(m.text.back())); };
    auto starts = [&](const M& m) { return IsWordByte(static_cast<unsigned char>(m.text[0])); };
    while (static_cast<int>(ms.size()) > firstCurrency) {
        int c = read();
        int found = -1;
        if (c < 0) {
            // A complete text waiting for the next byte counts at the end of the file.
            if (job.wholeWords && !inComment)
                for (size_t i = rangeStart; i < rangeEnd && found < 0; i++)
                    if (ms[i].cur == ms[i].text.size())
                        found = static_cast<int>(i);
            if (found < 0)
                break;
        } else {
            char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            bool word = IsWordByte(c);
            if (job.wholeWords) {
                for (size_t i = rangeStart; i < rangeEnd && found < 0; i++) {
                    if (ms[i].cur != ms[i].text.size())
                        continue;
                    if (!word) {
                        found = static_cast<int>(i);
                        pos--;   // the byte goes back to the reading of the number
                    } else {
                        ms[i].cur = 0;
                    }
                }
            }
            for (size_t i = rangeStart; i < rangeEnd && found < 0; i++) {
                if (job.wholeWords && ms[i].cur == 0 && starts(ms[i]) && afterWord)
                    continue;
                if (ms[i].text[ms[i].cur] == u) {
                    if (++ms[i].cur == ms[i].text.size() && !(job.wholeWords && ends(ms[i]))) {
                        found = static_cast<int>(i);
                        break;
                    }
                } else {
                    ms[i].cur = 0;
                }
            }
            afterWord = word && !inComment;
        }
        if (found < 0)
            continue;
        if (ms[found].kind == 0) {
            ms[found].cur = 0;
            inComment = true;
            rangeStart = 0;
            rangeEnd = 1;
        } else if (ms[found].kind == 1) {
            ms[found].cur = 0;
            inComment = false;
            rangeStart = 1;
            rangeEnd = ms.size();
        } else {
            int first = ms[found].slots[0];
            const std::string& name = ms[found].text;
            std::string number;
            double v = 0;
            for (int n = 0; n < job.records[first].position; n++) {
                if (job.decimalMark != 0) {
                    for (;;) {
                        if (pos >= job.file.size())
                            return fail(5, "Unexpected end of input file while reading value for " + name + "\n");
                        unsigned char d = static_cast<unsigned char>(job.file[pos]);
                        if (d >= '0' && d <= '9')
                            break;
                        size_t blank = d == '&' ? MarkAt(job.file.substr(pos), true) : 0;
                        pos += blank > 0 ? blank : 1;
                    }
                    char other = job.decimalMark == ',' ? '.' : ',';
                    auto digitAt = [&](size_t at) { return at < job.file.size() && job.file[at] >= '0' && job.file[at] <= '9'; };
                    number = std::string(1, job.file[pos++]);
                    bool past = false;
                    for (;;) {
                        if (number.size() == 255)
                            return fail(5, "Numeric value too long while reading value for " + name + "\n");
                        if (digitAt(pos)) {
                            number += job.file[pos++];
                        } else if (pos < job.file.size() && job.file[pos] == job.decimalMark && !past && digitAt(pos + 1)) {
                            number += '.';
                            past = true;
                            pos++;
                        } else if (pos < job.file.size() && job.file[pos] == other && !past && digitAt(pos + 1)) {
                            pos++;
                        } else if (size_t mark = pos < job.file.size() ? MarkAt(job.file.substr(pos), false) : 0;
                                   mark > 0 && digitAt(pos + mark)) {
                            pos += mark;
                        } else {
                            break;
                        }
                    }
                    afterWord = true;
                    continue;
                }
                int d = read();
                while (d >= 0 && !(d >= '0' && d <= '9'))
                    d = read();
                if (d < 0)
                    return fail(5, "Unexpected end of input file while reading value for " + name + "\n");
                number.clear();
                for (;;) {
                    if (d != ',')
                        number += static_cast<char>(d);
                    d = read();
                    if (d < 0)
                        return fail(5, "Unexpected end of input file while reading value for " + name + "\n");
                    if (number.size() == 255)
                        return fail(5, "Numeric value too long while reading value for " + name + "\n");
                    if (!((d >= '0' && d <= '9') || d == '.' || d == ','))
                        break;
                }
                afterWord = IsWordByte(d);
            }
            v = strtod(number.substr(0, number.find('.', number.find('.') + 1)).c_str(), nullptr);
            if (!(v > 0)) {
                char text[64];
                snprintf(text, sizeof text, "%f", v);
                return fail(5, "Illegal Numeric value (" + std::string(text) + ") while reading value for " + name + "\n");
            }
            for (int slot : ms[found].slots) {
                value[slot] = v;
                state[slot] = 5;
            }
            for (int i = 0; i < found; i++)
                ms[i].cur = 0;
            ms.erase(ms.begin() + found);
            for (M& m : ms)
                m.cur = 0;
            rangeEnd = ms.size();
        }
    }
    if (static_cast<int>(ms.size()) > firstCurrency) {
        err << "Entries in cfg file not found in c:rates.txt\n";
        for (size_t i = firstCurrency; i < ms.size(); i++)
            err << ms[i].text << "\n";
        return finish(1);
    }
    int result = 0;
    for (size_t i = 0; i < job.records.size(); i++)
        if (state[i] == 1) {
            err << "Calc Entry not converted: N" << i << "\n";
            result = 1;
        }
    return finish(result);
}

RunResult Actual(const Scratch& scratch, const ModelJob& job)
{
    scratch.Write(scratch.CPath("rates.txt"), job.file);
    return scratch.RunChild([&] {
        SimSetConsoleInput("");
        static CurrencyRecord records[CalcSlotCount];
        memset(records, 0, sizeof records);
        for (size_t i = 0; i < job.records.size(); i++) {
            snprintf(records[i].name, sizeof records[i].name, "N%zu", i);
            records[i].state = job.records[i].text.empty() ? InCalc : Configured;
            records[i].searchText = job.records[i].text.empty() ? nullptr : strdup(Upper(job.records[i].text).c_str());
            records[i].position = static_cast<int16_t>(job.records[i].position);
        }
        JobSettings settings;
        InitJobSettings(&settings);
        settings.dataFile = strdup("c:rates.txt");
        settings.startText = job.startText.empty() ? nullptr : strdup(job.startText.c_str());
        settings.startOffset = job.startOffset;
        settings.skipComments = job.skipComments ? 1 : 0;
        settings.decimalMark = job.decimalMark;
        settings.wholeWords = job.wholeWords ? 1 : 0;
        int16_t result = ScanRateFile(&settings, records);
        printf("result %d\n", result);
        for (size_t i = 0; i < job.records.size(); i++)
            if (!job.records[i].text.empty())
                printf("%d %.17g\n", records[i].state, records[i].state == Converted ? records[i].value : 0.0);
    });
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
};

void CompareOnRandomJobs(uint32_t seed, int rounds, const std::string& textAlphabet, size_t minText, size_t maxText,
                         const std::string& fileAlphabet, size_t fileSize, int minRecords = 1,
                         const ModelMode& mode = ModelMode())
{
    std::mt19937 random(seed);
    Scratch scratch;
    for (int round = 0; round < rounds; round++) {
        ModelJob job;
        job.file = RandomText(random, fileAlphabet, fileSize / 2, fileSize);
        job.skipComments = random() % 2 == 0;
        job.decimalMark = mode.decimalMark;
        job.wholeWords = mode.wholeWords;
        if (random() % 4 == 0)
            job.startText = RandomText(random, "AB<-", 1, 2);
        if (random() % 4 == 0)
            job.startOffset = static_cast<int>(random() % 50);
        int count = minRecords + static_cast<int>(random() % (CalcSlotCount - minRecords + 1));
        for (int i = 0; i < count; i++) {
            ModelRecord record;
            if (minRecords > 1 || random() % 6 != 0) {
                record.text = (i > 0 && random() % 5 == 0) ? job.records[random() % i].text : "";
                if (record.text.empty())
                    record.text = RandomText(random, textAlphabet, minText, maxText);
                record.position = 1 + static_cast<int>(random() % 2);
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
        RunResult expected = Model(job);
        RunResult actual = Actual(scratch, job);
        std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        ASSERT_EQ(actual.status, expected.status) << where << "\n" << actual.err;
        ASSERT_EQ(actual.out, expected.out) << where;
        ASSERT_EQ(actual.err, expected.err) << where;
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
    const std::string marks = "12 .,;'&\xA0\xFF\xC2\xE2\x80\xAF<!->A";
    std::string file = marks + "&nbsp;&#160;&#xA0;&#163;" + "\xC2\xA0\xE2\x80\x89";
    CompareOnRandomJobs(4, 80, "AB<", 1, 3, file, 3000, 1, {',', false});
    CompareOnRandomJobs(5, 80, "AB;", 1, 3, file, 3000, 1, {'.', false});
}

TEST(ScannerModel, AgreesOnWholeWords)
{
    CompareOnRandomJobs(6, 100, "AB1<-", 1, 4, "AaBb1 <!->-,.", 3000, 1, {0, true});
    CompareOnRandomJobs(7, 60, "AB", 1, 12, "AABBAB 7.", 6000, 1, {0, true});
    CompareOnRandomJobs(8, 80, "AB&;", 1, 3, "AB1 ,.&nbsp;#160;\xA0", 3000, 1, {',', true});
}

}  // namespace
