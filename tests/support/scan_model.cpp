// The scan's rules written out plainly (see scan_model.h).
#include "support/scan_model.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

bool IsWordByte(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when text begins with the lower-case entity, its letters in either case.
bool BeginsInAnyCase(const std::string& text, const std::string& entity)
{
    std::string lower = text.substr(0, entity.size());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == entity;
}

// The length of the blank at the start of text: a no-break space as saved pages hold it,
// or one of the HTML forms of a blank in any case; 0 when there is none.
size_t BlankAt(const std::string& text)
{
    for (const std::string blank : {"\xA0", "\xFF", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"})
        if (text.compare(0, blank.size(), blank) == 0)
            return blank.size();
    for (const std::string blank : {"&nbsp;", "&#160;", "&#xa0;", "&#8239;", "&#x202f;", "&#8201;", "&thinsp;", "&nnbsp;"})
        if (BeginsInAnyCase(text, blank))
            return blank.size();
    return 0;
}

// The length of the apostrophe that text begins with, as a group mark: ' and the
// typographic one (U+2019) in windows-1252, UTF-8 and HTML; 0 when none.
size_t ApostropheAt(const std::string& text)
{
    for (const std::string mark : {"'", "\x92", "\xE2\x80\x99"})
        if (text.compare(0, mark.size(), mark) == 0)
            return mark.size();
    for (const std::string mark : {"&#8217;", "&#x2019;", "&rsquo;"})
        if (BeginsInAnyCase(text, mark))
            return mark.size();
    return 0;
}

bool DigitAt(const std::string& f, size_t at)
{
    return at < f.size() && f[at] >= '0' && f[at] <= '9';
}

// One number read from pos in file (which ends at end), as the rules say: its text, or
// why there is none; pos is left after what the reading used. With a decimal mark the
// bytes after the number are not used; in the plain reading the byte that ends it is.
// watch: the progress of the end text through the bytes used, -1 when there is none;
// before: the end is a found text's first byte, which ends a number there.
struct ModelNumber {
    enum { Found, End, TooLong, MetEnd } kind;
    std::string text;
};

ModelNumber ReadModelNumber(const std::string& file, size_t& pos, size_t end, char mark, const std::string& endText,
                            size_t* watch, bool before)
{
    const std::string f = file.substr(0, end);
    size_t from = pos;
    // The bytes from..to are used: true when they complete the end text.
    auto use = [&](size_t to) {
        bool met = false;
        for (; from < to; from++) {
            if (endText.empty())
                continue;
            *watch = f[from] == endText[*watch] ? *watch + 1 : 0;
            if (*watch == endText.size()) {
                *watch = 0;
                met = true;
            }
        }
        return met;
    };
    // A number that grew too long: unless the bytes read so far, the last one taken
    // included, completed the end text first.
    auto tooLong = [&]() {
        return use(pos) ? ModelNumber{ModelNumber::MetEnd, ""} : ModelNumber{ModelNumber::TooLong, ""};
    };
    if (mark == 0) {
        while (pos < f.size() && !DigitAt(f, pos))
            pos++;
        if (use(pos))
            return {ModelNumber::MetEnd, ""};
        if (pos >= f.size())
            return {ModelNumber::End, ""};
        std::string number;
        for (;;) {
            if (f[pos] != ',')
                number += f[pos];
            pos++;
            if (pos >= f.size()) {
                if (use(pos))
                    return {ModelNumber::MetEnd, ""};   // the end text came first
                return {before ? ModelNumber::Found : ModelNumber::End, number};
            }
            if (number.size() == 255 && !before)
                return tooLong();
            unsigned char d = static_cast<unsigned char>(f[pos]);
            if (!((d >= '0' && d <= '9') || d == '.' || d == ',')) {
                pos++;   // the byte that ends it is used
                if (use(pos))
                    return {ModelNumber::MetEnd, ""};
                return {number.size() > 255 ? ModelNumber::TooLong : ModelNumber::Found, number};
            }
        }
    }
    // Up to the number: blanks and apostrophes are passed whole (the digits of an HTML
    // reference are none of a number's), a minus sign takes blanks after it.
    bool negative = false;
    for (;;) {
        if (pos >= f.size()) {
            if (use(pos))
                return {ModelNumber::MetEnd, ""};
            return {ModelNumber::End, ""};
        }
        if (size_t blank = BlankAt(f.substr(pos))) {
            pos += blank;
            continue;
        }
        if (size_t apostrophe = ApostropheAt(f.substr(pos))) {
            pos += apostrophe;
            continue;
        }
        if (DigitAt(f, pos) || (f[pos] == mark && DigitAt(f, pos + 1)))
            break;
        if (f[pos] == '-') {
            size_t q = pos + 1;
            for (;;) {
                if (q < f.size() && (f[q] == ' ' || f[q] == '\t') && q + 1 - pos < 16) {
                    q++;
                } else if (size_t blank = q < f.size() ? BlankAt(f.substr(q)) : 0; blank > 0 && q + blank - pos < 16) {
                    q += blank;
                } else {
                    break;
                }
            }
            if (DigitAt(f, q) || (q < f.size() && f[q] == mark && DigitAt(f, q + 1))) {
                negative = true;
                pos = q;
                break;
            }
        }
        pos++;
    }
    if (use(negative ? from : pos))
        return {ModelNumber::MetEnd, ""};
    std::string text = negative ? "-" : "";
    // A number before a text that grows too long is read to its end all the same (the
    // caller marks it too long): one run of digits is one number, however long.
    auto add = [&](char c) {
        text += c;
        return before || text.size() < 255;
    };
    bool fraction = false;
    if (f[pos] == mark) {
        if (!add('0') || !add('.'))
            return tooLong();
        pos++;
        fraction = true;
    }
    const char other = mark == ',' ? '.' : ',';
    for (;;) {
        if (DigitAt(f, pos)) {
            if (!add(f[pos++]))
                return tooLong();
            continue;
        }
        if (!fraction && pos < f.size() && f[pos] == mark && DigitAt(f, pos + 1)) {
            if (!add('.'))
                return tooLong();
            pos++;
            fraction = true;
            continue;
        }
        size_t group = ApostropheAt(f.substr(pos));
        if (group == 0)
            group = BlankAt(f.substr(pos));
        if (!fraction && pos < f.size() && f[pos] == other)
            group = 1;
        if (group > 0 && DigitAt(f, pos + group) && DigitAt(f, pos + group + 1) && DigitAt(f, pos + group + 2) &&
            !DigitAt(f, pos + group + 3)) {
            pos += group;
            for (int i = 0; i < 3; i++)
                if (!add(f[pos++]))
                    return tooLong();
            continue;
        }
        if (pos < f.size() && (f[pos] == 'e' || f[pos] == 'E')) {
            size_t q = pos + 1;
            std::string exponent = "e";
            if (q < f.size() && (f[q] == '+' || f[q] == '-'))
                exponent += f[q++];
            if (DigitAt(f, q)) {
                for (char c : exponent)
                    if (!add(c))
                        return tooLong();
                pos = q;
                while (DigitAt(f, pos))
                    if (!add(f[pos++]))
                        return tooLong();
            }
        }
        break;
    }
    if (use(pos))
        return {ModelNumber::MetEnd, ""};
    return {ModelNumber::Found, text};
}

}  // namespace

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}


namespace {

// A rate file that starts with a UTF-16 byte-order mark is read as the characters it
// holds, a byte each: one below 128 as itself, the no-break and the thin blanks as the
// no-break space A0h, any other as 7Fh (a last odd byte is dropped). The start offset
// counts the file's bytes, an odd one rounded down to its character; the mark is passed
// over when the scan starts at the file's start.
void ReadAsCharacters(ModelJob* job)
{
    const std::string& f = job->file;
    if (f.size() < 2)
        return;
    bool little = static_cast<unsigned char>(f[0]) == 0xFF && static_cast<unsigned char>(f[1]) == 0xFE;
    bool big = static_cast<unsigned char>(f[0]) == 0xFE && static_cast<unsigned char>(f[1]) == 0xFF;
    if (!little && !big)
        return;
    std::string characters;
    for (size_t i = 0; i + 1 < f.size(); i += 2) {
        unsigned first = static_cast<unsigned char>(f[i]), second = static_cast<unsigned char>(f[i + 1]);
        unsigned unit = big ? (first << 8 | second) : (second << 8 | first);
        characters += unit < 0x80 ? static_cast<char>(unit)
                                  : (unit == 0xA0 || unit == 0x202F || unit == 0x2009) ? '\xA0' : '\x7F';
    }
    int start = job->startOffset == 0 ? 1 : job->startOffset / 2;
    job->file = characters;
    job->startOffset = start;
}

}  // namespace

ModelResult ModelScan(const ModelJob& given)
{
    ModelJob job = given;
    ReadAsCharacters(&job);
    struct M {
        std::string text;
        size_t cur = 0;
        int kind;   // 0 open, 1 close, 2 currency, 3 the end text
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
    int currencies = static_cast<int>(ms.size()) - firstCurrency;
    if (currencies > 0 && !job.endText.empty())
        ms.push_back({job.endText, 0, 3, {}});
    auto finish = [&](int result) {
        ModelResult r;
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
        ModelResult r;
        r.status = status;
        r.err = err.str() + message + "Press any key to exit...";
        return r;
    };
    if (currencies == 0)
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
    const size_t scanStart = pos;
    bool inComment = false;
    int rangeStart = firstCurrency > 0 ? 1 : 0;
    size_t rangeEnd = ms.size();
    auto ends = [&](const M& m) { return m.kind != 3 && IsWordByte(static_cast<unsigned char>(m.text.back())); };
    auto starts = [&](const M& m) { return m.kind != 3 && IsWordByte(static_cast<unsigned char>(m.text[0])); };
    while (currencies > 0) {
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
                char wanted = ms[i].kind == 3 ? static_cast<char>(c) : u;   // the end text matches exactly
                if (ms[i].text[ms[i].cur] == wanted) {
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
        } else if (ms[found].kind == 3) {
            break;   // the end text: the scan stops
        } else {
            const std::string& name = ms[found].text;
            const std::vector<int>& slots = ms[found].slots;
            // A fault's message names the entry's currency on a line of its own.
            auto entry = [](int slot) { return "  (N" + std::to_string(slot) + " in [defaultV])\n"; };
            auto take = [&](int slot, const std::string& number) -> bool {
                double v = strtod(job.decimalMark != 0 ? number.c_str()
                                                       : number.substr(0, number.find('.', number.find('.') + 1)).c_str(),
                                  nullptr);
                if (!(v > 0))
                    return false;
                value[slot] = v;
                state[slot] = 5;
                return true;
            };
            auto illegal = [&](const std::string& number) {
                double v = strtod(number.c_str(), nullptr);
                char text[512];   // room for any double in %f: at most 309 digits before the point
                snprintf(text, sizeof text, "%f", v);
                return "Illegal Numeric value (" + std::string(text) + ") while reading value for " + name + "\n";
            };
            // The numbers before the text, for the entries at a position -N.
            size_t textStart = pos - name.size();
            std::vector<ModelNumber> before;
            for (size_t at = scanStart; at < textStart;) {
                ModelNumber n = ReadModelNumber(job.file, at, textStart, job.decimalMark, "", nullptr, true);
                if (n.kind == ModelNumber::End)
                    break;
                if (n.kind == ModelNumber::Found && n.text.size() >= 64)
                    n.kind = ModelNumber::TooLong;
                before.push_back(n);
            }
            int furthest = 0;
            for (int slot : slots) {
                int position = job.records[slot].position;
                furthest = std::max(furthest, position);
                if (position >= 0)
                    continue;
                size_t n = static_cast<size_t>(-position);
                if (n > before.size())
                    return fail(5, "Unexpected start of input file while reading value for " + name + "\n" + entry(slot));
                const ModelNumber& number = before[before.size() - n];
                if (number.kind == ModelNumber::TooLong)
                    return fail(5, "Numeric value too long while reading value for " + name + "\n" + entry(slot));
                if (!take(slot, number.text))
                    return fail(5, illegal(number.text) + entry(slot));
            }
            size_t watch = 0;
            bool metEnd = false;
            for (int n = 1; n <= furthest && !metEnd; n++) {
                ModelNumber number = ReadModelNumber(job.file, pos, job.file.size(), job.decimalMark, job.endText, &watch, false);
                if (number.kind == ModelNumber::MetEnd) {
                    metEnd = true;
                    break;
                }
                // The first entry (in slot order) that wanted this number names the fault.
                int wanting = -1;
                for (int slot : slots)
                    if (wanting < 0 && job.records[slot].position >= n)
                        wanting = slot;
                if (number.kind == ModelNumber::End)
                    return fail(5, "Unexpected end of input file while reading value for " + name + "\n" + entry(wanting));
                if (number.kind == ModelNumber::TooLong)
                    return fail(5, "Numeric value too long while reading value for " + name + "\n" + entry(wanting));
                for (int slot : slots)
                    if (job.records[slot].position == n && !take(slot, number.text))
                        return fail(5, illegal(number.text) + entry(slot));
                afterWord = job.decimalMark != 0 || (pos > 0 && IsWordByte(static_cast<unsigned char>(job.file[pos - 1])));
            }
            if (metEnd)
                break;   // its number lies beyond the end text: the scan stops
            for (int i = 0; i < found; i++)
                ms[i].cur = 0;
            ms.erase(ms.begin() + found);
            currencies--;
            for (M& m : ms)
                m.cur = 0;
            rangeEnd = ms.size();
        }
    }
    if (currencies > 0) {
        err << "Entries in cfg file not found in c:rates.txt\n";
        // Each text once, at its first entry still without a number (a text met where
        // the scan stopped may have given some of its entries theirs), with those entries.
        for (size_t i = 0; i < job.records.size(); i++) {
            const std::string text = Upper(job.records[i].text);
            bool first = state[i] == 2;
            for (size_t j = 0; first && j < i; j++)
                first = !(state[j] == 2 && Upper(job.records[j].text) == text);
            if (!first)
                continue;
            err << text << "\n  (";
            const char* separator = "";
            for (size_t k = i; k < job.records.size(); k++)
                if (state[k] == 2 && Upper(job.records[k].text) == text) {
                    err << separator << "N" << k;
                    separator = ", ";
                }
            err << " in [defaultV])\n";
        }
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


namespace {

// A copy of the text the product's way, as the settings make theirs.
char* Owned(const std::string& text)
{
    char* copy = static_cast<char*>(AllocMemory(static_cast<uint32_t>(text.size() + 1)));
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

void SetUpScan(const ModelJob& job, CurrencyRecord* records, JobSettings* settings)
{
    memset(records, 0, sizeof(CurrencyRecord) * CalcSlotCount);
    for (size_t i = 0; i < job.records.size(); i++) {
        snprintf(records[i].name, sizeof records[i].name, "N%zu", i);
        records[i].state = job.records[i].text.empty() ? InCalc : Configured;
        records[i].searchText = job.records[i].text.empty() ? nullptr : Owned(Upper(job.records[i].text));
        records[i].position = static_cast<int16_t>(job.records[i].position);
    }
    InitJobSettings(settings);
    settings->dataFile = Owned("c:rates.txt");
    settings->startText = job.startText.empty() ? nullptr : Owned(job.startText);
    settings->startOffset = job.startOffset;
    settings->skipComments = job.skipComments ? 1 : 0;
    settings->decimalMark = job.decimalMark;
    settings->wholeWords = job.wholeWords ? 1 : 0;
    settings->endText = job.endText.empty() ? nullptr : Owned(job.endText);
}

void ReleaseScan(CurrencyRecord* records, JobSettings* settings)
{
    ReleaseCurrencies(records);
    ReleaseSettings(settings);
}

std::string ScanOutcome(int16_t result, const ModelJob& job, const CurrencyRecord* records)
{
    std::string out = "result " + std::to_string(result) + "\n";
    for (size_t i = 0; i < job.records.size(); i++)
        if (!job.records[i].text.empty()) {
            char line[64];
            snprintf(line, sizeof line, "%d %.17g\n", records[i].state,
                     records[i].state == Converted ? records[i].value : 0.0);
            out += line;
        }
    return out;
}
