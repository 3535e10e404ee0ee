// The rate file scanner: one pass that steps the matchers (matchers.h) over the page,
// following the steps the step cache remembers (stepcache.h) and working out the others,
// and, for each text found, reads the numbers its entries take (numbers.h) and keeps
// what the trial shows.
//
// Each entry takes the number at its own position after its text, or, at a position -N,
// the N-th number before it: for those the scan's bytes are also fed, in order, to a
// reader that only watches them and keeps the last numbers it passed. An end text stops
// the scan, also when it completes in the bytes a number's reading passes.
#include "rates/scanner.h"

#include "rates/matchers.h"
#include "rates/numbers.h"
#include "rates/stepcache.h"
#include "core/decimal.h"
#include "core/real.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

#include <stddef.h>
#include <string.h>

namespace {

ByteStream stream;
char decimalMark;       // 0: the plain number reading
const char* dataFile;   // the rate file's name, for its messages
const char* endText;    // the text at which the scan stops, or none

// ---- Reading ----

// The numbers the scan passed, kept for the entries that take a number before their text.
// Every byte of the page from the scan's start is fed to a reader that only watches, in
// order and once, lazily: the bytes of a block when it is to be read over, and those up
// to a found text's first byte when it is found. The last bytes of a block wait (pending)
// until the next block, since a text found there may have begun among them.
struct PassedNumber {
    char text[NumberBeforeRoom];
    char page[PageTextLength + 1];
    bool tooLong;
};

struct NumbersPassed {
    int16_t wanted;                  // the largest N of a position -N; 0: none are kept
    int16_t holdBack;                // bytes of a block's end that wait: the longest text (a text
                                     // found in the next block may end at its last byte, when whole
                                     // words wait for the byte after it, or at the file's end)
    NumberReader reader;
    PassedNumber kept[NumbersBeforeLimit];   // the last ones, the oldest overwritten
    int16_t keptCount;               // numbers passed so far, held below twice the ring's size
                                     // once it is full, so that it never wraps on a long page
    const uint8_t* from;             // the next byte of the block to feed
    uint8_t pending[NumberHeldRoom + TextLineLimit];   // earlier bytes not fed yet
    int16_t pendingCount;
};

NumbersPassed passed;

void KeepNumber(const NumberReader* reader, PassedNumber* kept)
{
    kept->tooLong = reader->tooLong || reader->length >= NumberBeforeRoom;
    if (!kept->tooLong)
        strcpy(kept->text, reader->text);
    strcpy(kept->page, reader->page);
}

// After a number ended: the watching reader starts afresh on the bytes it had read past
// it. Gives true when another number ended among them (the bytes after it are held
// again); false when they are all taken.
bool StartAfterNumber(NumberReader* r)
{
    uint8_t again[NumberHeldRoom];
    int16_t count = r->heldCount;
    memcpy(again, r->held, static_cast<size_t>(count));
    StartNumber(r, decimalMark, 0, true);
    for (int16_t k = 0; k < count; k++)
        if (FeedNumber(r, again[k]) == NumberEnded) {
            memcpy(r->held + r->heldCount, again + k + 1, static_cast<size_t>(count - k - 1));
            r->heldCount = static_cast<int16_t>(r->heldCount + count - k - 1);
            return true;
        }
    return false;
}

// Feeds one byte to the watching reader; each number that ends is kept.
void FeedPassed(uint8_t byte)
{
    NumberReader* r = &passed.reader;
    if (FeedNumber(r, byte) != NumberEnded)
        return;   // a reader that only watches has no other end but the page's
    do {
        KeepNumber(r, &passed.kept[passed.keptCount % NumbersBeforeLimit]);
        passed.keptCount++;
        if (passed.keptCount == 2 * NumbersBeforeLimit)
            passed.keptCount = NumbersBeforeLimit;   // the same place in the ring, and still full
    } while (StartAfterNumber(r));
}

// Feeds the count next bytes passed: the pending ones, then the block's from passed.from
// (a block may hold more bytes than a 16-bit int counts).
void FeedPassedBytes(int32_t count)
{
    int16_t fromPending = count < passed.pendingCount ? static_cast<int16_t>(count) : passed.pendingCount;
    for (int16_t i = 0; i < fromPending; i++)
        FeedPassed(passed.pending[i]);
    passed.pendingCount = static_cast<int16_t>(passed.pendingCount - fromPending);
    memmove(passed.pending, passed.pending + fromPending, static_cast<size_t>(passed.pendingCount));
    // The runs of bytes that only pass, or only join the number being read, are taken
    // whole; each other byte is fed.
    for (int32_t left = count - fromPending; left > 0;) {
        int32_t run = BytesPassedOver(&passed.reader, passed.from, left);
        if (run == 0)
            run = TakeNumberRun(&passed.reader, passed.from, left);
        if (run == 0) {
            FeedPassed(*passed.from);
            run = 1;
        }
        passed.from += run;
        left -= run;
    }
}

// Before the block is read over: its bytes are fed but its last holdBack, which wait.
void PassBlock()
{
    if (passed.wanted == 0)
        return;
    int32_t waiting = passed.pendingCount + static_cast<int32_t>(stream.end - passed.from);
    if (waiting > passed.holdBack)
        FeedPassedBytes(waiting - passed.holdBack);
    while (passed.from < stream.end)
        passed.pending[passed.pendingCount++] = *passed.from++;
}

// After a block was read: the next byte to feed is its first.
inline void PassedFromBlockStart()
{
    passed.from = stream.buffer + StreamPushBackRoom;
}

void StartPassed(const CurrencyRecord* records)
{
    passed.wanted = 0;
    passed.holdBack = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        if (records[slot].state != Configured)
            continue;
        int16_t length = static_cast<int16_t>(strlen(records[slot].searchText));
        if (length > passed.holdBack)
            passed.holdBack = length;
        if (-records[slot].position > passed.wanted)
            passed.wanted = static_cast<int16_t>(-records[slot].position);
    }
    StartNumber(&passed.reader, decimalMark, 0, true);
    passed.keptCount = 0;
    passed.pendingCount = 0;
    passed.from = stream.next;
}

