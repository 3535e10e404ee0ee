// The contract between the program's logic and the system it runs on: every operation
// that touches the operating system, the BIOS or the console, each with its promise
// (limits.h holds every limit, steps.h the scan's step loop, words.h the processor's word
// arithmetic). It serves three systems, one folder each below platform/: dos/ on the
// palmtop (MS-DOS, 16-bit real mode), and on a PC linux/ or win32/ under pc/, with sim/
// standing in for the palmtop's BIOS and System Manager; common/ is built the same way on
// every system over its own calls. CMake picks the folders; logic modules call nothing else.
#ifndef KAMBIO_PLATFORM_H
#define KAMBIO_PLATFORM_H

#include <stdint.h>

// Marks a function that never returns, as each compiler spells it.
#if defined(__WATCOMC__)
#define KAMBIO_NO_RETURN __declspec(noreturn)
#else
#define KAMBIO_NO_RETURN [[noreturn]]
#endif

// Keeps a function out of line, as each compiler spells it (the 16-bit compiler inlines
// none that is not marked inline): for a loop of a few instructions whose registers the
// compiler should choose for that loop alone.
#if defined(__WATCOMC__)
#define KAMBIO_OUT_OF_LINE
#else
#define KAMBIO_OUT_OF_LINE __attribute__((noinline))
#endif

// Stand around the definition of a module's record that the module sets in full before
// it reads any of it: in the daily program on the palmtop the record then stands after the
// stack, where the start clears nothing (each byte it clears costs a run an instruction);
// elsewhere it is a record as any other. The build that places it so defines
// KAMBIO_ROWS_AFTER_STACK (platform/dos/steps.cpp holds the step rows there too).
#if KAMBIO_ROWS_AFTER_STACK
#define KAMBIO_UNCLEARED_BEGIN _Pragma("data_seg(\"ROWS\", \"ROWS\")")
#define KAMBIO_UNCLEARED_END _Pragma("data_seg()")
#else
#define KAMBIO_UNCLEARED_BEGIN
#define KAMBIO_UNCLEARED_END
#endif

// False in the palmtop's daily program, which hands a trial and a proposal to its
// companion (run/handover.cpp), so that what only a trial does is left out of it: the
// build of that program sets KAMBIO_RUNS_TRIALS to 0. True in every other program.
#ifndef KAMBIO_RUNS_TRIALS
#define KAMBIO_RUNS_TRIALS 1
#endif
const bool ProgramRunsTrials = KAMBIO_RUNS_TRIALS != 0;

#include "platform/limits.h"

const int16_t NoFile = -1;             // the handle of a file that did not open
const int16_t EndOfStream = -1;        // what a byte read gives at the end of the file

// ---- Memory ---------------------------------------------------------------

// Allocates size bytes; none (nullptr) when memory is lacking (on DOS above 65,520 bytes
// always).
void* AllocMemory(uint32_t size);
// Releases memory from AllocMemory; none is ignored.
void FreeMemory(void* memory);
// Sets an even count of bytes at to to the value, and copies an even count of bytes (the
// blocks do not overlap): a word at a time on the palmtop.
void FillEvenBytes(uint8_t* to, uint8_t value, uint16_t count);
void CopyEvenBytes(uint8_t* to, const uint8_t* from, uint16_t count);

// ---- Binary files ---------------------------------------------------------

// Opens an existing file for reading in binary mode; NoFile when it cannot.
int16_t OpenBinaryRead(const char* path);
// Creates the file, or empties an existing one, for writing in binary mode; NoFile on failure.
int16_t CreateBinaryWrite(const char* path);
// Moves to the file's end and gives its length, or -1 on failure.
int32_t SeekBinaryEnd(int16_t file);
// Moves to offset bytes from the file's start (beyond its end too); false on failure.
bool SeekBinary(int16_t file, uint32_t offset);
// Reads up to count bytes (DOS reads at most 65,520 at once); gives the number read, fewer
// only at the end of the file, or -1 on failure.
int32_t ReadBinary(int16_t file, void* buffer, uint32_t count);
// Writes count bytes; gives the number written, or -1 on failure.
int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count);
// Closes the file; false when closing reports an error (unwritten data included).
bool CloseBinary(int16_t file);
// Deletes the file; false when it cannot.
bool RemoveFile(const char* path);
// False only when no file of that name exists: true when one does, whether or not it can
// be opened (a folder, a link that leads nowhere, a file without permission), and when
// that cannot be told.
bool FileExists(const char* path);

