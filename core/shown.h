// Numbers as the user reads them: a rate in the room of a column, with the shortest
// digits that read back as it (as Calc will hold it), and the change of a rate.
#ifndef KAMBIO_SHOWN_H
#define KAMBIO_SHOWN_H

#include <stdint.h>

// The value in at most room characters (room + 1 with the terminator): the shortest
// decimal that reads back as it when that fits, else rounded to as many digits as fit,
// else with a power of ten. A value that is not positive and finite is written as %.0f
// writes it.
void FormatNumber(double value, int16_t room, char* out);

// The factor of a large change (IsLargeChange), after over before ("x13.29") or before
// over after ("/6.021"); out has room for 24 characters.
void FormatFactor(double before, double after, char* out);

// True for a change from before to after by more than a factor of two, either way.
bool IsLargeChange(double before, double after);

#endif
