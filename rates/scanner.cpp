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

#include "rates/doubts.h"
#include "rates/matchers.h"
#include "rates/numbers.h"
#include "rates/stepcache.h"
#include "rates/table.h"
#include "rates/values.h"
#include "core/decimal.h"
#include "core/format.h"
#include "core/real.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

#include <stddef.h>
#include <string.h>

namespace {

// Given in two places, stored once.
const char ValueTooLongText[] = "Numeric value too long while reading value for %s\n  (%s in [%s])\n";

ByteStream stream;
char decimalMark;       // 0: the plain number reading
const char* dataFile;   // the rate file's name, for its messages
const char* endText;    // the text at which the scan stops, or none
KAMBIO_UNCLEARED_BEGIN
char valuesSection[TextLineLimit + 2];   // the values section's name, for the messages
KAMBIO_UNCLEARED_END

// ---- Whether the page stands inside an HTML comment ----
// Followed over the buffer's bytes as far as a reading's judgement needs it, only while
// comments are not skipped (then the matchers do not follow them): a block's bytes are
// followed to its end before the next block is read. A marker split between two blocks
// is missed.

struct CommentWatch {
    bool on;                // comments are not skipped
    const uint8_t* to;      // the next byte of the buffer not followed yet
    bool inComment;
    int16_t progress;       // characters of "<!--" (outside) or "-->" (inside) met so far
};

CommentWatch watch;

void WatchComments(const uint8_t* limit)
{
    const uint8_t* p = watch.to;
    while (p < limit) {
        const char* marker = watch.inComment ? "-->" : "<!--";
        if (watch.progress == 0) {
            // Nothing begun: on to the next byte that may begin the marker.
            p = static_cast<const uint8_t*>(memchr(p, marker[0], static_cast<size_t>(limit - p)));
            if (p == 0)
                break;
        }
        if (*p == static_cast<uint8_t>(marker[watch.progress])) {
            if (marker[++watch.progress] == '\0') {
                watch.inComment = !watch.inComment;
                watch.progress = 0;
            }
        } else {
            watch.progress = *p == static_cast<uint8_t>(marker[0]) ? 1 : 0;
        }
        p++;
    }
    if (limit > watch.to)
        watch.to = limit;
}

// Before the block is read over: its bytes followed to its end. After a block was read:
// its first byte is the next.
inline void WatchBlockEnd()
{
    if (watch.on)
        WatchComments(stream.end);
}

inline void WatchFromBlockStart()
{
    watch.to = stream.buffer + StreamPushBackRoom;
}

// ---- What a reading after its text passed ----
// The bytes from the text's end through the number, the last SpanRoom of them.

const int16_t SpanRoom = 256;

struct Span {
    uint8_t bytes[SpanRoom];
    int16_t length;
};

// Emptied by a text's first reading before any of it is read (and so are reader and
// pendingWord below, and valuesSection above, set at the scan's start): they stand where
// the palmtop's start does not clear them.
KAMBIO_UNCLEARED_BEGIN
Span span;
KAMBIO_UNCLEARED_END

void AppendSpan(const uint8_t* from, int16_t count)
{
    if (count >= SpanRoom) {
        from += count - SpanRoom;
        count = SpanRoom;
    }
    int16_t more = count;
    if (span.length + more > SpanRoom) {
        int16_t drop = static_cast<int16_t>(span.length + more - SpanRoom);
        memmove(span.bytes, span.bytes + drop, static_cast<size_t>(span.length - drop));
        span.length = static_cast<int16_t>(span.length - drop);
    }
    memcpy(span.bytes + span.length, from, static_cast<size_t>(more));
    span.length = static_cast<int16_t>(span.length + more);
}

// The doubts a found text may still earn by what the rest of the scanned part holds
// (DoubtInsideWord, DoubtOtherCase), by slot, with the word the text stood in: confirmed
// or dropped once the scan is over.
int16_t pendingDoubt[CalcSlotCount];
KAMBIO_UNCLEARED_BEGIN
char pendingWord[CalcSlotCount][DoubtWordLength + 1];   // read only where pendingDoubt names a doubt
KAMBIO_UNCLEARED_END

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
    uint32_t endAt;     // the file offset near which it ended
    bool inComment;     // it lay inside an HTML comment (comments not skipped)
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

// Set at each scan's start before any of it is read: it stands where the palmtop's start
// does not clear it.
KAMBIO_UNCLEARED_BEGIN
NumbersPassed passed;
KAMBIO_UNCLEARED_END

void KeepNumber(const NumberReader* reader, PassedNumber* kept)
{
    kept->tooLong = reader->tooLong || reader->length >= NumberBeforeRoom;
    if (!kept->tooLong)
        strcpy(kept->text, reader->text);
    strcpy(kept->page, reader->page);
    kept->endAt = StreamOffsetOf(&stream, passed.from);
    if (watch.on && passed.from >= stream.buffer + StreamPushBackRoom && passed.from <= stream.end)
        WatchComments(passed.from);
    kept->inComment = watch.on && watch.inComment;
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
        int16_t run = BytesPassedOver(&passed.reader, passed.from, RunCount(left));
        if (run == 0)
            run = TakeNumberRun(&passed.reader, passed.from, RunCount(left));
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
        WatchBlockEnd();
        int16_t c = FillByteStream(&stream);
        PassedFromBlockStart();
        WatchFromBlockStart();
        if (c == EndOfStream && stream.failed)
            ReportError(ExitRateFile, ErrorReadingFileText, dataFile);
        return c;
    }
    return *stream.next++;
}

