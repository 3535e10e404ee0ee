// The line-preserving configuration store. Every text it holds is its own copy (a loaded
// line's key and value in the block of its entry), every allocation goes through the
// retrying allocator, and a save writes each line in the normalised form: "key=value",
// "[section]" or the plain text.
#include "config/store.h"

#include "core/decimal.h"
#include "core/format.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

#include <string.h>

namespace {

struct ConfigStore {
    ConfigEntry* head;
    ConfigEntry* tail;
    char* currentSection;   // while loading: the section text the next line joins
    char* loadedPath;       // owned copy of the path of the last load
    bool incomplete;        // a read error cut the last load short: the file must not be saved
    bool restTooLong;       // more follows the Ctrl-Z than is kept: the file must not be saved
    uint8_t* rest;          // owned: the Ctrl-Z that ended the lines and the bytes after it
    uint16_t restLength;
    ConfigText form;        // how the file's text was written (a byte-order mark)
    int16_t longHeaderLine; // the first line that is a section header too long to hold, or 0
    const char* fileSection;   // the section text of the lines ahead of the first header
    // The first entry of the section the last lookup asked for, none after any change of
    // the list: a lookup of the same section starts there, as no entry ahead of it lies in
    // that section.
    ConfigEntry* sectionStart;
};

ConfigStore store = {nullptr, nullptr, nullptr, nullptr, false, false, nullptr, 0, PlainText, 0, nullptr, nullptr};
MemFailHandler memFailHandler = PalMemFail;

// A letter upper-cased (a to z only).
inline char UpperLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Drops the white space at both ends of the text from *text to *end, in place: *text
// moves past the leading blanks, *end back over the trailing ones, which it ends there.
inline void TrimEnds(char** text, char** end)
{
    while (IsTextSpace(**text))
        (*text)++;
    while (*end > *text && IsTextSpace((*end)[-1]))
        (*end)--;
    **end = '\0';
}

// The load could not copy a line (the handler gave up): releases the texts the line had
// already copied, so that the store holds whole lines only, and ends the run.
void LoadFailed(TextFile* file, char* copied, char* alsoCopied)
{
    FreeMemory(copied);
    FreeMemory(alsoCopied);
    CloseText(file);
    FatalExit("Out of mem in LoadConfigFile\n", ExitMachineOrCalcFile);
}

// A header is the first entry of a run of its section (a new section text begins there),
// or an entry with an empty key whose value is its section's name.
bool IsHeaderEntry(const ConfigEntry* entry)
{
    if (entry->section == store.fileSection)
        return false;   // the lines ahead of the first header have none, whatever they say
    if (entry->prev != nullptr && entry->prev->section != entry->section)
        return true;
    return entry->key[0] == '\0' && strcmp(entry->value, entry->section) == 0;
}

// True when a value would read back differently without its quotes: white space or a
// quote at its ends, or a line that would read back as a header (key: empty for a plain
// line).
bool NeedsQuotes(const char* value, const char* key)
{
    size_t length = strlen(value);
    if (length == 0)
        return false;
    char first = value[0];
    char last = value[length - 1];
    if (IsTextSpace(first) || IsTextSpace(last))
        return true;
    if (length >= 2 && first == '\'' && last == '\'')
        return true;
    // A line that begins with '[' and ends with ']' reads back as a header: a plain one
    // of two characters or more, and a key line whose key begins with '['.
    if (last != ']')
        return false;
    return key[0] == '\0' ? length >= 2 && first == '[' : key[0] == '[';
}

// Writes the entry's line: its text, the bytes a NUL hid in it, and the line end.
bool WriteEntry(TextFile* file, const ConfigEntry* entry)
{
    const char* end = entry->hidden != nullptr ? "" : "\n";
    bool written;
    if (IsHeaderEntry(entry)) {
        written = WriteTextFormat(file, "[%s]%s", entry->section, end);
    } else {
        bool plain = entry->key[0] == '\0';
        const char* quote = NeedsQuotes(entry->value, entry->key) ? "'" : "";
        // A plain line's value holds '=' only when its line began with '=': it is written
        // so again, or it would read back split at its own '='.
        if (plain && strchr(entry->value, '=') != nullptr)
            written = WriteTextFormat(file, "=%s%s%s%s", quote, entry->value, quote, end);
        else if (plain)
            written = WriteTextFormat(file, "%s%s%s%s", quote, entry->value, quote, end);
        else
            written = WriteTextFormat(file, "%s=%s%s%s%s", entry->key, quote, entry->value, quote, end);
    }
    if (!written || entry->hidden == nullptr)
        return written;
    return WriteRawBytes(file, entry->hidden, entry->hiddenLength) && WriteText(file, "\n");
}

// Keeps the Ctrl-Z that ended the file's lines and the bytes after it, as they stand.
void KeepRest(TextFile* file)
{
    uint8_t chunk[256];
    for (;;) {
        int32_t got = ReadTextRest(file, chunk, sizeof chunk);
        if (got <= 0)
            return;   // all of it (a read error is reported by the close)
        uint16_t count = static_cast<uint16_t>(got);
        if (store.restTooLong || count > ConfigRestLimit - store.restLength) {
            store.restTooLong = true;
            continue;
        }
        uint8_t* grown = static_cast<uint8_t*>(AllocRetry(static_cast<uint16_t>(store.restLength + count)));
        if (grown == nullptr) {
            store.restTooLong = true;
            continue;
        }
        if (store.restLength > 0)
            memcpy(grown, store.rest, store.restLength);
        memcpy(grown + store.restLength, chunk, count);
        FreeMemory(store.rest);
        store.rest = grown;
        store.restLength = static_cast<uint16_t>(store.restLength + count);
    }
}

// At the end of a line read in several pieces, its last piece trimmed: a line that opens
// with '[' and closes with ']' is a section header too long for the store to hold.
void NoteLongLineEnd(bool opens, int16_t firstLine, const char* lastText)
{
    size_t length = strlen(lastText);
    bool closes = length > 0 ? lastText[length - 1] == ']' : false;
    if (length == 0 && store.tail != nullptr) {
        // The line's last piece held only blanks or its line end: the piece before it closes.
        const char* value = store.tail->value;
        size_t before = strlen(value);
        closes = before > 0 && value[before - 1] == ']' && store.tail->key[0] == '\0';
    }
    if (opens && closes && store.longHeaderLine == 0)
        store.longHeaderLine = firstLine;
}

// Frees the entry's value, or its key, when it is held apart from the entry's block.
void ReleaseValue(ConfigEntry* entry)
{
    if (entry->valueApart)
        FreeMemory(entry->value);
}

void ReleaseKey(ConfigEntry* entry)
{
    if (entry->keyApart)
        FreeMemory(entry->key);
}

void InsertFailed(void* entry, char* key, char* value, char* section)
{
    FreeMemory(entry);
    FreeMemory(key);
    FreeMemory(value);
    FreeMemory(section);
    PrintError("out of mem in InsertConfigEntry\n");
    EndRun(static_cast<int16_t>(ExitInsertFailed));
}

}  // namespace