// The numbers passed before a text of that length, found ending at textEnd in the block:
// the ones the reader has kept, and in tail those that the text's first byte ends (the
// one being read, and one in the bytes it gives back). Gives how many there are in all.
const int16_t TailRoom = 4;

int16_t NumbersBefore(const uint8_t* textEnd, int16_t length, PassedNumber* tail, int16_t* tailCount)
{
    int32_t before = passed.pendingCount + static_cast<int32_t>(textEnd - passed.from) - length;
    if (before > 0)
        FeedPassedBytes(before);
    NumberReader last = passed.reader;
    *tailCount = 0;
    for (;;) {
        bool ended = decimalMark != 0 ? FeedNumber(&last, EndOfStream) == NumberEnded : last.length > 0;
        if (!ended || *tailCount == TailRoom)
            break;
        KeepNumber(&last, &tail[(*tailCount)++]);
        if (decimalMark == 0)
            break;   // the plain reading holds nothing
        while (StartAfterNumber(&last) && *tailCount < TailRoom)
            KeepNumber(&last, &tail[(*tailCount)++]);
    }
    return static_cast<int16_t>(passed.keptCount + *tailCount);
}

// Gives the next byte of the page, or EndOfStream at its end. A read error is no end: it
// ends the run (a trial too) as the rate file's error.
inline int16_t ReadPageByte()
{
    if (stream.next == stream.end) {
        PassBlock();
        int16_t c = FillByteStream(&stream);
        PassedFromBlockStart();
        if (c == EndOfStream && stream.failed)
            ReportError(ExitRateFile, "Error reading file %s\n", dataFile);
        return c;
    }
    return *stream.next++;
}

// ---- What the scan met, kept for the trial's report ----
// A real run keeps none of it.

const int16_t ContextBefore = 6;    // bytes of the page kept ahead of a found text

bool keepingReport;                        // the run is a trial

