// The simulation's console: the keys a test sets in place of standard input, those the
// simulated palmtop's keyboard handler leaves behind, and the console output kept
// meanwhile.
#include "platform/sim/sim.h"

#include <stdlib.h>
#include <string.h>

namespace {

bool keysSet = false;
int32_t keysSetCount = 0;          // times SimSetConsoleInput was called
char* keys = nullptr;              // keys waiting, owned
size_t keysLength = 0;
size_t keysTaken = 0;
char* output = nullptr;            // console output kept while keysSet, owned
size_t outputLength = 0;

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

}  // namespace

void SimSetConsoleInput(const char* text)
{
    free(keys);
    keys = nullptr;
    keysLength = 0;
    keysTaken = 0;
    free(output);
    output = nullptr;
    outputLength = 0;
    keysSet = text != nullptr;
    keysSetCount++;
    if (text != nullptr)
        AppendText(&keys, &keysLength, text, strlen(text));
}

const char* SimConsoleOutput()
{
    return output != nullptr ? output : "";
}

void SimAppendConsoleInput(const char* more)
{
    if (keysSet)
        AppendText(&keys, &keysLength, more, strlen(more));
}

bool SimKeysSet()
{
    return keysSet;
}

int32_t SimKeysSetCount()
{
    return keysSetCount;
}

int SimPeekKey()
{
    return keysTaken < keysLength ? static_cast<unsigned char>(keys[keysTaken]) : -1;
}

void SimTakeKey()
{
    if (keysTaken < keysLength)
        keysTaken++;
}

void SimKeepConsoleOutput(const char* text, uint32_t length)
{
    AppendText(&output, &outputLength, text, length);
}