KAMBIO_UNCLEARED_BEGIN
NumberReader reader;   // the number being read after a found text
KAMBIO_UNCLEARED_END

// ---- What the scan met, kept for the trial's report ----
// A real run keeps none of it.

const int16_t ContextBefore = 6;    // bytes of the page kept ahead of a found text

// Keeps the page around the text that ends at the stream's next byte: the bytes ahead of
// it and, in brackets, the text itself as far as the block holds them (else the search
// text's own characters), then the bytes after it.
void KeepFoundText(CurrencyRecord* record, const char* text)
{
    if (!InTrial())
        return;
    int16_t length = static_cast<int16_t>(strlen(text));
    const uint8_t* textStart = stream.next - length;
    const uint8_t* blockStart = stream.buffer + StreamPushBackRoom;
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

// Keeps the page around the number just read when it lies apart from its text, further
// than the text's own context shows: a few bytes ahead of it, the number in brackets, the
// bytes after it (a trial's report).
void KeepNumberContext(CurrencyRecord* record, int16_t textLength, int16_t numberStart)
{
    record->numberContext[0] = '\0';
    const int16_t Shown = 24;   // the characters of the text's context the report shows
    int16_t numberLength = static_cast<int16_t>(strlen(reader.page));
    if (!InTrial() || numberStart < 0 || ContextBefore + textLength + 2 + numberStart + numberLength <= Shown)
        return;
    int16_t kept = 0;
    int16_t from = static_cast<int16_t>(numberStart > ContextBefore ? numberStart - ContextBefore : 0);
    for (int16_t i = from; i < numberStart && kept < ContextLength; i++)
        record->numberContext[kept++] = ShownByte(span.bytes[i]);
    record->numberContext[kept++] = '[';
    for (const char* c = reader.page; *c != '\0' && kept < ContextLength; c++)
        record->numberContext[kept++] = *c;
    if (kept < ContextLength)
        record->numberContext[kept++] = ']';
    const uint8_t* after = stream.next - (decimalMark == 0 ? 1 : 0);
    for (const uint8_t* q = after; q < stream.end && q >= stream.buffer && kept < ContextLength; q++)
        record->numberContext[kept++] = ShownByte(*q);
    record->numberContext[kept] = '\0';
}

// What the found text's place tells before its numbers are read: whether, without whole
// words, it continues a word, and whether a text written in capitals stands there in
// another case. Both are doubts only if the rest of the scanned part holds the text as a
// word (in capitals): pending until the scan is over. The word as the page writes it is
// kept for the message.
void NotePlaceOfText(CurrencyRecord* records, const Matcher* m, const uint8_t* textStart)
{
    const uint8_t* blockStart = stream.buffer + StreamPushBackRoom;
    const uint8_t* textEnd = stream.next;
    if (textStart < blockStart)
        return;   // the text began in the block before: its place is not known
    bool inside = false;
    if (!matcherTable.wholeWords) {
        bool wordBefore = textStart > blockStart && IsWordByte(textStart[-1]);
        bool wordAfter = textEnd < stream.end && IsWordByte(*textEnd);
        inside = (m->startsWord && wordBefore) || (m->endsWord && wordAfter);
    }
    int16_t length = static_cast<int16_t>(textEnd - textStart);
    bool otherCase = memcmp(textStart, m->start, static_cast<size_t>(length)) != 0;
    for (int16_t k = 0; k < m->slotCount; k++) {
        int16_t slot = m->slots[k];
        int16_t doubt = inside ? static_cast<int16_t>(DoubtInsideWord)
                               : (otherCase && records[slot].capitalText ? static_cast<int16_t>(DoubtOtherCase)
                                                              : static_cast<int16_t>(NoDoubt));
        pendingDoubt[slot] = doubt;
        if (doubt == NoDoubt)
            continue;
        // The word around the text, or the text as it stands.
        const uint8_t* from = textStart;
        const uint8_t* to = textEnd;
        if (inside) {
            while (from > blockStart && IsWordByte(from[-1]) && to - from < DoubtWordLength)
                from--;
            while (to < stream.end && IsWordByte(*to) && to - from < DoubtWordLength)
                to++;
        }
        int16_t kept = 0;
        for (const uint8_t* q = from; q < to && kept < DoubtWordLength; q++)
            pendingWord[slot][kept++] = ShownByte(*q);
        pendingWord[slot][kept] = '\0';
    }
}

// ---- Reading the numbers after a text ----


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
    if (first)
        span.length = 0;
    NumberFeed fed = NumberGoesOn;
    int16_t c = EndOfStream;
    while (fed == NumberGoesOn) {
        int16_t left = RunCount(static_cast<int32_t>(stream.end - stream.next));
        int16_t run = left > 0 ? BytesPassedOver(&reader, stream.next, left) : static_cast<int16_t>(0);
        if (run == 0 && left > 0)
            run = TakeNumberRun(&reader, stream.next, left);
        if (run > 0) {
            AppendSpan(stream.next, run);
            stream.next += run;
            continue;
        }
        c = ReadPageByte();
        fed = FeedNumber(&reader, c);
        if (c != EndOfStream) {
            uint8_t byte = static_cast<uint8_t>(c);
            AppendSpan(&byte, 1);
        }
    }
    if (fed != NumberEnded)
        return fed;
    for (int16_t i = reader.heldCount; i > 0; i--)
        PushBackStreamByte(&stream, reader.held[i - 1]);
    span.length = static_cast<int16_t>(span.length > reader.heldCount ? span.length - reader.heldCount : 0);
    // What the scan reads next follows the number's last byte (plain: the byte that ended it).
    matcherTable.afterWord = decimalMark != 0 || IsWordByte(static_cast<uint8_t>(c));
    return NumberEnded;
}

