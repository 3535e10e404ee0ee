// What the platform implementations share (logic modules never include it): the forming
// of replacement names and the last step of a replacement, the release of open byte
// streams and the editing of a console answer line.
#ifndef KAMBIO_PLATFORM_INTERNAL_H
#define KAMBIO_PLATFORM_INTERNAL_H

#include "platform/platform.h"


// The path with the extension of its last component made extension (out has room for
// MaxPathLength); false when it would not fit.
bool FormPathWithExtension(const char* path, const char* extension, char* out);

// Each platform's last step of a replacement: with written, the closed new file of path
// becomes its whole one and then takes path's place; otherwise it is removed. True when
// path holds the new contents.
bool PutReplacementInPlace(bool written, const char* path);

// Releases the blocks of the byte streams still open, as when a run ended in the middle
// of reading one; their files are closed by the caller.
void ReleaseOpenByteStreams();

// Applies one key to an answer line of *length characters: removeLast takes the last
// character away (and off the screen), a printable character is added and echoed while
// there is room, anything else is ignored.
void EditAnswerLine(char* line, int16_t* length, int16_t key, bool removeLast);

#endif
