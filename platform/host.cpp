// The host (Linux) implementation of platform.h: DOS drives mapped to folders, DOS names
// found case-insensitively, DOS text mode, standard input as the console, and a simulated
// palmtop whose default state is what a PC answers. The test controls are in host_sim.h.
#include "platform/host_sim.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- Fault injection ----

struct FaultCounter {
    // Counts every call of its kind, even with no fault armed, because SimFailNth places failAt
    // relative to this count.
    int32_t calls;
    int32_t failAt;     // 0: no fault armed
    // With failAt 3, false fails the third call alone; true fails the third and each later one
    // until the faults are cleared or armed anew.
    bool persistent;
};

FaultCounter faults[FaultKindCount];
int32_t injectedFaults = 0;
int32_t liveAllocations = 0;

// Each call advances the counter, so an operation must ask exactly once. With 5 calls made and
// failAt 7, the sixth passes, the seventh fails and the eighth passes again unless the fault is
// persistent.
bool ShouldFail(FaultKind kind)
{
    FaultCounter* counter = &faults[kind];
    counter->calls++;
    if (counter->failAt == 0)
        return false;
    if (counter->calls == counter->failAt || (counter->persistent && counter->calls > counter->failAt)) {
        injectedFaults++;
        return true;
    }
    return false;
}

// ---- DOS paths on the host ----

const int HostPathMax = 4096;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Appends the name of the entry in folder that matches component: the exact name when it
// exists, else the first case-insensitive match in byte order, else component as written.
void AppendComponent(char* host, const char* component)
{
    char found[256];
    found[0] = '\0';
    bool exact = false;
    // The two folder links are taken as written, without reading the folder.
    if (strcmp(component, ".") != 0 && strcmp(component, "..") != 0) {
        DIR* folder = opendir(host[0] != '\0' ? host : ".");
        if (folder != nullptr) {
            struct dirent* entry;
            while ((entry = readdir(folder)) != nullptr) {
                if (strcmp(entry->d_name, component) == 0) {
                    exact = true;
                    break;
                }
                // Keeping the lowest name in byte order makes the choice independent of the order
                // in which readdir lists entries: for calc.env, CALC.env wins over Calc.env, since
                // 'A' sorts before 'a'.
                if (strcasecmp(entry->d_name, component) == 0 && strlen(entry->d_name) < sizeof found
                    && (found[0] == '\0' || strcmp(entry->d_name, found) < 0))
                    strcpy(found, entry->d_name);
            }
            closedir(folder);
        }
    }
    // A name that matches nothing is kept as written, which is how a file about to be created gets
    // its name.
    const char* name = (exact || found[0] == '\0') ? component : found;
    size_t length = strlen(host);
    if (length > 0 && host[length - 1] != '/' && length + 1 < HostPathMax)
        strcat(host, "/");
    if (strlen(host) + strlen(name) < HostPathMax)
        strcat(host, name);
}