void* AllocRetry(uint16_t size)
{
    for (;;) {
        void* memory = AllocMemory(size);
        if (memory != nullptr)
            return memory;
        if (memFailHandler(size) == 0)
            return 0;   // no memory (the DOS compiler takes no nullptr in a return)
    }
}

char* DupRetry(const char* text)
{
    uint16_t size = static_cast<uint16_t>(strlen(text) + 1);
    for (;;) {
        char* copy = static_cast<char*>(AllocMemory(size));
        if (copy != nullptr) {
            memcpy(copy, text, size);
            return copy;
        }
        if (memFailHandler(size) == 0)
            return 0;   // no memory (the DOS compiler takes no nullptr in a return)
    }
}

int16_t PalMemFail(uint16_t size)
{
    (void)size;
    FatalExit("PalMemFail: Out of memory !", ExitOutOfMemory);
}

MemFailHandler InstallMemFailHandler(MemFailHandler handler)
{
    MemFailHandler previous = memFailHandler;
    memFailHandler = handler;
    return previous;
}

ConfigEntry* FirstConfigEntry()
{
    return store.head;
}

void AddConfigEntry(char* section, const char* key, const char* value, int16_t line)
{
    // One block for the line: the entry, then its key and its value.
    size_t keySize = strlen(key) + 1;
    size_t valueSize = strlen(value) + 1;
    ConfigEntry* entry = static_cast<ConfigEntry*>(AllocRetry(static_cast<uint16_t>(sizeof(ConfigEntry) + keySize + valueSize)));
    if (entry == nullptr) {
        if (store.tail == nullptr || store.tail->section != section)
            FreeMemory(section);   // a section text that no entry refers to yet
        FatalExit("Out of mem in AddConfigEntry\n", ExitMachineOrCalcFile);
    }
    store.sectionStart = nullptr;
    char* texts = reinterpret_cast<char*>(entry + 1);
    memcpy(texts, key, keySize);
    memcpy(texts + keySize, value, valueSize);
    entry->prev = store.tail;
    entry->next = nullptr;
    entry->section = section;
    entry->key = texts;
    entry->value = texts + keySize;
    entry->keyApart = false;
    entry->valueApart = false;
    entry->line = line;
    entry->hidden = nullptr;
    entry->hiddenLength = 0;
    if (store.tail != nullptr)
        store.tail->next = entry;
    else
        store.head = entry;
    store.tail = entry;
}