struct TextFile;   // a file read or written in DOS text mode (below)

// ---- Files replaced whole ----------------------------------------------------
// A file is replaced whole: its new contents are written beside it under the extension
// ".$$T", in a file made new there (whatever stood under that name, a leftover or a link,
// is removed first, never written through), flushed to the disk, renamed ".$$$" once it is
// whole and closed, and only then put in the file's place (on DOS in two steps: the old
// file deleted, then the rename). A ".$$$" file is therefore always whole, and one found
// where its file is missing is a replacement cut short between those two steps. One
// replacement is made at a time.

// How a replacement treats a symbolic link that stands at its path (on a PC; DOS has none).
enum LinkRule {
    ReplaceLinkTarget,   // the link stays, and the file it points to is replaced
    ReplaceLinkItself    // the link gives way to the new file; what it points to is untouched
};

// Begins replacing path (which need not exist): its new file, open for writing in binary
// mode; NoFile when it cannot be made, or when path is a file the user made read-only.
int16_t BeginBinaryReplacement(const char* path, LinkRule links);
// The same for a text file, a link's target replaced; none on failure.
TextFile* BeginTextReplacement(const char* path);
// Closes the new file; when written is true and it was flushed to the disk and closed
// cleanly, puts it in the place of path, keeping what the user set on the old file (on the
// host its permission bits). Otherwise the new file is removed. True when path holds the
// new contents; on false path is as it was.
bool EndBinaryReplacement(int16_t file, bool written, const char* path);
bool EndTextReplacement(TextFile* file, bool written, const char* path);
// Why the last replacement failed, when the system said something the user can act on:
// the disk is full, or a folder stands where the new file is written. name is the file
// at fault (a path as the program holds it: the ".$$T" file beside the one replaced);
// needed, for a full disk, the bytes the failed write wanted to put (0: not known).
enum FailureCause { CauseNone = 0, CauseDiskFull, CauseFolderInTheWay };
struct FileFailure {
    int16_t cause;
    uint32_t needed;
    char name[KAMBIO_MAX_PATH];
};
// The cause of the last replacement's failure; CauseNone once a replacement begins, and
// when nothing was said.
const FileFailure* LastFileFailure();
// The name of path's whole replacement, as messages give it: path with the extension
// ".$$$" (an empty text when that would not fit in MaxPathLength).
void FormReplacementName(const char* path, char* name);
// Opens for reading the whole replacement of path when path is missing and it is there
// (a replacement cut short); NoFile otherwise.
int16_t OpenWaitingReplacement(const char* path);
// Puts the waiting replacement in the place of path; true when it did.
bool FinishReplacement(const char* path);

// ---- One run at a time ----------------------------------------------------------

// Holds, until the process ends, the lock of the folder that holds path, so that one run
// at a time replaces the files there; waits up to KAMBIO_LOCK_WAIT seconds for another run
// that holds it. False when that run still holds it. A folder that keeps no locks (on DOS,
// where one program runs at a time, none does) gives true at once.
bool HoldRunLock(const char* path);

// ---- The byte stream --------------------------------------------------------

// How a byte stream's file holds its characters: a byte each, or UTF-16 after its
// byte-order mark (FF FE little-endian, FE FF big-endian), each character then delivered
// as one byte: below 128 as itself, the no-break, narrow no-break and thin spaces as A0
// (a no-break space), any other as 7F (no letter, digit or mark).
enum StreamEncoding { StreamBytes = 0, StreamUtf16Little, StreamUtf16Big };

// A buffered binary reader. The bytes from next up to end are read from the
// file and not yet consumed; a reader may consume them directly by advancing next,
// and may store one byte at end itself (a sentinel), which is never taken as data, and
// read the seven bytes after it, whose values mean nothing. The blocks are read into
// memory allocated when the stream opens, as large as memory allows up to
// StreamBufferSize, or into the stream's own least block.
struct ByteStream {
    int16_t file;
    uint8_t* next;
    uint8_t* end;
    uint8_t* buffer;    // room for push-backs, the block, a sentinel and seven bytes after
    int32_t blockSize;  // the bytes one read asks for
    uint32_t blockStart; // the file offset of the byte at buffer + StreamPushBackRoom
    bool failed;        // a read of the file reported an error
    bool ended;         // a read delivered less than a block: the file's end was met
    int16_t encoding;   // a StreamEncoding, known once the first block is read
    bool probed;        // the file's first bytes were looked at for a byte-order mark
    ByteStream* nextOpen;   // the platform's list of the streams open
    uint8_t least[KAMBIO_STREAM_PUSH_BACK + KAMBIO_STREAM_LEAST + 8];
};

