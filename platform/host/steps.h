// The scan's step loop, the host's form (platform/dos/steps.h is the palmtop's).
//
// stepRows holds a row of 256 steps for each of the KAMBIO_SCAN_STATES states the scan
// remembers: row s, byte b gives the state that b leads to from s. The last state is the
// unknown one: every step not remembered leads to it, and its own row leads every byte
// back to it. The scanner fills the rows; FollowSteps follows them.
//
// Here the loop stops at the end by counting, so that the byte 0 is a byte as any other
// (StepsStopAtSentinel() is false). A stretch long enough (KAMBIO_SCAN_SPLIT) is followed
// in four chains side by side, each from its own place, so that the loads of one wait for
// nothing in the others. Elsewhere a step is one load, tested once for an ordinary state;
// in the quiet states (0 and 1), whose rows are known without the last step's load, the
// bytes that lead back to the state are passed with loads that wait for nothing but the
// bytes.
#ifndef KAMBIO_STEPS_H
#define KAMBIO_STEPS_H

#include "platform/platform.h"

#include <stdint.h>

// True when the loop stops only at the byte 0 stored at the end (a sentinel): no row may
// then hold a step of the byte 0.
inline bool StepsStopAtSentinel()
{
    return false;
}

extern uint8_t stepRows[];

// Follows the remembered steps from walk->state over the bytes from p, and stops at the
// first byte whose step leads to the unknown state, or at walk->end. Gives where it
// stopped, with walk->state the state there. walk->nul is not used.
uint8_t* FollowSteps(uint8_t* p, StepWalk* walk);

#endif
