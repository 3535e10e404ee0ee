// The MS-DOS implementation of platform.h, for the palmtop: 16-bit real mode, small
// model, built with Open Watcom. Files go through DOS handles, the console through DOS
// functions 07h and 0Bh and the BIOS, the palmtop services through their interrupts.
//
// SystemManagerCall's contract, kept exactly by the far routine below: the routine takes
// the function number as its only stack argument, which the caller removes after the
// call (cdecl). It loads AX with the function number and DI with the value that AX held
// when the routine was entered, raises INT 7Eh, restores the caller's DI and returns far
// with DX:AX as the System Manager left them (DX the high half). Functions 490Dh (the far
// address of the task table) and 4F14h (the number of entries, in AX) are called with no
// particular value in DI.
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/words.h"

#include <conio.h>
#include <dos.h>
#include <fcntl.h>
#include <i86.h>
#include <io.h>
#include <process.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The program does no floating-point arithmetic of the compiler's (core/real does it in
// integer code), but the compiler marks every module that holds a double. These two
// definitions answer those marks in place of the C library's, which would bring in the
// number formatting of printf and of the iostreams, and with it a floating-point library.
extern "C" int _fltused_ = 0;
extern "C" int __ppfltused_ = 0;
#pragma aux _fltused_ "*"
#pragma aux __ppfltused_ "*"

namespace {

// ---- Console input ----

const uint8_t DeviceBit = 0x80;   // IOCTL 4400h: the handle is a device, not a file
bool inputEnded = false;          // standard input is a file and it has been read to its end

bool InputIsFile()
{
    uint32_t information = DeviceInformation(0);
    return static_cast<uint16_t>(information) == 0 && ((information >> 16) & DeviceBit) == 0;
}

// IOCTL 4406h: for a file, whether it is not yet at its end; for a device, whether it
// has a character ready.
bool InputReady()
{
    return InputStatus(0) == 0xFF;
}

// Redirected input never blocks at its end (07h gives 0 forever and 0Bh reports a key),
// so its end is asked for first.
bool InputAtEnd()
{
    if (!inputEnded && InputIsFile() && !InputReady())
        inputEnded = true;
    return inputEnded;
}

void WriteScreenChar(char c)
{
    TeletypeCharacter(c);
}

// ---- The far routine of SystemManagerCall ----

// push bp / mov bp,sp / push di / mov di,ax / mov ax,[bp+6] / int 7Eh / pop di / pop bp / retf
unsigned char systemManagerRoutine[] = {0x55, 0x8B, 0xEC, 0x57, 0x8B, 0xF8, 0x8B, 0x46, 0x06,
                                        0xCD, 0x7E, 0x5F, 0x5D, 0xCB};

typedef uint32_t(__far __cdecl* SystemManagerRoutine)(uint16_t function);

bool VectorSet(uint8_t vector)
{
    uint16_t offset = PeekWord(0, static_cast<uint16_t>(vector * 4));
    uint16_t segment = PeekWord(0, static_cast<uint16_t>(vector * 4 + 2));
    return offset != 0 || segment != 0;
}

}  // namespace

// ---- Memory ----

namespace {

// Small blocks. The configuration's texts and entries are many and short, and the C
// library's heap takes some two hundred instructions to give out and take back each one.
// Blocks of up to SmallLargest bytes come in kinds of ClassStep bytes from chunks taken
// from the heap, and go back to a list of their kind, for the next block of that kind; a
// word ahead of every block holds its kind, 0 for a block the heap gave itself.
const uint16_t ClassStep = 4;
const uint16_t ClassCount = 16;   // kinds of 4 to 64 bytes
const uint16_t SmallLargest = ClassStep * ClassCount;
const uint16_t ChunkSize = 512;

void* givenBack[ClassCount + 1];   // by kind: the last block given back; each holds the one before
uint8_t* chunkNext = 0;            // the unused rest of the present chunk
uint16_t chunkLeft = 0;

// A small block of the kind from the present chunk, or from a new one; none when the heap
// has no room for a chunk.
inline void* TakeFromChunk(uint16_t kind)
{
    uint16_t need = static_cast<uint16_t>(2 + kind * ClassStep);
    if (chunkLeft < need) {
        uint8_t* chunk = static_cast<uint8_t*>(malloc(ChunkSize));
        if (chunk == 0)
            return 0;
        chunkNext = chunk;
        chunkLeft = ChunkSize;
    }
    uint16_t* header = reinterpret_cast<uint16_t*>(chunkNext);
    *header = kind;
    chunkNext += need;
    chunkLeft = static_cast<uint16_t>(chunkLeft - need);
    return header + 1;
}

}  // namespace

