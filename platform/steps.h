// The scan's step loop, a platform operation with one form for each machine
// (platform/pc/steps.cpp on a PC, platform/dos/steps.cpp on the palmtop). Only the step
// cache (rates/stepcache) and the platform include it.
//
// stepRows holds a row of 256 steps for each of the KAMBIO_SCAN_STATES states the scan
// remembers: row s, byte b gives the state that b leads to from s. The last state is the
// unknown one: every step not remembered leads to it, and its own row leads every byte
// back to it. The scanner fills the rows; FollowSteps follows them.
#ifndef KAMBIO_STEPS_H
#define KAMBIO_STEPS_H

#include "platform/platform.h"

#include <stdint.h>

const int32_t StepRowsSize = KAMBIO_SCAN_STATES * 256L;   // the rows' bytes
extern uint8_t stepRows[];

// True when the loop stops only at the byte 0 stored at the end (a sentinel): no row may
// then hold a step of the byte 0 (StepWalk::nul holds them). Set beside the loop itself.
extern const bool stepsStopAtSentinel;

// Follows the remembered steps from walk->state over the bytes from p, and stops at the
// first byte whose step leads to the unknown state, or at walk->end (where the palmtop's
// loop meets its sentinel; it may read the seven bytes after it). Gives where it stopped,
// with walk->state the state there. Two parameters leave the palmtop's loop the base
// register.
uint8_t* FollowSteps(uint8_t* p, StepWalk* walk);

#endif
