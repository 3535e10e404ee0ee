// The judgement of a reading by what the scan saw around it (see doubts.h), the words a
// doubtful reading is named in, and the real run's holding back of such readings.
#include "rates/doubts.h"

#include "core/format.h"
#include "core/report.h"
#include "core/shown.h"
#include "rates/matchers.h"
#include "rates/numbers.h"

#include <string.h>

namespace {

// True when the slot's search text stands in the bytes at at as a word: in any case (in
// its own, when it is written in capitals), neither begun nor continued by a letter or
// digit where it begins or ends with one. before is the byte ahead of the bytes.
bool HoldsAsWordAt(const uint8_t* bytes, int16_t count, int16_t at, uint8_t before, const CurrencyRecord* record)
{
    const char* text = record->searchText;
    int16_t length = static_cast<int16_t>(strlen(text));
    if (at + length > count)
        return false;
    for (int16_t k = 0; k < length; k++)
        if ((record->capitalText ? bytes[at + k] : UpperLetter(bytes[at + k])) != static_cast<uint8_t>(text[k]))
            return false;
    uint8_t ahead = at > 0 ? bytes[at - 1] : before;
    if (IsWordByte(static_cast<uint8_t>(text[0])) && IsWordByte(ahead))
        return false;
    return !(IsWordByte(static_cast<uint8_t>(text[length - 1])) && at + length < count &&
             IsWordByte(bytes[at + length]));
}

// The pairs of capital bytes that begin the entries' texts, as bits of a hash of the pair
// (a text of one character: all of them), so that the bytes between a reading and its text
// are searched for the entries' texts only where one may begin.
uint8_t textPairs[32];
bool shortText;   // some entry's text is of one character (every pair's bit is set)
// The bytes an entry's text may begin with, in either case: most bytes of a page begin
// none, and are passed at one test each.
KAMBIO_UNCLEARED_BEGIN
bool textStarts[256];   // set in full by PrepareJudgement
KAMBIO_UNCLEARED_END

inline int16_t PairBit(uint8_t a, uint8_t b)
{
    return static_cast<int16_t>(((a << 2) ^ b) & 0xFF);
}

// The entries that may stand between a reading and its text: the other configured ones
// with a text of their own.
bool IsOtherEntry(const CurrencyRecord* records, int16_t slot, int16_t other)
{
    const CurrencyRecord* r = &records[other];
    return other != slot && (r->state == Configured || r->state == Converted) && r->searchText != 0 &&
           strcmp(r->searchText, records[slot].searchText) != 0;
}

// The first of the other entries (by slot) whose text stands in the bytes as a word, or
// none (-1). Only where the bytes' pair is one that begins a text is a text looked for;
// the last byte, which begins no pair, when some text is of one character and the bytes
// are of two or more.
int16_t FindOtherText(const CurrencyRecord* records, int16_t slot, const uint8_t* bytes, int16_t count, uint8_t before)
{
    int16_t found = CalcSlotCount;
    for (int16_t at = 0; at < count; at++) {
        if (!textStarts[bytes[at]])
            continue;
        if (at + 1 < count) {
            int16_t bit = PairBit(UpperLetter(bytes[at]), UpperLetter(bytes[at + 1]));
            if ((textPairs[bit >> 3] & (1 << (bit & 7))) == 0)
                continue;
        } else if (!shortText || count < 2) {
            continue;
        }
        for (int16_t other = 0; other < found; other++)
            if (IsOtherEntry(records, slot, other) && HoldsAsWordAt(bytes, count, at, before, &records[other]))
                found = other;
    }
    return found < CalcSlotCount ? found : static_cast<int16_t>(-1);
}

// ---- Dates, times of day, years and timestamps ----

inline bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The digits at p, at most count of them: how many, and their value (the value of the
// first four alone: a date's group, a year, is read only when it has no more).
int16_t DigitsAt(const uint8_t* p, int16_t count, int16_t* value)
{
    int16_t k = 0;
    *value = 0;
    for (; k < count && IsDigit(p[k]); k++)
        if (k < 4)
            *value = static_cast<int16_t>(*value * 10 + (p[k] - '0'));
    return k;
}

// The marks between a date's or a time's groups.
inline bool IsDateMark(uint8_t c)
{
    return c == '.' || c == '-' || c == '/' || c == ':';
}

// A time of day at p: hh:mm or hh:mm:ss; its length, or 0.
int16_t TimeLength(const uint8_t* p, int16_t count)
{
    int16_t hours;
    int16_t minutes;
    int16_t h = DigitsAt(p, count, &hours);
    if (h == 0 || h > 2 || hours > 23 || h + 3 > count || p[h] != ':' ||
        DigitsAt(p + h + 1, static_cast<int16_t>(count - h - 1), &minutes) != 2 || minutes > 59)
        return 0;
    int16_t length = static_cast<int16_t>(h + 3);
    int16_t seconds;
    if (length + 3 <= count && p[length] == ':' &&
        DigitsAt(p + length + 1, static_cast<int16_t>(count - length - 1), &seconds) == 2 && seconds <= 59)
        length = static_cast<int16_t>(length + 3);
    return length;
}

inline bool IsYear(int16_t digits, int16_t value)
{
    return digits == 4 && value >= 1900 && value <= 2100;
}

inline bool IsMonth(int16_t value)
{
    return value >= 1 && value <= 12;
}

inline bool IsDay(int16_t value)
{
    return value >= 1 && value <= 31;
}

// A date at p, with a time of day after it or not, or a time alone: its length, or 0.
int16_t DateLength(const uint8_t* p, int16_t count)
{
    int16_t first;
    int16_t a = DigitsAt(p, count, &first);
    if (a == 0 || a > 4)
        return 0;
    int16_t length = TimeLength(p, count);
    if (length == 0) {
        if (a >= count || (p[a] != '.' && p[a] != '-' && p[a] != '/'))
            return 0;
        uint8_t mark = p[a];
        int16_t second;
        int16_t b = DigitsAt(p + a + 1, static_cast<int16_t>(count - a - 1), &second);
        if (b == 0 || b > 4)
            return 0;
        length = static_cast<int16_t>(a + 1 + b);
        int16_t third = 0;
        int16_t c = length + 1 < count && p[length] == mark
                        ? DigitsAt(p + length + 1, static_cast<int16_t>(count - length - 1), &third)
                        : static_cast<int16_t>(0);
        bool day;
        if (c > 0) {
            // year-month-day, day.month.year or month/day/year (the year in two digits or four)
            day = (a == 4 && b <= 2 && c <= 2 && IsMonth(second) && IsDay(third)) ||
                  (a <= 2 && b <= 2 && (c == 2 || c == 4) &&
                   ((IsDay(first) && IsMonth(second)) || (IsMonth(first) && IsDay(second))));
            length = static_cast<int16_t>(length + 1 + c);
        } else {
            // a year and a month; two groups joined by a point are a number (18.04)
            day = mark != '.' && ((IsYear(a, first) && b <= 2 && IsMonth(second)) ||
                                  (IsYear(b, second) && a <= 2 && IsMonth(first)));
        }
        if (!day)
            return 0;
        if (length + 1 < count && (p[length] == 'T' || p[length] == ' ')) {
            int16_t time = TimeLength(p + length + 1, static_cast<int16_t>(count - length - 1));
            if (time > 0)
                length = static_cast<int16_t>(length + 1 + time);
        }
    }
    if (length < count && p[length] == 'Z')
        length++;
    return length < count && IsDigit(p[length]) ? static_cast<int16_t>(0) : length;
}

// The numbers a reading with that mark begins in the first count of the length bytes at
// p; runsOn: the last of them runs on past the count bytes (into what follows a date).
int16_t NumbersIn(const uint8_t* p, int16_t count, int16_t length, char mark, bool* runsOn)
{
    int16_t numbers = 0;
    *runsOn = false;
    for (int16_t k = 0; k < count;) {
        if (!IsDigit(p[k])) {
            k++;
            continue;
        }
        numbers++;
        bool marked = false;
        while (k < length && (IsDigit(p[k]) || (mark == 0 ? p[k] == '.' || p[k] == ',' :
                                                !marked && p[k] == static_cast<uint8_t>(mark) && k + 1 < length &&
                                                    IsDigit(p[k + 1])))) {
            marked = marked || (mark != 0 && p[k] == static_cast<uint8_t>(mark));
            k++;
        }
        *runsOn = k > count && IsDigit(p[k - 1]);
    }
    return numbers;
}

// Keeps count bytes as the record's doubtWord.
void KeepDoubtWord(CurrencyRecord* record, const uint8_t* from, int16_t count)
{
    int16_t kept = 0;
    for (int16_t k = 0; k < count && kept < DoubtWordLength; k++)
        record->doubtWord[kept++] = ShownByte(from[k]);
    record->doubtWord[kept] = '\0';
}

// True when the name holds a word that names a time (in any case).
bool NamesTime(const uint8_t* name, int16_t count)
{
    static const char* const Words[] = {"TIME", "UPDATED", "DATE", 0};
    for (int16_t at = 0; at < count; at++)
        for (int16_t w = 0; Words[w] != 0; w++) {
            int16_t k = 0;
            while (Words[w][k] != '\0' && at + k < count && UpperLetter(name[at + k]) == static_cast<uint8_t>(Words[w][k]))
                k++;
            if (Words[w][k] == '\0')
                return true;
        }
    return false;
}

inline bool IsDateByte(uint8_t c)
{
    return IsDigit(c) || IsDateMark(c);
}

// True for the number from start to end in span as most rates stand: no digit or date
// mark right before it or right after it, one point at most and no other date mark among
// its bytes, and a byte that is no digit among them (but the points and commas at its
// end): it is part of no date, and no whole number (JudgeDate would find it so).
bool IsPlainFraction(const ReadingSeen* seen, int16_t start, int16_t end)
{
    if (end <= start || (start > 0 && IsDateByte(seen->span[start - 1])) ||
        (seen->afterLength > 0 && IsDateByte(seen->after[0])))
        return false;
    int16_t points = 0;
    bool notDigit = false;   // a byte that is no digit, before the marks that end it
    int16_t trimmed = end;
    while (trimmed > start && (seen->span[trimmed - 1] == ',' || seen->span[trimmed - 1] == '.'))
        trimmed--;
    for (int16_t k = start; k < end; k++) {
        uint8_t c = seen->span[k];
        if (c == '.')
            points++;
        else if (IsDateMark(c))
            return false;
        if (k < trimmed && !IsDigit(c))
            notDigit = true;
    }
    return points <= 1 && notDigit;
}

// The kinds of date a number read after its text can be part of (see doubts.h), judged
// on a window of the page around it: the span's bytes ahead of it, then the number and
// what follows it.
int16_t JudgeDate(CurrencyRecord* record, const ReadingSeen* seen, char mark)
{
    if (seen->numberStart < 0)
        return NoDoubt;
    const int16_t Ahead = 16;
    const int16_t WindowRoom = 64;
    int16_t from = static_cast<int16_t>(seen->numberStart > Ahead ? seen->numberStart - Ahead : 0);
    int16_t numberEnd = static_cast<int16_t>(seen->spanLength - (mark == 0 ? 1 : 0));   // in span
    if (numberEnd - from <= WindowRoom && IsPlainFraction(seen, seen->numberStart, numberEnd))
        return NoDoubt;   // the window would show as much
    uint8_t window[WindowRoom];
    int16_t length = numberEnd > from ? static_cast<int16_t>(numberEnd - from) : static_cast<int16_t>(0);
    if (length > WindowRoom)
        length = WindowRoom;
    if (length > 0)
        memcpy(window, seen->span + from, static_cast<size_t>(length));
    int16_t numberAt = static_cast<int16_t>(seen->numberStart - from);
    int16_t afterAt = length;
    int16_t afterTaken = seen->afterLength > 0 ? seen->afterLength : static_cast<int16_t>(0);
    if (afterTaken > WindowRoom - length)
        afterTaken = static_cast<int16_t>(WindowRoom - length);
    if (afterTaken > 0)
        memcpy(window + length, seen->after, static_cast<size_t>(afterTaken));
    length = static_cast<int16_t>(length + afterTaken);
    // A date has a '-', '/' or ':' or two points among the digits around the number: most
    // numbers have none, and no date is looked for.
    int16_t marks = 0;
    for (int16_t k = numberAt; k > 0 && IsDateByte(window[k - 1]); k--)
        marks = static_cast<int16_t>(marks + (window[k - 1] == '.' ? 1 : IsDateMark(window[k - 1]) ? 2 : 0));
    for (int16_t k = numberAt; k < length && IsDateByte(window[k]); k++)
        marks = static_cast<int16_t>(marks + (window[k] == '.' ? 1 : IsDateMark(window[k]) ? 2 : 0));
    // A date that holds the number, begun at a group of digits no digit stands before.
    for (int16_t s = 0; s <= numberAt && marks >= 2; s++) {
        bool begins = IsDigit(window[s]) && (s > 0 ? !IsDigit(window[s - 1]) && window[s - 1] != '.' && window[s - 1] != ','
                                                   : !IsDigit(from > 0 ? seen->span[from - 1] : seen->textLast));
        if (!begins)
            continue;
        int16_t date = DateLength(window + s, static_cast<int16_t>(length - s));
        if (date == 0 || s + date <= numberAt)
            continue;
        KeepDoubtWord(record, window + s, date);
        bool runsOn = false;
        int16_t left = s + date > afterAt ? NumbersIn(window + afterAt, static_cast<int16_t>(s + date - afterAt),
                                                      static_cast<int16_t>(length - afterAt), mark, &runsOn)
                                          : static_cast<int16_t>(0);
        // The date's last group runs on into the next number (a list's comma read as a
        // group mark): no position reads the number after it alone.
        for (int16_t k = static_cast<int16_t>(s + date); k < afterAt; k++)
            runsOn = runsOn || IsDigit(window[k]);   // the number taken holds digits past the date
        record->nextPosition = runsOn ? static_cast<int16_t>(0) : static_cast<int16_t>(seen->position + left + 1);
        return DoubtDate;
    }
    // A whole number: a year in a header or a title, or a timestamp in a field that names a time.
    int16_t value;
    int16_t numberLength = static_cast<int16_t>(afterAt - numberAt);
    while (numberLength > 0 && (window[numberAt + numberLength - 1] == ',' || window[numberAt + numberLength - 1] == '.'))
        numberLength--;   // the plain reading's marks that end a number in a list
    if (DigitsAt(window + numberAt, numberLength, &value) != numberLength)
        return NoDoubt;   // no whole number
    int16_t digits = numberLength;
    record->nextPosition = static_cast<int16_t>(seen->position + 1);
    int16_t k = static_cast<int16_t>(seen->numberStart - 1);
    while (k >= 0 && (seen->span[k] == ' ' || seen->span[k] == '\t'))
        k--;
    if (IsYear(digits, value) && k >= 0 && seen->span[k] == '>') {
        int16_t open = k;
        while (open >= 0 && seen->span[open] != '<')
            open--;
        if (open >= 0 && open + 2 < k) {
            const uint8_t* tag = seen->span + open + 1;
            uint8_t t0 = UpperLetter(tag[0]);
            uint8_t t1 = UpperLetter(tag[1]);
            bool heading = (t0 == 'H' && tag[1] >= '1' && tag[1] <= '6') || (t0 == 'T' && t1 == 'H') ||
                           (t0 == 'T' && t1 == 'I') || (t0 == 'C' && t1 == 'A');
            if (heading)
                return DoubtYear;
        }
    }
    if (digits != 10 && digits != 13)
        return NoDoubt;
    // The field's name: the word before the marks (quotes, colon, equals) ahead of it.
    while (k >= 0 && !IsWordByte(seen->span[k]))
        k--;
    int16_t end = static_cast<int16_t>(k + 1);
    while (k >= 0 && (IsWordByte(seen->span[k]) || seen->span[k] == '_'))
        k--;
    int16_t start = static_cast<int16_t>(k + 1);
    if (end > start && NamesTime(seen->span + start, static_cast<int16_t>(end - start))) {
        KeepDoubtWord(record, seen->span + start, static_cast<int16_t>(end - start));
        return DoubtTimestamp;
    }
    return NoDoubt;
}

}  // namespace

void PrepareJudgement(const CurrencyRecord* records)
{
    memset(textPairs, 0, sizeof textPairs);
    memset(textStarts, 0, sizeof textStarts);
    shortText = false;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        const char* text = records[slot].searchText;
        if ((records[slot].state != Configured && records[slot].state != Converted) || text == 0)
            continue;
        uint8_t first = static_cast<uint8_t>(text[0]);
        textStarts[first] = true;
        if (first >= 'A' && first <= 'Z')
            textStarts[first - 'A' + 'a'] = true;
        if (text[0] == '\0' || text[1] == '\0') {
            shortText = true;
            continue;
        }
        int16_t bit = PairBit(static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]));
        textPairs[bit >> 3] = static_cast<uint8_t>(textPairs[bit >> 3] | (1 << (bit & 7)));
    }
    if (shortText)
        memset(textPairs, 0xFF, sizeof textPairs);
}

