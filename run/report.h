// The two ways a step ends the run early, the banner, and the palmtop display reset.
#ifndef KAMBIO_REPORT_H
#define KAMBIO_REPORT_H

#include <stdint.h>

// The banner line, ending with exactly one line end; it holds no format directives.
extern const char BannerText[];

// Writes the formatted message (%s, %lf) to the error stream. With code 0 it returns;
// with any other code it prompts "Press any key to exit...", waits for one key and ends
// the process with that status.
void ReportError(int16_t code, const char* format, ...);

// Restores the text display, writes "Fatal error: <message>\n" to the error stream and
// ends the process with code, without prompt.
void FatalExit(const char* message, int16_t code);

// Puts the palmtop display back into text mode when the display service answers.
void RestoreTextDisplay();

#endif
