// The scan's step loop, the palmtop's form (platform/steps.h).
//
// Here the loop takes eight steps a pass and tests only then for the unknown state, which
// keeps every byte: two instructions a byte, the state and the byte held in the two
// halves of one base register. It stops at the sentinel at walk->end at the latest, or at a
// 0 in the page whose step walk->nul does not know. The quiet states are not used.
#include "platform/steps.h"

// In the daily program the rows stand in a segment of their own after the stack (the link
// orders it there and writes none of it into the file), which the start does not clear:
// clearing 10 KB a byte at a time would cost each run as many instructions. The heap
// begins after them (heap.cpp). The companion keeps them with its other data.
#if KAMBIO_ROWS_AFTER_STACK
#pragma data_seg("ROWS", "ROWS")
#endif
uint8_t stepRows[StepRowsSize];
#if KAMBIO_ROWS_AFTER_STACK
#pragma data_seg()
#endif
const bool stepsStopAtSentinel = true;

namespace {

const uint16_t UnknownSteps = static_cast<uint16_t>(static_cast<uint16_t>(KAMBIO_SCAN_STATES - 1) << 8);

// A step's place in the rows: the state in the high byte, the byte read in the low one,
// so that the loop keeps both in one register.
union StepIndex {
    uint16_t whole;
    struct {
        uint8_t byte;
        uint8_t state;
    } part;
};

}  // namespace

// Eight bytes a pass: the unknown state keeps every byte, so that the test after the
// eight finds it, and the eight are then taken again one at a time up to the one whose
// step is not known. After a 0 in the page, taken from walk->nul, the loop goes on one
// byte at a time for a while, so that a page with many 0 bytes does not start a pass of
// eight at each. A function of its own, so that the compiler holds the state and the
// byte in the two halves of one base register for this loop alone.
uint8_t* FollowSteps(uint8_t* p, StepWalk* walk)
{
    StepIndex at;
    at.part.state = walk->state;
    int16_t singles = 0;   // bytes to take one at a time before the passes of eight again
    for (;;) {
        if (singles == 0) {
            uint16_t from;   // the pass's first state, in the high byte
            do {
                from = at.whole;
                at.part.byte = p[0];
                at.part.state = stepRows[at.whole];
                at.part.byte = p[1];
                at.part.state = stepRows[at.whole];
                at.part.byte = p[2];
                at.part.state = stepRows[at.whole];
                at.part.byte = p[3];
                at.part.state = stepRows[at.whole];
                at.part.byte = p[4];
                at.part.state = stepRows[at.whole];
                at.part.byte = p[5];
                at.part.state = stepRows[at.whole];
                at.part.byte = p[6];
                at.part.state = stepRows[at.whole];
                at.part.byte = p[7];
                at.part.state = stepRows[at.whole];
                p += 8;
            } while (at.whole < UnknownSteps);   // the unknown state is the last
            p -= 8;
            at.whole = from;
            singles = 8;   // the pass's bytes again: its unknown step stands among them
        }
        at.part.byte = *p;
        uint8_t next = stepRows[at.whole];
        if (next == KAMBIO_SCAN_STATES - 1) {
            // A 0 in the page whose step is known: on with it.
            if (*p != 0 || p == walk->end || walk->nul[at.part.state] == KAMBIO_SCAN_STATES - 1)
                break;
            next = walk->nul[at.part.state];
            singles = 3;   // the 0 and the two bytes after it: UTF-16 text holds one every other byte
        }
        at.part.state = next;
        p++;
        singles--;
    }
    walk->state = at.part.state;
    return p;
}
