// The remembered steps of the matchers (see stepcache.h for what they promise).
#include "rates/stepcache.h"

#include "rates/matchers.h"
#include "core/format.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"
#include "platform/steps.h"

#include <stddef.h>
#include <string.h>

namespace {

static_assert(MatcherCapacity < NoId, "a matcher's id fits a byte, below NoId");
static_assert(CachedStates - 2 + 1 <= 255, "the last state but the unknown one, plus one, fits a byte (the buckets' links)");

// A remembered state: the matchers' position and a sum of it that tells most states apart
// quickly.
struct CombinedState {
    uint16_t key;
    MatcherPosition at;
};

const int16_t BucketCount = 64;   // the states by their key's low six bits

struct StepCache {
    CombinedState states[CachedStates - 1];
    int16_t stateCount;
    uint8_t firstOf[BucketCount];   // a bucket's first state plus one, 0 for none
    uint8_t nextOf[CachedStates];   // the bucket's next state plus one
    bool listed[CachedStates];      // the state stands in its bucket (7)
    bool fresh[CachedStates];       // no step of the state is known yet
    // The steps of the byte 0 when the rows may not hold them (3).
    uint8_t nulNext[CachedStates];
    // The bytes by kind (4): kindOf gives a byte's kind; held lists the bytes of kind 0,
    // inert those of kinds 1 and 2, listed when a step first needs them (inertListed).
    uint8_t kindOf[256];
    uint8_t held[256];
    int16_t heldCount;
    uint8_t inert[2][256];
    int16_t inertCount[2];
    bool inertListed;
    bool caseAlike[256];
    // For each matcher, the states it stands begun in, ascending (8).
    uint8_t statesOf[MatcherCapacity][CachedStates - 1];
    uint8_t statesOfCount[MatcherCapacity];
    // The rows new states start from (5): outside a comment without whole words, and in
    // a comment where no currency text waits begun.
    uint8_t pattern[RowSize];
    uint8_t commentPattern[RowSize];
    // What the step loop is given but the state and the end, set up once for the scan.
    StepWalk walk;
};

const uint8_t EmptyState = 0;   // none begun, outside a comment: the steps of pattern

// Set in full by StartSteps and as states are added, before any of it is read: it stands
// where the palmtop's start does not clear it.
KAMBIO_UNCLEARED_BEGIN
StepCache cache;
KAMBIO_UNCLEARED_END

// The state the matchers stand at, when it is a remembered one; -1 when they may have
// moved since.
int16_t tableState = -1;

// The cache's restarts so far (6).
int16_t generation = 0;

// The row of a state's steps (9).
inline uint8_t* RowOf(uint8_t state)
{
    return stepRows + static_cast<uint16_t>(static_cast<uint16_t>(state) << 8);
}

// The hash of a position, which picks its bucket: from the count, each place summed in
// (PlaceKey), then the flags (FlagsKey).
inline uint16_t PlaceKey(uint16_t key, uint8_t id, uint8_t offset)
{
    return static_cast<uint16_t>(key * 7 + id * 3 + offset);
}

inline uint16_t FlagsKey(uint16_t key, const MatcherPosition* at)
{
    return static_cast<uint16_t>(key + (at->inComment ? 0x4000 : 0) + (at->afterWord ? 0x8000 : 0));
}

uint16_t KeyOf(const MatcherPosition* at)
{
    uint16_t key = at->count;
    for (int16_t k = 0; k < at->count; k++)
        key = PlaceKey(key, at->places[k].id, at->places[k].offset);
    return FlagsKey(key, at);
}

inline bool SameState(const CombinedState* a, const CombinedState* b)
{
    return a->key == b->key && SamePosition(&a->at, &b->at);
}

// The matchers' present position and its key, in one walk of the begun matchers.
void CaptureState(CombinedState* state)
{
    MatcherPosition* at = &state->at;
    int16_t count = matcherTable.begunCount;
    uint16_t key = static_cast<uint16_t>(count);
    for (int16_t k = 0; k < count; k++) {
        uint8_t id = matcherTable.begun[k];
        const Matcher* m = &matcherTable.matchers[id];
        uint8_t offset = static_cast<uint8_t>(m->current - m->start);
        at->places[k].id = id;
        at->places[k].offset = offset;
        key = PlaceKey(key, id, offset);
    }
    at->count = static_cast<uint8_t>(count);
    at->inComment = matcherTable.inComment;
    at->afterWord = matcherTable.wholeWords && matcherTable.afterWord && !matcherTable.inComment;
    state->key = FlagsKey(key, at);
}

// The state with none begun inside a comment, when comments are skipped: set up after
// the empty state (or first, with whole words, which have no empty state).
inline uint8_t QuietCommentState()
{
    return static_cast<uint8_t>(matcherTable.wholeWords ? 0 : 1);
}

// Sorts the bytes into their kinds (4), sets up the patterns (5) and what the step loop
// is given.
void SortBytes()
{
    SortBytesBySteps(cache.kindOf, cache.caseAlike);
    if (stepsStopAtSentinel)
        cache.kindOf[Sentinel] = 0;   // learnt state by state, in its own column (3)
    cache.heldCount = 0;
    cache.inertListed = false;
    // The pattern (of use without whole words only): the empty state for the bytes of
    // kind 1, the unknown one for the held bytes.
    FillEvenBytes(cache.pattern, EmptyState, RowSize);
    for (int16_t c = 0; c < 256; c++) {
        if (cache.kindOf[c] == 0) {
            cache.held[cache.heldCount++] = static_cast<uint8_t>(c);
            cache.pattern[c] = Unknown;
        }
    }
    cache.walk.quietCount = static_cast<uint8_t>((matcherTable.wholeWords ? 0 : 1) + (matcherTable.firstCurrency > 0 ? 1 : 0));
    cache.walk.nul = cache.nulNext;
    cache.walk.guess = EmptyState;
    cache.walk.resets = matcherTable.wholeWords ? 0 : cache.pattern;
    if (matcherTable.firstCurrency == 0)
        return;   // no comments are skipped
    FillEvenBytes(cache.commentPattern, QuietCommentState(), RowSize);
    if (stepsStopAtSentinel)
        cache.commentPattern[Sentinel] = Unknown;
    MarkMatcherBytes(cache.commentPattern, CommentCloser, Unknown);
}

// Lists the bytes of kinds 1 and 2, once for the scan: only a step of such a byte that
// cannot fill a fresh row needs them (with whole words, most often).
void ListInertBytes()
{
    if (cache.inertListed)
        return;
    cache.inertListed = true;
    cache.inertCount[0] = cache.inertCount[1] = 0;
    for (int16_t c = 0; c < 256; c++) {
        uint8_t kind = cache.kindOf[c];
        if (kind != 0)
            cache.inert[kind - 1][cache.inertCount[kind - 1]++] = static_cast<uint8_t>(c);
    }
}

// Forgets every step taken from the state: they lead to the unknown state again, but for
// those a pattern knows.
void ForgetSteps(uint8_t index)
{
    uint8_t* row = RowOf(index);
    cache.nulNext[index] = Unknown;
    if (index != Unknown && QuietInComment(&cache.states[index].at)) {
        CopyEvenBytes(row, cache.commentPattern, RowSize);
        cache.fresh[index] = false;
    } else if (index != Unknown && !matcherTable.wholeWords && !cache.states[index].at.inComment) {
        CopyEvenBytes(row, cache.pattern, RowSize);
        cache.fresh[index] = false;
    } else {
        FillEvenBytes(row, Unknown, RowSize);
        cache.fresh[index] = true;
    }
}

// Gives each of the count bytes listed the step.
void SetSteps(uint8_t* row, const uint8_t* list, int16_t count, uint8_t next)
{
    for (int16_t k = 0; k < count; k++)
        row[list[k]] = next;
}

// Puts the state in its key's bucket, whose states stand in ascending order, so that of
// equal states the oldest is found.
void AddToBucket(uint8_t index)
{
    uint8_t* link = &cache.firstOf[cache.states[index].key & (BucketCount - 1)];
    while (*link != 0 && *link - 1 < index)
        link = &cache.nextOf[*link - 1];
    cache.nextOf[index] = *link;
    *link = static_cast<uint8_t>(index + 1);
    cache.listed[index] = true;
}

void TakeFromBucket(uint8_t index)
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
    uint8_t index = static_cast<uint8_t>(cache.stateCount++);
    CombinedState* quiet = &cache.states[index];
    quiet->at.count = 0;
    quiet->at.inComment = inComment;
    quiet->at.afterWord = false;
    quiet->key = KeyOf(&quiet->at);
    AddToBucket(index);
    ForgetSteps(index);
}