void* AllocMemory(uint32_t size)
{
    if (size > 0xFFF0UL)
        return 0;   // beyond the near heap (the DOS compiler takes no nullptr in a return)
    uint16_t bytes = static_cast<uint16_t>(size != 0 ? size : 1);
    if (bytes <= SmallLargest) {
        uint16_t kind = static_cast<uint16_t>((bytes + ClassStep - 1) / ClassStep);
        void* block = givenBack[kind];
        if (block != 0) {
            givenBack[kind] = *static_cast<void**>(block);
            return block;
        }
        block = TakeFromChunk(kind);
        if (block != 0)
            return block;
    }
    uint16_t* header = static_cast<uint16_t*>(malloc(static_cast<size_t>(bytes) + 2));
    if (header == 0)
        return 0;
    *header = 0;
    return header + 1;
}

void FreeMemory(void* memory)
{
    if (memory == 0)
        return;
    uint16_t* header = static_cast<uint16_t*>(memory) - 1;
    if (*header == 0) {
        free(header);
        return;
    }
    *static_cast<void**>(memory) = givenBack[*header];
    givenBack[*header] = memory;
}

void FillEvenBytes(uint8_t* to, uint8_t value, uint16_t count)
{
    FillWords(to, static_cast<uint16_t>(value * 0x0101u), static_cast<uint16_t>(count >> 1));
}

void CopyEvenBytes(uint8_t* to, const uint8_t* from, uint16_t count)
{
    CopyWords(to, from, static_cast<uint16_t>(count >> 1));
}

// ---- Binary files ----

int16_t OpenBinaryRead(const char* path)
{
    int handle;
    if (_dos_open(path, O_RDONLY, &handle) != 0)
        return NoFile;
    return static_cast<int16_t>(handle);
}

int16_t CreateBinaryWrite(const char* path)
{
    int handle;
    if (_dos_creat(path, _A_NORMAL, &handle) != 0)
        return NoFile;
    return static_cast<int16_t>(handle);
}

bool RemoveFile(const char* path)
{
    return remove(path) == 0;
}

bool FileExists(const char* path)
{
    // DOS error 2 or 3: no such file, no such folder; any other answer may hide a file.
    unsigned attributes;
    unsigned error = _dos_getfileattr(path, &attributes);
    return error != 2 && error != 3;
}

int32_t SeekBinaryEnd(int16_t file)
{
    long length = lseek(file, 0L, SEEK_END);
    return length < 0 ? -1 : static_cast<int32_t>(length);
}

bool SeekBinary(int16_t file, uint32_t offset)
{
    long at = lseek(file, static_cast<long>(offset), SEEK_SET);
    return at != -1L && static_cast<uint32_t>(at) == offset;
}

int32_t ReadBinary(int16_t file, void* buffer, uint32_t count)
{
    unsigned got;
    if (_dos_read(file, buffer, static_cast<unsigned>(count > 0xFFF0UL ? 0xFFF0UL : count), &got) != 0)
        return -1;
    return static_cast<int32_t>(got);
}

int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count)
{
    unsigned put;
    if (_dos_write(file, buffer, count, &put) != 0)
        return -1;
    if (put < count)
        NoteDiskFull(count);   // DOS writes less than asked only on a full disk
    return static_cast<int32_t>(put);
}

bool CloseBinary(int16_t file)
{
    return _dos_close(file) == 0;
}

// ---- Text files ----
// DOS text mode over a DOS handle, buffered here: carriage returns dropped and Ctrl-Z
// ending the input on reading, each line feed written as CR LF.

const uint16_t TextBufferSize = 512;

struct TextFile {
    int16_t handle;
    bool writing;
    bool ended;       // reading: a Ctrl-Z or the end of the file was met
    bool atCtrlZ;     // reading: it was a Ctrl-Z, not yet given to ReadTextRest
    bool inRest;      // reading: ReadTextRest gave the Ctrl-Z, the bytes after it follow
    bool failed;      // a read or write reported an error
    uint16_t next;    // reading: the next byte of the buffer; writing: the bytes held
    uint16_t end;     // reading: the bytes in the buffer
    char buffer[TextBufferSize];
};

namespace {

TextFile* WrapHandle(int16_t handle, bool writing)
{
    if (handle == NoFile)
        return 0;
    TextFile* file = static_cast<TextFile*>(malloc(sizeof(TextFile)));
    if (file == 0) {
        CloseBinary(handle);
        return 0;   // the DOS compiler takes no nullptr in a return
    }
    file->handle = handle;
    file->writing = writing;
    file->ended = false;
    file->atCtrlZ = false;
    file->inRest = false;
    file->failed = false;
    file->next = 0;
    file->end = 0;
    return file;
}

bool FlushText(TextFile* file)
{
    if (file->next != 0 && !file->failed && WriteBinary(file->handle, file->buffer, file->next) != file->next)
        file->failed = true;
    file->next = 0;
    return !file->failed;
}

bool PutTextChar(TextFile* file, char c)
{
    if (file->next == TextBufferSize && !FlushText(file))
        return false;
    file->buffer[file->next++] = c;
    return true;
}

}  // namespace

