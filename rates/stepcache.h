// The remembered steps of the matchers. The position of all matchers is a state; the
// cache numbers the states it meets and keeps, for each state and each byte, the state
// that the byte leads to (the rows of platform/steps.h), so that most bytes cost one table load.
// What a step does is always worked out by the matchers themselves (StepTable); the cache
// only remembers it. It outlives a found text: only the states in which the found matcher
// stood begun change, to their form without it.
//
// What the cache promises, and what its code relies on:
//  1. The unknown state is the last one, Unknown. Every step not remembered leads to it,
//     and its own row leads every byte back to it: a loop that takes several steps
//     before it tests finds it after them.
//  2. A step that completes a currency text or the end text is never remembered.
//  3. When the step loop stops at the byte 0 stored after the buffered bytes
//     (stepsStopAtSentinel), no row holds a step of the byte 0: the steps of a 0 in the
//     page are kept in a column of their own. Otherwise the byte 0 is a byte as any other.
//  4. Every byte of one kind (SortBytesBySteps) takes the same step from any state, and a
//     letter marked case-alike the same as its other case: a step learnt for one byte is
//     written for all of its kind or case at once.
//  5. Without whole words, a byte of kind 1 leads every state outside a comment to
//     EmptyState, and inside one every byte the closing text does not hold leads a state
//     where no currency text stands begun (QuietInComment) to QuietCommentState(): new
//     states start from these patterns. The quiet states are the first ones, from every
//     restart on: EmptyState (0) without whole words, then QuietCommentState() when
//     comments are skipped.
//  6. A row is written only in the generation in which its state was entered: a step
//     that filled the cache (and so restarted it) is not remembered.
//  7. A state is found by its key and then SamePosition, in its key's bucket, oldest
//     first; a state that became the same as an older one (ForgetMatcher) takes the
//     older one's steps and stays out of the buckets.
//  8. A matcher's steps do not depend on the other matchers: when one is dropped, only
//     the states it stood begun in (listed for it, ascending) change.
//  9. Every index stays in range on both machines: states are numbered 0 to 255 at most
//     (uint8_t), and a row's place is the state times 256 in 16 bits unsigned.
// A build with KAMBIO_SCAN_CHECK set works out every step the loop followed again
// through the matchers, and ends the run at the first that differs (1, 2, 3, 4, 5, 6 and
// 7 are then checked on every page the build scans).
#ifndef KAMBIO_STEPCACHE_H
#define KAMBIO_STEPCACHE_H

#include "platform/limits.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifndef KAMBIO_SCAN_CHECK
#define KAMBIO_SCAN_CHECK 0
#endif

// True in the checking build.
inline bool CheckingSteps()
{
    return KAMBIO_SCAN_CHECK != 0;
}

// In the checking build, fills a record that its module sets before reading it (one that
// stands uncleared on the palmtop: KAMBIO_UNCLEARED_BEGIN) with a byte pattern, so that a
// field read before it is set shows: nothing holds zeros. Elsewhere it does nothing.
inline void MarkUnset(void* record, size_t size)
{
    if (CheckingSteps())
        memset(record, 0xA5, size);
}

const int16_t CachedStates = KAMBIO_SCAN_STATES;   // the unknown state included
const uint8_t Unknown = static_cast<uint8_t>(CachedStates - 1);
const int16_t RowSize = 256;   // a state's steps, one for each byte
const uint8_t Sentinel = 0;    // the byte stored after the buffered bytes

// Sets the cache up for the matchers just built, with no step remembered.
void StartSteps();

// The number of the matchers' present state, remembered anew when it was not; when the
// cache is full it starts again first.
uint8_t EnterState();

// Takes the step of the byte c from the state by stepping the matchers, and remembers
// where it led (but for 2 and 6 above). Gives the new state, and in found a completed
// currency text or end text (the state then stays), or -1.
uint8_t TakeStep(uint8_t state, int16_t c, int16_t* found);

// Follows the remembered steps from *state over the bytes from p up to end (the buffer
// holds the sentinel at end) and stops at the first byte whose step is not remembered, or
// at end. Gives where it stopped, *state the state there.
uint8_t* FollowCachedSteps(uint8_t* p, uint8_t* end, uint8_t* state);

// Sets the matchers to the remembered state.
void RestoreState(uint8_t state);

// After the matcher with that id was removed (RemoveMatcher): the states in which it
// stood begun become their form without it.
void ForgetMatcher(int16_t id);

#endif
