// The matching rules of the scan (see matchers.h): setting up the matchers, stepping
// them a byte at a time, dropping a found one, and their positions.
#include "rates/matchers.h"

#include "rates/stepcache.h"
#include "platform/platform.h"

#include <string.h>

// Set by BuildMatchers or BuildRecheckMatchers before the scan reads any of it: it stands
// where the palmtop's start does not clear it.
KAMBIO_UNCLEARED_BEGIN
MatcherTable matcherTable;
KAMBIO_UNCLEARED_END

namespace {

inline uint8_t UpperCase(int16_t c)
{
    return static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

// Drops the id from the list of count ids; gives the new count.
int16_t DropId(uint8_t* ids, int16_t count, uint8_t id)
{
    int16_t k = 0;
    while (k < count && ids[k] != id)
        k++;
    if (k == count)
        return count;
    for (count--; k < count; k++)
        ids[k] = ids[k + 1];
    return count;
}

void ResetMatcher(int16_t index)
{
    Matcher* m = &matcherTable.matchers[index];
    if (m->current != m->start)
        matcherTable.begunCount = DropId(matcherTable.begun, matcherTable.begunCount, static_cast<uint8_t>(index));
    m->current = m->start;
}

void SetUpMatcher(int16_t index, const char* text, int16_t kind)
{
    Matcher* m = &matcherTable.matchers[index];
    m->start = text;
    m->current = text;
    m->kind = kind;
    m->slotCount = 0;
    m->exact = kind == EndMarker;
    // Matchers are set up in ascending order: each goes to the end of its starter list,
    // the list of its first byte upper-cased (the end text's too, which the byte itself
    // then has to match).
    uint8_t* link = &matcherTable.firstStarter[UpperCase(static_cast<uint8_t>(text[0]))];
    while (*link != NoId)
        link = &matcherTable.nextStarter[*link];
    *link = static_cast<uint8_t>(index);
    matcherTable.nextStarter[index] = NoId;
    m->found = false;
    m->startsWord = !m->exact && IsWordByte(static_cast<uint8_t>(text[0]));
    m->endsWord = !m->exact && IsWordByte(static_cast<uint8_t>(text[strlen(text) - 1]));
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
    if (rangeStart >= rangeEnd)
        return -1;
    // The range in ids, which are the matchers' indices.
    uint8_t lowest = static_cast<uint8_t>(rangeStart);
    uint8_t highest = static_cast<uint8_t>(rangeEnd - 1);
    char upper = static_cast<char>(UpperCase(c));
    bool word = matcherTable.wholeWords && IsWordByte(static_cast<uint8_t>(c));   // asked for with whole words alone
    uint8_t* begun = matcherTable.begun;
    int16_t count = matcherTable.begunCount;
    if (matcherTable.wholeWords) {
        for (int16_t k = 0; k < count; k++) {
            uint8_t id = begun[k];
            Matcher* m = &matcherTable.matchers[id];
            if (id < lowest || id > highest || *m->current != '\0')
                continue;
            if (!word) {
                matcherTable.givenBack = true;
                return id;
            }
            m->current = m->start;
            count = DropId(begun, count, id);
            k--;
        }
    }
    // The begun matchers and the starters of the byte, merged in ascending order.
    uint8_t stepped[MatcherCapacity];
    int16_t steppedCount = 0;
    int16_t found = -1;
    bool skipWordStarts = matcherTable.wholeWords && matcherTable.afterWord;
    int16_t k = 0;
    uint8_t starter = matcherTable.firstStarter[static_cast<uint8_t>(upper)];
    for (;;) {
        uint8_t id = k < count ? begun[k] : NoId;
        bool atStart = starter < id;
        if (atStart)
            id = starter;
        if (id == NoId)
            break;
        if (starter == id)
            starter = matcherTable.nextStarter[starter];
        if (!atStart)
            k++;
        Matcher* m = &matcherTable.matchers[id];
        if (id < lowest || id > highest || (atStart && m->startsWord && skipWordStarts)) {
            if (!atStart)
                stepped[steppedCount++] = id;   // outside the range: as it was
            continue;
        }
        if (*m->current != (m->exact ? static_cast<char>(c) : upper)) {
            m->current = m->start;
            continue;
        }
        m->current++;
        stepped[steppedCount++] = id;
        if (*m->current == '\0' && !(matcherTable.wholeWords && m->endsWord)) {
            found = id;
            for (; k < count; k++)
                stepped[steppedCount++] = begun[k];   // the later ones keep their state
            break;
        }
    }
    memcpy(begun, stepped, static_cast<size_t>(steppedCount));
    matcherTable.begunCount = steppedCount;
    if (matcherTable.wholeWords)
        matcherTable.afterWord = word;
    return found;
}

}  // namespace

bool IsWordByte(uint8_t c)
{
    uint8_t letter = static_cast<uint8_t>(c | 0x20);   // a capital as its small letter
    return (c >= '0' && c <= '9') || (letter >= 'a' && letter <= 'z');
}

namespace {

// Empties the table for a scan, whole words or not.
void ResetMatchers(bool wholeWords)
{
    MarkUnset(&matcherTable, sizeof matcherTable);
    matcherTable.begunCount = 0;
    memset(matcherTable.firstStarter, NoId, sizeof matcherTable.firstStarter);
    matcherTable.liveCount = 0;
    matcherTable.firstCurrency = 0;
    matcherTable.inComment = false;
    matcherTable.wholeWords = wholeWords;
    matcherTable.afterWord = false;
    matcherTable.givenBack = false;
}

// Sets up the end text's matcher after the others, when a text is left to find and there
// is an end text.
void AddEndMarker(const char* endText)
{
    if (matcherTable.unfound > 0 && endText != nullptr && endText[0] != '\0') {
        SetUpMatcher(matcherTable.liveCount, endText, EndMarker);
        matcherTable.liveCount++;
    }
}

}  // namespace

void BuildMatchers(const JobSettings* job, CurrencyRecord* records)
{
    ResetMatchers(job->wholeWords != 0);
    if (job->skipComments != 0) {
        SetUpMatcher(0, "-->", CommentClose);
        SetUpMatcher(1, "<!--", CommentOpen);
        matcherTable.liveCount = 2;
        matcherTable.firstCurrency = 2;
    }
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        records[slot].foundAt = NoOffset;
        records[slot].context[0] = '\0';
        records[slot].numberContext[0] = '\0';
        records[slot].pageText[0] = '\0';
        records[slot].doubt = NoDoubt;
        records[slot].doubtSlot = -1;
        records[slot].doubtWord[0] = '\0';
        if (records[slot].state != Configured)
            continue;
        // A text already set up is among the starters of its first byte (the comment
        // markers' too, which no currency text is).
        const char* text = records[slot].searchText;
        int16_t i = matcherTable.firstStarter[UpperCase(static_cast<uint8_t>(text[0]))];
        while (i != NoId && (i < matcherTable.firstCurrency || strcmp(matcherTable.matchers[i].start, text) != 0))
            i = matcherTable.nextStarter[i];
        if (i == NoId) {
            i = matcherTable.liveCount;
            SetUpMatcher(i, text, Currency);
            matcherTable.liveCount++;
        }
        Matcher* m = &matcherTable.matchers[i];
        m->slots[m->slotCount++] = slot;
    }
    matcherTable.unfound = static_cast<int16_t>(matcherTable.liveCount - matcherTable.firstCurrency);
    AddEndMarker(job->endText);
}