// Opens the file for reading as a byte stream; false when it cannot. Only a stream that
// opened is closed.
bool OpenByteStream(ByteStream* stream, const char* path);
// Moves to offset bytes from the start (in a UTF-16 file, to the character there); an
// offset beyond the end makes the next read meet the end. False when the move failed.
bool SeekByteStream(ByteStream* stream, uint32_t offset);
// Refills the buffer and gives the next byte, or EndOfStream; called when next has reached
// end. A block that would reach past LastFileOffset is a read error.
int16_t FillByteStream(ByteStream* stream);
// Gives the next byte (0 to 255), or EndOfStream at the end of the file or on a read error.
inline int16_t ReadStreamByte(ByteStream* stream)
{
    if (stream->next < stream->end)
        return *stream->next++;
    return FillByteStream(stream);
}
// The file offset of the byte at at, a place in the stream's buffer.
inline uint32_t StreamOffsetOf(const ByteStream* stream, const uint8_t* at)
{
    int32_t index = static_cast<int32_t>(at - (stream->buffer + StreamPushBackRoom));
    return stream->blockStart + static_cast<uint32_t>(stream->encoding != StreamBytes ? 2 * index : index);
}
// Gives back the byte just read, so that the next read delivers it again; up to
// StreamPushBackRoom bytes can be given back in a row, the last one read first.
void PushBackStreamByte(ByteStream* stream, int16_t byte);
// Closes the stream; false when a read or the close reported an error.
bool CloseByteStream(ByteStream* stream);

// ---- The scan's step loop ---------------------------------------------------------

// What the step loop (platform/steps.h, one form for each machine) is given and gives:
// - the state at its first byte, and where it stopped the state there;
// - the end of the bytes, where the byte 0 stands as a sentinel, and, when the loop stops
//   at the sentinel (platform/steps.h), the steps of the byte 0 by state, for a 0 in the page;
// - how many of the first states are quiet, states from which most bytes lead back to
//   themselves, which the loop may pass faster;
// - when the page has such bytes, the bytes that lead every state outside a comment to
//   one state, the guess (resets[b] is guess for them): after one, the loop may guess
//   that state. No other result depends on these last three.
struct StepWalk {
    uint8_t state;
    uint8_t quietCount;
    uint8_t guess;
    const uint8_t* end;
    const uint8_t* nul;
    const uint8_t* resets;   // none: no guess
};

// ---- Text files (DOS text mode: CR dropped and Ctrl-Z ends on reading, LF written as CR LF) ----

// Opens an existing file for reading as text; none when it cannot.
TextFile* OpenTextRead(const char* path);
// Creates the file, or empties an existing one, for writing as text; none on failure.
TextFile* CreateTextWrite(const char* path);
// Reads one line of at most TextLineLimit characters, up to and including its line feed,
// into line (room for TextLineLimit + 1, NUL-terminated); gives its length, which counts
// any NUL bytes in it, or -1 at the end of the input or on a read error.
int16_t ReadTextLine(TextFile* file, char* line);
// After the lines of a file read as text have ended at a Ctrl-Z: reads up to room of the
// bytes from that Ctrl-Z on (the Ctrl-Z first), as they stand; gives the count (0 once
// all are read, and when no Ctrl-Z ended the lines), or -1 on a read error.
int32_t ReadTextRest(TextFile* file, void* buffer, uint16_t room);
// Writes the text, each line feed as CR LF; false on failure.
bool WriteText(TextFile* file, const char* text);
// Writes count bytes as they stand, line feeds and NUL bytes included; false on failure.
bool WriteRawBytes(TextFile* file, const void* bytes, uint16_t count);
// Closes the file; false when closing or an earlier read reported an error (unwritten
// data included).
bool CloseText(TextFile* file);

// ---- The program's own path --------------------------------------------------