// Forgets every remembered step and state but those the patterns lead to: the empty state
// and the quiet state inside a comment (5).
void ClearSteps()
{
    cache.stateCount = 0;
    memset(cache.firstOf, 0, sizeof cache.firstOf);
    memset(cache.statesOfCount, 0, sizeof cache.statesOfCount);
    ForgetSteps(Unknown);
    tableState = -1;
    if (!matcherTable.wholeWords)
        AddQuietState(false);   // EmptyState
    if (matcherTable.firstCurrency > 0)
        AddQuietState(true);    // QuietCommentState()
}

int16_t FindState(const CombinedState* state)
{
    for (int16_t i = cache.firstOf[state->key & (BucketCount - 1)]; i != 0; i = cache.nextOf[i - 1])
        if (SameState(&cache.states[i - 1], state))
            return static_cast<int16_t>(i - 1);
    return -1;
}

// The step of the byte c from the state, as the rows or the column of 0 hold it.
inline uint8_t RememberedStep(uint8_t state, uint8_t c)
{
    return stepsStopAtSentinel && c == Sentinel ? cache.nulNext[state] : RowOf(state)[c];
}

// The checking build: each of the steps the loop followed from state over the bytes from
// p to stop, worked out again by the matchers; the step at stop must be unknown (but at
// end), and the loop's state there the one the steps lead to.
void CheckFollowedSteps(const uint8_t* p, const uint8_t* stop, const uint8_t* end, uint8_t state, uint8_t reached)
{
    for (; p <= stop; p++) {
        uint8_t next = p < end ? RememberedStep(state, *p) : Unknown;
        bool stopped = p == stop;
        bool wrong = stopped ? next != Unknown || state != reached : next == Unknown;
        if (stepsStopAtSentinel && RowOf(state)[Sentinel] != Unknown)
            wrong = true;
        if (!stopped && !wrong) {
            RestoreState(state);
            int16_t found = StepTable(*p);
            tableState = -1;
            CombinedState after;
            CaptureState(&after);
            wrong = found >= 0 || !SameState(&after, &cache.states[next]);
        }
        if (wrong) {
            PrintError("Scan check: from state %d, the step of byte %d (remembered: state %d) is not the matchers' or the loop's\n",
                       static_cast<int16_t>(state), static_cast<int16_t>(p < end ? *p : -1), static_cast<int16_t>(next));
            EndRun(ExitScanCheck);
        }
        state = next;
    }
}

}  // namespace