TextFile* OpenTextRead(const char* path)
{
    return WrapHandle(OpenBinaryRead(path), false);
}

TextFile* CreateTextWrite(const char* path)
{
    return WrapHandle(CreateBinaryWrite(path), true);
}

int16_t ReadTextLine(TextFile* file, char* line)
{
    int16_t length = 0;
    bool lineEnded = false;
    while (!lineEnded && !file->ended && !file->failed && length < TextLineLimit) {
        if (file->next == file->end) {
            int32_t got = ReadBinary(file->handle, file->buffer, TextBufferSize);
            if (got < 0)
                file->failed = true;
            if (got <= 0) {
                file->ended = true;
                break;
            }
            file->next = 0;
            file->end = static_cast<uint16_t>(got);
        }
        // The buffered bytes up to the line's end, its room or a Ctrl-Z, walked directly.
        const char* from = file->buffer + file->next;
        const char* stop = file->buffer + file->end;
        char* to = line + length;
        char* full = line + TextLineLimit;
        while (from != stop && to != full) {
            char c = *from++;
            if (c == 0x1A) {
                file->ended = true;
                file->atCtrlZ = true;
                break;
            }
            if (c == '\r')
                continue;
            *to++ = c;
            if (c == '\n') {
                lineEnded = true;
                break;
            }
        }
        file->next = static_cast<uint16_t>(from - file->buffer);
        length = static_cast<int16_t>(to - line);
    }
    line[length] = '\0';
    return !file->failed && length > 0 ? length : -1;
}

int32_t ReadTextRest(TextFile* file, void* buffer, uint16_t room)
{
    if (file->failed)
        return -1;
    if (room == 0 || !(file->atCtrlZ || file->inRest))
        return 0;
    uint8_t* to = static_cast<uint8_t*>(buffer);
    if (file->atCtrlZ) {
        *to++ = 0x1A;
        room--;
        file->atCtrlZ = false;
        file->inRest = true;
    }
    uint16_t held = static_cast<uint16_t>(file->end - file->next);
    if (held > room)
        held = room;
    memcpy(to, file->buffer + file->next, held);
    file->next = static_cast<uint16_t>(file->next + held);
    int32_t got = 0;
    if (held < room) {
        got = ReadBinary(file->handle, to + held, room - held);
        if (got < 0) {
            file->failed = true;
            return -1;
        }
    }
    return static_cast<int32_t>(to + held - static_cast<uint8_t*>(buffer)) + got;
}

bool WriteText(TextFile* file, const char* text)
{
    for (; *text != '\0'; text++)
        if ((*text == '\n' && !PutTextChar(file, '\r')) || !PutTextChar(file, *text))
            return false;
    return true;
}

bool WriteRawBytes(TextFile* file, const void* bytes, uint16_t count)
{
    const char* from = static_cast<const char*>(bytes);
    for (uint16_t i = 0; i < count; i++)
        if (!PutTextChar(file, from[i]))
            return false;
    return true;
}

bool CommitText(TextFile* file)
{
    return FlushText(file) && CommitFile(file->handle);
}

bool CloseText(TextFile* file)
{
    bool written = !file->writing || FlushText(file);
    bool closed = CloseBinary(file->handle);
    bool failed = file->failed;
    free(file);
    return written && closed && !failed;
}

// ---- The primitives of a replacement (common.cpp puts them in order) ----