void BuildRecheckMatchers(const char* const* texts, const bool* exact, const int16_t* slots, int16_t count,
                          const char* endText)
{
    ResetMatchers(true);
    for (int16_t i = 0; i < count; i++) {
        SetUpMatcher(i, texts[i], Currency);
        Matcher* m = &matcherTable.matchers[i];
        m->exact = exact[i];
        m->startsWord = IsWordByte(static_cast<uint8_t>(texts[i][0]));
        m->endsWord = IsWordByte(static_cast<uint8_t>(texts[i][strlen(texts[i]) - 1]));
        m->slots[m->slotCount++] = slots[i];
    }
    matcherTable.liveCount = count;
    matcherTable.unfound = count;
    AddEndMarker(endText);
}

int16_t WaitingAtEnd()
{
    if (!matcherTable.wholeWords || matcherTable.inComment)
        return -1;
    for (int16_t i = matcherTable.firstCurrency; i < matcherTable.liveCount; i++)
        if (*matcherTable.matchers[i].current == '\0')
            return i;
    return -1;
}

int16_t StepTable(int16_t c)
{
    matcherTable.givenBack = false;
    int16_t found = matcherTable.inComment ? StepMatchers(c, 0, 1)
                                    : StepMatchers(c, matcherTable.firstCurrency > 0 ? 1 : 0, matcherTable.liveCount);
    if (found < 0)
        return -1;
    if (matcherTable.matchers[found].kind >= Currency)
        return found;
    ResetMatcher(found);
    matcherTable.inComment = matcherTable.matchers[found].kind == CommentOpen;
    return -1;
}