void StartSteps()
{
    MarkUnset(&cache, sizeof cache);
    SortBytes();
    ClearSteps();
    generation++;
}

void RestoreState(uint8_t state)
{
    if (tableState == state)
        return;
    RestorePosition(&cache.states[state].at);
    tableState = state;
}

uint8_t EnterState()
{
    if (matcherTable.begunCount == 0) {
        // The quiet states, which stand from the cache's start on: the empty one (none
        // with whole words, whose states keep the byte before) and the one in a comment.
        if (matcherTable.inComment && matcherTable.firstCurrency > 0) {
            tableState = QuietCommentState();
            return QuietCommentState();
        }
        if (!matcherTable.inComment && !matcherTable.wholeWords) {
            tableState = EmptyState;
            return EmptyState;
        }
    }
    CombinedState state;
    CaptureState(&state);
    int16_t found = FindState(&state);
    if (found >= 0) {
        tableState = found;
        return static_cast<uint8_t>(found);
    }
    if (cache.stateCount == Unknown) {
        ClearSteps();
        generation++;
    }
    uint8_t index = static_cast<uint8_t>(cache.stateCount++);
    memcpy(&cache.states[index], &state, offsetof(CombinedState, at) + offsetof(MatcherPosition, places) + state.at.count * sizeof(MatcherPlace));
    for (int16_t k = 0; k < state.at.count; k++) {
        uint8_t id = state.at.places[k].id;
        cache.statesOf[id][cache.statesOfCount[id]++] = index;
    }
    AddToBucket(index);
    ForgetSteps(index);
    tableState = index;
    return index;
}

