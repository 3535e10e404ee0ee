// The scan's step loop, the palmtop's form (platform/host/steps.h is the PC's).
//
// stepRows holds a row of 256 steps for each of the KAMBIO_SCAN_STATES states the scan
// remembers: row s, byte b gives the state that b leads to from s. The last state is the
// unknown one: every step not remembered leads to it, and its own row leads every byte
// back to it. No row holds a step of the byte 0 (StepsStopAtSentinel(): StepWalk::nul
// holds them). The scanner fills the rows; FollowSteps follows them.
//
// Here the loop takes eight steps a pass and tests only then for the unknown state, which
// keeps every byte: two instructions a byte, the state and the byte held in the two
// halves of one base register. The quiet states are not used.
#ifndef KAMBIO_STEPS_H
#define KAMBIO_STEPS_H

#include "platform/platform.h"

#include <stdint.h>

// True when the loop stops only at the byte 0 stored at the end (a sentinel): no row may
// then hold a step of the byte 0.
inline bool StepsStopAtSentinel()
{
    return true;
}

extern uint8_t stepRows[];

// Follows the remembered steps from walk->state over the bytes from p, and stops at the
// first byte whose step leads to the unknown state: the sentinel at walk->end at the
// latest, or a 0 in the page whose step walk->nul does not know (the seven bytes after
// the sentinel may be read). Gives where it stopped, with walk->state the state there.
// Two parameters leave the loop the base register.
uint8_t* FollowSteps(uint8_t* p, StepWalk* walk);

#endif