// The fault of a reading that did not end in a number, for each slot given.
void ReportReadingFault(NumberFeed fed, const CurrencyRecord* record, int16_t slot)
{
    if (fed == NumberTooLong)
        ReportFault(slot, ExitRateNumber, ValueTooLongText,
                    record->searchText, record->name, valuesSection);
    else
        ReportFault(slot, ExitRateNumber, "Unexpected end of input file while reading value for %s\n  (%s in [%s])\n",
                    record->searchText, record->name, valuesSection);
}

// Reads up to and including the last character of the start text (with LastStart, of its
// last occurrence in the file), then gives that character back so that the scan sees it
// first. The byte before it tells whether the scan's first byte follows a word. Gives the
// file offset of the start text's first character when that begins a line (a line end,
// or the file's start, before it), else NoOffset.
uint32_t FindStartText(const JobSettings* job)
{
    const char* expected = job->startText;
    int16_t c = EndOfStream;
    int16_t before = job->startOffset == 0 ? '\n' : EndOfStream;   // the byte before c
    uint32_t beganAt = NoOffset;   // the first character of the text being matched, when it begins a line
    uint32_t lineAt = NoOffset;    // of the occurrence found
    uint32_t lastAt = NoOffset;    // the file offset of the last character of the last occurrence
    int16_t lastBefore = EndOfStream;
    for (;;) {
        if (expected == job->startText && stream.next < stream.end) {
            // On to the next byte that may begin the text.
            uint8_t* hit = static_cast<uint8_t*>(
                memchr(stream.next, static_cast<uint8_t>(job->startText[0]), static_cast<size_t>(stream.end - stream.next)));
            uint8_t* to = hit != 0 ? hit : stream.end;
            if (to > stream.next) {
                c = to[-1];
                stream.next = to;
            }
            // The text compared at once where the block holds it whole; where it differs,
            // the scan goes on past the byte that differs, as a byte at a time it would.
            int16_t k = 1;
            while (hit != 0 && job->startText[k] != '\0' && hit + k < stream.end &&
                   hit[k] == static_cast<uint8_t>(job->startText[k]))
                k++;
            if (hit != 0 && job->startText[k] != '\0' && hit + k < stream.end) {
                c = hit[k];
                stream.next = hit + k + 1;
                continue;
            }
        }
        if (c != EndOfStream)
            before = c;
        c = ReadPageByte();
        if (c == EndOfStream)
            break;
        if (expected == job->startText)
            beganAt = before == '\n' || before == '\r' ? StreamOffsetOf(&stream, stream.next - 1) : NoOffset;
        if (static_cast<uint8_t>(*expected) == c)
            expected++;
        else
            expected = job->startText;
        if (*expected != '\0')
            continue;
        lineAt = beganAt;
        lastBefore = expected - job->startText >= 2 ? static_cast<uint8_t>(expected[-2]) : before;
        if (job->lastStart == 0)
            break;
        lastAt = StreamOffsetOf(&stream, stream.next - 1);
        expected = job->startText;
    }
    if (c == EndOfStream && lastAt == NoOffset)
        ReportError(ExitRateFile, "Cant find start string '%s' in file %s\n", job->startText, job->dataFile);
    if (c != EndOfStream)
        PushBackStreamByte(&stream, c);
    else if (!SeekByteStream(&stream, lastAt))
        ReportError(ExitRateFile, ErrorReadingFileText, job->dataFile);
    matcherTable.afterWord = lastBefore != EndOfStream && IsWordByte(static_cast<uint8_t>(lastBefore));
    return lineAt;
}

