// DOS text mode over a C stream, shared by the platform implementations (not by logic
// modules): carriage returns dropped and Ctrl-Z ending the input on reading, each line
// feed written as CR LF.
#ifndef KAMBIO_TEXTMODE_H
#define KAMBIO_TEXTMODE_H

#include "platform/platform.h"

#include <stddef.h>
#include <stdio.h>

struct TextFile {
    FILE* file;     // opened in binary mode
    bool ended;     // a Ctrl-Z or the end of the file was met
    bool failed;    // a read reported an error
};

// Reads one line of at most TextLineLimit characters, as ReadTextLine promises.
bool ReadTextPiece(TextFile* file, char* line);
// Writes length characters, each line feed as CR LF; false on failure.
bool WriteTextPiece(TextFile* file, const char* text, size_t length);

#endif