void LoadConfigFile(const char* path)
{
    TextFile* file = OpenTextRead(path);
    if (file == nullptr)
        return;
    FreeMemory(store.loadedPath);
    store.loadedPath = DupRetry(path);
    char* section = store.loadedPath != nullptr ? DupRetry(path) : nullptr;
    if (section == nullptr)
        LoadFailed(file, nullptr, nullptr);
    store.currentSection = section;
    store.fileSection = section;
    AddConfigEntry(store.currentSection, "", path, 0);
    char piece[TextLineLimit + 1];
    int16_t line = 0;
    bool pieceOfLongLine = false;
    bool longLineOpens = false;   // the long line being read begins with '['
    int16_t longLineFirst = 0;    // and its first piece's line
    int16_t pieceLength;
    while ((pieceLength = ReadTextLine(file, piece)) >= 0) {
        if (line == 0 && !pieceOfLongLine) {
            // A byte-order mark ahead of the first line: UTF-8's is read past and kept for
            // the save; UTF-16's marks a file the store cannot read.
            const uint8_t* head = reinterpret_cast<const uint8_t*>(piece);
            if (pieceLength >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
                store.form = Utf8WithMark;
                pieceLength = static_cast<int16_t>(pieceLength - 3);
                memmove(piece, piece + 3, static_cast<size_t>(pieceLength) + 1);
                if (pieceLength == 0)
                    continue;
            } else if (pieceLength >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
                store.form = Utf16Text;
            }
        }
        // A line of exactly the piece length ends with a piece that is its line feed alone:
        // that ends the line and is no line of its own.
        bool lineEnded = piece[pieceLength - 1] == '\n';
        bool lineEndOnly = pieceOfLongLine && pieceLength == 1 && lineEnded;
        bool continued = pieceOfLongLine;
        pieceOfLongLine = pieceLength == TextLineLimit && !lineEnded;
        if (lineEndOnly)
            continue;   // the line was whole in its one piece
        line++;
        // A NUL byte ends the text that lookups see; the bytes from it to the line end are
        // kept apart, to be written back.
        int16_t textLength = static_cast<int16_t>(strlen(piece));
        int16_t hiddenLength = static_cast<int16_t>(pieceLength - textLength - (lineEnded ? 1 : 0));
        char* hidden = nullptr;
        if (hiddenLength > 0) {
            hidden = static_cast<char*>(AllocRetry(static_cast<uint16_t>(hiddenLength)));
            if (hidden == nullptr)
                LoadFailed(file, nullptr, nullptr);
            memcpy(hidden, piece + textLength, static_cast<size_t>(hiddenLength));
        }
        // The text without the white space at its ends (the line end among it), in place.
        char* text = piece;
        char* textEnd = piece + textLength;
        TrimEnds(&text, &textEnd);
        size_t length = static_cast<size_t>(textEnd - text);
        if (!continued && pieceOfLongLine) {
            longLineOpens = text[0] == '[';
            longLineFirst = line;
        } else if (continued && !pieceOfLongLine) {
            NoteLongLineEnd(longLineOpens, longLineFirst, text);
        }
        char* newSection = nullptr;
        if (length >= 2 && text[0] == '[' && text[length - 1] == ']') {
            text[length - 1] = '\0';
            text++;
            textEnd--;
            newSection = DupRetry(text);
            if (newSection == nullptr)
                LoadFailed(file, hidden, nullptr);
            // The name read as a line: its key and value without the blanks inside the brackets.
            TrimEnds(&text, &textEnd);
        }
        char* keyText = textEnd;   // the empty text
        char* valueText = text;
        char* equals = static_cast<char*>(memchr(text, '=', static_cast<size_t>(textEnd - text)));
        if (equals != nullptr) {
            // The key ends before the '=' (its start has no white space left); the value
            // begins after the white space that follows it.
            char* keyEnd = equals;
            while (keyEnd > text && IsTextSpace(keyEnd[-1]))
                keyEnd--;
            *keyEnd = '\0';
            keyText = text;
            valueText = equals + 1;
            while (IsTextSpace(*valueText))
                valueText++;
        }
        // One pair of single quotes around a value of two characters or more goes.
        if (textEnd - valueText >= 2 && valueText[0] == '\'' && textEnd[-1] == '\'') {
            textEnd[-1] = '\0';
            valueText++;
        }
        if (newSection != nullptr)
            store.currentSection = newSection;
        AddConfigEntry(store.currentSection, keyText, valueText, line);
        store.tail->hidden = hidden;
        store.tail->hiddenLength = static_cast<uint16_t>(hiddenLength > 0 ? hiddenLength : 0);
    }
    KeepRest(file);
    if (!CloseText(file))
        store.incomplete = true;
}

