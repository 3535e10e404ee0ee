// The rate file scanner. Every active text matcher advances in step on each byte. For
// speed, the steps the matchers take are remembered: the positions of all matchers form
// a combined state, and a small cache holds, for each state met and each byte, the state
// the step leads to, so that a byte usually costs one table lookup. Runs of bytes that
// change nothing while every matcher is at its start are passed over in the stream's
// buffer. What a step does is always decided by StepMatchers itself.
//
// Two settings change the reading. With a decimal mark set, a number is digits with one
// decimal mark and digit-group marks between digits, and the byte that ends it is given
// back to the scan. With whole words, a text matches only where it continues no word: the
// step keeps whether the byte before continues a word, and a completed text that ends
// with a letter or digit waits for the next byte before it counts.
#include "rates/scanner.h"

#include "core/decimal.h"
#include "core/real.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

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
    bool startsWord;                // the text begins with a letter or digit
    bool endsWord;                  // the text ends with one
};

struct MatcherTable {
    Matcher matchers[MatcherCapacity];
    int16_t firstCurrency;   // 2 when comments are skipped, else 0
    int16_t liveCount;       // matchers in use, comment matchers included
    bool inComment;          // the active range is the comment closing alone
    bool wholeWords;         // texts match only as whole words
    bool afterWord;          // whole words: the byte before the next one continues a word
    bool givenBack;          // whole words: the last step's byte confirmed a text and is
                             // given back to the reading of its number
};

// The remembered steps. The last three states are every matcher at its start: outside a
// comment after a byte that continues no word, outside one after a byte that does (met
// with whole words only), and inside a comment (the quiet states); bytes that start no
// text of the active range leave them quiet. The others are kept from state 0 up as they
// are met.
#ifndef KAMBIO_SCAN_STATES
#define KAMBIO_SCAN_STATES 64
#endif
const int16_t CachedStates = KAMBIO_SCAN_STATES;
const int16_t RowSize = 256;         // a state's steps, one for each byte
const uint8_t Sentinel = 0;          // stored after the buffered bytes to stop a pass there;
                                     // its steps are never remembered
const uint16_t NotCached = 0xFFFF;   // a step not taken yet, or one that completes a currency text
const int16_t OutsideQuiet = CachedStates - 3;
const int16_t AfterWordQuiet = CachedStates - 2;
const int16_t InsideQuiet = CachedStates - 1;
// The steps are kept as the offset of the next state's row, so that a step is one lookup.
const uint16_t OutsideQuietRow = OutsideQuiet * RowSize;
const uint16_t AfterWordQuietRow = AfterWordQuiet * RowSize;
const uint16_t InsideQuietRow = InsideQuiet * RowSize;

struct CombinedState {
    uint8_t offset[MatcherCapacity];   // each matcher's current position in its text
    bool inComment;
    bool afterWord;                    // always false inside a comment, which ends with '>'
};

struct StepCache {
    CombinedState states[CachedStates];
    int16_t stateCount;                // states kept besides the quiet ones
    uint16_t next[CachedStates * RowSize];   // by row offset of a state plus byte
    uint8_t startsText[256];           // nonzero for a byte that may leave the quiet state outside
                                       // a comment, and for the sentinel
    uint8_t startsClose[256];          // likewise inside a comment
    uint16_t quietRowAfter[256];       // the quiet row outside a comment after each byte
};

MatcherTable table;
StepCache cache;
ByteStream stream;
char number[NumberRoom];
char decimalMark;   // 0: the plain number reading

// Letters and digits, the bytes that continue a word; 1 for them, else 0.
uint8_t wordByte[256];