// Maps a DOS path to the host path it names; false when its drive is unavailable.
bool ResolvePath(const char* dos, char* host)
{
    // A path that starts with a forward slash is a host path already: it is copied without
    // matching case. So the later test for a leading separator only ever sees a backslash.
    if (dos[0] == '/') {
        if (strlen(dos) >= HostPathMax)
            return false;
        strcpy(host, dos);
        return true;
    }
    const char* rest = dos;
    host[0] = '\0';
    bool driveRoot = false;
    if (isalpha(static_cast<unsigned char>(dos[0])) && dos[1] == ':') {
        char variable[32];
        snprintf(variable, sizeof variable, "KAMBIO_DRIVE_%c", toupper(static_cast<unsigned char>(dos[0])));
        const char* root = getenv(variable);
        if (root == nullptr || root[0] == '\0') {
            // Without a variable of its own, C: is the current folder, while any other drive
            // counts as unavailable.
            if (toupper(static_cast<unsigned char>(dos[0])) != 'C')
                return false;
            root = ".";
        }
        if (strlen(root) >= HostPathMax)
            return false;
        strcpy(host, root);
        // What follows the colon is always taken from the drive's root: C:X and C:\X give the same
        // host path, as no current folder is kept for a drive.
        rest = dos + 2;
        driveRoot = true;
    } else if (IsSeparator(dos[0])) {
        // the root of the current drive, which is C:
        const char* root = getenv("KAMBIO_DRIVE_C");
        strcpy(host, root != nullptr && root[0] != '\0' && strlen(root) < HostPathMax ? root : ".");
        driveRoot = true;
    }
    if (!driveRoot)
        strcpy(host, ".");
    // Components are resolved from left to right, because AppendComponent searches the folder
    // built so far. Runs of separators count as one and a trailing one is ignored: with the root
    // ".", C:\DIR\\X.TXT becomes ./DIR/X.TXT when the names match as written.
    while (*rest != '\0') {
        while (IsSeparator(*rest))
            rest++;
        if (*rest == '\0')
            break;
        char component[256];
        size_t length = 0;
        while (rest[length] != '\0' && !IsSeparator(rest[length]))
            length++;
        if (length >= sizeof component)
            return false;
        memcpy(component, rest, length);
        component[length] = '\0';
        AppendComponent(host, component);
        rest += length;
    }
    return true;
}

// The files the platform has open, so that a trapped end can close them as a real one does.
const int TrackedFiles = 256;
bool openFiles[TrackedFiles];
// Null means that EndProcess really exits; otherwise it jumps here.
jmp_buf* endTrap = nullptr;
int16_t trappedStatus = 0;

void TrackFile(int fd, bool open)
{
    // The range check also takes the -1 of a failed open, so OpenHostFile can pass its result on
    // untested.
    if (fd >= 0 && fd < TrackedFiles)
        openFiles[fd] = open;
}

int OpenHostFile(const char* dos, int flags)
{
    // The fault comes before the path is touched, so an injected failure to create a file neither
    // makes nor truncates it.
    if (ShouldFail(FaultOpen))
        return -1;
    char host[HostPathMax];
    if (!ResolvePath(dos, host))
        return -1;
    int fd = open(host, flags, 0666);
    TrackFile(fd, true);
    return fd;
}

// ---- Console input: standard input, or the text a test set ----

bool simInputSet = false;
char* simInput = nullptr;          // keys waiting, owned
size_t simInputLength = 0;
size_t simInputPos = 0;
char* consoleOutput = nullptr;     // collected console output while simInputSet, owned
size_t consoleOutputLength = 0;

// -1 when nothing is held. PeekInputByte fills it and ConsumeInputByte empties it, so that
// KeyWaiting can look at a key without losing it.
int pendingByte = -1;              // one byte read ahead from standard input
bool inputEnded = false;
bool lastLineEndedWithCr = false;

// Differs from the -1 of ended input, yet is negative too, so callers that only want a byte can
// test the sign.
const int NoKeyNow = -2;

// The length leaves out the closing zero, for which one more byte is allocated. When realloc fails
// the old text stays whole and the addition is dropped. The added text must not lie inside the old
// one, which realloc may move.
void AppendText(char** text, size_t* length, const char* more, size_t count)
{
    char* grown = static_cast<char*>(realloc(*text, *length + count + 1));
    if (grown == nullptr)
        return;
    memcpy(grown + *length, more, count);
    *length += count;
    grown[*length] = '\0';
    *text = grown;
}

int ReadInputByteRaw(bool wait)
{
    bool terminal = isatty(0) != 0;
    // A poll with no timeout returns at once. Ended input also counts as readable on a file, so
    // the read below is still what finds the end.
    if (!wait) {
        struct pollfd query;
        query.fd = 0;
        query.events = POLLIN;
        query.revents = 0;
        if (poll(&query, 1, 0) <= 0)
            return NoKeyNow;
    }
    struct termios saved;
    // The terminal leaves line mode and echo for this one read only, and gets its saved settings
    // back right after it. VMIN 0 lets a read that must not wait return 0 when no key is there.
    if (terminal) {
        struct termios raw;
        tcgetattr(0, &saved);
        raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = wait ? 1 : 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
    }
    unsigned char byte = 0;
    ssize_t count;
    do {
        count = read(0, &byte, 1);
    } while (count < 0 && errno == EINTR);
    if (terminal)
        tcsetattr(0, TCSANOW, &saved);
    if (count == 1)
        return byte;
    // On a terminal with VMIN 0 a count of 0 means no key yet. In the other cases it means the end
    // of input, which is remembered below, as is a read error, so that no later call reads again.
    if (count == 0 && terminal && !wait)
        return NoKeyNow;
    inputEnded = true;
    return -1;
}

