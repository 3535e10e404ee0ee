// The rate file scanner. Every active text matcher advances in step on each byte. For
// speed, the steps the matchers take are remembered: the positions of all matchers form
// a combined state, and a small cache holds, for each state met and each byte, the number
// of the state the step leads to, so that a byte costs one table lookup. What a step does
// is always decided by StepMatchers itself. The cache outlives a found text: only the
// states in which the found matcher had begun are changed, to their form without it.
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

#include <stddef.h>
#include <string.h>

namespace {

enum MatcherKind { CommentOpen = 0, CommentClose = 1, Currency = 2 };

struct Matcher {
    const char* start;              // the text looked for, not owned
    const char* current;            // the next character expected; start when reset
    int16_t kind;                   // a MatcherKind
    int16_t slots[CalcSlotCount];   // the records sharing the text, in slot order
    int16_t slotCount;
    bool startsWord;                // the text begins with a letter or digit
    bool endsWord;                  // the text ends with one
    bool found;                     // a currency text found: no longer stepped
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
char number[NumberRoom];
char decimalMark;   // 0: the plain number reading
const char* dataFile;   // the rate file's name, for its messages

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

// True for a character that continues a number: a digit, a point or a comma.
inline bool IsNumberChar(int16_t c)
{
    return IsDigit(c) || c == '.' || c == ',';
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
    // Matchers are set up in ascending order: each goes to the end of its starter list.
    uint8_t* link = &table.firstStarter[static_cast<uint8_t>(text[0])];
    while (*link != NoId)
        link = &table.nextStarter[*link];
    *link = static_cast<uint8_t>(index);
    table.nextStarter[index] = NoId;
    m->found = false;
    m->startsWord = wordByte[static_cast<uint8_t>(text[0])] != 0;
    m->endsWord = wordByte[static_cast<uint8_t>(text[strlen(text) - 1])] != 0;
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
        if (*m->current != upper) {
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
    if (table.matchers[found].kind == Currency)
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
    uint8_t* link = &table.firstStarter[static_cast<uint8_t>(gone->start[0])];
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

// Gives the next byte of the page, or EndOfStream at its end. A read error is no end: it
// ends the run (a trial too) as the rate file's error.
inline int16_t ReadPageByte()
{
    int16_t c = ReadStreamByte(&stream);
    if (c == EndOfStream && stream.failed)
        ReportError(ExitRateFile, "Error reading file %s\n", dataFile);
    return c;
}

// ---- What the scan met, kept for the trial's report ----
// A real run keeps none of it.

const int16_t ContextBefore = 6;    // bytes of the page kept ahead of a found text

bool keepingReport;                        // the run is a trial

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

inline void KeepPageByte(int16_t byte)
{
    if (!keepingReport)
        return;
    if (pageLength < PageTextLength)
        pageBytes[pageLength++] = ShownByte(static_cast<uint8_t>(byte));
    else
        pageCut = true;
}

void KeepPageText(CurrencyRecord* record)
{
    if (!keepingReport)
        return;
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

// ---- Reading numbers ----
// Each reading gives false when it met a fault: a real run has ended there, a trial has
// kept the fault and goes on from where the reading left the stream.

inline int16_t ReadValueByte(const CurrencyRecord* record)
{
    int16_t c = ReadPageByte();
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
        // The number's bytes in the buffer, taken as the reading below takes them one by
        // one (a trial, which keeps them for its report, reads them so).
        if (!keepingReport) {
            uint8_t* p = stream.next;
            const uint8_t* end = stream.end;
            for (; length < NumberLimit && p < end && IsNumberChar(*p); p++)
                if (*p != ',')
                    number[length++] = static_cast<char>(*p);
            stream.next = p;
        }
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
        int16_t next = ReadPageByte();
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
    int16_t next = ReadPageByte();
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
        c = ReadPageByte();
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
            do {
                while (stream.next < stream.end && !IsDigit(*stream.next))
                    stream.next++;   // what comes before the number, passed in the buffer
                c = ReadValueByte(record);
            } while (c != EndOfStream && !IsDigit(c));
            read = c != EndOfStream && ReadPlainNumber(record, c);
        }
    }
    KeepPageText(record);
    if (!read)
        return false;
    record->value = ConvertDecimalText(number, nullptr);
    if (!RealIsPositive(record->value)) {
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
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            row[c ^ 0x20] = next;   // the other case steps alike
    }
    cache.fresh[state] = false;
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
        if (keepingReport) {
            other->foundAt = first->foundAt;
            strcpy(other->context, first->context);
            strcpy(other->pageText, first->pageText);
        }
        if (read) {
            other->value = first->value;
            other->state = Converted;
        } else {
            ReportFault(m->slots[k], ExitRateNumber, "%s\n", KeptFault(readingSlot));
        }
    }
    RemoveMatcher(found);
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
            if (FillByteStream(&stream) == EndOfStream) {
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
        if (found < 0)
            return;
        ConvertFound(records, found);
        ForgetMatcher(found);
    }
}

}  // namespace

int16_t ScanRateFile(const JobSettings* job, CurrencyRecord* records)
{
    keepingReport = InTrial();
    decimalMark = job->decimalMark;
    dataFile = job->dataFile;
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
    ScanMatchers(records);
    if (!CloseByteStream(&stream))
        ReportError(ExitRateFile, "Error reading file %s\n", job->dataFile);

    if (table.unfound > 0) {
        ReportWarning("Entries in cfg file not found in %s\n", job->dataFile);
        for (int16_t i = table.firstCurrency; i < table.liveCount; i++)
            if (!table.matchers[i].found)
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