bool ConfigLoadFailed()
{
    return store.incomplete;
}

int16_t LongHeaderLine()
{
    return store.longHeaderLine;
}

const char* LookupConfigString(const char* section, const char* key, const char* fallback)
{
    const char* value;
    int16_t line, laterLine;
    return FindConfigKey(section, key, 1, &value, &line, &laterLine) != 0 ? value : fallback;
}

int16_t LookupConfigInt(const char* section, const char* key, int16_t fallback)
{
    int16_t number;
    return ReadConfigInteger(LookupConfigString(section, key, "NAN"), &number) ? number : fallback;
}

bool ReadConfigInteger(const char* text, int16_t* value)
{
    bool negative;
    const char* p = SkipSpaceAndSign(text, &negative);
    uint32_t radix = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && strchr("0123456789abcdefABCDEF", p[2]) != nullptr && p[2] != '\0') {
        radix = 16;
        p += 2;
    } else if (p[0] == '0') {
        radix = 8;
    }
    const char* digits = p;
    uint32_t number = 0;
    for (;; p++) {
        uint32_t digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<uint32_t>(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            digit = static_cast<uint32_t>(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            digit = static_cast<uint32_t>(*p - 'A' + 10);
        else
            break;
        if (digit >= radix)
            break;
        number = number * radix + digit;   // modulo 2^32
    }
    const char* stop = p != digits ? p : text;   // no number at all: reading stops at the start
    if (*stop != ' ' && *stop != '\t' && *stop != ';' && *stop != '\0')
        return false;
    if (negative)
        number = 0u - number;
    *value = static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFF));
    return true;
}

