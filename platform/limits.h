// Every limit of the program in one place. The ones in #ifndef blocks are defaults that a
// build may set otherwise (-DKAMBIO_...), within the range each one states, so that a test
// build can make them small; the others are fixed by the files the program reads.
#ifndef KAMBIO_LIMITS_H
#define KAMBIO_LIMITS_H

#include <stddef.h>
#include <stdint.h>

// ---- Fixed by Calc's file and the configuration file ----

const int16_t CalcSlotCount = 21;     // currency slots of Calc's table
const int16_t CalcNameLength = 14;    // characters of a Calc currency name, terminator aside
const int16_t MatcherCapacity = CalcSlotCount + 3;   // texts a scan looks for: one a slot,
                                                     // the two comment markers, the end text
const int16_t TextLineLimit = 255;    // characters one text line read delivers at most
const int16_t ConsoleLineLimit = 78;  // characters a console answer holds at most
const int16_t NumberLimit = 255;      // a number in the rate file reaching this many
                                      // characters (group marks aside) is too long
const int16_t NumberRoom = NumberLimit + 1;
const int16_t NumbersBeforeLimit = 8; // a position -N takes the N-th number before its
                                      // text: N is 1 to this
const int16_t NumberBeforeRoom = 64;  // characters a number before a text may have, with
                                      // the terminator; a longer one is too long

// Bytes after a Ctrl-Z in the configuration file that a save keeps as they stood; a file
// with more is read, but not saved. 1 to 32,767.
#ifndef KAMBIO_CONFIG_REST
#define KAMBIO_CONFIG_REST 16384
#endif
const uint16_t ConfigRestLimit = KAMBIO_CONFIG_REST;

// ---- Paths ----

// Longest DOS path the program builds or accepts, terminator included (DOS's own is 128;
// a PC's copy of the drive may nest deeper). 16 to 32,767.
#ifndef KAMBIO_MAX_PATH
#define KAMBIO_MAX_PATH 260
#endif
const int16_t MaxPathLength = KAMBIO_MAX_PATH;

// Longest path of the operating system's own calls, terminator included: on a PC the path
// of its own that a DOS path maps to (a DOS path whose PC path would be longer is refused
// as a file that cannot be opened, never shortened), on DOS the DOS path itself (the DOS
// build sets it so). At least KAMBIO_MAX_PATH.
#ifndef KAMBIO_HOST_PATH
#define KAMBIO_HOST_PATH 4096
#endif
const int HostPathMax = KAMBIO_HOST_PATH;

// ---- Messages ----

// Longest formatted text, terminator included: a message is cut there, and each of its
// fields (a path, a section named on the command line) is cut to what is left of it.
// 64 to 32,767.
#ifndef KAMBIO_MESSAGE_ROOM
#define KAMBIO_MESSAGE_ROOM 1024
#endif
const int16_t MessageRoom = KAMBIO_MESSAGE_ROOM;

// ---- The byte stream of the rate file ----

// Bytes a byte stream reads from the file at a time when memory allows (the DOS build sets
// its own figure); with less memory it reads in smaller blocks, down to the least block,
// which the stream holds itself. The least block is 8 to 32,767 bytes, the block at least
// the least block and at most 65,536.
#ifndef KAMBIO_STREAM_BUFFER
#define KAMBIO_STREAM_BUFFER 65536L
#endif
#ifndef KAMBIO_STREAM_LEAST
#define KAMBIO_STREAM_LEAST 512
#endif
// Bytes a byte stream can give back in a row: what the reading of a number holds unknown
// at its end (a group mark, three digits, the next token, a mark begun after it).
#define KAMBIO_STREAM_PUSH_BACK 32

