// The configuration store: one INI-like text file held in memory as a doubly linked list
// of its lines, looked up by section and key, extended beside the keys of a section and
// written back line for line. One store per program.
#ifndef KAMBIO_STORE_H
#define KAMBIO_STORE_H

#include "platform/platform.h"

#include <stdint.h>

struct ConfigEntry {
    ConfigEntry* prev;
    ConfigEntry* next;
    char* section;   // shared by every entry of one run of consecutive lines of a section
    char* key;       // owned: the text before the first '=', empty for any other line
    char* value;     // owned: the text after the first '=', or the whole line
    // A line loaded from the file holds its key and value in the entry's own block; an
    // entry inserted, and a value set anew, hold theirs apart (each freed on its own).
    bool keyApart;
    bool valueApart;
    int16_t line;    // 0 for the entry standing for the file itself, then 1, 2, ...
    // owned: the bytes of the line from a NUL byte in it up to its line end, which no
    // lookup sees and a save writes back after the line's text; none for most lines
    char* hidden;
    uint16_t hiddenLength;
};

// The memory-failure handler: takes the size of the allocation that failed and gives
// nonzero to have it tried again, 0 to give up.
typedef int16_t (*MemFailHandler)(uint16_t size);

// Loads the file at path, adding one entry per line after an entry for the file itself,
// and keeps what follows a Ctrl-Z that ends its lines; a file that cannot be opened
// leaves the store as it was.
void LoadConfigFile(const char* path);

// True when a read error cut the last load short.
bool ConfigLoadFailed();

// The first line of the file that begins with '[' and ends with ']' but is longer than a
// line the store holds (TextLineLimit characters): a section header whose name it cannot
// hold, which reads as plain lines of the section above it. 0 when there is none.
int16_t LongHeaderLine();

// Gives the stored value of the first entry with that section and key, or fallback.
const char* LookupConfigString(const char* section, const char* key, const char* fallback);

// Gives the value read as an integer (prefix 0x hexadecimal, 0 octal, else decimal) in its
// low 16 bits, when the number is followed by a space, a tab, a ';' or the end; else fallback.
int16_t LookupConfigInt(const char* section, const char* key, int16_t fallback);
// Reads text as LookupConfigInt reads a value; false when it would give its fallback.
bool ReadConfigInteger(const char* text, int16_t* value);

// True when a line of the file stands in the section.
bool ConfigHasSection(const char* section);
// The name of a section of the file that differs from section in the case of its letters
// alone, or none.
const char* SectionInOtherCase(const char* section);
// How many entries the section has for the key, counted up to enough: value and line give
// the first one's value and line (none and 0 when there is none), laterLine the second
// one's line (0 when there is none).
int16_t FindConfigKey(const char* section, const char* key, int16_t enough, const char** value, int16_t* line,
                      int16_t* laterLine);

const int16_t ConfigKeysLimit = 255;   // the most keys FindConfigKeys looks for (its chains count in bytes)

// What FindConfigKeys found of one key: as FindConfigKey gives it with enough 2.
struct ConfigKeyFinding {
    const char* value;   // the first entry's value, none when count is 0
    int16_t count;       // the key's entries in the section, up to 2
    int16_t line;        // the first entry's line, or 0
    int16_t laterLine;   // the second entry's line, or 0
};

// Finds each of the count keys (the same key may stand more than once) in the section,
// in one walk of the entries: found[k] is what FindConfigKey(section, keys[k], 2, ...)
// gives, for the first ConfigKeysLimit keys (a key after them is found nowhere).
void FindConfigKeys(const char* section, const char* const* keys, int16_t count, ConfigKeyFinding* found);

// How the loaded file's text was written: plain, after a UTF-8 byte-order mark (which a
// save writes again), or as UTF-16 (after its mark), which the store cannot read.
enum ConfigText { PlainText, Utf8WithMark, Utf16Text };
ConfigText ConfigTextForm();

// Mode bit 0 set: replace the value of the key's first line in the section's first run.
// Otherwise (or when there is none) add a key line after the last key line of that run,
// or a header and the key line at the end when the section is not in the store.
void SetConfigEntry(const char* section, const char* key, const char* value, int16_t mode);

// Inserts copies of key and value after the entry given (none: at the head) and renumbers
// the lines after it. A handler that gives up ends the run with status 255.
void InsertConfigEntry(const char* section, const char* key, const char* value, ConfigEntry* after);

// Appends an entry that holds copies of key and value in its own block and shares
// section. A handler that gives up ends the run through FatalExit with status 1.
void AddConfigEntry(char* section, const char* key, const char* value, int16_t line);

// Removes the section's lines: each run of it from its header through its last key line
// (the comments and blank lines after that, which stand above the next header, stay).
void RemoveConfigSection(const char* section);

// The last entry of the store, for appending after it; none while it is empty.
ConfigEntry* LastConfigEntry();

// Writes every line but the file's own entry to path as DOS text, then the bytes from a
// Ctrl-Z that ended the file's lines on as they stood, through a new file beside it that
// takes its place once whole; 1 when the file was written, 0 when it could not be (path
// is then as it was). A store whose load met a read error, or could not keep every byte
// after a Ctrl-Z, is never saved.
int16_t SaveConfigFile(const char* path);

// Releases every entry and text; the store is empty again.
void FreeConfig();

// Allocation and text copy that retry while the handler asks for it; none when it gives up.
void* AllocRetry(uint16_t size);
char* DupRetry(const char* text);

// The default handler: ends the run with "PalMemFail: Out of memory !" and status 99.
int16_t PalMemFail(uint16_t size);

// Puts handler in the handler slot and gives the one that was there.
MemFailHandler InstallMemFailHandler(MemFailHandler handler);

// The first entry of the store, for walking it; none while it is empty.
ConfigEntry* FirstConfigEntry();

#endif
