// The rate file scanner. Every active text matcher advances in step on each byte. For
// speed, the steps the matchers take are remembered: the positions of all matchers form
// a combined state, and a small cache holds, for each state met and each byte, the number
// of the state the step leads to, so that a byte costs one table lookup. What a step does
// is always decided by StepMatchers itself. The cache outlives a found text: only the
// states in which the found matcher had begun are changed, to their form without it.
//
// Numbers are read as rates/numbers reads them, in the plain reading or with a decimal
// mark. With whole words, a text matches only where it continues no word: the step keeps
// whether the byte before continues a word, and a completed text that ends with a letter
// or digit waits for the next byte before it counts. An end text is one more matcher,
// matched exactly; when it completes the scan stops. Each entry takes the number at its
// own position after its text, or, at a position -N, the N-th number before it: for those
// the scan's bytes are also fed, in order, to a reader that only watches them and keeps
// the last numbers it passed.
#include "rates/scanner.h"

#include "rates/numbers.h"
#include "core/decimal.h"
#include "core/real.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

#include <stddef.h>
#include <string.h>

namespace {

enum MatcherKind { CommentOpen = 0, CommentClose = 1, Currency = 2, EndMarker = 3 };

struct Matcher {
    const char* start;              // the text looked for, not owned
    const char* current;            // the next character expected; start when reset
    int16_t kind;                   // a MatcherKind
    int16_t slots[CalcSlotCount];   // the records sharing the text, in slot order
    int16_t slotCount;
    bool startsWord;                // the text begins with a letter or digit
    bool endsWord;                  // the text ends with one
    bool found;                     // a currency text found: no longer stepped
    bool exact;                     // the end text: its bytes are matched as they stand,
                                    // letters in their case
};

const uint8_t NoId = 0xFF;   // the end of a list of ids

struct MatcherTable {
    Matcher matchers[MatcherCapacity];
    int16_t firstCurrency;   // 2 when comments are skipped, else 0
    int16_t liveCount;       // matchers in use, comment matchers and found ones included
    int16_t unfound;         // the currency matchers not found yet
    // What lets a step visit only the matchers it may change, by id: a matcher's index,
    // which it keeps (a found one stays in place), and where the step cache keeps its
    // position. begun: the ids of the matchers not at their start, ascending; firstStarter
    // and nextStarter: for each upper-cased byte, the ids of the matchers not found yet
    // whose text begins with it, ascending (a matcher at its start that the byte does not
    // begin stays as it is).
    uint8_t begun[MatcherCapacity];
    int16_t begunCount;
    uint8_t firstStarter[256];
    uint8_t nextStarter[MatcherCapacity];
    bool inComment;          // the active range is the comment closing alone
    bool wholeWords;         // texts match only as whole words
    bool afterWord;          // whole words: the byte before the next one continues a word
    bool givenBack;          // whole words: the last step's byte confirmed a text and is
                             // given back to the reading of its number
};

// The remembered steps. States are numbered from 0 as they are met (state 0 is set up
// first when whole words are off, see pattern); the last number is the unknown state,
// which every step not taken yet leads to (and a step that completes a currency text, or
// reads the sentinel), and which every byte leaves as it is.
const int16_t CachedStates = KAMBIO_SCAN_STATES;   // the unknown state included, 4 to 256
const uint8_t Unknown = static_cast<uint8_t>(CachedStates - 1);
const uint16_t UnknownSteps = static_cast<uint16_t>(Unknown << 8);   // its steps' first place
const int16_t RowSize = 256;         // a state's steps, one for each byte
const uint8_t Sentinel = 0;          // stored after the buffered bytes to stop a pass there;
                                     // its steps are never remembered

// The matchers not at their start, ascending by id, with their positions. Only the first
// count places are held: two states are the same when their bytes up to there are.
struct MatcherPlace {
    uint8_t id;
    uint8_t offset;   // its current position in its text
};

struct CombinedState {
    uint16_t key;                      // a sum of the rest, to tell most states apart quickly
    uint8_t count;
    bool inComment;
    bool afterWord;                    // always false inside a comment, which ends with '>'
    MatcherPlace places[MatcherCapacity];
};

// The bytes of a state that tell it apart.
inline size_t StateBytes(const CombinedState* state)
{
    return offsetof(CombinedState, places) + state->count * sizeof(MatcherPlace);
}

const int16_t BucketCount = 64;   // the states by their key's low six bits

struct StepCache {
    CombinedState states[CachedStates - 1];
    int16_t stateCount;
    uint8_t firstOf[BucketCount];          // a bucket's first state plus one, 0 for none
    uint8_t nextOf[CachedStates];          // the bucket's next state plus one
    bool listed[CachedStates];             // the state stands in its bucket: a state the
                                           // same as an older one need not
    uint8_t next[CachedStates * RowSize];   // the next state by state x 256 + byte
    // The bytes that no text holds, in either case, but the sentinel: from any state, every
    // such byte of the same kind takes the same step, since the matchers only compare it
    // with their texts' characters (with whole words, the bytes that continue a word are
    // a kind of their own). kindOf gives a byte's kind, 0 for the others; inert lists the
    // bytes of kinds 1 and 2, held those of kind 0; each list ends with the sentinel.
    uint8_t kindOf[256];
    uint8_t inert[2][257];
    uint8_t held[257];
    bool fresh[CachedStates];   // no step of the state is known yet
    // For each matcher, the states it stands begun in, ascending, so that a found matcher's
    // states are found without looking through the others.
    uint8_t statesOf[MatcherCapacity][CachedStates - 1];
    uint8_t statesOfCount[MatcherCapacity];
    // Without whole words, a byte of kind 1 resets every matcher the scan steps outside a
    // comment: from any state outside one, its step leads to the state with none begun,
    // which is kept as state 0. A new state outside a comment starts from these steps.
    uint8_t pattern[RowSize];
    // Letters whose other case takes the same step: all of them but those of the end text,
    // which is matched in its case.
    bool caseAlike[256];
    // Inside a comment only the closing text is stepped: a byte it does not hold resets it,
    // so that from a state inside a comment where no currency text waits begun (as one
    // may that began before the comment), every such byte leads to the state with none
    // begun inside one (see QuietCommentState). Such a state starts from these steps.
    uint8_t commentPattern[RowSize];
};

const uint8_t EmptyState = 0;   // none begun, outside a comment: the steps of pattern

// A step's place in the cache: the state in the high byte, the byte read in the low one,
// so that the lookup loop keeps both in one register.
union StepIndex {
    uint16_t whole;
    struct {
        uint8_t byte;
        uint8_t state;
    } part;
};

MatcherTable table;
StepCache cache;
ByteStream stream;
char decimalMark;   // 0: the plain number reading
const char* dataFile;   // the rate file's name, for its messages
const char* endText;    // the text at which the scan stops, or none

// Letters and digits, the bytes that continue a word; 1 for them, else 0.
const uint8_t wordByte[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

inline uint8_t UpperCase(int16_t c)
{
    return static_cast<uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

inline bool IsDigit(int16_t c)
{
    return c >= '0' && c <= '9';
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
    Matcher* m = &table.matchers[index];
    if (m->current != m->start)
        table.begunCount = DropId(table.begun, table.begunCount, static_cast<uint8_t>(index));
    m->current = m->start;
}

void SetUpMatcher(int16_t index, const char* text, int16_t kind)
{
    Matcher* m = &table.matchers[index];
    m->start = text;
    m->current = text;
    m->kind = kind;
    m->slotCount = 0;
    m->exact = kind == EndMarker;
    // Matchers are set up in ascending order: each goes to the end of its starter list,
    // the list of its first byte upper-cased (the end text's too, which the byte itself
    // then has to match).
    uint8_t* link = &table.firstStarter[UpperCase(static_cast<uint8_t>(text[0]))];
    while (*link != NoId)
        link = &table.nextStarter[*link];
    *link = static_cast<uint8_t>(index);
    table.nextStarter[index] = NoId;
    m->found = false;
    m->startsWord = !m->exact && wordByte[static_cast<uint8_t>(text[0])] != 0;
    m->endsWord = !m->exact && wordByte[static_cast<uint8_t>(text[strlen(text) - 1])] != 0;
}

void BuildMatchers(const JobSettings* job, CurrencyRecord* records)
{
    table.begunCount = 0;
    memset(table.firstStarter, NoId, sizeof table.firstStarter);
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
        records[slot].foundAt = NoOffset;
        records[slot].context[0] = '\0';
        records[slot].pageText[0] = '\0';
        if (records[slot].state != Configured)
            continue;
        const char* text = records[slot].searchText;
        int16_t i = table.firstCurrency;
        while (i < table.liveCount &&
               (table.matchers[i].start[0] != text[0] || strcmp(table.matchers[i].start, text) != 0))
            i++;
        if (i == table.liveCount) {
            SetUpMatcher(i, text, Currency);
            table.liveCount++;
        }
        Matcher* m = &table.matchers[i];
        m->slots[m->slotCount++] = slot;
    }
    table.unfound = static_cast<int16_t>(table.liveCount - table.firstCurrency);
    if (table.unfound > 0 && job->endText != nullptr && job->endText[0] != '\0') {
        SetUpMatcher(table.liveCount, job->endText, EndMarker);
        table.liveCount++;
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
    if (rangeStart >= rangeEnd)
        return -1;
    // The range in ids, which are the matchers' indices.
    uint8_t lowest = static_cast<uint8_t>(rangeStart);
    uint8_t highest = static_cast<uint8_t>(rangeEnd - 1);
    char upper = static_cast<char>(UpperCase(c));
    bool word = wordByte[c] != 0;
    uint8_t* begun = table.begun;
    int16_t count = table.begunCount;
    if (table.wholeWords) {
        for (int16_t k = 0; k < count; k++) {
            uint8_t id = begun[k];
            Matcher* m = &table.matchers[id];
            if (id < lowest || id > highest || *m->current != '\0')
                continue;
            if (!word) {
                table.givenBack = true;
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
    bool skipWordStarts = table.wholeWords && table.afterWord;
    int16_t k = 0;
    uint8_t starter = table.firstStarter[static_cast<uint8_t>(upper)];
    for (;;) {
        uint8_t id = k < count ? begun[k] : NoId;
        bool atStart = starter < id;
        if (atStart)
            id = starter;
        if (id == NoId)
            break;
        if (starter == id)
            starter = table.nextStarter[starter];
        if (!atStart)
            k++;
        Matcher* m = &table.matchers[id];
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
        if (*m->current == '\0' && !(table.wholeWords && m->endsWord)) {
            found = id;
            for (; k < count; k++)
                stepped[steppedCount++] = begun[k];   // the later ones keep their state
            break;
        }
    }
    memcpy(begun, stepped, static_cast<size_t>(steppedCount));
    table.begunCount = steppedCount;
    if (table.wholeWords)
        table.afterWord = word;
    return found;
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
inline int16_t StepTable(int16_t c)
{
    table.givenBack = false;
    int16_t found = table.inComment ? StepMatchers(c, 0, 1)
                                    : StepMatchers(c, table.firstCurrency > 0 ? 1 : 0, table.liveCount);
    if (found < 0)
        return -1;
    if (table.matchers[found].kind >= Currency)
        return found;
    ResetMatcher(found);
    table.inComment = table.matchers[found].kind == CommentOpen;
    return -1;
}

// Drops a found currency matcher from the scan: it begins no step again, and every
// remaining text starts afresh.
void RemoveMatcher(int16_t d)
{
    Matcher* gone = &table.matchers[d];
    uint8_t* link = &table.firstStarter[UpperCase(static_cast<uint8_t>(gone->start[0]))];
    while (*link != d)
        link = &table.nextStarter[*link];
    *link = table.nextStarter[d];
    gone->found = true;
    table.unfound--;
    for (int16_t k = 0; k < table.begunCount; k++) {
        Matcher* m = &table.matchers[table.begun[k]];   // the found one among them
        m->current = m->start;
    }
    table.begunCount = 0;
}

// ---- The step cache ----

// The hash of a state's matchers and flags, which picks its bucket: from the count, each
// place summed in, then the flags.
inline uint16_t KeyWithPlace(uint16_t key, uint8_t id, uint8_t offset)
{
    return static_cast<uint16_t>(key * 7 + id * 3 + offset);
}

inline uint16_t KeyWithFlags(uint16_t key, bool inComment, bool afterWord)
{
    return static_cast<uint16_t>(key + (inComment ? 0x4000 : 0) + (afterWord ? 0x8000 : 0));
}

inline uint16_t KeyOf(const CombinedState* state)
{
    uint16_t key = state->count;
    for (int16_t k = 0; k < state->count; k++)
        key = KeyWithPlace(key, state->places[k].id, state->places[k].offset);
    return KeyWithFlags(key, state->inComment, state->afterWord);
}

// The matchers' present state, its key summed as KeyOf sums it.
inline void CaptureState(CombinedState* state)
{
    int16_t count = table.begunCount;
    uint16_t key = static_cast<uint16_t>(count);
    for (int16_t k = 0; k < count; k++) {
        uint8_t id = table.begun[k];
        const Matcher* m = &table.matchers[id];
        uint8_t offset = static_cast<uint8_t>(m->current - m->start);
        state->places[k].id = id;
        state->places[k].offset = offset;
        key = KeyWithPlace(key, id, offset);
    }
    state->count = static_cast<uint8_t>(count);
    state->inComment = table.inComment;
    state->afterWord = table.wholeWords && table.afterWord && !table.inComment;
    state->key = KeyWithFlags(key, state->inComment, state->afterWord);
}

// The state with none begun inside a comment, when comments are skipped: set up after
// the empty state (or first, with whole words, which have no empty state).
inline uint8_t QuietCommentState()
{
    return static_cast<uint8_t>(table.wholeWords ? 0 : 1);
}

// True for a state inside a comment in which no currency text stands begun: its steps
// start from the comment pattern.
inline bool QuietInComment(const CombinedState* state)
{
    return state->inComment && (state->count == 0 || (state->count == 1 && state->places[0].id == 0));
}

// Gives the bytes of the text, a letter in either case, the value in the table.
inline void MarkTextBytes(uint8_t* table, const char* text, uint8_t value)
{
    for (; *text != '\0'; text++) {
        uint8_t c = static_cast<uint8_t>(*text);
        table[c] = value;
        if (c >= 'A' && c <= 'Z')
            table[c - 'A' + 'a'] = value;
    }
}

// Sorts the bytes into those that some text holds and the two kinds of the others, and
// sets up the patterns.
void SortBytes()
{
    memset(cache.kindOf, 1, sizeof cache.kindOf);
    if (table.wholeWords)
        for (int16_t c = 0; c < 256; c++)
            cache.kindOf[c] = static_cast<uint8_t>(1 + wordByte[c]);
    cache.kindOf[Sentinel] = 0;
    for (int16_t i = 0; i < table.liveCount; i++)
        MarkTextBytes(cache.kindOf, table.matchers[i].start, 0);
    for (int16_t c = 0; c < 256; c++)
        cache.caseAlike[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    for (int16_t i = table.firstCurrency; i < table.liveCount; i++)
        if (table.matchers[i].exact)
            for (const char* t = table.matchers[i].start; *t != '\0'; t++)
                if (cache.caseAlike[static_cast<uint8_t>(*t)])
                    cache.caseAlike[static_cast<uint8_t>(*t)] = cache.caseAlike[static_cast<uint8_t>(*t ^ 0x20)] = false;
    // Each byte to the end of its kind's list: held, inert, inert continuing a word.
    uint8_t* ends[3] = {cache.held, cache.inert[0], cache.inert[1]};
    for (int16_t c = 1; c < 256; c++)
        *ends[cache.kindOf[c]]++ = static_cast<uint8_t>(c);
    *ends[0] = Sentinel;
    *ends[1] = Sentinel;
    *ends[2] = Sentinel;
    // The pattern (of use without whole words only): the empty state for the inert bytes,
    // the unknown one for the held bytes and the sentinel.
    FillEvenBytes(cache.pattern, EmptyState, RowSize);
    for (const uint8_t* h = cache.held; *h != Sentinel; h++)
        cache.pattern[*h] = Unknown;
    cache.pattern[Sentinel] = Unknown;
    if (table.firstCurrency == 0)
        return;   // no comments are skipped
    FillEvenBytes(cache.commentPattern, QuietCommentState(), RowSize);
    cache.commentPattern[Sentinel] = Unknown;
    MarkTextBytes(cache.commentPattern, table.matchers[0].start, Unknown);
}

// The state the matchers stand at, when it is a remembered one; -1 when they may have
// moved since.
int16_t tableState = -1;

void RestoreState(uint8_t index)
{
    if (tableState == index)
        return;
    const CombinedState* state = &cache.states[index];
    for (int16_t k = 0; k < table.begunCount; k++) {
        Matcher* m = &table.matchers[table.begun[k]];
        m->current = m->start;
    }
    for (int16_t k = 0; k < state->count; k++) {
        uint8_t id = state->places[k].id;
        Matcher* m = &table.matchers[id];
        m->current = m->start + state->places[k].offset;
        table.begun[k] = id;
    }
    table.begunCount = state->count;
    table.inComment = state->inComment;
    table.afterWord = state->afterWord;
    tableState = index;
}

// Forgets every step taken from the state: they lead to the unknown state again, but
// for those the pattern knows.
void ForgetSteps(int16_t index)
{
    uint8_t* row = cache.next + index * RowSize;
    if (index != Unknown && QuietInComment(&cache.states[index])) {
        CopyEvenBytes(row, cache.commentPattern, RowSize);
        cache.fresh[index] = false;
    } else if (index != Unknown && !table.wholeWords && !cache.states[index].inComment) {
        CopyEvenBytes(row, cache.pattern, RowSize);
        cache.fresh[index] = false;
    } else {
        FillEvenBytes(row, Unknown, RowSize);
        cache.fresh[index] = true;
    }
}

// Gives every byte of the list the step.
void SetSteps(uint8_t* row, const uint8_t* list, uint8_t next)
{
    for (; *list != Sentinel; list++)
        row[*list] = next;
}

// Puts the state in its key's bucket, whose states stand in ascending order, so that of
// equal states the oldest is found.
void AddToBucket(int16_t index)
{
    uint8_t* link = &cache.firstOf[cache.states[index].key & (BucketCount - 1)];
    while (*link != 0 && *link - 1 < index)
        link = &cache.nextOf[*link - 1];
    cache.nextOf[index] = *link;
    *link = static_cast<uint8_t>(index + 1);
    cache.listed[index] = true;
}

void TakeFromBucket(int16_t index)
{
    if (!cache.listed[index])
        return;
    uint8_t* link = &cache.firstOf[cache.states[index].key & (BucketCount - 1)];
    while (*link - 1 != index)
        link = &cache.nextOf[*link - 1];
    *link = cache.nextOf[index];
    cache.listed[index] = false;
}

// Sets up a state with none begun as the next one.
void AddQuietState(bool inComment)
{
    int16_t index = cache.stateCount++;
    CombinedState* quiet = &cache.states[index];
    quiet->count = 0;
    quiet->inComment = inComment;
    quiet->afterWord = false;
    quiet->key = KeyOf(quiet);
    AddToBucket(index);
    ForgetSteps(index);
}

// Forgets every remembered step and state but those the patterns lead to: the empty state
// and the quiet state inside a comment.
void ClearSteps()
{
    cache.stateCount = 0;
    memset(cache.firstOf, 0, sizeof cache.firstOf);
    memset(cache.statesOfCount, 0, sizeof cache.statesOfCount);
    ForgetSteps(Unknown);
    tableState = -1;
    if (!table.wholeWords)
        AddQuietState(false);   // EmptyState
    if (table.firstCurrency > 0)
        AddQuietState(true);    // QuietCommentState()
}

int16_t FindState(const CombinedState* state)
{
    for (int16_t i = cache.firstOf[state->key & (BucketCount - 1)]; i != 0; i = cache.nextOf[i - 1]) {
        const CombinedState* kept = &cache.states[i - 1];
        if (kept->key == state->key && memcmp(kept, state, StateBytes(state)) == 0)
            return i - 1;
    }
    return -1;
}

// The number of the matchers' present state, remembered anew when it was not; when the
// cache is full it starts again. generation counts those restarts.
int16_t generation = 0;

uint8_t EnterState()
{
    if (table.begunCount == 0) {
        // The quiet states, which stand from the cache's start on: the empty one (none
        // with whole words, whose states keep the byte before) and the one in a comment.
        if (table.inComment && table.firstCurrency > 0) {
            tableState = QuietCommentState();
            return QuietCommentState();
        }
        if (!table.inComment && !table.wholeWords) {
            tableState = EmptyState;
            return EmptyState;
        }
    }
    CombinedState state;
    CaptureState(&state);
    int16_t index = FindState(&state);
    if (index < 0) {
        if (cache.stateCount == Unknown) {
            ClearSteps();
            generation++;
        }
        index = cache.stateCount++;
        memcpy(&cache.states[index], &state, StateBytes(&state));
        for (int16_t k = 0; k < state.count; k++) {
            uint8_t id = state.places[k].id;
            cache.statesOf[id][cache.statesOfCount[id]++] = static_cast<uint8_t>(index);
        }
        AddToBucket(index);
        ForgetSteps(index);
    }
    tableState = index;
    return static_cast<uint8_t>(index);
}

// After the matcher with that id was dropped: the states in which it had begun become
// their form without it, and forget their steps. Every other remembered step stays true,
// since a matcher's steps do not depend on the others' (steps that complete a text are
// never remembered).
void ForgetMatcher(int16_t id)
{
    const uint8_t* listed = cache.statesOf[id];
    const uint8_t* listEnd = listed + cache.statesOfCount[id];
    cache.statesOfCount[id] = 0;
    for (; listed != listEnd; listed++) {
        int16_t i = *listed;
        CombinedState* state = &cache.states[i];
        MatcherPlace* place = state->places;
        MatcherPlace* end = place + state->count;
        while (place->id != id)
            place++;
        TakeFromBucket(i);
        state->count--;
        for (end--; place != end; place++)
            *place = place[1];
        state->key = KeyOf(state);
        // A state that became the same as an older one takes the older one's steps, and
        // stays out of the buckets, where the older one is found first.
        int16_t older = FindState(state);
        if (older >= 0 && older < i) {
            CopyEvenBytes(cache.next + i * RowSize, cache.next + older * RowSize, RowSize);
        } else {
            AddToBucket(i);
            ForgetSteps(i);
        }
    }
    tableState = -1;
}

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
    int16_t holdBack;                // bytes of a block's end that wait: the longest text, less one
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
        if (length - 1 > passed.holdBack)
            passed.holdBack = static_cast<int16_t>(length - 1);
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

// Reads the next number after the text, as the job's rules read it: the bytes read past
// it are given back to the scan. The end text is watched for in the bytes the readings of
// one text pass, from the first on (first). Gives the reader's result.
NumberFeed ReadNextNumber(bool first)
{
    const char* endAt = reader.endAt;
    StartNumber(&reader, decimalMark, endText, false);
    if (!first && endText != 0)
        reader.endAt = endAt;
    NumberFeed fed;
    int16_t c;
    if (decimalMark == 0 && endText == 0 && !keepingReport) {
        // The plain reading, its bytes taken from the buffer directly while it holds them.
        do {
            while (stream.next < stream.end && !IsDigit(*stream.next))
                stream.next++;
            c = ReadPageByte();
        } while (c != EndOfStream && !IsDigit(c));
        if (c == EndOfStream)
            return NumberNone;
        for (;;) {
            if (c != ',')
                reader.text[reader.length++] = static_cast<char>(c);
            uint8_t* p = stream.next;
            for (; reader.length < NumberLimit && p < stream.end && IsNumberChar(*p); p++)
                if (*p != ',')
                    reader.text[reader.length++] = static_cast<char>(*p);
            stream.next = p;
            c = ReadPageByte();
            if (c == EndOfStream)
                return NumberNone;
            if (reader.length == NumberLimit)
                return NumberTooLong;
            if (!IsNumberChar(c))
                break;
        }
        reader.text[reader.length] = '\0';
        table.afterWord = wordByte[c] != 0;
        return NumberEnded;
    }
    do {
        c = ReadPageByte();
        fed = FeedNumber(&reader, c);
    } while (fed == NumberGoesOn);
    if (fed != NumberEnded)
        return fed;
    for (int16_t i = reader.heldCount; i > 0; i--)
        PushBackStreamByte(&stream, reader.held[i - 1]);
    // What the scan reads next follows the number's last byte (plain: the byte that ended it).
    table.afterWord = decimalMark != 0 || wordByte[c] != 0;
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
    table.afterWord = before != EndOfStream && wordByte[before] != 0;
}

// Takes the step for byte c from the state by stepping the matchers themselves, and
// remembers where that led. Gives the new state, and in found a completed currency text,
// or -1.
uint8_t TakeStep(uint8_t state, int16_t c, int16_t* found)
{
    RestoreState(state);
    *found = StepTable(c);
    tableState = -1;
    if (*found >= 0)
        return state;
    int16_t before = generation;
    uint8_t next = EnterState();
    if (generation != before || c == Sentinel)
        return next;
    uint8_t* row = cache.next + static_cast<uint16_t>(state) * RowSize;
    int16_t kind = cache.kindOf[c];
    if (kind != 0 && cache.fresh[state]) {
        // Every byte takes this step but those held by a text (and the sentinel) and
        // those of the other kind.
        FillEvenBytes(row, next, RowSize);
        row[Sentinel] = Unknown;
        SetSteps(row, cache.held, Unknown);
        if (table.wholeWords)
            SetSteps(row, cache.inert[2 - kind], Unknown);
    } else if (kind != 0) {
        SetSteps(row, cache.inert[kind - 1], next);
    } else {
        row[c] = next;
        if (cache.caseAlike[c])
            row[c ^ 0x20] = next;   // the other case steps alike
    }
    cache.fresh[state] = false;
    return next;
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
    Matcher* m = &table.matchers[found];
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

// Follows the remembered steps from *state over the bytes at p, eight bytes a pass of the
// loop: the unknown state keeps every byte, so that the test after the eight finds it, and
// the eight are then taken again one at a time up to the one whose step is not known (the
// sentinel's at the latest; the stream lets the seven bytes after it be read). Gives that
// byte's place, with *state the state before it.
// Kept apart from its caller so that the 16-bit compiler holds the state and the byte in
// the two halves of one base register, two instructions a byte, and so that the host's
// compiler, choosing registers for the loop alone, loads each step straight into the
// state's half too.
KAMBIO_OUT_OF_LINE uint8_t* FollowKnownSteps(uint8_t* p, uint8_t* state)
{
    StepIndex at;
    at.part.state = *state;
    uint16_t from;   // the pass's first state, in the high byte
    do {
        from = at.whole;
        at.part.byte = p[0];
        at.part.state = cache.next[at.whole];
        at.part.byte = p[1];
        at.part.state = cache.next[at.whole];
        at.part.byte = p[2];
        at.part.state = cache.next[at.whole];
        at.part.byte = p[3];
        at.part.state = cache.next[at.whole];
        at.part.byte = p[4];
        at.part.state = cache.next[at.whole];
        at.part.byte = p[5];
        at.part.state = cache.next[at.whole];
        at.part.byte = p[6];
        at.part.state = cache.next[at.whole];
        at.part.byte = p[7];
        at.part.state = cache.next[at.whole];
        p += 8;
    } while (at.whole < UnknownSteps);   // the unknown state is the last
    p -= 8;
    at.whole = from;
    for (;;) {
        at.part.byte = *p;
        uint8_t next = cache.next[at.whole];
        if (next == Unknown)
            break;
        at.part.state = next;
        p++;
    }
    *state = at.part.state;
    return p;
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
        p = FollowKnownSteps(p, &state);
        if (p == stream.end) {
            // The sentinel after the buffered bytes: read on.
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
            stream.next = table.givenBack ? p - 1 : p;
            return found;
        }
    }
}

void ScanMatchers(CurrencyRecord* records)
{
    SortBytes();
    ClearSteps();
    generation++;
    while (table.unfound > 0) {
        int16_t found = RunSteps();
        if (found < 0 || table.matchers[found].kind == EndMarker || !ConvertFound(records, found))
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
    if (table.liveCount == table.firstCurrency)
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

    if (table.unfound > 0) {
        ReportWarning("Entries in cfg file not found in %s\n", job->dataFile);
        for (int16_t i = table.firstCurrency; i < table.liveCount; i++)
            if (!table.matchers[i].found && table.matchers[i].kind == Currency)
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
