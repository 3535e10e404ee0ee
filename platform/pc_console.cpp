// The console of the PC platforms: standard input stands for the keyboard (one raw key at
// a time at a terminal, else one byte at a time), and the dialogue goes to the terminal
// or, without one, to standard output; a test may set the keys itself. Each system's own
// calls are in host_console.cpp (Linux) and win32_console.cpp (Windows).
#include "platform/host_internal.h"
#include "platform/host_sim.h"
#include "platform/internal.h"
#include "platform/platform.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    int byte = ReadInputByteNative(wait);
    if (byte == -1)
        inputEnded = true;
    return byte;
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
    if (simInputSet || !OutputIsTerminal())
        return 0;
    int rows = TerminalRows();
    if (rows < 2)
        return 24;
    return static_cast<int16_t>(rows > 1000 ? 1000 : rows);
}

void WriteConsole(const char* text)
{
    size_t length = strlen(text);
    if (simInputSet) {
        AppendText(&consoleOutput, &consoleOutputLength, text, length);
        return;
    }
    fflush(stdout);
    WriteTerminal(text, length);
}

void ReadConsoleLine(char* line)
{
    int16_t length = 0;
    bool terminal = !simInputSet && InputIsTerminal();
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