uint8_t UpperCase(int16_t c)
{
    return static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

bool IsDigit(int16_t c)
{
    return c >= '0' && c <= '9';
}

// True for a character that continues a number: a digit, a point or a comma.
bool IsNumberChar(int16_t c)
{
    return IsDigit(c) || c == '.' || c == ',';
}

void ResetMatcher(int16_t index)
{
    table.matchers[index].current = table.matchers[index].start;
}

void SetUpMatcher(int16_t index, const char* text, int16_t kind)
{
    Matcher* m = &table.matchers[index];
    m->start = text;
    m->current = text;
    m->kind = kind;
    m->slotCount = 0;
    m->startsWord = wordByte[static_cast<uint8_t>(text[0])] != 0;
    m->endsWord = wordByte[static_cast<uint8_t>(text[strlen(text) - 1])] != 0;
}

void SetUpWordBytes()
{
    for (int16_t c = 0; c < 256; c++)
        wordByte[c] = static_cast<uint8_t>(IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

void BuildMatchers(const JobSettings* job, CurrencyRecord* records)
{
    table.liveCount = 0;
    table.firstCurrency = 0;
    table.inComment = false;
    table.wholeWords = job->wholeWords != 0;
    table.afterWord = false;
    table.givenBack = false;
    if (job->skipComments != 0) {
        SetUpMatcher(0, "-->", CommentClose);
        SetUpMatcher(1, "<!--", CommentOpen);
        table.liveCount = 2;
        table.firstCurrency = 2;
    }
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        records[slot].foundAt = -1;
        records[slot].context[0] = '\0';
        records[slot].pageText[0] = '\0';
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
}

// Feeds one character to the matchers from rangeStart up to rangeEnd, in ascending
// order; gives the index of the first whose text it completes (the later ones keep their
// state), or -1. A matcher that does not match is reset, and the character is not tested
// again against the first character of its text.
//
// With whole words, a text that begins with a letter or digit does not start after one,
// and a text that ends with one waits, complete, for the next character: when that
// continues no word the text counts (the lowest index wins) and the character is given
// back, otherwise the text is reset. Waiting texts leave the others to step on.
int16_t StepMatchers(int16_t c, int16_t rangeStart, int16_t rangeEnd)
{
    char upper = static_cast<char>(UpperCase(c));
    if (!table.wholeWords) {
        for (int16_t i = rangeStart; i < rangeEnd; i++) {
            Matcher* m = &table.matchers[i];
            if (*m->current == upper) {
                m->current++;
                if (*m->current == '\0')
                    return i;
            } else {
                m->current = m->start;
            }
        }
        return -1;
    }
    bool word = wordByte[c] != 0;
    for (int16_t i = rangeStart; i < rangeEnd; i++) {
        Matcher* m = &table.matchers[i];
        if (*m->current != '\0')
            continue;
        if (!word) {
            table.givenBack = true;
            return i;
        }
        m->current = m->start;
    }
    for (int16_t i = rangeStart; i < rangeEnd; i++) {
        Matcher* m = &table.matchers[i];
        if (m->current == m->start && m->startsWord && table.afterWord)
            continue;
        if (*m->current == upper) {
            m->current++;
            if (*m->current == '\0' && !m->endsWord) {
                table.afterWord = word;
                return i;
            }
        } else {
            m->current = m->start;
        }
    }
    table.afterWord = word;
    return -1;
}

// With whole words at the end of the file: the index of a complete text waiting for the
// next character, which counts now, or -1.
int16_t WaitingAtEnd()
{
    if (!table.wholeWords || table.inComment)
        return -1;
    for (int16_t i = table.firstCurrency; i < table.liveCount; i++)
        if (*table.matchers[i].current == '\0')
            return i;
    return -1;
}

// Steps the active range with c, entering or leaving a comment when its marker completes;
// gives the index of a completed currency text, or -1.
int16_t StepTable(int16_t c)
{
    table.givenBack = false;
    int16_t found = table.inComment ? StepMatchers(c, 0, 1)
                                    : StepMatchers(c, table.firstCurrency > 0 ? 1 : 0, table.liveCount);
    if (found < 0)
        return -1;
    if (table.matchers[found].kind == Currency)
        return found;
    ResetMatcher(found);
    table.inComment = table.matchers[found].kind == CommentOpen;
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
        ResetMatcher(i);
    }
    table.liveCount--;
}

// ---- The step cache ----

void CaptureState(CombinedState* state)
{
    memset(state, 0, sizeof *state);
    for (int16_t i = 0; i < table.liveCount; i++)
        state->offset[i] = static_cast<uint8_t>(table.matchers[i].current - table.matchers[i].start);
    state->inComment = table.inComment;
    state->afterWord = table.wholeWords && table.afterWord && !table.inComment;
}

void RestoreState(int16_t index)
{
    const CombinedState* state = &cache.states[index];
    for (int16_t i = 0; i < table.liveCount; i++)
        table.matchers[i].current = table.matchers[i].start + state->offset[i];
    table.inComment = state->inComment;
    table.afterWord = state->afterWord;
}

void SetState(int16_t index, const CombinedState* state)
{
    cache.states[index] = *state;
    uint16_t* row = cache.next + index * RowSize;
    for (int16_t k = 0; k < RowSize; k++)
        row[k] = NotCached;
}

// Forgets every remembered step and state but the three quiet ones.
void ClearSteps()
{
    cache.stateCount = 0;
    CombinedState quiet;
    memset(&quiet, 0, sizeof quiet);
    SetState(OutsideQuiet, &quiet);
    quiet.afterWord = true;
    SetState(AfterWordQuiet, &quiet);
    quiet.afterWord = false;
    quiet.inComment = true;
    SetState(InsideQuiet, &quiet);
}

int16_t FindState(const CombinedState* state)
{
    for (int16_t i = 0; i < cache.stateCount; i++)
        if (memcmp(&cache.states[i], state, sizeof *state) == 0)
            return i;
    for (int16_t i = OutsideQuiet; i <= InsideQuiet; i++)
        if (memcmp(&cache.states[i], state, sizeof *state) == 0)
            return i;
    return -1;
}

// The index of the matchers' present state, remembered anew when it was not; when the
// cache is full it starts again. generation counts those restarts.
int16_t generation = 0;

int16_t EnterState()
{
    CombinedState state;
    CaptureState(&state);
    int16_t index = FindState(&state);
    if (index >= 0)
        return index;
    if (cache.stateCount == OutsideQuiet) {
        ClearSteps();
        generation++;
        index = FindState(&state);
        if (index >= 0)
            return index;
    }
    index = cache.stateCount++;
    SetState(index, &state);
    return index;
}

// Sets up the quiet states' tables for the matchers now in the table and forgets every
// remembered step.
void PrepareCache()
{
    memset(cache.startsText, 0, sizeof cache.startsText);
    memset(cache.startsClose, 0, sizeof cache.startsClose);
    int16_t outsideFrom = table.firstCurrency > 0 ? 1 : 0;
    for (int16_t i = 0; i < table.liveCount; i++) {
        uint8_t first = static_cast<uint8_t>(table.matchers[i].start[0]);
        uint8_t* starts = i < outsideFrom ? cache.startsClose : cache.startsText;
        starts[first] = 1;
        if (first >= 'A' && first <= 'Z')
            starts[first - 'A' + 'a'] = 1;
    }
    cache.startsText[Sentinel] = 1;
    cache.startsClose[Sentinel] = 1;
    for (int16_t c = 0; c < 256; c++)
        cache.quietRowAfter[c] = wordByte[c] != 0 ? AfterWordQuietRow : OutsideQuietRow;
    ClearSteps();
    generation++;
}

// ---- Reading ----

// ---- What the scan met, kept for the trial's report ----

const int16_t ContextBefore = 6;    // bytes of the page kept ahead of a found text

int16_t readingSlot;                       // the slot whose number is being read
char pageBytes[PageTextLength + 1];        // the number being read, as the page writes it
int16_t pageLength;
bool pageCut;                              // it is longer than the room for it

// A byte of the page as the report shows it: line ends and tabs as blanks, and the bytes
// a screen may not show (controls, and from 7Fh up) as '~'.
char ShownByte(uint8_t byte)
{
    if (byte == '\t' || byte == '\r' || byte == '\n')
        return ' ';
    return (byte < 0x20 || byte >= 0x7F) ? '~' : static_cast<char>(byte);
}

void KeepPageByte(int16_t byte)
{
    if (pageLength < PageTextLength)
        pageBytes[pageLength++] = ShownByte(static_cast<uint8_t>(byte));
    else
        pageCut = true;
}

void KeepPageText(CurrencyRecord* record)
{
    pageBytes[pageLength] = '\0';
    strcpy(record->pageText, pageBytes);
    if (pageCut)
        strcpy(record->pageText + PageTextLength - 3, "...");
}

// Keeps where the text that ends at the stream's next byte was found, and the page around
// it: the bytes ahead of it and, in brackets, the text itself as far as the block holds
// them (else the search text's own characters), then the bytes after it.
void KeepFoundText(CurrencyRecord* record, const char* text)
{
    int16_t length = static_cast<int16_t>(strlen(text));
    const uint8_t* textStart = stream.next - length;
    const uint8_t* blockStart = stream.buffer + StreamPushBackRoom;
    record->foundAt = StreamOffsetOf(&stream, textStart);
    int16_t kept = 0;
    for (const uint8_t* q = textStart - ContextBefore; q < textStart && kept < ContextLength; q++)
        if (q >= blockStart)
            record->context[kept++] = ShownByte(*q);
    record->context[kept++] = '[';
    for (int16_t i = 0; i < length && kept < ContextLength; i++)
        record->context[kept++] = textStart + i >= blockStart ? ShownByte(textStart[i]) : text[i];
    if (kept < ContextLength)
        record->context[kept++] = ']';
    for (const uint8_t* q = stream.next; q < stream.end && kept < ContextLength; q++)
        record->context[kept++] = ShownByte(*q);
    record->context[kept] = '\0';
}

// ---- Reading numbers ----
// Each reading gives false when it met a fault: a real run has ended there, a trial has
// kept the fault and goes on from where the reading left the stream.

int16_t ReadValueByte(const CurrencyRecord* record)
{
    int16_t c = ReadStreamByte(&stream);
    if (c == EndOfStream)
        ReportFault(readingSlot, ExitRateNumber, "Unexpected end of input file while reading value for %s\n",
                    record->searchText);
    return c;
}

void ReportTooLong(const CurrencyRecord* record)
{
    ReportFault(readingSlot, ExitRateNumber, "Numeric value too long while reading value for %s\n", record->searchText);
}

// The plain number: digits, points and commas, commas dropped; the character that ends
// it is consumed. c is its first digit.
bool ReadPlainNumber(const CurrencyRecord* record, int16_t c)
{
    int16_t length = 0;
    for (;;) {
        KeepPageByte(c);
        if (c != ',')
            number[length++] = static_cast<char>(c);
        c = ReadValueByte(record);
        if (c == EndOfStream)
            return false;
        if (length == NumberLimit) {
            ReportTooLong(record);
            return false;
        }
        if (!IsNumberChar(c))
            break;
    }
    number[length] = '\0';
    table.afterWord = wordByte[c] != 0;
    return true;
}

// ---- Numbers with a decimal mark ----

// The digit-group marks: the apostrophe and the no-break spaces as saved pages hold them
// (Latin-1 and Windows, UTF-8, UTF-8 narrow no-break and thin space, DOS code pages, HTML).
// The HTML ones, the last three, are blanks wherever they stand.
const char* const GroupMarks[] = {"'", "\xA0", "\xFF", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89",
                                  "&nbsp;", "&#160;", "&#xA0;", 0};
const int16_t FirstHtmlBlank = 6;
const int16_t LookAheadRoom = 8;   // the longest mark and the byte after it, within the push-back room

uint8_t ahead[LookAheadRoom];   // bytes read past the number so far, given back when it ends there
int16_t aheadCount;

// A byte of the file against a byte of a mark: the x and the hexadecimal digit A of a
// numeric character reference are read in either case.
bool MarkByteMatches(uint8_t fileByte, char markByte)
{
    if (markByte == 'x' || markByte == 'A')
        return UpperCase(fileByte) == UpperCase(static_cast<uint8_t>(markByte));
    return fileByte == static_cast<uint8_t>(markByte);
}

// Reads on from c, which is kept as the first byte ahead, while the bytes ahead begin one
// of the marks from the first given on; true when they make a whole mark.
bool ReadMark(int16_t c, int16_t first)
{
    aheadCount = 0;
    ahead[aheadCount++] = static_cast<uint8_t>(c);
    for (;;) {
        bool begun = false;
        for (int16_t i = first; GroupMarks[i] != 0; i++) {
            const char* mark = GroupMarks[i];
            int16_t k = 0;
            while (k < aheadCount && mark[k] != '\0' && MarkByteMatches(ahead[k], mark[k]))
                k++;
            if (k < aheadCount)
                continue;
            if (mark[k] == '\0')
                return true;
            begun = true;
        }
        if (!begun)
            return false;
        int16_t next = ReadStreamByte(&stream);
        if (next == EndOfStream)
            return false;
        ahead[aheadCount++] = static_cast<uint8_t>(next);
    }
}

// Gives the bytes ahead from the index given on back to the stream.
void GiveBack(int16_t from)
{
    while (aheadCount > from)
        PushBackStreamByte(&stream, ahead[--aheadCount]);
    aheadCount = 0;
}

// Reads one byte more ahead; true when it is a digit.
bool DigitFollows()
{
    int16_t next = ReadStreamByte(&stream);
    if (next == EndOfStream)
        return false;
    ahead[aheadCount++] = static_cast<uint8_t>(next);
    return IsDigit(next);
}

// Reads up to the first digit of a number; the HTML blanks are passed over whole, so that
// their digits never start one. Gives EndOfStream after a fault.
int16_t SeekMarkedDigit(const CurrencyRecord* record)
{
    for (;;) {
        int16_t c = ReadValueByte(record);
        if (IsDigit(c) || c == EndOfStream)
            return c;
        if (c == '&' && !ReadMark(c, FirstHtmlBlank))
            GiveBack(1);   // an other character reference: its characters are read as any
        aheadCount = 0;
    }
}

// The number with a decimal mark: digits, at most one decimal mark, and group marks
// between two digits, which are skipped (the other of '.' and ',' only ahead of the
// decimal mark). Any other byte, a mark not between two digits, a second decimal mark and
// the end of the file end it; what ends it is given back. c is its first digit.
bool ReadMarkedNumber(const CurrencyRecord* record, int16_t c)
{
    const char otherMark = decimalMark == ',' ? '.' : ',';
    bool pastDecimal = false;
    int16_t length = 0;
    number[length++] = static_cast<char>(c);
    KeepPageByte(c);
    for (;;) {
        if (length == NumberLimit) {
            ReportTooLong(record);
            return false;
        }
        c = ReadStreamByte(&stream);
        if (IsDigit(c)) {
            number[length++] = static_cast<char>(c);
            KeepPageByte(c);
            continue;
        }
        if (c == EndOfStream)
            break;
        aheadCount = 0;
        ahead[aheadCount++] = static_cast<uint8_t>(c);
        bool joins;
        if (c == decimalMark) {
            joins = !pastDecimal && DigitFollows();
            if (joins) {
                pastDecimal = true;
                number[length++] = '.';
                if (length == NumberLimit) {
                    ReportTooLong(record);
                    return false;
                }
            }
        } else if (c == otherMark) {
            joins = !pastDecimal && DigitFollows();
        } else {
            joins = ReadMark(c, 0) && DigitFollows();
        }
        if (!joins) {
            GiveBack(0);
            break;
        }
        for (int16_t i = 0; i < aheadCount; i++)
            KeepPageByte(ahead[i]);
        number[length++] = static_cast<char>(ahead[aheadCount - 1]);
        aheadCount = 0;
    }
    number[length] = '\0';
    table.afterWord = true;   // a number ends with a digit
    return true;
}

// Reads the position-th number after the record's text into its value.
bool ReadRateValue(CurrencyRecord* record)
{
    bool read = true;
    for (int16_t n = 0; read && n < record->position; n++) {
        pageLength = 0;
        pageCut = false;
        int16_t c;
        if (decimalMark != 0) {
            c = SeekMarkedDigit(record);
            read = c != EndOfStream && ReadMarkedNumber(record, c);
        } else {
            do
                c = ReadValueByte(record);
            while (c != EndOfStream && !IsDigit(c));
            read = c != EndOfStream && ReadPlainNumber(record, c);
        }
    }
    KeepPageText(record);
    if (!read)
        return false;
    record->value = ConvertDecimalText(number, nullptr);
    if (!RealAbove(record->value, 0.0)) {
        ReportFault(readingSlot, ExitRateNumber, "Illegal Numeric value (%lf) while reading value for %s\n", record->value,
                    record->searchText);
        return false;
    }
    record->state = Converted;
    return true;
}

// Reads up to and including the last character of the start text, then gives that
// character back so that the scan sees it first. The byte before it tells whether the
// scan's first byte follows a word.
void FindStartText(const JobSettings* job)
{
    const char* expected = job->startText;
    int16_t c = EndOfStream;
    int16_t before = EndOfStream;
    while (*expected != '\0') {
        before = c;
        c = ReadStreamByte(&stream);
        if (c == EndOfStream)
            ReportError(ExitRateFile, "Cant find start string '%s' in file %s\n", job->startText, job->dataFile);
        if (static_cast<uint8_t>(*expected) == c)
            expected++;
        else
            expected = job->startText;
    }
    PushBackStreamByte(&stream, c);
    table.afterWord = before != EndOfStream && wordByte[before] != 0;
}

// Takes the step for the byte at at from the state at row: by stepping the matchers themselves, and
// remembers where that led. Gives the new state's row, and in found a completed currency
// text, or -1.
uint16_t TakeStep(uint16_t row, const volatile uint8_t* at, int16_t* found)
{
    // Read from the buffer again (volatile), so that the lookup loop need not keep a copy
    // of every byte it passes for the rare step that comes here.
    int16_t c = *at;
    RestoreState(row / RowSize);
    *found = StepTable(c);
    if (*found >= 0)
        return row;
    int16_t before = generation;
    uint16_t next = static_cast<uint16_t>(EnterState() * RowSize);
    if (generation == before && c != Sentinel)
        cache.next[row + c] = next;
    return next;
}

void ConvertFound(CurrencyRecord* records, int16_t found)
{
    Matcher* m = &table.matchers[found];
    readingSlot = m->slots[0];
    CurrencyRecord* first = &records[readingSlot];
    KeepFoundText(first, m->start);
    bool read = ReadRateValue(first);
    for (int16_t k = 1; k < m->slotCount; k++) {
        CurrencyRecord* other = &records[m->slots[k]];
        other->foundAt = first->foundAt;
        strcpy(other->context, first->context);
        strcpy(other->pageText, first->pageText);
        if (read) {
            other->value = first->value;
            other->state = Converted;
        } else {
            ReportFault(m->slots[k], ExitRateNumber, "%s\n", KeptFault(readingSlot));
        }
    }
    RemoveMatcher(found);
}

struct PlainMatching {};
struct WholeWordMatching {};

// Without whole words no state follows a word, and the quiet row is a constant: the next
// lookup need not wait for the one before the passed bytes.
inline uint16_t QuietRowAfterRun(PlainMatching, uint16_t, const volatile uint8_t*)
{
    return OutsideQuietRow;
}

// The last byte is read from the buffer again (volatile), so that the loop that passed it
// need not keep a copy of every byte.
inline uint16_t QuietRowAfterRun(WholeWordMatching, uint16_t, const volatile uint8_t* last)
{
    return cache.quietRowAfter[*last];
}

inline int16_t FoundAtEnd(PlainMatching, uint16_t)
{
    return -1;
}

inline int16_t FoundAtEnd(WholeWordMatching, uint16_t row)
{
    RestoreState(static_cast<int16_t>(row / RowSize));
    return WaitingAtEnd();
}

// Runs the remembered steps over the file until a currency text completes (its index) or
// the file ends (-1). The buffer is walked directly; the stream is brought up to date
// before anything else reads it. With whole words, the quiet state after a run of passed
// bytes is the one its last byte leads to.
template <typename Matching>
int16_t RunSteps()
{
    uint16_t* const rows = cache.next;
    const uint8_t* const startsText = cache.startsText;
    const uint16_t* steps = rows + EnterState() * RowSize;
    uint8_t* p = stream.next;
    *stream.end = Sentinel;
    for (;;) {
        // One lookup a byte; in a quiet state the bytes that start no active text are
        // passed over.
        uint16_t next;
        if (steps == rows + OutsideQuietRow || steps == rows + AfterWordQuietRow) {
            const uint8_t* from = p;
            while (startsText[*p] == 0)
                p++;
            if (p != from)
                steps = rows + QuietRowAfterRun(Matching(), static_cast<uint16_t>(steps - rows), p - 1);
        } else if (steps == rows + InsideQuietRow) {
            while (cache.startsClose[*p] == 0)
                p++;
        }
        for (;;) {
            next = steps[*p];
            p++;
            if (next < OutsideQuietRow) {
                steps = rows + next;
            } else if (next <= AfterWordQuietRow) {
                while (startsText[*p] == 0)
                    p++;
                steps = rows + QuietRowAfterRun(Matching(), next, p - 1);
            } else {
                break;
            }
        }
        if (next != NotCached) {
            steps = rows + next;
            continue;
        }
        if (p > stream.end) {
            // The sentinel after the buffered bytes: read on.
            stream.next = stream.end;
            if (FillByteStream(&stream) == EndOfStream)
                return FoundAtEnd(Matching(), static_cast<uint16_t>(steps - rows));
            p = stream.next - 1;   // FillByteStream consumed the first byte of the new block
            *stream.end = Sentinel;
            continue;
        }
        int16_t found;
        steps = rows + TakeStep(static_cast<uint16_t>(steps - rows), p - 1, &found);
        if (found >= 0) {
            stream.next = table.givenBack ? p - 1 : p;
            return found;
        }
    }
}

void ScanMatchers(CurrencyRecord* records)
{
    while (table.liveCount > table.firstCurrency) {
        PrepareCache();
        int16_t found = table.wholeWords ? RunSteps<WholeWordMatching>() : RunSteps<PlainMatching>();
        if (found < 0)
            return;
        ConvertFound(records, found);
    }
}

}  // namespace

int16_t ScanRateFile(const JobSettings* job, CurrencyRecord* records)
{
    SetUpWordBytes();
    decimalMark = job->decimalMark;
    BuildMatchers(job, records);
    if (table.liveCount == table.firstCurrency)
        return 1;
    if (!OpenByteStream(&stream, job->dataFile))
        ReportError(ExitRateFile, "Unable to open file %s\n", job->dataFile);
    if (!SeekByteStream(&stream, job->startOffset)) {
        CloseByteStream(&stream);
        ReportError(ExitRateFile, "Error reading file %s\n", job->dataFile);
    }
    if (job->startText != nullptr)
        FindStartText(job);
    ScanMatchers(records);
    if (!CloseByteStream(&stream))
        ReportError(ExitRateFile, "Error reading file %s\n", job->dataFile);

    if (table.liveCount > table.firstCurrency) {
        ReportWarning("Entries in cfg file not found in %s\n", job->dataFile);
        for (int16_t i = table.firstCurrency; i < table.liveCount; i++)
            ReportWarning("%s\n", table.matchers[i].start);
        return 1;
    }
    int16_t result = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        int16_t state = records[slot].state;
        if (state != Empty && state != Base && state != Converted) {
            ReportWarning("Calc Entry not converted: %s\n", records[slot].name);
            result = 1;
        }
    }
    return result;
}