// The next console byte without consuming it: -1 at the end of input, NoKeyNow when
// none is there yet and wait is false.
int PeekInputByte(bool wait)
{
    // Set text answers at once whatever wait says: when it runs out the answer is -1, not
    // NoKeyNow.
    if (simInputSet)
        return simInputPos < simInputLength ? static_cast<unsigned char>(simInput[simInputPos]) : -1;
    if (pendingByte >= 0)
        return pendingByte;
    if (inputEnded)
        return -1;
    int byte = ReadInputByteRaw(wait);
    // Only a real byte is held; after NoKeyNow the next call asks standard input again.
    if (byte >= 0)
        pendingByte = byte;
    return byte;
}

void ConsumeInputByte()
{
    if (simInputSet) {
        if (simInputPos < simInputLength)
            simInputPos++;
    } else {
        pendingByte = -1;
    }
}

// Opened by WriteConsole when first needed, then kept for later writes.
int consoleFd = -1;
char programPathOverride[KAMBIO_MAX_PATH];

// ---- The simulated palmtop ----

MachineId machineId = {0x4850, 0x0102, 1};
uint8_t memoryImage[SimMemorySize];
uint16_t taskSegment = 0;
uint16_t taskOffset = 0;
uint16_t taskCount = 0;
int32_t systemManagerCalls = 0;
uint8_t shiftFlags = 0;
int32_t shiftFlagReads = 0;
const int32_t ScanCodeRoom = 1024;
uint8_t scanCodes[ScanCodeRoom];
int32_t scanCodeCount = 0;
bool closeCalcArmed = false;
uint16_t closeSegment = 0;
uint16_t closeOffset = 0;
char keysLeftBehind[64];
const uint8_t ClosingMakeCodes[] = {0x78, 0x01, 0x01, 0x01, 0x7A, 0x10};
// How many codes of the sequence have matched so far, which is also the index of the next one
// expected. It goes back to 0 on a full match, so it stays inside the array.
int32_t closingProgress = 0;

// Real-mode addressing: 0x1234:0x0010 gives 0x12340 + 0x10 = 0x12350. The sum is not wrapped at 1
// MB and can reach 0x10FFEF, so callers compare it with SimMemorySize before indexing.
uint32_t Linear(uint16_t segment, uint16_t offset)
{
    return static_cast<uint32_t>(segment) * 16 + offset;
}

}  // namespace

// ---- Test controls ----

void SimFailNth(FaultKind kind, int32_t nth, bool persistent)
{
    // Counted from the calls already made: after 4 calls, an nth of 1 sets failAt to 5, the very
    // next call.
    faults[kind].failAt = faults[kind].calls + nth;
    faults[kind].persistent = persistent;
}

void SimClearFaults()
{
    for (int kind = 0; kind < FaultKindCount; kind++) {
        faults[kind].calls = 0;
        faults[kind].failAt = 0;
        faults[kind].persistent = false;
    }
    injectedFaults = 0;
}

int32_t SimCallCount(FaultKind kind)
{
    return faults[kind].calls;
}

int32_t SimInjectedCount()
{
    return injectedFaults;
}

int32_t SimLiveAllocations()
{
    return liveAllocations;
}

void SimTrapEndProcess(jmp_buf* trap)
{
    // The frame that called setjmp on the trap must still be active when EndProcess runs. Null
    // brings back the real exit.
    endTrap = trap;
}

int16_t SimTrappedStatus()
{
    return trappedStatus;
}

