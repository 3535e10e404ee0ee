// The console on a PC: standard input stands for the keyboard (one raw key at a time at a
// terminal, else one byte at a time), the dialogue goes to the terminal or, without one,
// to standard output, and the standard streams keep their order; a test may set the keys
// itself (the simulation's console). The terminal's own calls are the system's
// (pc/native.h).
#include "platform/common/system.h"
#include "platform/pc/pc.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

int pendingByte = -1;              // one byte read ahead from standard input
bool inputEnded = false;
bool lastLineEndedWithCr = false;
int32_t keysSeen = 0;              // the simulation's console input last seen (SimKeysSetCount)

int ReadInputByteRaw(bool wait)
{
    int byte = ReadInputByteNative(wait);
    if (byte == -1)
        inputEnded = true;
    return byte;
}

// The next console byte without consuming it: -1 at the end of input, NoKeyNow when
// none is there yet and wait is false.
int PeekInputByte(bool wait)
{
    if (SimKeysSet())
        return SimPeekKey();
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
    if (SimKeysSet())
        SimTakeKey();
    else
        pendingByte = -1;
}

}  // namespace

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
    if (SimKeysSet() || !OutputIsTerminal())
        return 0;
    int rows = TerminalRows();
    if (rows < 2)
        return 24;
    return static_cast<int16_t>(rows > 1000 ? 1000 : rows);
}

void WriteConsole(const char* text)
{
    size_t length = strlen(text);
    if (SimKeysSet()) {
        SimKeepConsoleOutput(text, static_cast<uint32_t>(length));
        return;
    }
    fflush(stdout);
    WriteTerminal(text, length);
}

void ReadConsoleLine(char* line)
{
    int16_t length = 0;
    bool terminal = !SimKeysSet() && InputIsTerminal();
    if (keysSeen != SimKeysSetCount()) {
        keysSeen = SimKeysSetCount();   // a test's new keys begin with a new line
        lastLineEndedWithCr = false;
    }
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
    PrepareStandardStreams();
    fputs(text, stdout);
}

void WriteError(const char* text)
{
    PrepareStandardStreams();
    fflush(stdout);   // what went to standard output before stays before
    fputs(text, stderr);
    fflush(stderr);
}