bool ConfigHasSection(const char* section)
{
    const char* lastSection = nullptr;
    for (const ConfigEntry* entry = store.head; entry != nullptr; entry = entry->next) {
        if (entry->section == lastSection || entry->section == store.fileSection)
            continue;
        lastSection = entry->section;
        if (strcmp(lastSection, section) == 0)
            return true;
    }
    return false;
}

const char* SectionInOtherCase(const char* section)
{
    const char* lastSection = nullptr;
    for (const ConfigEntry* entry = store.head; entry != nullptr; entry = entry->next) {
        if (entry->section == lastSection || entry->section == store.fileSection)
            continue;
        lastSection = entry->section;
        const char* a = lastSection;
        const char* b = section;
        while (*a != '\0' && UpperLetter(*a) == UpperLetter(*b)) {
            a++;
            b++;
        }
        if (*a == '\0' && *b == '\0' && strcmp(lastSection, section) != 0)
            return lastSection;
    }
    return 0;   // the DOS compiler takes no nullptr in a return
}

namespace {

// A walk over the entries of one section, in the order of the file.
struct SectionWalk {
    const char* section;
    const char* lastSection;   // the section text of the entries the walk stands in
    bool inSection;            // they are of the section
    bool startKnown;           // store.sectionStart is the section's first entry
};

// The section's first entry, or the list's first when the walk must look for it.
ConfigEntry* StartSectionWalk(SectionWalk* walk, const char* section)
{
    walk->section = section;
    walk->lastSection = nullptr;
    walk->inSection = false;
    walk->startKnown = store.sectionStart != nullptr && strcmp(store.sectionStart->section, section) == 0;
    if (!walk->startKnown)
        return store.head;
    walk->lastSection = store.sectionStart->section;
    walk->inSection = true;
    return store.sectionStart;
}

// True when the entry stands in the walk's section. The entries of a run of lines share
// one section text: it is compared once a run.
inline bool InWalkedSection(SectionWalk* walk, ConfigEntry* entry)
{
    if (entry->section != walk->lastSection) {
        walk->lastSection = entry->section;
        walk->inSection = strcmp(walk->lastSection, walk->section) == 0;
        if (walk->inSection && !walk->startKnown) {
            store.sectionStart = entry;
            walk->startKnown = true;
        }
    }
    return walk->inSection;
}

// Counts one more entry of a key into what was found of it.
void CountFinding(ConfigKeyFinding* found, const ConfigEntry* entry)
{
    if (found->count == 0) {
        found->value = entry->value;
        found->line = entry->line;
    } else if (found->count == 1) {
        found->laterLine = entry->line;
    }
    found->count++;
}

}  // namespace

int16_t FindConfigKey(const char* section, const char* key, int16_t enough, const char** value, int16_t* line,
                      int16_t* laterLine)
{
    ConfigKeyFinding found = {nullptr, 0, 0, 0};
    SectionWalk walk;
    for (ConfigEntry* entry = StartSectionWalk(&walk, section); entry != nullptr; entry = entry->next) {
        if (!InWalkedSection(&walk, entry) || entry->key[0] != key[0] || strcmp(entry->key, key) != 0)
            continue;
        CountFinding(&found, entry);
        if (found.count == enough)
            break;
    }
    *value = found.value;
    *line = found.line;
    *laterLine = found.laterLine;
    return found.count;
}