void SimSetProgramPath(const char* path)
{
    // Null or an empty path removes the override, since GetProgramPath tests only its first
    // character.
    snprintf(programPathOverride, sizeof programPathOverride, "%s", path != nullptr ? path : "");
}

void SimSetConsoleInput(const char* keys)
{
    free(simInput);
    simInput = nullptr;
    simInputLength = 0;
    simInputPos = 0;
    free(consoleOutput);
    consoleOutput = nullptr;
    consoleOutputLength = 0;
    // Null goes back to standard input, while an empty string is simulated input that has already
    // ended. Either way the output collected before is gone.
    simInputSet = keys != nullptr;
    lastLineEndedWithCr = false;
    if (keys != nullptr)
        AppendText(&simInput, &simInputLength, keys, strlen(keys));
}

const char* SimConsoleOutput()
{
    // The text belongs to this file and may move or be freed at the next WriteConsole or
    // SimSetConsoleInput, so a test must copy what it wants to keep.
    return consoleOutput != nullptr ? consoleOutput : "";
}

void SimResetPalmtop()
{
    machineId.bx = 0x4850;
    machineId.cx = 0x0102;
    machineId.dh = 1;
    memset(memoryImage, 0, sizeof memoryImage);
    taskSegment = 0;
    taskOffset = 0;
    taskCount = 0;
    systemManagerCalls = 0;
    shiftFlags = 0;
    shiftFlagReads = 0;
    // The old codes stay in the array; setting the count to 0 is enough to make them void.
    scanCodeCount = 0;
    closeCalcArmed = false;
    closingProgress = 0;
}

void SimSetMachineId(uint16_t bx, uint16_t cx, uint8_t dh)
{
    machineId.bx = bx;
    machineId.cx = cx;
    machineId.dh = dh;
}

void SimPokeByte(uint16_t segment, uint16_t offset, uint8_t value)
{
    uint32_t at = Linear(segment, offset);
    if (at < SimMemorySize)
        memoryImage[at] = value;
}

void SimPokeWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    // Low byte first, as the processor stores words: 0x1234 at offset 0x10 puts 0x34 there and
    // 0x12 at 0x11. The second offset wraps from 0xFFFF to 0 within the segment.
    SimPokeByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
    SimPokeByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void SimSetTaskTable(uint16_t segment, uint16_t offset, uint16_t count)
{
    taskSegment = segment;
    taskOffset = offset;
    taskCount = count;
}

int32_t SimSystemManagerCalls()
{
    return systemManagerCalls;
}

void SimSetShiftFlags(uint8_t flags)
{
    shiftFlags = flags;
}

int32_t SimScanCodeCount()
{
    return scanCodeCount;
}

const uint8_t* SimScanCodes()
{
    return scanCodes;
}

void SimCloseCalcOnKeys(uint16_t segment, uint16_t offset, const char* keys)
{
    // Stays armed after the sequence has been seen, so a second full sequence acts again; only
    // SimResetPalmtop disarms it.
    closeCalcArmed = true;
    closeSegment = segment;
    closeOffset = offset;
    closingProgress = 0;
    snprintf(keysLeftBehind, sizeof keysLeftBehind, "%s", keys != nullptr ? keys : "");
}

int32_t SimShiftFlagReads()
{
    return shiftFlagReads;
}

// ---- Memory ----

void* AllocMemory(uint16_t size)
{
    if (ShouldFail(FaultAlloc))
        return nullptr;
    // A request for 0 bytes still gets a block, so that null means failure alone.
    void* memory = malloc(size != 0 ? size : 1);
    if (memory != nullptr)
        liveAllocations++;
    return memory;
}

void FreeMemory(void* memory)
{
    // Null must not reach the count, which would otherwise fall below the number of live blocks.
    if (memory == nullptr)
        return;
    liveAllocations--;
    free(memory);
}

// ---- Binary files ----