// Judges the number just read after the slot's text (see doubts.h), by the bytes the
// reading passed.
void JudgeNumber(CurrencyRecord* records, int16_t slot, uint8_t textLast, int16_t textLength)
{
    CurrencyRecord* record = &records[slot];
    int16_t numberLength = static_cast<int16_t>(strlen(reader.page));
    ReadingSeen seen;
    seen.span = span.bytes;
    seen.spanLength = span.length;
    // The plain reading takes the byte that ends the number with it.
    seen.numberStart = static_cast<int16_t>(span.length - numberLength - (decimalMark == 0 ? 1 : 0));
    if (reader.pageCut || seen.numberStart < 0)
        seen.numberStart = -1;
    seen.textLast = textLast;
    if (watch.on)
        WatchComments(stream.next);
    seen.inComment = watch.on && watch.inComment;
    // The page after the number (the plain reading took the byte that ends it).
    seen.after = stream.next - (decimalMark == 0 ? 1 : 0);
    seen.afterLength = seen.after >= stream.buffer + StreamPushBackRoom && seen.after <= stream.end
                           ? static_cast<int16_t>(stream.end - seen.after > 32 ? 32 : stream.end - seen.after)
                           : static_cast<int16_t>(0);
    seen.position = record->position;
    record->doubt = JudgeReadingAfter(records, slot, &seen, decimalMark);
    KeepNumberContext(record, textLength, seen.numberStart);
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
    int16_t length = static_cast<int16_t>(strlen(m->start));
    const uint8_t* textStart = stream.next - length;
    uint32_t foundAt = StreamOffsetOf(&stream, textStart);
    KeepFoundText(first, m->start);
    NotePlaceOfText(records, m, textStart);
    int16_t furthest = 0;
    bool before = false;
    for (int16_t k = 0; k < m->slotCount; k++) {
        CurrencyRecord* record = &records[m->slots[k]];
        record->foundAt = foundAt;
        if (InTrial() && k > 0)
            strcpy(record->context, first->context);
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
                ReportFault(slot, ExitRateNumber, "Unexpected start of input file while reading value for %s\n  (%s in [%s])\n",
                            record->searchText, record->name, valuesSection);
            else if (number->tooLong)
                ReportFault(slot, ExitRateNumber, ValueTooLongText,
                            record->searchText, record->name, valuesSection);
            else if (TakeValue(record, slot, number->text, number->page, valuesSection))
                record->doubt = JudgeReadingBefore(records, slot, number->endAt, number->inComment, &record->doubtSlot);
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
            else if (record->position == n && TakeValue(record, slot, reader.text, reader.page, valuesSection))
                JudgeNumber(records, slot, static_cast<uint8_t>(m->start[length - 1]), length);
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
            WatchBlockEnd();
            int16_t c = FillByteStream(&stream);
            PassedFromBlockStart();
            WatchFromBlockStart();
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

// True for an entry whose text the scan did not meet (or met where it stopped, at the end
// text): it keeps its rates.
bool IsUnfound(const CurrencyRecord* r)
{
    return r->state == Configured && r->foundAt == NoOffset;
}

// The first slot whose entry holds the slot's search text.
int16_t FirstOfText(const CurrencyRecord* records, int16_t slot)
{
    int16_t first = 0;
    while (first < slot && !(records[first].state == records[slot].state &&
                             records[first].searchText != nullptr &&
                             strcmp(records[first].searchText, records[slot].searchText) == 0))
        first++;
    return first;
}

// The readings whose text stood inside a word or in another case are doubtful when the
// scanned part holds the text as a word (in capitals) too, and the number there is
// another: the page is read again, from the first of their texts to the end text or the
// file's end, for those texts alone, each one's number read at its position as the scan
// read it (a number before its text is not read again: the other place alone makes it
// doubtful). A read error here changes nothing of the scan: the doubts not confirmed by
// then are dropped.
void ConfirmPendingDoubts(CurrencyRecord* records)
{
    const char* texts[CalcSlotCount];
    bool exact[CalcSlotCount];
    int16_t slots[CalcSlotCount];
    int16_t count = 0;
    uint32_t from = NoOffset;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* r = &records[slot];
        if (pendingDoubt[slot] == NoDoubt || r->state != Converted)
            continue;   // (a doubt of the text, once confirmed, says more than one of the number)
        texts[count] = r->searchText;
        exact[count] = pendingDoubt[slot] == DoubtOtherCase;
        slots[count++] = slot;
        if (r->foundAt < from)
            from = r->foundAt;
    }
    if (count == 0)
        return;
    bool failed = stream.failed;
    BuildRecheckMatchers(texts, exact, slots, count, endText);
    passed.wanted = 0;
    watch.on = false;
    if (SeekByteStream(&stream, from)) {
        StartSteps();
        while (matcherTable.unfound > 0) {
            int16_t found = RunSteps();
            if (found < 0 || matcherTable.matchers[found].kind == EndMarker)
                break;
            int16_t slot = matcherTable.matchers[found].slots[0];
            CurrencyRecord* r = &records[slot];
            bool another = r->position < 0;
            NumberFeed fed = NumberEnded;
            for (int16_t n = 1; n <= r->position && fed == NumberEnded; n++)
                fed = ReadNextNumber(n == 1);
            if (fed == NumberEnded && r->position > 0) {
                double there = ConvertDecimalText(reader.text, nullptr);
                another = RealBelow(there, r->value) || RealBelow(r->value, there);
            }
            if (another) {
                r->doubt = pendingDoubt[slot];
                strcpy(r->doubtWord, pendingWord[slot]);
            }
            RemoveMatcher(found);
            ForgetMatcher(found);
            if (fed != NumberEnded)
                break;
        }
    }
    stream.failed = failed;
}

// True when the file's byte at offset begins a line: the file's start, or after a line end.
// The stream is left at offset.
bool StartsLine(int32_t offset)
{
    if (offset == 0)
        return true;
    if (!SeekByteStream(&stream, static_cast<uint32_t>(offset - 1)))
        ReportError(ExitRateFile, ErrorReadingFileText, dataFile);
    int16_t c = ReadPageByte();
    return c == '\n' || c == '\r';
}

}  // namespace