uint8_t TakeStep(uint8_t state, int16_t c, int16_t* found)
{
    RestoreState(state);
    *found = StepTable(c);
    tableState = -1;
    if (*found >= 0)
        return state;   // (2)
    int16_t before = generation;
    uint8_t next = EnterState();
    if (generation != before)
        return next;    // (6)
    if (stepsStopAtSentinel && c == Sentinel) {
        cache.nulNext[state] = next;   // (3)
        return next;
    }
    uint8_t* row = RowOf(state);
    int16_t kind = cache.kindOf[c];
    if (kind != 0 && cache.fresh[state]) {
        // Every byte takes this step but the held ones and those of the other kind.
        FillEvenBytes(row, next, RowSize);
        SetSteps(row, cache.held, cache.heldCount, Unknown);
        if (matcherTable.wholeWords) {
            ListInertBytes();
            SetSteps(row, cache.inert[2 - kind], cache.inertCount[2 - kind], Unknown);
        }
    } else if (kind != 0) {
        ListInertBytes();
        SetSteps(row, cache.inert[kind - 1], cache.inertCount[kind - 1], next);
    } else {
        row[c] = next;
        if (cache.caseAlike[c])
            row[c ^ 0x20] = next;   // the other case steps alike
    }
    cache.fresh[state] = false;
    return next;
}

uint8_t* FollowCachedSteps(uint8_t* p, uint8_t* end, uint8_t* state)
{
    StepWalk* walk = &cache.walk;
    walk->state = *state;
    walk->end = end;
    uint8_t* stop = FollowSteps(p, walk);
    if (CheckingSteps())
        CheckFollowedSteps(p, stop, end, *state, walk->state);
    *state = walk->state;
    return stop;
}

void ForgetMatcher(int16_t id)
{
    const uint8_t* listed = cache.statesOf[id];
    const uint8_t* listEnd = listed + cache.statesOfCount[id];
    cache.statesOfCount[id] = 0;
    for (; listed != listEnd; listed++) {
        uint8_t i = *listed;
        CombinedState* state = &cache.states[i];
        TakeFromBucket(i);
        DropFromPosition(&state->at, static_cast<uint8_t>(id));
        state->key = KeyOf(&state->at);
        // A state that became the same as an older one takes the older one's steps, and
        // stays out of the buckets, where the older one is found first (7).
        int16_t older = FindState(state);
        if (older >= 0 && older < i) {
            CopyEvenBytes(RowOf(i), RowOf(static_cast<uint8_t>(older)), RowSize);
            cache.nulNext[i] = cache.nulNext[older];
        } else {
            AddToBucket(i);
            ForgetSteps(i);
        }
    }
    tableState = -1;
}