int16_t OpenBinaryRead(const char* path)
{
    int fd = OpenHostFile(path, O_RDONLY);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

int16_t CreateBinaryWrite(const char* path)
{
    int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd >= 0 ? static_cast<int16_t>(fd) : NoFile;
}

bool ExistingFileWritable(const char* path)
{
    // Opened without O_CREAT or O_TRUNC, so the test neither makes a missing file nor changes an
    // existing one. It counts as one open and, when that succeeds, one close for the fault
    // counters.
    int fd = OpenHostFile(path, O_WRONLY);
    if (fd < 0)
        return false;
    CloseBinary(static_cast<int16_t>(fd));
    return true;
}

bool ReplaceFile(const char* from, const char* to)
{
    // A replacement counts as a write, so it takes a number in the sequence that SimFailNth counts
    // for FaultWrite.
    if (ShouldFail(FaultWrite))
        return false;
    char hostFrom[HostPathMax];
    char hostTo[HostPathMax];
    if (!ResolvePath(from, hostFrom) || !ResolvePath(to, hostTo))
        return false;
    return rename(hostFrom, hostTo) == 0;   // atomic: to is the old file or the new one
}

bool RemoveFile(const char* path)
{
    char host[HostPathMax];
    return ResolvePath(path, host) && unlink(host) == 0;
}

bool FileExists(const char* path)
{
    char host[HostPathMax];
    struct stat status;
    return ResolvePath(path, host) && stat(host, &status) == 0;
}

int32_t SeekBinaryEnd(int16_t file)
{
    if (ShouldFail(FaultSeek))
        return -1;
    // This moves the file position to the end, so a caller must use SeekBinary before reading from
    // elsewhere.
    off_t length = lseek(file, 0, SEEK_END);
    if (length < 0 || length > 0x7FFFFFFF)
        return -1;
    return static_cast<int32_t>(length);
}

bool SeekBinary(int16_t file, int32_t offset)
{
    if (ShouldFail(FaultSeek))
        return false;
    return lseek(file, offset, SEEK_SET) == offset;
}

int32_t ReadBinary(int16_t file, void* buffer, uint16_t count)
{
    if (ShouldFail(FaultRead))
        return -1;
    uint16_t done = 0;
    // The system may give fewer bytes than asked, so the loop goes on until the count is met or
    // the file ends. A result below count, 0 included, therefore means the end of the file; an
    // error gives -1 even after some bytes were read.
    while (done < count) {
        ssize_t got = read(file, static_cast<char*>(buffer) + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done = static_cast<uint16_t>(done + got);
    }
    return done;
}

int32_t WriteBinary(int16_t file, const void* buffer, uint16_t count)
{
    if (ShouldFail(FaultWrite))
        return -1;
    uint16_t done = 0;
    while (done < count) {
        ssize_t put = write(file, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, since going on could loop forever.
        if (put <= 0)
            return -1;
        done = static_cast<uint16_t>(done + put);
    }
    return done;
}

bool CloseBinary(int16_t file)
{
    // The file is really closed even when a fault is injected, so a test of the failure leaks no
    // descriptor.
    bool failed = ShouldFail(FaultClose);
    TrackFile(file, false);
    bool closed = close(file) == 0;
    return closed && !failed;
}

// ---- Text files ----

namespace {

TextFile* OpenText(const char* path, int flags, const char* mode)
{
    int fd = OpenHostFile(path, flags);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    // Until fdopen succeeds the descriptor has no stream to own it and must be closed directly.
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    return WrapTextFile(file);
}

}  // namespace

TextFile* OpenTextRead(const char* path)
{
    return OpenText(path, O_RDONLY, "rb");
}

TextFile* CreateTextWrite(const char* path)
{
    return OpenText(path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
}

bool ReadTextLine(TextFile* file, char* line)
{
    // A failed read is lasting: later reads fail without counting as calls, and CloseText reports
    // the failure too.
    if (file->failed)
        return false;
    if (ShouldFail(FaultRead)) {
        file->failed = true;
        return false;
    }
    return ReadTextPiece(file, line);
}

bool WriteText(TextFile* file, const char* text)
{
    if (ShouldFail(FaultWrite))
        return false;
    return WriteTextPiece(file, text, strlen(text));
}

bool CloseText(TextFile* file)
{
    bool failed = ShouldFail(FaultClose) || file->failed;
    TrackFile(fileno(file->file), false);
    // fclose writes out what is still buffered, so a full disk may show only here. The descriptor
    // is taken from the stream before this, as the stream is void afterwards.
    bool closed = fclose(file->file) == 0;
    free(file);
    return closed && !failed;
}

// ---- The program's own path ----

bool GetProgramPath(char* path)
{
    if (programPathOverride[0] != '\0') {
        strcpy(path, programPathOverride);
        return true;
    }
    char host[HostPathMax];
    ssize_t length = readlink("/proc/self/exe", host, sizeof host - 1);
    if (length <= 0 || length >= MaxPathLength)
        return false;
    // readlink adds no closing zero, which is why one byte of the buffer was held back.
    host[length] = '\0';
    strcpy(path, host);
    return true;
}

void SplitPath(const char* path, char* drive, char* directory, char* name, char* extension)
{
    // The four parts joined give the path again: C:\APPS\KAMBIO.EXE splits into C:, \APPS\, KAMBIO
    // and .EXE.
    drive[0] = directory[0] = name[0] = extension[0] = '\0';
    if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        drive[0] = path[0];
        drive[1] = ':';
        drive[2] = '\0';
        path += 2;
    }
    const char* base = path;
    for (const char* p = path; *p != '\0'; p++)
        if (IsSeparator(*p))
            base = p + 1;
    memcpy(directory, path, static_cast<size_t>(base - path));
    directory[base - path] = '\0';
    // Searching from the base name on keeps a dot in a folder name out of it. The last dot counts,
    // so A.B.C gives A.B and .C, and a name whose only dot comes first has no extension.
    const char* dot = strrchr(base, '.');
    if (dot == nullptr || dot == base)
        dot = base + strlen(base);
    memcpy(name, base, static_cast<size_t>(dot - base));
    name[dot - base] = '\0';
    strcpy(extension, dot);
}

// ---- Console ----

int16_t ReadKey()
{
    int byte = PeekInputByte(true);
    // Ended input reads as key 0, so a caller does not wait for a key that cannot come.
    if (byte < 0)
        return 0;
    ConsumeInputByte();
    return static_cast<int16_t>(byte);
}

bool KeyWaiting()
{
    return PeekInputByte(false) >= 0;
}

void WriteConsole(const char* text)
{
    size_t length = strlen(text);
    if (simInputSet) {
        AppendText(&consoleOutput, &consoleOutputLength, text, length);
        return;
    }
    // The text below goes straight to the descriptor; anything still buffered in stdout would
    // otherwise come out after it.
    fflush(stdout);
    int fd = 1;
    // With the keyboard on a terminal but the output redirected, console text goes to the
    // terminal, where the user can see it, instead of into the output file. If the terminal cannot
    // be opened, standard output takes it.
    if (isatty(0) && !isatty(1)) {
        if (consoleFd < 0)
            consoleFd = open("/dev/tty", O_WRONLY);
        if (consoleFd >= 0)
            fd = consoleFd;
    }
    while (length > 0) {
        ssize_t put = write(fd, text, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        text += put;
        length -= static_cast<size_t>(put);
    }
}

void ReadConsoleLine(char* line)
{
    int16_t length = 0;
    bool terminal = !simInputSet && isatty(0);
    // The line feed of a CR LF pair is dropped at the start of the next line, not at the end of
    // the first, where looking for it would make a lone CR wait for another key. From "12\r\n34\r"
    // the two calls read 12 and 34.
    if (lastLineEndedWithCr && PeekInputByte(true) == '\n')
        ConsumeInputByte();
    lastLineEndedWithCr = false;
    for (;;) {
        int byte = PeekInputByte(true);
        if (byte < 0)
            break;
        ConsumeInputByte();
        if (byte == '\r' || byte == '\n') {
            lastLineEndedWithCr = byte == '\r';
            break;
        }
        bool removeLast = byte == 0x08 || byte == 0x7F;
        // Only a terminal sends keys as escape sequences; from other input the byte 0x1B goes on
        // to EditAnswerLine.
        if (terminal && byte == 0x1B) {
            // an escape sequence: the Left arrow (ESC [ D) removes, every other one is ignored
            int next = PeekInputByte(true);
            if (next == '[' || next == 'O') {
                ConsumeInputByte();
                int final = PeekInputByte(true);
                // Skips the parameters up to the final letter or '~', so that none of them lands
                // in the answer: ESC [ 3 ~ is consumed whole and ignored. After an ESC with
                // neither '[' nor 'O' behind it, the next byte stays waiting and is handled as a
                // key of its own.
                while (final >= 0 && !isalpha(final) && final != '~') {
                    ConsumeInputByte();
                    final = PeekInputByte(true);
                }
                if (final >= 0)
                    ConsumeInputByte();
                removeLast = final == 'D';
                if (!removeLast)
                    continue;
            } else {
                continue;
            }
        }
        EditAnswerLine(line, &length, static_cast<int16_t>(byte), removeLast);
    }
    line[length] = '\0';
}

// ---- The end of the process ----

void EndProcess(int16_t status)
{
    // The trapped path leaves by longjmp and never reaches the flushing that exit does.
    fflush(stdout);
    fflush(stderr);
    if (endTrap != nullptr) {
        // A trapped end: the files are closed (text files' buffers are lost with them).
        for (int fd = 3; fd < TrackedFiles; fd++)
            if (openFiles[fd]) {
                close(fd);
                openFiles[fd] = false;
            }
        // Cut to 8 bits as in the real exit: 256 is reported as 0 and -1 as 255.
        trappedStatus = static_cast<int16_t>(status & 0xFF);
        longjmp(*endTrap, 1);
    }
    exit(status & 0xFF);
}

// ---- Palmtop services, answered by the simulated palmtop ----

void QueryMachineId(MachineId* id)
{
    *id = machineId;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset)
{
    // Reads back what SimPokeWord stores, with the same wrap of the second offset inside the
    // segment.
    return static_cast<uint16_t>(PeekByte(segment, offset) | (PeekByte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

uint8_t PeekByte(uint16_t segment, uint16_t offset)
{
    uint32_t at = Linear(segment, offset);
    return at < SimMemorySize ? memoryImage[at] : 0;
}

uint32_t SystemManagerCall(uint16_t function)
{
    systemManagerCalls++;
    if (function == 0x490D)
        return (static_cast<uint32_t>(taskSegment) << 16) | taskOffset;
    if (function == 0x4F14)
        return taskCount;
    return 0;
}

uint8_t ShiftFlags()
{
    shiftFlagReads++;
    return shiftFlags;
}

void SendScanCode(uint8_t code)
{
    // Codes beyond the room are not recorded, yet they still take part in the matching below.
    if (scanCodeCount < ScanCodeRoom)
        scanCodes[scanCodeCount++] = code;
    // The codes left out here neither advance the match nor break it, so they may stand between
    // the codes of the sequence.
    if (!closeCalcArmed || code >= 0x80 || code == 0x2A || code == 0x1D || code == 0x38)
        return;
    // A wrong code starts over, but counts as a first match if it is the sequence's first code:
    // 0x78, 0x01, 0x78 leaves the progress at 1. That is enough because 0x78 occurs only once in
    // the sequence.
    closingProgress = code == ClosingMakeCodes[closingProgress] ? closingProgress + 1 : (code == ClosingMakeCodes[0] ? 1 : 0);
    if (closingProgress == static_cast<int32_t>(sizeof ClosingMakeCodes)) {
        closingProgress = 0;
        SimPokeByte(closeSegment, closeOffset, 0);
        // The keys are added behind any the test's text still holds, so those are read first.
        if (simInputSet)
            AppendText(&simInput, &simInputLength, keysLeftBehind, strlen(keysLeftBehind));
    }
}

uint16_t DisplayServiceCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    (void)ax;
    (void)bx;
    (void)cx;
    (void)dx;
    return 0;   // a PC has no palmtop display service
}
