// The rate file scanner. Every active text matcher advances in step on each byte; while
// no matcher has partial progress, runs of bytes that start no active text are passed
// over in the stream's buffer, since stepping them would change nothing.
#include "rates/scanner.h"

#include "calcenv/decimal.h"
#include "platform/platform.h"
#include "run/report.h"
#include "run/status.h"

#include <string.h>

namespace {

const int16_t MatcherCapacity = 23;   // two comment matchers and up to 21 currency texts
const int16_t NumberRoom = 256;       // a number's characters besides its commas, and the NUL
const int16_t NumberLimit = 255;      // a number reaching this many characters is too long

enum MatcherKind { CommentOpen = 0, CommentClose = 1, Currency = 2 };

struct Matcher {
    const char* start;              // the text looked for, not owned
    const char* current;            // the next character expected; start when reset
    int16_t kind;                   // a MatcherKind
    int16_t slots[CalcSlotCount];   // the records sharing the text, in slot order
    int16_t slotCount;
};

struct MatcherTable {
    Matcher matchers[MatcherCapacity];
    int16_t firstCurrency;   // 2 when comments are skipped, else 0
    int16_t liveCount;       // matchers in use, comment matchers included
    // Derived from the matchers, for speed: bit i stands for matcher i.
    uint32_t startMask[256];   // the matchers whose text begins with the (upper-cased) byte
    uint32_t partialMask;      // the matchers with partial progress
    uint8_t startsText[256];   // outside a comment: nonzero for a byte that begins an active text
    uint8_t startsClose[256];  // inside a comment: nonzero for a byte that begins "-->"
};

MatcherTable table;
ByteStream stream;
char number[NumberRoom];

uint8_t UpperCase(int16_t c)
{
    return static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

bool IsDigit(int16_t c)
{
    return c >= '0' && c <= '9';
}

uint32_t Bit(int16_t index)
{
    return static_cast<uint32_t>(1) << index;
}

uint32_t RangeMask(int16_t rangeStart, int16_t rangeEnd)
{
    uint32_t below = rangeEnd >= 32 ? 0xFFFFFFFFul : Bit(rangeEnd) - 1;
    return below & ~(Bit(rangeStart) - 1);
}

void ResetMatcher(int16_t index)
{
    table.matchers[index].current = table.matchers[index].start;
    table.partialMask &= ~Bit(index);
}

// Rebuilds the tables derived from the matchers' texts and positions in the table.
void DeriveStartTables()
{
    memset(table.startMask, 0, sizeof table.startMask);
    for (int16_t i = 0; i < table.liveCount; i++) {
        uint8_t first = static_cast<uint8_t>(table.matchers[i].start[0]);
        table.startMask[first] |= Bit(i);
    }
    uint32_t outside = RangeMask(table.firstCurrency > 0 ? 1 : 0, table.liveCount);
    for (int16_t c = 0; c < 256; c++) {
        uint32_t starts = table.startMask[UpperCase(c)];
        table.startsText[c] = (starts & outside) != 0 ? 1 : 0;
        table.startsClose[c] = (table.firstCurrency > 0 && (starts & Bit(0)) != 0) ? 1 : 0;
    }
}

void SetUpMatcher(int16_t index, const char* text, int16_t kind)
{
    Matcher* m = &table.matchers[index];
    m->start = text;
    m->current = text;
    m->kind = kind;
    m->slotCount = 0;
}

void BuildMatchers(const JobSettings* job, const CurrencyRecord* records)
{
    table.liveCount = 0;
    table.firstCurrency = 0;
    table.partialMask = 0;
    if (job->skipComments != 0) {
        SetUpMatcher(0, "-->", CommentClose);
        SetUpMatcher(1, "<!--", CommentOpen);
        table.liveCount = 2;
        table.firstCurrency = 2;
    }
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        if (records[slot].state != Configured)
            continue;
        int16_t i = table.firstCurrency;
        while (i < table.liveCount && strcmp(table.matchers[i].start, records[slot].searchText) != 0)
            i++;
        if (i == table.liveCount) {
            SetUpMatcher(i, records[slot].searchText, Currency);
            table.liveCount++;
        }
        Matcher* m = &table.matchers[i];
        m->slots[m->slotCount++] = slot;
    }
    DeriveStartTables();
}

// Feeds one character to the matchers from rangeStart up to rangeEnd; gives the index of
// the first whose text it completes (the later ones keep their state), or -1. A matcher
// that does not match is reset, and the character is not tested again against its start.
int16_t StepMatchers(int16_t c, int16_t rangeStart, int16_t rangeEnd)
{
    uint8_t upper = UpperCase(c);
    // Only matchers with partial progress, or whose text begins with c, can change.
    uint32_t touched = (table.partialMask | table.startMask[upper]) & RangeMask(rangeStart, rangeEnd);
    for (int16_t i = rangeStart; touched != 0; i++) {
        uint32_t bit = Bit(i);
        if ((touched & bit) == 0)
            continue;
        touched &= ~bit;
        Matcher* m = &table.matchers[i];
        if (static_cast<uint8_t>(*m->current) == upper) {
            m->current++;
            table.partialMask |= bit;
            if (*m->current == '\0')
                return i;
        } else {
            ResetMatcher(i);
        }
    }
    return -1;
}

// Drops a found currency matcher: the ones before it are reset, the ones after it move
// down one place and are reset, so that every remaining text starts afresh.
void RemoveMatcher(int16_t d)
{
    for (int16_t i = 0; i < d; i++)
        ResetMatcher(i);
    for (int16_t i = d; i + 1 < table.liveCount; i++) {
        table.matchers[i] = table.matchers[i + 1];
        table.matchers[i].current = table.matchers[i].start;
    }
    table.liveCount--;
    table.partialMask = 0;
    DeriveStartTables();
}

int16_t ReadValueByte(const CurrencyRecord* record)
{
    int16_t c = ReadStreamByte(&stream);
    if (c == EndOfStream)
        ReportError(ExitRateNumber, "Unexpected end of input file while reading value for %s\n", record->searchText);
    return c;
}

// Reads the position-th number after the record's text into its value; the character
// that ends a number is consumed.
void ReadRateValue(CurrencyRecord* record)
{
    for (int16_t n = 0; n < record->position; n++) {
        int16_t c = ReadValueByte(record);
        while (!IsDigit(c))
            c = ReadValueByte(record);
        int16_t length = 0;
        for (;;) {
            if (c != ',')
                number[length++] = static_cast<char>(c);
            c = ReadValueByte(record);
            if (length == NumberLimit)
                ReportError(ExitRateNumber, "Numeric value too long while reading value for %s\n", record->searchText);
            if (!IsNumberChar(c))
                break;
        }
        number[length] = '\0';
    }
    record->value = ConvertDecimalText(number, nullptr);
    if (!(record->value > 0.0))
        ReportError(ExitRateNumber, "Illegal Numeric value (%lf) while reading value for %s\n", record->value,
                    record->searchText);
    record->state = Converted;
}

// Reads up to and including the last character of the start text, then gives that
// character back so that the scan sees it first.
void FindStartText(const JobSettings* job)
{
    const char* expected = job->startText;
    int16_t c = EndOfStream;
    while (*expected != '\0') {
        c = ReadStreamByte(&stream);
        if (c == EndOfStream)
            ReportError(ExitRateFile, "Cant find start string '%s' in file %s\n", job->startText, job->dataFile);
        if (static_cast<uint8_t>(*expected) == c)
            expected++;
        else
            expected = job->startText;
    }
    PushBackStreamByte(&stream, c);
}

// Passes over the buffered bytes that begin no text of starts; gives false at the end of the file.
bool SkipQuietBytes(const uint8_t* starts)
{
    for (;;) {
        uint8_t* p = stream.next;
        uint8_t* end = stream.end;
        while (p < end && starts[*p] == 0)
            p++;
        stream.next = p;
        if (p < end)
            return true;
        int16_t c = FillByteStream(&stream);
        if (c == EndOfStream)
            return false;
        stream.next--;   // FillByteStream consumed the first byte of the new block
    }
}

void ScanMatchers(CurrencyRecord* records)
{
    int16_t rangeStart = table.firstCurrency > 0 ? 1 : 0;
    int16_t rangeEnd = table.liveCount;
    bool inComment = false;
    while (table.liveCount > table.firstCurrency) {
        if ((table.partialMask & RangeMask(rangeStart, rangeEnd)) == 0
            && !SkipQuietBytes(inComment ? table.startsClose : table.startsText))
            break;
        int16_t c = ReadStreamByte(&stream);
        if (c == EndOfStream)
            break;
        int16_t found = StepMatchers(c, rangeStart, rangeEnd);
        if (found < 0)
            continue;
        Matcher* m = &table.matchers[found];
        if (m->kind == CommentOpen) {
            ResetMatcher(found);
            rangeStart = 0;
            rangeEnd = 1;
            inComment = true;
        } else if (m->kind == CommentClose) {
            ResetMatcher(found);
            rangeStart = 1;
            rangeEnd = table.liveCount;
            inComment = false;
        } else {
            CurrencyRecord* first = &records[m->slots[0]];
            ReadRateValue(first);
            for (int16_t k = 1; k < m->slotCount; k++) {
                records[m->slots[k]].value = first->value;
                records[m->slots[k]].state = Converted;
            }
            RemoveMatcher(found);
            rangeEnd = table.liveCount;
        }
    }
}

}  // namespace

bool IsNumberChar(int16_t c)
{
    return IsDigit(c) || c == '.' || c == ',';
}

int16_t ScanRateFile(const JobSettings* job, CurrencyRecord* records)
{
    BuildMatchers(job, records);
    if (table.liveCount == table.firstCurrency)
        return 1;
    if (!OpenByteStream(&stream, job->dataFile))
        ReportError(ExitRateFile, "Unable to open file %s\n", job->dataFile);
    SeekByteStream(&stream, job->startOffset);
    if (job->startText != nullptr)
        FindStartText(job);
    ScanMatchers(records);
    if (!CloseByteStream(&stream))
        ReportError(ExitRateFile, "Error reading file %s\n", job->dataFile);

    if (table.liveCount > table.firstCurrency) {
        ReportError(0, "Entries in cfg file not found in %s\n", job->dataFile);
        for (int16_t i = table.firstCurrency; i < table.liveCount; i++)
            ReportError(0, "%s\n", table.matchers[i].start);
        return 1;
    }
    int16_t result = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        int16_t state = records[slot].state;
        if (state != Empty && state != Base && state != Converted) {
            ReportError(0, "Calc Entry not converted: %s\n", records[slot].name);
            result = 1;
        }
    }
    return result;
}