// Keeps where the text that ends at the stream's next byte was found, and the page around
// it: the bytes ahead of it and, in brackets, the text itself as far as the block holds
// them (else the search text's own characters), then the bytes after it.
void KeepFoundText(CurrencyRecord* record, const char* text)
{
    if (!keepingReport)
        return;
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

// ---- Reading the numbers after a text ----

NumberReader reader;   // the number being read after a found text

// Reads the next number after the text, as the job's rules read it, the trial's and the
// run's alike: the runs of bytes that only pass, or only join the number, taken from the
// buffer whole, every other byte fed to the reader. The bytes read past the number are
// given back to the scan. The end text is watched for in the bytes the readings of one
// text pass, from the first on (first). Gives the reader's result.
NumberFeed ReadNextNumber(bool first)
{
    const char* endAt = reader.endAt;
    StartNumber(&reader, decimalMark, endText, false);
    if (!first && endText != 0)
        reader.endAt = endAt;
    NumberFeed fed = NumberGoesOn;
    int16_t c = EndOfStream;
    while (fed == NumberGoesOn) {
        int32_t left = static_cast<int32_t>(stream.end - stream.next);
        int32_t run = left > 0 ? BytesPassedOver(&reader, stream.next, left) : 0;
        if (run == 0 && left > 0)
            run = TakeNumberRun(&reader, stream.next, left);
        if (run > 0) {
            stream.next += run;
            continue;
        }
        c = ReadPageByte();
        fed = FeedNumber(&reader, c);
    }
    if (fed != NumberEnded)
        return fed;
    for (int16_t i = reader.heldCount; i > 0; i--)
        PushBackStreamByte(&stream, reader.held[i - 1]);
    // What the scan reads next follows the number's last byte (plain: the byte that ended it).
    matcherTable.afterWord = decimalMark != 0 || IsWordByte(static_cast<uint8_t>(c));
    return NumberEnded;
}

// Gives the record the number's value and page text; a value not above 0 is a fault.
bool TakeValue(CurrencyRecord* record, int16_t slot, const char* text, const char* page)
{
    if (keepingReport)
        strcpy(record->pageText, page);
    record->value = ConvertDecimalText(text, nullptr);
    if (!RealIsPositive(record->value)) {
        ReportFault(slot, ExitRateNumber, "Illegal Numeric value (%lf) while reading value for %s\n", record->value,
                    record->searchText);
        return false;
    }
    record->state = Converted;
    return true;
}

// The fault of a reading that did not end in a number, for each slot given.
void ReportReadingFault(NumberFeed fed, const CurrencyRecord* record, int16_t slot)
{
    if (fed == NumberTooLong)
        ReportFault(slot, ExitRateNumber, "Numeric value too long while reading value for %s\n", record->searchText);
    else
        ReportFault(slot, ExitRateNumber, "Unexpected end of input file while reading value for %s\n",
                    record->searchText);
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
        c = ReadPageByte();
        if (c == EndOfStream)
            ReportError(ExitRateFile, "Cant find start string '%s' in file %s\n", job->startText, job->dataFile);
        if (static_cast<uint8_t>(*expected) == c)
            expected++;
        else
            expected = job->startText;
    }
    PushBackStreamByte(&stream, c);
    matcherTable.afterWord = before != EndOfStream && IsWordByte(static_cast<uint8_t>(before));
}

// The n-th number before the text (1: the last), of the count there are, the last
// tailCount of them in tail; none when there are fewer.
const PassedNumber* NthBefore(int16_t n, int16_t count, const PassedNumber* tail, int16_t tailCount)
{
    if (n > count)
        return 0;   // the DOS compiler takes no nullptr in a return
    if (n <= tailCount)
        return &tail[tailCount - n];
    return &passed.kept[(count - n) % NumbersBeforeLimit];
}