int16_t RateFileEncoding()
{
    return stream.encoding;
}

int16_t ScanRateFile(const JobSettings* job, CurrencyRecord* records)
{
    MarkUnset(&passed, sizeof passed);
    MarkUnset(&span, sizeof span);
    MarkUnset(&reader, sizeof reader);
    MarkUnset(pendingWord, sizeof pendingWord);
    MarkUnset(valuesSection, sizeof valuesSection);
    decimalMark = job->decimalMark;
    dataFile = job->dataFile;
    endText = job->endText != nullptr && job->endText[0] != '\0' ? job->endText : 0;
    FormatText(valuesSection, sizeof valuesSection, "%sV", job->section);
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        pendingDoubt[slot] = NoDoubt;
    BuildMatchers(job, records);
    passed.wanted = 0;   // the start text's bytes are not watched (StartPassed follows it)
    if (matcherTable.liveCount == matcherTable.firstCurrency)
        return 1;
    if (job->cellSeparator != 0)
        TakeTableRows(job);   // ahead of the stream, which takes what the heap still holds
    if (!OpenByteStream(&stream, job->dataFile))
        ReportError(ExitRateFile, "Unable to open file %s\n", job->dataFile);
    if (!SeekByteStream(&stream, static_cast<uint32_t>(job->startOffset))) {
        CloseByteStream(&stream);
        ReportError(ExitRateFile, ErrorReadingFileText, job->dataFile);
    }
    watch.on = job->skipComments == 0;
    watch.inComment = false;
    watch.progress = 0;
    WatchFromBlockStart();
    uint32_t lineAt = NoOffset;
    if (job->startText != nullptr)
        lineAt = FindStartText(job);
    if (job->cellSeparator != 0) {
        // A table reads whole lines: from the start text's own when it begins one.
        bool atLineStart = job->startText == nullptr ? StartsLine(job->startOffset) : lineAt != NoOffset;
        if (lineAt != NoOffset && !SeekByteStream(&stream, lineAt))
            ReportError(ExitRateFile, ErrorReadingFileText, job->dataFile);
        ReadTable(&stream, job, records, valuesSection, atLineStart);
    } else {
        watch.to = stream.next;   // the comments before the scan's start are none of its business
        StartPassed(records);
        PrepareJudgement(records);
        ScanMatchers(records);
        ConfirmPendingDoubts(records);
    }
    if (!CloseByteStream(&stream))
        ReportError(ExitRateFile, ErrorReadingFileText, job->dataFile);

    // The texts not found, each once, in the order of their first entries (as the matchers
    // stood): the entries whose text the scan did not meet, or met where it stopped.
    bool listed = false;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        const CurrencyRecord* r = &records[slot];
        if (!IsUnfound(r) || FirstOfText(records, slot) != slot)
            continue;
        if (!listed)
            ReportWarning("Entries in cfg file not found in %s\n", job->dataFile);
        listed = true;
        ReportWarning("%s\n", r->searchText);
        // The currencies whose entries hold the text, on a line of their own.
        char names[CalcSlotCount * (CalcNameLength + 2) + 1];
        names[0] = '\0';
        for (int16_t other = slot; other < CalcSlotCount; other++)
            if (IsUnfound(&records[other]) && strcmp(records[other].searchText, r->searchText) == 0) {
                if (names[0] != '\0')
                    strcat(names, ", ");
                strcat(names, records[other].name);
            }
        ReportWarning("  (%s in [%s])\n", names, valuesSection);
    }
    if (listed)
        return 1;
    int16_t result = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        int16_t state = records[slot].state;
        if (state != Empty && state != Base && state != Converted && state != Derived) {
            ReportWarning(EntryNotConvertedText, records[slot].name);
            result = 1;
        }
    }
    return result;
}