int16_t JudgeReadingAfter(CurrencyRecord* records, int16_t slot, const ReadingSeen* seen, char mark)
{
    int16_t before = seen->numberStart >= 0 ? seen->numberStart : seen->spanLength;
    int16_t other = FindOtherText(records, slot, seen->span, before, seen->textLast);
    if (other >= 0) {
        records[slot].doubtSlot = other;
        return DoubtOtherText;
    }
    int16_t date = JudgeDate(&records[slot], seen, mark);
    if (date != NoDoubt)
        return date;
    if (mark == 0 && seen->numberStart >= 0) {
        int16_t i = static_cast<int16_t>(seen->numberStart - 1);
        while (i >= 0 && (seen->span[i] == ' ' || seen->span[i] == '\t' || seen->span[i] == 0xA0))
            i--;
        uint8_t ahead = i > 0 ? seen->span[i - 1] : seen->textLast;
        if (i >= 0 && seen->span[i] == '-' && !IsWordByte(ahead))
            return DoubtMinus;
    }
    return seen->inComment ? static_cast<int16_t>(DoubtComment) : static_cast<int16_t>(NoDoubt);
}

int16_t JudgeReadingBefore(const CurrencyRecord* records, int16_t slot, uint32_t numberEnd, bool inComment,
                           int16_t* otherSlot)
{
    for (int16_t other = 0; other < CalcSlotCount; other++) {
        uint32_t at = records[other].foundAt;
        if (IsOtherEntry(records, slot, other) && at != NoOffset && at >= numberEnd && at < records[slot].foundAt) {
            *otherSlot = other;
            return DoubtOtherText;
        }
    }
    return inComment ? static_cast<int16_t>(DoubtComment) : static_cast<int16_t>(NoDoubt);
}

