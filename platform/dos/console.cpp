// The palmtop's console and standard streams: keys through DOS functions 07h and 0Bh
// (standard input redirected from a file never waits at its end), the dialogue through
// the BIOS's teletype output, and handles 1 and 2 written at once, so that what goes to
// both keeps its order.
#include "platform/common/system.h"
#include "platform/dos/interrupts.h"
#include "platform/platform.h"

#include <dos.h>
#include <string.h>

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

}  // namespace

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
    CallDosAt(WriteHandle, 1, static_cast<uint16_t>(strlen(text)), text);
}

void WriteError(const char* text)
{
    CallDosAt(WriteHandle, 2, static_cast<uint16_t>(strlen(text)), text);
}
