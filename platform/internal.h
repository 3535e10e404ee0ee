// What the platform implementations share (logic modules never include it): DOS text mode
// over a C stream (carriage returns dropped and Ctrl-Z ending the input on reading, each
// line feed written as CR LF), and the editing of a console answer line.
#ifndef KAMBIO_PLATFORM_INTERNAL_H
#define KAMBIO_PLATFORM_INTERNAL_H

#include "platform/platform.h"

#include <stddef.h>
#include <stdio.h>

struct TextFile {
    FILE* file;     // opened in binary mode
    bool ended;     // a Ctrl-Z or the end of the file was met
    bool failed;    // a read reported an error
};

// A text file around an open C stream; none (and the stream closed) when memory is lacking.
TextFile* WrapTextFile(FILE* file);
// Reads one line of at most TextLineLimit characters, as ReadTextLine promises.
bool ReadTextPiece(TextFile* file, char* line);
// Writes length characters, each line feed as CR LF; false on failure.
bool WriteTextPiece(TextFile* file, const char* text, size_t length);

// The path with the extension of its last component made extension (out has room for
// MaxPathLength); false when it would not fit.
bool FormPathWithExtension(const char* path, const char* extension, char* out);

// Applies one key to an answer line of *length characters: removeLast takes the last
// character away (and off the screen), a printable character is added and echoed while
// there is room, anything else is ignored.
void EditAnswerLine(char* line, int16_t* length, int16_t key, bool removeLast);

#endif