// A place in a block is a pointer difference from its start: a signed 16-bit number on a
// 16-bit build, where a block with its push-back room and end stays under 32 KB.
const int32_t StreamBlockBound16 = 32767L - KAMBIO_STREAM_PUSH_BACK - 8;
const int32_t StreamBufferSize = sizeof(ptrdiff_t) > 2 || KAMBIO_STREAM_BUFFER <= StreamBlockBound16
                                     ? KAMBIO_STREAM_BUFFER
                                     : StreamBlockBound16;
const int16_t StreamLeastBlock = KAMBIO_STREAM_LEAST;
const int16_t StreamPushBackRoom = KAMBIO_STREAM_PUSH_BACK;

// Offsets in a file are unsigned 32-bit on every build: a rate file is read up to its
// byte at LastFileOffset, and reading on past it is a read error. NoOffset marks an
// offset that is not known (a text not found).
const uint32_t LastFileOffset = 0xFFFFFFFEUL;
const uint32_t NoOffset = 0xFFFFFFFFUL;

// ---- A table's rows (the job's Cells) ----

// Bytes of a line a table keeps as its row: a longer line is read as far as this, and
// named. 64 to 16,384.
#ifndef KAMBIO_ROW_ROOM
#define KAMBIO_ROW_ROOM 2048
#endif
const int16_t RowRoom = KAMBIO_ROW_ROOM;
const int16_t RowCellLimit = 256;   // cells a row holds; the ones past them are not read

// ---- The scanner's step cache ----

// States the scanner remembers the steps of, the unknown one included: 4 to 256 (the two
// quiet states, one more and the unknown one at least; numbered in a byte at most).
#ifndef KAMBIO_SCAN_STATES
#define KAMBIO_SCAN_STATES 64
#endif

// The PC's step loop follows a stretch of at least this many bytes in four chains side
// by side (platform/pc/steps.cpp): 64 to 65,536.
#ifndef KAMBIO_SCAN_SPLIT
#define KAMBIO_SCAN_SPLIT 4096
#endif

// ---- One run at a time (PC builds) ----

// Seconds a run waits for another run that holds Calc's folder before it gives up.
#ifndef KAMBIO_LOCK_WAIT
#define KAMBIO_LOCK_WAIT 3
#endif

static_assert(KAMBIO_MAX_PATH >= 16 && static_cast<long>(KAMBIO_MAX_PATH) <= 32767L, "KAMBIO_MAX_PATH: 16 to 32,767");
static_assert(KAMBIO_HOST_PATH >= KAMBIO_MAX_PATH, "KAMBIO_HOST_PATH: at least KAMBIO_MAX_PATH");
static_assert(KAMBIO_MESSAGE_ROOM >= 64 && static_cast<long>(KAMBIO_MESSAGE_ROOM) <= 32767L, "KAMBIO_MESSAGE_ROOM: 64 to 32,767");
static_assert(KAMBIO_STREAM_LEAST >= 8 && static_cast<long>(KAMBIO_STREAM_LEAST) <= 32767L, "KAMBIO_STREAM_LEAST: 8 to 32,767");
static_assert(KAMBIO_STREAM_BUFFER >= KAMBIO_STREAM_LEAST && KAMBIO_STREAM_BUFFER <= 65536L,
              "KAMBIO_STREAM_BUFFER: the least block to 65,536");
static_assert(KAMBIO_CONFIG_REST >= 1 && static_cast<long>(KAMBIO_CONFIG_REST) <= 32767L, "KAMBIO_CONFIG_REST: 1 to 32,767");
static_assert(KAMBIO_ROW_ROOM >= 64 && static_cast<long>(KAMBIO_ROW_ROOM) <= 16384L, "KAMBIO_ROW_ROOM: 64 to 16,384");
static_assert(KAMBIO_SCAN_STATES >= 4 && KAMBIO_SCAN_STATES <= 256, "KAMBIO_SCAN_STATES: 4 to 256");
static_assert(KAMBIO_SCAN_SPLIT >= 64 && static_cast<long>(KAMBIO_SCAN_SPLIT) <= 65536L, "KAMBIO_SCAN_SPLIT: 64 to 65,536");

#endif