void FindConfigKeys(const char* section, const char* const* keys, int16_t count, ConfigKeyFinding* found)
{
    // The keys by their first byte: firstOf gives the first key's index plus one, nextOf
    // the next key's of the same first byte, so that an entry is held against the keys
    // that may be its own alone.
    uint8_t firstOf[256];
    uint8_t nextOf[ConfigKeysLimit];
    memset(firstOf, 0, sizeof firstOf);
    for (int16_t k = static_cast<int16_t>(count - 1); k >= 0; k--) {
        found[k].value = nullptr;
        found[k].count = 0;
        found[k].line = 0;
        found[k].laterLine = 0;
        if (k >= ConfigKeysLimit)
            continue;
        uint8_t first = static_cast<uint8_t>(keys[k][0]);
        nextOf[k] = firstOf[first];
        firstOf[first] = static_cast<uint8_t>(k + 1);
    }
    SectionWalk walk;
    for (ConfigEntry* entry = StartSectionWalk(&walk, section); entry != nullptr; entry = entry->next) {
        // Every entry goes through the section test, which keeps the section's first.
        if (!InWalkedSection(&walk, entry))
            continue;
        uint8_t first = static_cast<uint8_t>(entry->key[0]);
        for (int16_t k = firstOf[first]; k != 0; k = nextOf[k - 1])
            if (found[k - 1].count < 2 && strcmp(entry->key, keys[k - 1]) == 0)
                CountFinding(&found[k - 1], entry);
    }
}

ConfigText ConfigTextForm()
{
    return store.form;
}

void InsertConfigEntry(const char* section, const char* key, const char* value, ConfigEntry* after)
{
    store.sectionStart = nullptr;
    ConfigEntry* entry = static_cast<ConfigEntry*>(AllocRetry(sizeof(ConfigEntry)));
    if (entry == nullptr)
        InsertFailed(nullptr, nullptr, nullptr, nullptr);
    char* ownSection = nullptr;
    if ((key[0] == '\0' && strcmp(value, section) == 0) || after == nullptr) {
        ownSection = DupRetry(section);
        if (ownSection == nullptr)
            InsertFailed(entry, nullptr, nullptr, nullptr);
    }
    char* keyCopy = DupRetry(key);
    if (keyCopy == nullptr)
        InsertFailed(entry, nullptr, nullptr, ownSection);
    char* valueCopy = DupRetry(value);
    if (valueCopy == nullptr)
        InsertFailed(entry, keyCopy, nullptr, ownSection);
    entry->section = ownSection != nullptr ? ownSection : after->section;
    entry->key = keyCopy;
    entry->value = valueCopy;
    entry->keyApart = true;
    entry->valueApart = true;
    entry->hidden = nullptr;
    entry->hiddenLength = 0;
    entry->prev = after;
    entry->next = after != nullptr ? after->next : store.head;
    entry->line = static_cast<int16_t>(after != nullptr ? after->line + 1 : 1);
    if (entry->next != nullptr)
        entry->next->prev = entry;
    else
        store.tail = entry;
    if (after != nullptr)
        after->next = entry;
    else
        store.head = entry;
    for (ConfigEntry* later = entry->next; later != nullptr; later = later->next)
        later->line++;
}

void SetConfigEntry(const char* section, const char* key, const char* value, int16_t mode)
{
    ConfigEntry* first = store.head;
    while (first != nullptr && strcmp(first->section, section) != 0)
        first = first->next;
    if (first == nullptr) {
        InsertConfigEntry(section, "", section, store.tail);
        InsertConfigEntry(section, key, value, store.tail);
        return;
    }
    ConfigEntry* last = first;
    while (last->next != nullptr && strcmp(last->next->section, section) == 0)
        last = last->next;
    if ((mode & 1) != 0) {
        for (ConfigEntry* entry = first; entry != last->next; entry = entry->next) {
            if (strcmp(entry->key, key) != 0)
                continue;
            char* copy = DupRetry(value);
            if (copy != nullptr) {
                ReleaseValue(entry);
                entry->value = copy;
                entry->valueApart = true;
            }
            return;
        }
    }
    // After the run's last key line, ahead of the comments and blank lines that close it;
    // straight after the run's first line when the run holds no other key line.
    ConfigEntry* at = last;
    while (at != first && at->key[0] == '\0')
        at = at->prev;
    InsertConfigEntry(section, key, value, at);
}

