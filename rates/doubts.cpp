// The judgement of a reading by what the scan saw around it (see doubts.h), the words a
// doubtful reading is named in, and the real run's holding back of such readings.
#include "rates/doubts.h"

#include "core/format.h"
#include "core/report.h"
#include "rates/matchers.h"

#include <string.h>

namespace {

inline uint8_t UpperLetter(uint8_t c)
{
    return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// True when the slot's search text stands in the bytes as a word: in any case (in its
// own, when it is written in capitals), neither begun nor continued by a letter or digit
// where it begins or ends with one. before is the byte ahead of the bytes.
bool HoldsAsWord(const uint8_t* bytes, int16_t count, uint8_t before, const CurrencyRecord* record)
{
    const char* text = record->searchText;
    int16_t length = static_cast<int16_t>(strlen(text));
    bool startsWord = IsWordByte(static_cast<uint8_t>(text[0]));
    bool endsWord = IsWordByte(static_cast<uint8_t>(text[length - 1]));
    for (int16_t at = 0; at + length <= count; at++) {
        int16_t k = 0;
        while (k < length && (record->capitalText ? bytes[at + k] : UpperLetter(bytes[at + k])) ==
                                 static_cast<uint8_t>(text[k]))
            k++;
        if (k < length)
            continue;
        uint8_t ahead = at > 0 ? bytes[at - 1] : before;
        if (startsWord && IsWordByte(ahead))
            continue;
        if (endsWord && at + length < count && IsWordByte(bytes[at + length]))
            continue;
        return true;
    }
    return false;
}

// The entries that may stand between a reading and its text: the other configured ones
// with a text of their own.
bool IsOtherEntry(const CurrencyRecord* records, int16_t slot, int16_t other)
{
    const CurrencyRecord* r = &records[other];
    return other != slot && (r->state == Configured || r->state == Converted) && r->searchText != 0 &&
           strcmp(r->searchText, records[slot].searchText) != 0;
}

}  // namespace

int16_t JudgeReadingAfter(const CurrencyRecord* records, int16_t slot, const ReadingSeen* seen, char mark,
                          int16_t* otherSlot)
{
    int16_t before = seen->numberStart >= 0 ? seen->numberStart : seen->spanLength;
    for (int16_t other = 0; other < CalcSlotCount; other++)
        if (IsOtherEntry(records, slot, other) && HoldsAsWord(seen->span, before, seen->textLast, &records[other])) {
            *otherSlot = other;
            return DoubtOtherText;
        }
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
    default:
        out[0] = '\0';
        break;
    }
}

void HoldBackDoubtfulReadings(CurrencyRecord* records, const JobSettings* job)
{
    if (InTrial())
        return;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* r = &records[slot];
        if (r->state != Converted || r->doubt == NoDoubt)
            continue;
        char reason[MessageRoom];
        FormDoubtReason(records, slot, reason, MessageRoom);
        ReportWarning("%s (%s): %s. %s\n", r->name, r->searchText, reason,
                      job->acceptDoubtful != 0 ? "Converted, as AcceptDoubtful=1 asks." : "Not converted.");
        if (job->acceptDoubtful == 0)
            r->state = Configured;
    }
}
