// Windows's console calls under pc/console.cpp: a console's keys through
// the console API (one key, unechoed, as DOS function 07h gives it), its rows, and the
// dialogue written to it; standard input that is no console read a byte at a time.
#include "platform/pc/native.h"
#include "platform/win32/system.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {

HANDLE consoleOutput = INVALID_HANDLE_VALUE;   // CONOUT$, for a dialogue whose standard output is redirected

bool IsConsole(DWORD which)
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The character of a key event, as a PC terminal sends it: the key's character, the
// Left arrow as a backspace (it takes the last character away), nothing for other keys.
int CharacterOf(const KEY_EVENT_RECORD* key)
{
    if (!key->bKeyDown)
        return -1;
    if (key->wVirtualKeyCode == VK_LEFT)
        return 0x08;
    unsigned char c = static_cast<unsigned char>(key->uChar.AsciiChar);
    return c != 0 ? c : -1;
}

}  // namespace

void PrepareStandardStreams()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool InputIsTerminal()
{
    return IsConsole(STD_INPUT_HANDLE);
}

bool OutputIsTerminal()
{
    return IsConsole(STD_OUTPUT_HANDLE);
}

int TerminalRows()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

int ReadInputByteNative(bool wait)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (InputIsTerminal()) {
        for (;;) {
            DWORD events = 0;
            if (!wait && (!GetNumberOfConsoleInputEvents(input, &events) || events == 0))
                return NoKeyNow;
            INPUT_RECORD record;
            DWORD read = 0;
            if (!ReadConsoleInputA(input, &record, 1, &read) || read == 0)
                return -1;
            if (record.EventType == KEY_EVENT) {
                int c = CharacterOf(&record.Event.KeyEvent);
                if (c >= 0)
                    return c;
            }
        }
    }
    if (!wait && GetFileType(input) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) && available == 0)
            return NoKeyNow;   // a pipe with nothing in it yet (a closed one reads as its end)
    }
    unsigned char byte = 0;
    DWORD got = 0;
    if (!ReadFile(input, &byte, 1, &got, nullptr) || got == 0)
        return -1;
    return byte;
}

void WriteTerminal(const char* text, size_t length)
{
    HANDLE to = GetStdHandle(STD_OUTPUT_HANDLE);
    if (InputIsTerminal() && !OutputIsTerminal()) {
        if (consoleOutput == INVALID_HANDLE_VALUE)
            consoleOutput = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (consoleOutput != INVALID_HANDLE_VALUE)
            to = consoleOutput;
    }
    while (length > 0) {
        DWORD put = 0;
        if (!WriteFile(to, text, static_cast<DWORD>(length), &put, nullptr) || put == 0)
            return;
        text += put;
        length -= static_cast<size_t>(put);
    }
}