void RemoveConfigSection(const char* section)
{
    store.sectionStart = nullptr;
    ConfigEntry* entry = store.head;
    while (entry != nullptr) {
        if (strcmp(entry->section, section) != 0 || entry->section == store.fileSection) {
            entry = entry->next;
            continue;
        }
        // A run of the section: up to its last key line.
        ConfigEntry* last = entry;
        for (ConfigEntry* e = entry; e != nullptr && e->section == entry->section; e = e->next)
            if (e->key[0] != '\0' || e == entry)
                last = e;
        ConfigEntry* after = last->next;
        ConfigEntry* before = entry->prev;
        char* shared = entry->section;
        bool sectionStays = after != nullptr && after->section == shared;
        for (ConfigEntry* e = entry; e != after;) {
            ConfigEntry* next = e->next;
            ReleaseValue(e);
            ReleaseKey(e);
            FreeMemory(e->hidden);
            FreeMemory(e);
            e = next;
        }
        if (sectionStays && before != nullptr)
            for (ConfigEntry* e = after; e != nullptr && e->section == shared; e = e->next)
                e->section = before->section;   // the lines left join the section above
        if (!sectionStays || before != nullptr)
            FreeMemory(shared);
        if (before != nullptr)
            before->next = after;
        else
            store.head = after;
        if (after != nullptr)
            after->prev = before;
        else
            store.tail = before;
        entry = after;
    }
    int16_t line = 0;
    for (ConfigEntry* e = store.head; e != nullptr; e = e->next)
        e->line = line++;
}

ConfigEntry* LastConfigEntry()
{
    return store.tail;
}

int16_t SaveConfigFile(const char* path)
{
    if (store.incomplete || store.restTooLong)
        return 0;
    TextFile* file = BeginTextReplacement(path);
    if (file == nullptr)
        return 0;
    bool written = store.form != Utf8WithMark || WriteRawBytes(file, "\xEF\xBB\xBF", 3);
    ConfigEntry* entry = store.head;
    if (entry != nullptr && store.loadedPath != nullptr && strcmp(entry->section, store.loadedPath) == 0)
        entry = entry->next;
    for (; entry != nullptr && written; entry = entry->next)
        written = WriteEntry(file, entry);
    if (written && store.restLength > 0)
        written = WriteRawBytes(file, store.rest, store.restLength);
    return EndTextReplacement(file, written, path) ? 1 : 0;
}

void FreeConfig()
{
    // From the last entry back, in the reverse order of the allocations, which the
    // allocator merges fastest; a run's section text goes with the run's first entry.
    ConfigEntry* entry = store.tail;
    while (entry != nullptr) {
        ConfigEntry* prev = entry->prev;
        char* section = prev == nullptr || prev->section != entry->section ? entry->section : nullptr;
        char* hidden = entry->hidden;
        ReleaseValue(entry);
        ReleaseKey(entry);
        FreeMemory(entry);
        FreeMemory(hidden);
        FreeMemory(section);
        entry = prev;
    }
    store.head = nullptr;
    store.tail = nullptr;
    store.sectionStart = nullptr;
    store.currentSection = nullptr;
    store.fileSection = nullptr;
    FreeMemory(store.loadedPath);
    store.loadedPath = nullptr;
    store.incomplete = false;
    FreeMemory(store.rest);
    store.rest = nullptr;
    store.restLength = 0;
    store.restTooLong = false;
    store.form = PlainText;
    store.longHeaderLine = 0;
}