bool NameReplacement(const char* path, bool followLinks, ReplacementNames* names)
{
    (void)followLinks;   // DOS has no links
    if (strlen(path) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(names->target, path);
    return FormPathWithExtension(path, ".$$T", names->writing) && FormPathWithExtension(path, ".$$$", names->whole);
}

bool NativeExists(const char* name)
{
    return FileExists(name);
}

bool NativeIsFolder(const char* name)
{
    unsigned attributes;
    return _dos_getfileattr(name, &attributes) == 0 && (attributes & _A_SUBDIR) != 0;
}

bool NativeReadOnly(const char* name)
{
    unsigned attributes;
    unsigned error = _dos_getfileattr(name, &attributes);
    return error == 0 ? (attributes & _A_RDONLY) != 0 : error != 2 && error != 3;
}

int16_t CreateNewNative(const char* name)
{
    int handle;
    if (!RemoveNative(name) || _dos_creatnew(name, _A_NORMAL, &handle) != 0)
        return NoFile;
    return static_cast<int16_t>(handle);
}

bool CommitFile(int16_t file)
{
    return _dos_commit(file) == 0;
}

bool RenameNative(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

bool CopyModeNative(const char* from, const char* to)
{
    (void)from;   // the old file was not read-only, and the new one is an ordinary file
    (void)to;
    return true;
}

// DOS renames only onto a free name: the old file is deleted first.
bool ReplaceNative(const char* whole, const char* target, bool existed)
{
    if (existed && remove(target) != 0)
        return false;
    return rename(whole, target) == 0;
}

bool RemoveNative(const char* name)
{
    return remove(name) == 0 || !FileExists(name);
}

int16_t OpenNativeRead(const char* name)
{
    return OpenBinaryRead(name);
}

TextFile* WrapWritingFile(int16_t file)
{
    return WrapHandle(file, true);
}

bool HoldRunLock(const char* path)
{
    (void)path;   // one program runs at a time
    return true;
}

// ---- The program's own path ----

int16_t GetConfigPathSet(char*)
{
    return ConfigPathNotSet;   // on the palmtop the configuration file is always beside the program
}

const char* ConfigPathSetting()
{
    return 0;
}

const char* ShownPath(const char* path)
{
    return path;
}

bool GetProgramPath(char* path)
{
    char found[_MAX_PATH + 1];
    if (_cmdname(found) == 0 || strlen(found) >= static_cast<size_t>(MaxPathLength))
        return false;
    strcpy(path, found);
    return true;
}

// ---- Console ----

int16_t ReadKey()
{
    if (InputAtEnd())
        return 0;
    return ReadInputCharacter();
}

bool KeyWaiting()
{
    if (InputAtEnd())
        return false;
    return InputCharacterWaiting() != 0;
}

int16_t ScreenRows()
{
    const uint8_t ConsoleOutputBit = 0x02;   // IOCTL 4400h: the handle is the console's output
    uint32_t information = DeviceInformation(1);
    uint16_t bits = static_cast<uint16_t>(information >> 16);
    if (static_cast<uint16_t>(information) != 0 || (bits & DeviceBit) == 0 || (bits & ConsoleOutputBit) == 0)
        return 0;
    uint8_t lastRow = PeekByte(0x0040, 0x0084);   // the BIOS's rows less one (EGA and later)
    return lastRow >= 10 && lastRow < 60 ? static_cast<int16_t>(lastRow + 1) : 25;
}

void WriteConsole(const char* text)
{
    for (; *text != '\0'; text++)
        WriteScreenChar(*text);
}

void ReadConsoleLine(char* line)
{
    const uint8_t LeftArrow = 0x4B;   // its extended key code
    int16_t length = 0;
    for (;;) {
        int16_t c = ReadKey();
        if (inputEnded || c == '\r')
            break;
        bool removeLast = c == 0x08;
        if (c == 0) {
            removeLast = ReadKey() == LeftArrow;   // an extended key: only the Left arrow counts
            if (!removeLast)
                continue;
        }
        EditAnswerLine(line, &length, c, removeLast);
    }
    line[length] = '\0';
}

// ---- The standard streams: handles 1 and 2, written at once, so that what goes to both
// keeps its order ----

void WriteOutput(const char* text)
{
    unsigned put;
    _dos_write(1, text, static_cast<unsigned>(strlen(text)), &put);
}

void WriteError(const char* text)
{
    unsigned put;
    _dos_write(2, text, static_cast<unsigned>(strlen(text)), &put);
}

// ---- The end of the process ----

void EndProcess(int16_t status)
{
    exit(status & 0xFF);
}

// ---- Palmtop BIOS, System Manager, keyboard and display ----

void QueryMachineId(MachineId* id)
{
    // The fields in the order and places IdentifyMachine writes them.
    static_assert(offsetof(MachineId, bx) == 0 && offsetof(MachineId, cx) == 2 && offsetof(MachineId, dh) == 4,
                  "MachineId as IdentifyMachine fills it");
    IdentifyMachine(id);   // an HP palmtop BIOS answers BX = 4850h; any other leaves it 0
}

uint16_t PeekWord(uint16_t segment, uint16_t offset)
{
    return *static_cast<uint16_t __far*>(MK_FP(segment, offset));
}

uint8_t PeekByte(uint16_t segment, uint16_t offset)
{
    return *static_cast<uint8_t __far*>(MK_FP(segment, offset));
}

uint32_t SystemManagerCall(uint16_t function)
{
    void __far* code = systemManagerRoutine;
    SystemManagerRoutine routine = reinterpret_cast<SystemManagerRoutine>(code);
    return routine(function);
}

uint8_t ShiftFlags()
{
    return KeyboardShiftFlags();
}

void SendScanCode(uint8_t code)
{
    outp(0x60, code);
    RunKeyboardInterrupt();
}

uint16_t DisplayServiceCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    if (!VectorSet(0x5F))
        return 0;   // no display service: nothing answers
    return CallDisplayService(ax, bx, cx, dx);
}