void FormDoubtReason(const CurrencyRecord* records, int16_t slot, char* out, int16_t room)
{
    const CurrencyRecord* r = &records[slot];
    const CurrencyRecord* other = &records[r->doubtSlot >= 0 ? r->doubtSlot : slot];
    switch (r->doubt) {
    case DoubtOtherText:
        FormatText(out, room, "the number %s lies %s the text of %s (%s): is %s's value missing? Check it with KAMBIO /T",
                   r->pageText, r->position < 0 ? "before" : "past", other->name, other->searchText, r->searchText);
        break;
    case DoubtMinus:
        FormatText(out, room, "a minus sign stands before the number %s, and a rate is never negative: is it a "
                              "change? Find the rate's position with KAMBIO /T", r->pageText);
        break;
    case DoubtComment:
        FormatText(out, room, "the number %s lies inside an HTML comment, where pages keep old rates: set "
                              "SkipHtmlComments=1", r->pageText);
        break;
    case DoubtInsideWord:
        FormatText(out, room, "it was found inside the word %s, and the page holds %s as a word further on: set "
                              "WholeWords=1", r->doubtWord, r->searchText);
        break;
    case DoubtOtherCase:
        FormatText(out, room, "it was found as %s, and the page holds %s in capitals further on: make the search "
                              "text hold the marks around the code there (as \"%s\" in quotes)", r->doubtWord,
                   r->searchText, r->searchText);
        break;
    case DoubtDate:
    case DoubtYear:
    case DoubtTimestamp: {
        char number[24];
        FormatNumber(r->value, 18, number);
        // a time of day alone has no mark but ':' between its groups
        bool day = strchr(r->doubtWord, '.') != 0 || strchr(r->doubtWord, '-') != 0 || strchr(r->doubtWord, '/') != 0;
        const char* what = r->doubt == DoubtDate ? (day ? "is part of the date" : "is part of the time")
                                                 : r->doubt == DoubtYear ? "is a year, in a header or title"
                                                                         : "is a timestamp, in the field";
        if (r->nextPosition > 0)
            FormatText(out, room, "%s %s%s%s; the rate is further on: try position %d", number, what,
                       r->doubt == DoubtYear ? "" : " ", r->doubt == DoubtYear ? "" : r->doubtWord, r->nextPosition);
        else
            FormatText(out, room, "%s %s %s, whose digits run on into the next number: set DecimalMark=. or ,",
                       number, what, r->doubtWord);
        break;
    }
    case DoubtEmptyCell:
    case DoubtNotANumber:
    case DoubtCommaCell:
    case DoubtNoCell:
    case DoubtLongRow:
    case DoubtNoRow: {
        // The row, by its first cell (as a history names its day), or by where it begins.
        char row[DoubtWordLength + 24];
        if (r->doubtWord[0] != '\0')
            FormatText(row, sizeof row, "that begins %s", r->doubtWord);
        else
            FormatText(row, sizeof row, "at byte %lu", static_cast<unsigned long>(r->rowAt));
        const char* none = "the page gives no rate there";
        if (r->doubt == DoubtEmptyCell)
            FormatText(out, room, "the cell in column %d of the row %s is empty: %s", r->cellColumn, row, none);
        else if (r->doubt == DoubtNotANumber)
            FormatText(out, room, "the cell in column %d of the row %s holds %s, which is not one number: %s",
                       r->cellColumn, row, r->pageText, none);
        else if (r->doubt == DoubtCommaCell)
            FormatText(out, room, "the cell in column %d of the row %s holds %s, whose comma groups no three digits: "
                                  "set DecimalMark=, (or DecimalMark=.)", r->cellColumn, row, r->pageText);
        else if (r->doubt == DoubtLongRow)
            FormatText(out, room, "the row %s is longer than %d characters, and column %d lies past them", row,
                       RowRoom, r->cellColumn);
        else if (r->doubt == DoubtNoCell && !r->byColumn && r->cellColumn < 1)
            FormatText(out, room, "the row %s holds no cell at position %d from the text", row, r->position);
        else if (r->doubt == DoubtNoCell)
            FormatText(out, room, "the row %s ends before column %d: %s", row, r->cellColumn, none);
        else if (r->byColumn)
            FormatText(out, room, "no row below its header holds a number in column %d: the page gives no rate",
                       r->cellColumn);
        else
            FormatText(out, room, "no row of the table holds a number in column %d: the page gives no rate",
                       r->cellColumn);
        break;
    }
    default:
        out[0] = '\0';
        break;
    }
}

bool IsMissingValue(const CurrencyRecord* record)
{
    return record->state == Configured && record->doubt >= DoubtEmptyCell;
}

void HoldBackDoubtfulReadings(CurrencyRecord* records, const JobSettings* job)
{
    if (InTrial())
        return;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* r = &records[slot];
        bool missing = IsMissingValue(r);
        if (!missing && (r->state != Converted || r->doubt == NoDoubt))
            continue;
        bool accepted = !missing && job->acceptDoubtful != 0;
        char reason[MessageRoom];
        FormDoubtReason(records, slot, reason, MessageRoom);
        ReportWarning("%s (%s): %s. %s\n", r->name, r->searchText, reason,
                      accepted ? "Converted, as AcceptDoubtful=1 asks." : "Not converted.");
        if (!accepted)
            r->state = Configured;
    }
}
