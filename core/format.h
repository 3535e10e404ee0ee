// Formatted text, written by the program itself (no C library formatting): the
// directives %s, %c, %d, %ld, %u, %lu, %f and %lf (six decimals unless a precision is given,
// up to FixedDecimalsLimit: a larger one writes an empty field),
// with an optional '-' flag, a width and a precision, and %%.
#ifndef KAMBIO_FORMAT_H
#define KAMBIO_FORMAT_H

#include "platform/platform.h"

#include <stdarg.h>
#include <stdint.h>

// Forms the text into out (room characters with the terminator; a longer text is cut).
// Gives its length.
int16_t FormatTextList(char* out, int16_t room, const char* format, va_list values);
int16_t FormatText(char* out, int16_t room, const char* format, ...);

// Writes the formatted text to standard output. With paging on, it stops after each
// screenful of lines, asks for a key and waits for one.
void PrintOutput(const char* format, ...);
// Paging of standard output for a screen of rows (0: none, as for a file or a pipe).
void PageOutput(int16_t rows);
// Writes the formatted text to the error stream, after everything written to standard output.
void PrintErrorList(const char* format, va_list values);
void PrintError(const char* format, ...);
// Writes the formatted text to the text file, each line feed as CR LF; false on failure.
bool WriteTextFormat(TextFile* file, const char* format, ...);

#endif
