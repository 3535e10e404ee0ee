// The reading of a number of the rate file, fed one byte at a time, in either mode:
// - the plain reading: digits, points and commas, commas dropped; the number starts at
//   the first digit and the byte that ends it is part of the reading;
// - the reading with a decimal mark: digits with at most one decimal mark (a digit after
//   it; a mark with no digit before it starts the number, .5 being 0.5), digit-group marks
//   that count only when exactly three digits follow them (the other of '.' and ',' ahead
//   of the decimal mark only, the apostrophe, straight or typographic, the no-break spaces
//   as saved pages hold them), an exponent (e or E, a sign, digits) and a minus sign right before the number
//   (blanks between allowed); the bytes read past the number's end are given back. The
//   HTML forms of a blank are blanks wherever they stand, so their digits start no number.
// The reader keeps the bytes whose part it does not know yet, and gives them back when
// the number ends: a reader of the page pushes them back into it, and a reader that only
// watches the page feeds them again.
#ifndef KAMBIO_NUMBERS_H
#define KAMBIO_NUMBERS_H

#include "core/records.h"
#include "platform/platform.h"

#include <stdint.h>

// What feeding a byte gives.
enum NumberFeed {
    NumberGoesOn = 0,   // feed the next byte
    NumberEnded,        // a number ended: its text is there, and the held bytes were read past it
    NumberTooLong,      // the number reached NumberLimit characters (unless the reader only watches)
    NumberMetEnd,       // the end text was completed by the bytes the reading passed
    NumberNone          // the page ended (EndOfStream was fed) before a number ended
};

// Bytes a reading may hold unknown: a group mark, three digits, the byte after them and
// a mark begun behind it.
const int16_t NumberHeldRoom = 32;

struct NumberReader {
    char mark;                  // the decimal mark, or 0 for the plain reading
    int16_t state;              // where the reading stands (numbers.cpp)
    char text[NumberRoom];      // the number as the decimal conversion reads it
    int16_t length;
    char page[PageTextLength + 1];   // the number as the page writes it, cut with "..."
    int16_t pageLength;
    bool pageCut;
    uint8_t held[NumberHeldRoom];    // bytes fed whose part is not known yet, in order
    int16_t heldCount;
    int16_t tokenStart;         // where in held the token being read begins
    int16_t groupDigits;        // digits after a group mark so far
    bool groupInFraction;       // that mark stands after the decimal mark
    bool watching;              // a reader that only watches the page: a number too long
                                // is read to its end, and marked
    bool tooLong;               // so marked
    const char* endText;        // the end text watched for in the bytes passed, or none
    const char* endAt;          // the next character of it expected
};

// Sets the reader up for a number read with the decimal mark (0: the plain reading),
// watching for endText (none: nothing) in the bytes it passes; watching: it only watches
// the page (see tooLong).
void StartNumber(NumberReader* reader, char mark, const char* endText, bool watching);
// Feeds the next byte of the page, or EndOfStream.
NumberFeed FeedNumber(NumberReader* reader, int16_t byte);
// The most bytes one run below is given (a longer one is taken in several), so that the
// runs count in words on the palmtop.
const int16_t RunLimit = 0x7FFF;
// The bytes of a run: count of them (a 32-bit count of the bytes left), up to RunLimit.
inline int16_t RunCount(int32_t count)
{
    return count < RunLimit ? static_cast<int16_t>(count) : RunLimit;
}
// How many of the count bytes at from the reader would pass over without their changing
// anything, when it waits before a number with nothing held and no end text to watch; 0
// otherwise. A reader of the page may pass them by itself.
int16_t BytesPassedOver(const NumberReader* reader, const uint8_t* from, int16_t count);
// How many of the count bytes at from the reader takes into the number it is reading as
// feeding them one by one would (digits, and in the plain reading points and commas),
// up to the first that may change more; 0 when it reads no number, holds bytes or watches
// for an end text.
int16_t TakeNumberRun(NumberReader* reader, const uint8_t* from, int16_t count);

// A byte of the page with a letter a to z made a capital: letters match in either case.
inline uint8_t UpperLetter(uint8_t c)
{
    return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// A byte of the page as the trial shows it: line ends and tabs as blanks, and the bytes a
// screen may not show (controls, and from 7Fh up) as '~'.
inline char ShownByte(uint8_t byte)
{
    if (byte == '\t' || byte == '\r' || byte == '\n')
        return ' ';
    return (byte < 0x20 || byte >= 0x7F) ? '~' : static_cast<char>(byte);
}

#endif