// Reads the numbers of the found text's entries, each at its own position: after the
// text, or before it. Gives false when the end text came before a number after it: the
// entries that wanted it count as not found, and the scan stops there.
bool ConvertFound(CurrencyRecord* records, int16_t found)
{
    Matcher* m = &matcherTable.matchers[found];
    CurrencyRecord* first = &records[m->slots[0]];
    KeepFoundText(first, m->start);
    int16_t furthest = 0;
    bool before = false;
    for (int16_t k = 0; k < m->slotCount; k++) {
        CurrencyRecord* record = &records[m->slots[k]];
        if (keepingReport && k > 0) {
            record->foundAt = first->foundAt;
            strcpy(record->context, first->context);
        }
        if (record->position > furthest)
            furthest = record->position;
        before = before || record->position < 0;
    }
    if (before) {
        PassedNumber tail[TailRoom];
        int16_t tailCount;
        int16_t count = NumbersBefore(stream.next, static_cast<int16_t>(strlen(m->start)), tail, &tailCount);
        for (int16_t k = 0; k < m->slotCount; k++) {
            int16_t slot = m->slots[k];
            CurrencyRecord* record = &records[slot];
            if (record->position >= 0)
                continue;
            const PassedNumber* number = NthBefore(static_cast<int16_t>(-record->position), count, tail, tailCount);
            if (number == 0)
                ReportFault(slot, ExitRateNumber, "Unexpected start of input file while reading value for %s\n",
                            record->searchText);
            else if (number->tooLong)
                ReportFault(slot, ExitRateNumber, "Numeric value too long while reading value for %s\n",
                            record->searchText);
            else
                TakeValue(record, slot, number->text, number->page);
        }
    }
    for (int16_t n = 1; n <= furthest; n++) {
        NumberFeed fed = ReadNextNumber(n == 1);
        for (int16_t k = 0; k < m->slotCount; k++) {
            int16_t slot = m->slots[k];
            CurrencyRecord* record = &records[slot];
            if (record->position < n)
                continue;
            if (fed == NumberMetEnd)
                record->foundAt = NoOffset;   // its number would lie beyond the end
            else if (fed != NumberEnded)
                ReportReadingFault(fed, record, slot);
            else if (record->position == n)
                TakeValue(record, slot, reader.text, reader.page);
        }
        if (fed == NumberMetEnd)
            return false;
        if (fed != NumberEnded)
            break;
    }
    RemoveMatcher(found);
    return true;
}

// Runs the remembered steps over the file until a currency text completes (its index) or
// the file ends (-1), the buffer walked directly. The stream is brought up to date before
// anything else reads it.
int16_t RunSteps()
{
    uint8_t* p = stream.next;
    *stream.end = Sentinel;
    uint8_t state = EnterState();
    for (;;) {
        p = FollowCachedSteps(p, stream.end, &state);
        if (p == stream.end) {
            // The end of the buffered bytes: read on.
            stream.next = stream.end;
            PassBlock();
            int16_t c = FillByteStream(&stream);
            PassedFromBlockStart();
            if (c == EndOfStream) {
                RestoreState(state);
                return WaitingAtEnd();
            }
            p = stream.next - 1;   // FillByteStream consumed the first byte of the new block
            *stream.end = Sentinel;
            continue;
        }
        int16_t found;
        state = TakeStep(state, *p, &found);
        p++;
        if (found >= 0) {
            stream.next = matcherTable.givenBack ? p - 1 : p;
            return found;
        }
    }
}

void ScanMatchers(CurrencyRecord* records)
{
    StartSteps();
    while (matcherTable.unfound > 0) {
        int16_t found = RunSteps();
        if (found < 0 || matcherTable.matchers[found].kind == EndMarker || !ConvertFound(records, found))
            return;   // the file's end, or the end text
        ForgetMatcher(found);
    }
}

}  // namespace

int16_t RateFileEncoding()
{
    return stream.encoding;
}

int16_t ScanRateFile(const JobSettings* job, CurrencyRecord* records)
{
    keepingReport = InTrial();
    decimalMark = job->decimalMark;
    dataFile = job->dataFile;
    endText = job->endText != nullptr && job->endText[0] != '\0' ? job->endText : 0;
    BuildMatchers(job, records);
    passed.wanted = 0;   // the start text's bytes are not watched (StartPassed follows it)
    if (matcherTable.liveCount == matcherTable.firstCurrency)
        return 1;
    if (!OpenByteStream(&stream, job->dataFile))
        ReportError(ExitRateFile, "Unable to open file %s\n", job->dataFile);
    if (!SeekByteStream(&stream, static_cast<uint32_t>(job->startOffset))) {
        CloseByteStream(&stream);
        ReportError(ExitRateFile, "Error reading file %s\n", job->dataFile);
    }
    if (job->startText != nullptr)
        FindStartText(job);
    StartPassed(records);
    ScanMatchers(records);
    if (!CloseByteStream(&stream))
        ReportError(ExitRateFile, "Error reading file %s\n", job->dataFile);

    if (matcherTable.unfound > 0) {
        ReportWarning("Entries in cfg file not found in %s\n", job->dataFile);
        for (int16_t i = matcherTable.firstCurrency; i < matcherTable.liveCount; i++)
            if (!matcherTable.matchers[i].found && matcherTable.matchers[i].kind == Currency)
                ReportWarning("%s\n", matcherTable.matchers[i].start);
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
