// The scan's step loop, the PC's form (platform/steps.h).
//
// Here the loop stops at the end by counting, so that the byte 0 is a byte as any other
// (stepsStopAtSentinel is false). A stretch long enough (KAMBIO_SCAN_SPLIT) is followed
// in four chains side by side, each from its own place, so that the loads of one wait for
// nothing in the others. Elsewhere a step is one load, tested once for an ordinary state;
// in the quiet states (0 and 1), whose rows are known without the last step's load, the
// bytes that lead back to the state are passed with loads that wait for nothing but the
// bytes. walk->nul is not used.
#include "platform/steps.h"

uint8_t stepRows[StepRowsSize];
const bool stepsStopAtSentinel = false;

namespace {

const uint32_t Unknown = KAMBIO_SCAN_STATES - 1;

// Follows the steps from *state over the bytes from p up to limit; stops at the first
// whose step is unknown, or at limit. Gives where it stopped.
uint8_t* FollowUpTo(uint8_t* p, const uint8_t* limit, uint32_t* state, const StepWalk* walk)
{
    const uint32_t quietCount = walk->quietCount;   // 0, 1 or 2
    const uint8_t* const quietRow0 = stepRows;
    const uint8_t* const quietRow1 = stepRows + 256;
    uint32_t s = *state;
    while (p < limit) {
        uint32_t next = stepRows[s << 8 | *p];
        if (next - quietCount < Unknown - quietCount) {
            s = next;
            p++;
            continue;
        }
        if (next == Unknown)
            break;
        // A quiet state: its row is known without the load, so that the loads of the
        // bytes passed wait for nothing but the bytes.
        p++;
        s = next;
        if (next == 0) {
            while (p < limit && quietRow0[*p] == 0)
                p++;
        } else {
            while (p < limit && quietRow1[*p] == 1)
                p++;
        }
    }
    *state = s;
    return p;
}

// Eight steps of a chain.
inline uint32_t StepEight(uint32_t s, const uint8_t* q)
{
    s = stepRows[s << 8 | q[0]];
    s = stepRows[s << 8 | q[1]];
    s = stepRows[s << 8 | q[2]];
    s = stepRows[s << 8 | q[3]];
    s = stepRows[s << 8 | q[4]];
    s = stepRows[s << 8 | q[5]];
    s = stepRows[s << 8 | q[6]];
    s = stepRows[s << 8 | q[7]];
    return s;
}

const int Chains = 4;
const int32_t LeastSplit = KAMBIO_SCAN_SPLIT;   // bytes worth splitting
const int32_t SplitSearch = 64;                 // bytes looked through for a place to split

// A long stretch in four chains that step side by side, each from its own place, so that
// the loads of one wait for nothing in the others. The first starts from the state
// given; each other one starts after a byte that leads every state outside a comment to
// walk->guess, guessing that state, and counts only once the chain before it has reached
// its place in that very state. Gives false when no such places are found.
bool FollowInChains(uint8_t* p, StepWalk* walk, uint8_t** stop)
{
    const uint8_t* const end = walk->end;
    const uint8_t* const resets = walk->resets;
    const uint32_t guess = walk->guess;
    uint8_t* start[Chains + 1];
    int32_t length = static_cast<int32_t>(end - p);
    start[0] = p;
    start[Chains] = const_cast<uint8_t*>(end);
    for (int k = 1; k < Chains; k++) {
        uint8_t* q = p + length / Chains * k;
        uint8_t* last = q + (length / Chains / 2 < SplitSearch ? length / Chains / 2 : SplitSearch);
        while (q < last && resets[q[-1]] != guess)
            q++;
        if (q == last)
            return false;
        start[k] = q;
    }
    int32_t passes = length;
    for (int k = 0; k < Chains; k++)
        if ((start[k + 1] - start[k]) / 8 < passes)
            passes = static_cast<int32_t>((start[k + 1] - start[k]) / 8);
    uint32_t s0 = walk->state, s1 = guess, s2 = guess, s3 = guess;
    const uint8_t *q0 = start[0], *q1 = start[1], *q2 = start[2], *q3 = start[3];
    // Where a chain other than the first reached the unknown state: the pass it did so in.
    const uint8_t* parkedAt[Chains] = {0, 0, 0, 0};
    uint32_t parkedFrom[Chains] = {0, 0, 0, 0};
    uint32_t from0 = s0;
    for (; passes > 0; passes--) {
        from0 = s0;
        uint32_t from1 = s1, from2 = s2, from3 = s3;
        s0 = StepEight(s0, q0);
        s1 = StepEight(s1, q1);
        s2 = StepEight(s2, q2);
        s3 = StepEight(s3, q3);
        q0 += 8;
        q1 += 8;
        q2 += 8;
        q3 += 8;
        if (s0 == Unknown)
            break;
        if (s1 == Unknown && parkedAt[1] == 0) {
            parkedAt[1] = q1 - 8;
            parkedFrom[1] = from1;
        }
        if (s2 == Unknown && parkedAt[2] == 0) {
            parkedAt[2] = q2 - 8;
            parkedFrom[2] = from2;
        }
        if (s3 == Unknown && parkedAt[3] == 0) {
            parkedAt[3] = q3 - 8;
            parkedFrom[3] = from3;
        }
    }
    uint32_t s;
    if (s0 == Unknown) {
        // The first chain met an unknown step in its last pass: that is where the walk stops.
        s = from0;
        *stop = FollowUpTo(const_cast<uint8_t*>(q0 - 8), end, &s, walk);
        walk->state = static_cast<uint8_t>(s);
        return true;
    }
    const uint8_t* at[Chains] = {q0, q1, q2, q3};
    uint32_t reached[Chains] = {s0, s1, s2, s3};
    s = s0;
    for (int k = 0; k < Chains; k++) {
        uint8_t* q;
        if (k > 0 && s != guess) {
            // The guess was wrong: on from here in one chain.
            *stop = FollowUpTo(start[k], end, &s, walk);
            walk->state = static_cast<uint8_t>(s);
            return true;
        }
        if (k > 0 && parkedAt[k] != 0) {
            s = parkedFrom[k];
            q = FollowUpTo(const_cast<uint8_t*>(parkedAt[k]), start[k + 1], &s, walk);
        } else {
            s = reached[k];
            q = FollowUpTo(const_cast<uint8_t*>(at[k]), start[k + 1], &s, walk);
        }
        if (q < start[k + 1] || k == Chains - 1) {
            // Stopped within its stretch, or at the end.
            *stop = q;
            walk->state = static_cast<uint8_t>(s);
            return true;
        }
    }
    return true;   // not reached
}

}  // namespace

uint8_t* FollowSteps(uint8_t* p, StepWalk* walk)
{
    uint8_t* stop;
    if (walk->resets != 0 && walk->end - p >= LeastSplit && FollowInChains(p, walk, &stop))
        return stop;
    uint32_t s = walk->state;
    stop = FollowUpTo(p, walk->end, &s, walk);
    walk->state = static_cast<uint8_t>(s);
    return stop;
}