void RemoveMatcher(int16_t d)
{
    Matcher* gone = &matcherTable.matchers[d];
    uint8_t* link = &matcherTable.firstStarter[UpperCase(static_cast<uint8_t>(gone->start[0]))];
    while (*link != d)
        link = &matcherTable.nextStarter[*link];
    *link = matcherTable.nextStarter[d];
    gone->found = true;
    matcherTable.unfound--;
    for (int16_t k = 0; k < matcherTable.begunCount; k++) {
        Matcher* m = &matcherTable.matchers[matcherTable.begun[k]];   // the found one among them
        m->current = m->start;
    }
    matcherTable.begunCount = 0;
}


void DropFromPosition(MatcherPosition* position, uint8_t id)
{
    MatcherPlace* place = position->places;
    MatcherPlace* end = place + position->count;
    while (place->id != id)
        place++;
    position->count--;
    for (end--; place != end; place++)
        *place = place[1];
}

bool QuietInComment(const MatcherPosition* position)
{
    return position->inComment &&
           (position->count == 0 || (position->count == 1 && position->places[0].id == CommentCloser));
}

void MarkMatcherBytes(uint8_t* table, int16_t index, uint8_t value)
{
    const Matcher* m = &matcherTable.matchers[index];
    for (const char* text = m->start; *text != '\0'; text++) {
        uint8_t c = static_cast<uint8_t>(*text);
        table[c] = value;
        if (!m->exact && c >= 'A' && c <= 'Z')
            table[c - 'A' + 'a'] = value;
    }
}

void SortBytesBySteps(uint8_t* kindOf, bool* caseAlike)
{
    memset(kindOf, 1, 256);
    if (matcherTable.wholeWords)
        for (int16_t c = 0; c < 256; c++)
            kindOf[c] = static_cast<uint8_t>(IsWordByte(static_cast<uint8_t>(c)) ? 2 : 1);
    memset(caseAlike, 0, 256 * sizeof(bool));
    for (int16_t c = 'A'; c <= 'Z'; c++)
        caseAlike[c] = caseAlike[c - 'A' + 'a'] = true;
    for (int16_t i = 0; i < matcherTable.liveCount; i++) {
        MarkMatcherBytes(kindOf, i, 0);
        if (!matcherTable.matchers[i].exact)
            continue;
        // The end text's letters match in their case: neither case steps as the other.
        for (const char* t = matcherTable.matchers[i].start; *t != '\0'; t++)
            if (caseAlike[static_cast<uint8_t>(*t)])
                caseAlike[static_cast<uint8_t>(*t)] = caseAlike[static_cast<uint8_t>(*t ^ 0x20)] = false;
    }
}
