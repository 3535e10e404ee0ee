// The console of the host platform: standard input stands for the keyboard (one raw key
// at a time at a terminal, else one byte at a time), and the dialogue goes to the terminal
// or, without one, to standard output; a test may set the keys itself.
#include "platform/host_internal.h"
#include "platform/host_sim.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {


bool simInputSet = false;
char* simInput = nullptr;          // keys waiting, owned
size_t simInputLength = 0;
size_t simInputPos = 0;
char* consoleOutput = nullptr;     // collected console output while simInputSet, owned
size_t consoleOutputLength = 0;

int pendingByte = -1;              // one byte read ahead from standard input
bool inputEnded = false;
bool lastLineEndedWithCr = false;

const int NoKeyNow = -2;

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
    if (!wait) {
        struct pollfd query;
        query.fd = 0;
        query.events = POLLIN;
        query.revents = 0;
        if (poll(&query, 1, 0) <= 0)
            return NoKeyNow;
    }
    struct termios saved;
    if (terminal) {
        struct termios raw;
        tcgetattr(0, &saved);
        raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = wait ? 1 : 0;
        raw.c_cc[VTIME] = 0;
        GuardTerminal(&saved);   // a signal during the read gives the settings back
        tcsetattr(0, TCSANOW, &raw);
    }
    unsigned char byte = 0;
    ssize_t count;
    do {
        count = read(0, &byte, 1);
    } while (count < 0 && errno == EINTR);
    if (terminal) {
        tcsetattr(0, TCSANOW, &saved);
        GuardTerminal(nullptr);
    }
    if (count == 1)
        return byte;
    if (count == 0 && terminal && !wait)
        return NoKeyNow;
    inputEnded = true;
    return -1;
}

// The next console byte without consuming it: -1 at the end of input, NoKeyNow when
// none is there yet and wait is false.
int PeekInputByte(bool wait)
{
    if (simInputSet)
        return simInputPos < simInputLength ? static_cast<unsigned char>(simInput[simInputPos]) : -1;
    if (pendingByte >= 0)
        return pendingByte;
    if (inputEnded)
        return -1;
    int byte = ReadInputByteRaw(wait);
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


int consoleFd = -1;

}  // namespace

void SimSetConsoleInput(const char* keys)
{
    free(simInput);
    simInput = nullptr;
    simInputLength = 0;
    simInputPos = 0;
    free(consoleOutput);
    consoleOutput = nullptr;
    consoleOutputLength = 0;
    simInputSet = keys != nullptr;
    lastLineEndedWithCr = false;
    if (keys != nullptr)
        AppendText(&simInput, &simInputLength, keys, strlen(keys));
}

const char* SimConsoleOutput()
{
    return consoleOutput != nullptr ? consoleOutput : "";
}

// Adds keys to the input a test set (the palmtop's keyboard handler leaves keys behind).
void SimAppendConsoleInput(const char* keys)
{
    if (simInputSet)
        AppendText(&simInput, &simInputLength, keys, strlen(keys));
}

// ---- Console ----

int16_t ReadKey()
{
    fflush(stdout);   // what asks for the key is on the screen before the wait
    int byte = PeekInputByte(true);
    if (byte < 0)
        return 0;
    ConsumeInputByte();
    return static_cast<int16_t>(byte);
}

bool KeyWaiting()
{
    return PeekInputByte(false) >= 0;
}

int16_t ScreenRows()
{
    if (simInputSet || !isatty(1))
        return 0;
    struct winsize size;
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row < 2)
        return 24;
    return static_cast<int16_t>(size.ws_row > 1000 ? 1000 : size.ws_row);
}

void WriteConsole(const char* text)
{
    size_t length = strlen(text);
    if (simInputSet) {
        AppendText(&consoleOutput, &consoleOutputLength, text, length);
        return;
    }
    fflush(stdout);
    int fd = 1;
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
        if (terminal && byte == 0x1B) {
            // an escape sequence: the Left arrow (ESC [ D) removes, every other one is ignored
            int next = PeekInputByte(true);
            if (next == '[' || next == 'O') {
                ConsumeInputByte();
                int final = PeekInputByte(true);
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

// ---- The standard streams ----

void WriteOutput(const char* text)
{
    fputs(text, stdout);
}

void WriteError(const char* text)
{
    fflush(stdout);   // what went to standard output before stays before
    fputs(text, stderr);
    fflush(stderr);
}
