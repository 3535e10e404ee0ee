// The scan's step loop, the host's form (platform/dos/steps.h is the palmtop's).
//
// stepRows holds a row of 256 steps for each of the KAMBIO_SCAN_STATES states the scan
// remembers: row s, byte b gives the state that b leads to from s. The last state is the
// unknown one: every step not remembered leads to it, and its own row leads every byte
// back to it. No row holds a step of the byte 0 (StepWalk::nul holds them). The scanner
// fills the rows; FollowSteps follows them.
//
// Here a step is one load, tested once for an ordinary state; in the quiet states (0 and
// 1), whose rows are known without the last step's load, the bytes that lead back to the
// state are passed with loads that wait for nothing but the bytes.
#ifndef KAMBIO_STEPS_H
#define KAMBIO_STEPS_H

#include "platform/platform.h"

#include <stdint.h>

extern uint8_t stepRows[];

// Follows the remembered steps from walk->state over the bytes from p, and stops at the
// first byte whose step leads to the unknown state: the sentinel at walk->end at the
// latest, or a 0 in the page whose step walk->nul does not know. Gives where it stopped,
// with walk->state the state there.
uint8_t* FollowSteps(uint8_t* p, StepWalk* walk);

#endif