// Gives the full path of the running program file; false when it cannot be found.
bool GetProgramPath(char* path);
// Where the user set the configuration file: on a PC the variable KAMBIO_CFG, a path of
// the PC's own (absolute, or relative to the current folder; never one of the palmtop's
// drives). ConfigPathSet: path holds it as the platform takes a path of the PC's own;
// ConfigPathUnusable: it is set, but its path does not fit in MaxPathLength (or names a
// device); ConfigPathNotSet: it is not set (on DOS never).
enum ConfigPathChoice { ConfigPathNotSet = 0, ConfigPathSet, ConfigPathUnusable };
int16_t GetConfigPathSet(char* path);
// The text the user set for the configuration file (KAMBIO_CFG's value), for messages;
// none when there is none.
const char* ConfigPathSetting();
// The path as messages show it: the path as the user would write it, which is the path
// itself but on Windows, where the program writes a path of the PC's own that it formed
// (its own folder, KAMBIO_CFG) with the \\?\ prefix, shown without it.
const char* ShownPath(const char* path);
// Splits a path into drive, directory, base name and extension (each with room for MaxPathLength).
void SplitPath(const char* path, char* drive, char* directory, char* name, char* extension);
// Joins the four parts of SplitPath into path (room for MaxPathLength); false when it would not fit.
bool JoinPath(char* path, const char* drive, const char* directory, const char* name, const char* extension);

// ---- The companion program (the palmtop's daily program only) ------------------

// What StartCompanion gives besides the companion's own status (0 to 255).
const int16_t CompanionMissing = -1;      // no such file in the program's folder
const int16_t CompanionNotStarted = -2;   // too little free memory to load it
const int16_t CompanionUnusable = -3;     // DOS could not run the file
// Runs the program name (an 8.3 name) from the running program's own folder with this
// program's arguments, and waits for it to end: its status, or one of the three above.
// path receives the companion's full path (room for MaxPathLength). The companion's
// GetProgramPath gives this program's path, so that both read one configuration.
int16_t StartCompanion(const char* name, int argc, char** argv, char* path);

// ---- Standard streams ---------------------------------------------------------

// Writes the text to standard output.
void WriteOutput(const char* text);
// Writes the text to the error stream, after everything written to standard output.
void WriteError(const char* text);

// ---- Console --------------------------------------------------------------

// Reads one character of console input without echo, waiting for one (DOS function 07h),
// once everything written before is on the screen; gives at once when console input has
// ended.
int16_t ReadKey();
// Tells, without waiting, whether console input holds a character (DOS function 0Bh).
bool KeyWaiting();
// The rows of the screen when standard output is the console (the terminal), 0 when it
// goes elsewhere (a file, a pipe).
int16_t ScreenRows();
// Writes the text straight to the screen, with exactly the line-end characters it holds.
void WriteConsole(const char* text);
// Reads an answer line of at most ConsoleLineLimit characters, echoed as typed; Backspace and
// the Left arrow remove the last character, other extended keys are ignored, Enter ends the
// line unechoed. line has room for ConsoleLineLimit + 1.
void ReadConsoleLine(char* line);

// ---- The end of the process ----------------------------------------------------

// Writes out buffered output, closes open files and ends the process with the low byte of status.
KAMBIO_NO_RETURN void EndProcess(int16_t status);

// ---- Palmtop BIOS, System Manager, keyboard and display ------------------------

struct MachineId {
    uint16_t bx;
    uint16_t cx;
    uint8_t dh;
};

// INT 15h AX=4DD4h, the HP 100LX/200LX BIOS identification: BX, CX and DH as left.
void QueryMachineId(MachineId* id);
// Reads the word (little-endian) or byte at segment:offset of real-mode memory.
uint16_t PeekWord(uint16_t segment, uint16_t offset);
uint8_t PeekByte(uint16_t segment, uint16_t offset);
// INT 7Eh with AX = function; gives DX:AX, DX the high half.
uint32_t SystemManagerCall(uint16_t function);
// INT 16h AH=02h: the BIOS shift state in AL (bit 0 right Shift, bit 1 left Shift).
uint8_t ShiftFlags();
// Puts the byte in keyboard port 60h and raises INT 9; the handler has acted on it on return.
void SendScanCode(uint8_t code);
// INT 5Fh, the palmtop display service, with AX, BX, CX and DX; gives AX.
uint16_t DisplayServiceCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

#endif
