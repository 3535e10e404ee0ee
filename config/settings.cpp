// The conversion settings: the job section ("file", "start", "SkipHtmlComments"), one
// entry per Calc currency in the values section ("search text,position,factor"), the
// single base currency, and the dialogue that adds placeholder entries.
#include "config/settings.h"

#include "config/defaultcfg.h"
#include "config/store.h"
#include "core/decimal.h"
#include "core/format.h"
#include "core/real.h"
#include "core/report.h"
#include "core/status.h"
#include "platform/platform.h"

#include <string.h>

namespace {

const int16_t FieldCount = 4;   // fields of a value (a currency entry reads three; later ones are ignored)
const int16_t NamesRoom = 160;  // the names a trial lists as lacking in Calc, with their commas
const char PlaceholderEntry[] = "Name,1,1.0";

// The fields of a comma-separated value, found in a working copy of it.
struct Fields {
    char copy[TextLineLimit + 1];   // the value with its separating commas cut; a stored
                                    // value is one line at most
    char* field[FieldCount];    // none where the value has fewer fields
    int16_t count;
    int16_t entryLength;        // characters of the value up to the end of its first field
};

// A copy of text; running out of memory ends the run as it does in the configuration store.
char* CopyText(const char* text)
{
    char* copy = DupRetry(text);
    if (copy == nullptr)
        PalMemFail(static_cast<uint16_t>(strlen(text) + 1));
    return copy;
}

// Splits a copy of value at commas; empty fields are skipped.
void SplitFields(const char* value, Fields* fields)
{
    size_t whole = strlen(value);
    size_t length = whole > static_cast<size_t>(TextLineLimit) ? static_cast<size_t>(TextLineLimit) : whole;
    memcpy(fields->copy, value, length);
    fields->copy[length] = '\0';
    fields->count = 0;
    fields->entryLength = static_cast<int16_t>(whole);
    for (int16_t i = 0; i < FieldCount; i++)
        fields->field[i] = nullptr;
    char* p = fields->copy;
    while (*p != '\0' && fields->count < FieldCount) {
        while (*p == ',')
            p++;
        if (*p == '\0')
            break;
        fields->field[fields->count++] = p;
        while (*p != '\0' && *p != ',')
            p++;
        if (fields->count == 1)
            fields->entryLength = static_cast<int16_t>(p - fields->copy);
        if (*p == ',')
            *p++ = '\0';
    }
}

// The text the messages about an entry print: its value up to the end of its first field.
void FormEntryText(const char* value, const Fields* fields, char* text, int16_t room)
{
    int16_t length = fields->entryLength < room - 1 ? fields->entryLength : static_cast<int16_t>(room - 1);
    memcpy(text, value, static_cast<size_t>(length));
    text[length] = '\0';
}

// A 32-bit decimal integer: optional white space and sign, then digits taken modulo
// 2^32 up to the first other character; no digits read as 0. fits tells whether the
// number, as written, lies from -2^31 to 2^31 - 1.
int32_t ReadDecimalInteger(const char* text, bool* fits = 0)
{
    bool negative;
    text = SkipSpaceAndSign(text, &negative);
    uint32_t number = 0;
    bool large = false;   // past 2^31 - 1 in magnitude
    for (; *text >= '0' && *text <= '9'; text++) {
        uint32_t digit = static_cast<uint32_t>(*text - '0');
        if (number > (0x7FFFFFFFUL - digit) / 10)
            large = true;
        number = number * 10 + digit;
    }
    if (fits != 0)
        *fits = !large;
    if (negative)
        number = 0u - number;
    return static_cast<int32_t>(number);
}

// The capital of a letter a to z; any other character as it is.
inline char UpperLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// An upper-cased copy (letters a to z only), made without the retrying allocator.
char* CopyUpperCase(const char* text)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(AllocMemory(static_cast<uint16_t>(length + 1)));
    if (copy == nullptr)
        return 0;   // no memory (the DOS compiler takes no nullptr in a return)
    for (size_t i = 0; i <= length; i++)
        copy[i] = UpperLetter(text[i]);
    return copy;
}

// True when the text holds a letter, and every letter it holds is a capital.
bool WrittenInCapitals(const char* text)
{
    bool letter = false;
    for (; *text != '\0'; text++) {
        if (*text >= 'a' && *text <= 'z')
            return false;
        letter = letter || (*text >= 'A' && *text <= 'Z');
    }
    return letter;
}

// The line that follows a message about a missing section when the file has one whose
// name differs in the case of its letters alone (into line, room for a line), else empty.
void FormOtherCaseLine(const char* section, char* line, int16_t room)
{
    const char* other = SectionInOtherCase(section);
    if (other == nullptr)
        line[0] = '\0';
    else
        FormatText(line, room, "The file has a section [%s]: section names are matched with their case\n", other);
}

// True when the two texts are alike, letters in any case (a word, a currency's name).
bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (UpperLetter(*a) != UpperLetter(*b))
            return false;
    return *a == *b;
}

// Ends the run with status 3: the section's entry for key holds a value Kambio does not read.
KAMBIO_NO_RETURN void ReportBadEntry(const char* key, const char* section, const char* value)
{
    ReportError(ExitConfigContent, "Bad %s entry in section %s: %s\n", key, section, value);
}

// An on-off setting, the key's value in the section (none: missing): the integer the
// store's integer lookup reads (not 0: on, an empty value 0), or yes/no, true/false,
// on/off in any case; any other value ends the run with status 3. Missing: off.
int16_t ReadSwitch(const char* section, const char* key, const char* value)
{
    if (value == nullptr)
        return 0;
    int16_t number;
    if (ReadConfigInteger(value, &number))
        return number;
    static const char* const Words[] = {"yes", "no", "true", "false", "on", "off"};
    for (int16_t i = 0; i < 6; i++)
        if (SameName(value, Words[i]))
            return i % 2 == 0 ? 1 : 0;
    ReportBadEntry(key, section, value);
}

// The job reads a table, and its entries the last row of numbers (ReadJobSection sets them).
bool tableJob;
bool lastRowJob;

// What CrossBase says of the base's own reading, until the base is known.
struct Crossing {
    bool set;
    char* text;   // owned until the base's record takes it
    bool capitals;
    int16_t position;
    bool byColumn;
    bool reversed;
    double amount;
};
Crossing crossing;

// The other currency of each entry "N per OTHER", as the entry's value holds it.
const char* perOther[CalcSlotCount];

// The other currency's name of an entry "N per OTHER" (N a number above 0; no comma in
// the value), with N in amount; none for any other entry.
const char* FindPerOther(const char* value, double* amount)
{
    if (strchr(value, ',') != 0)
        return 0;
    const char* end = 0;
    *amount = ConvertDecimalText(value, &end);
    if (end == 0 || end == value || !RealIsPositive(*amount) || !RealIsFinite(*amount))
        return 0;
    while (IsTextSpace(*end))
        end++;
    if ((end[0] != 'p' && end[0] != 'P') || (end[1] != 'e' && end[1] != 'E') || (end[2] != 'r' && end[2] != 'R') ||
        !IsTextSpace(end[3]))
        return 0;
    end += 3;
    while (IsTextSpace(*end))
        end++;
    return *end != '\0' ? end : static_cast<const char*>(0);
}

// True when the text, after white space and a sign, begins with no digit: no offset.
bool HoldsNoOffset(const char* text)
{
    bool negative;
    const char* p = SkipSpaceAndSign(text, &negative);
    return !(*p >= '0' && *p <= '9');
}

// The factor field: a decimal number, or "/N" (N a decimal number, 1 when left out) for
// a rate quoted the other way round, as the base's price of N units. Gives the number,
// 0 when there is none; reversed tells which form it was.
double ReadFactor(const char* field, bool* reversed)
{
    const char* p = field;
    while (IsTextSpace(*p))
        p++;
    *reversed = *p == '/';
    if (!*reversed)
        return ConvertDecimalText(field, nullptr);
    p++;
    while (IsTextSpace(*p))
        p++;
    if (*p == '\0')
        return 1.0;
    return ConvertDecimalText(p, nullptr);
}

// The keys of the job section, found in one walk of the file.
enum JobKey { FileKey, StartKey, SkipKey, EndKey, MarkKey, WholeKey, AcceptKey, LastStartKey, CellsKey, RowKey,
              CrossKey, JobKeyCount };
const char* const JobKeys[JobKeyCount] = {"file", "start", "SkipHtmlComments", "end", "DecimalMark", "WholeWords",
                                          "AcceptDoubtful", "LastStart", "Cells", "Row", "CrossBase"};

void ReadJobSection(JobSettings* job, const char* path)
{
    ConfigKeyFinding found[JobKeyCount];
    FindConfigKeys(job->section, JobKeys, JobKeyCount, found);
    const char* file = found[FileKey].value;
    if (file == nullptr) {
        char otherCase[TextLineLimit + 80];
        FormOtherCaseLine(job->section, otherCase, sizeof otherCase);
        ReportError(ExitConfigContent, "missing file entry in %s section of%s\n%s", job->section, path, otherCase);
    }
    job->dataFile = CopyText(file);

    const char* start = found[StartKey].value;
    if (start != nullptr) {
        Fields fields;
        SplitFields(start, &fields);
        // A start text alone, with no offset before it, is read from the file's start.
        if (fields.count == 1 && HoldsNoOffset(fields.field[0])) {
            job->startText = CopyText(fields.field[0]);
        } else if (fields.count >= 1) {
            // Offsets from 0 to 2^31 - 1; a larger one is refused, never taken modulo 2^32.
            bool fits;
            job->startOffset = ReadDecimalInteger(fields.field[0], &fits);
            if (job->startOffset < 0 || !fits) {
                char text[TextLineLimit + 1];
                FormEntryText(start, &fields, text, sizeof text);
                ReportBadEntry(JobKeys[StartKey], job->section, text);
            }
        }
        if (fields.count >= 2)
            job->startText = CopyText(fields.field[1]);
    }
    job->skipComments = ReadSwitch(job->section, JobKeys[SkipKey], found[SkipKey].value);
    const char* end = found[EndKey].value;
    if (end != nullptr && end[0] != '\0')
        job->endText = CopyText(end);

    const char* mark = found[MarkKey].value;
    if (mark != nullptr) {
        if (strcmp(mark, ",") != 0 && strcmp(mark, ".") != 0)
            ReportBadEntry(JobKeys[MarkKey], job->section, mark);
        job->decimalMark = mark[0];
    }
    job->wholeWords = ReadSwitch(job->section, JobKeys[WholeKey], found[WholeKey].value);
    job->acceptDoubtful = ReadSwitch(job->section, JobKeys[AcceptKey], found[AcceptKey].value);
    job->lastStart = ReadSwitch(job->section, JobKeys[LastStartKey], found[LastStartKey].value);

    // A table: the cell separator, and which row its entries read.
    const char* cells = found[CellsKey].value;
    if (cells != nullptr && cells[0] != '\0') {
        if (SameName(cells, "tab"))
            job->cellSeparator = '\t';
        else if (strlen(cells) == 1 && strchr(",;|", cells[0]) != nullptr)
            job->cellSeparator = cells[0];
        else
            ReportBadEntry(JobKeys[CellsKey], job->section, cells);
    }
    const char* row = found[RowKey].value;
    if (row != nullptr && row[0] != '\0') {
        if (!SameName(row, "first") && !SameName(row, "last"))
            ReportBadEntry(JobKeys[RowKey], job->section, row);
        job->lastRow = SameName(row, "last") ? 1 : 0;
        if (job->cellSeparator == 0)
            ReportError(ExitConfigContent, "Row=%s in section %s reads a table: set Cells= too\n", row, job->section);
    }
    tableJob = job->cellSeparator != 0;
    lastRowJob = job->lastRow != 0;

    // CrossBase=NAME,TEXT,POSITION[,/N]: the page's own base currency, named, and where the
    // page gives the configuration's base currency's number (the other way round, for N
    // units, with /N), through which every other number is crossed.
    crossing.set = false;
    const char* cross = found[CrossKey].value;
    if (cross != nullptr && cross[0] != '\0') {
        Fields fields;
        SplitFields(cross, &fields);
        bool byColumn = fields.count >= 3 && SameName(fields.field[2], "column");
        int32_t position = fields.count >= 3 ? ReadDecimalInteger(fields.field[2]) : 0;
        bool reversed = false;
        double amount = fields.count >= 4 ? ReadFactor(fields.field[3], &reversed) : 1.0;
        bool good = fields.count >= 3 && (byColumn ? tableJob : position >= -1L * NumbersBeforeLimit && position <= 32767L &&
                                                                    position != 0 && !(position < 0 && lastRowJob)) &&
                    RealIsPositive(amount) && RealIsFinite(amount) && (reversed || (!RealBelow(amount, 1.0) && !RealBelow(1.0, amount)));
        if (!good)
            ReportBadEntry(JobKeys[CrossKey], job->section, cross);
        job->crossName = CopyText(fields.field[0]);
        crossing.text = CopyUpperCase(fields.field[1]);
        crossing.capitals = WrittenInCapitals(fields.field[1]);
        crossing.position = static_cast<int16_t>(byColumn ? 0 : position);
        crossing.byColumn = byColumn;
        crossing.reversed = reversed;
        crossing.amount = amount;
        crossing.set = true;
    }
}

// Fills the record from the fields of its entry; gives the message of the entry's first
// fault, or none.
const char* ReadEntryFields(CurrencyRecord* record, const Fields* fields)
{
    const char* const BadlyFormed = "Badly formed cfg entry: %s\n";
    if (fields->count < 1)
        return BadlyFormed;
    record->searchText = CopyUpperCase(fields->field[0]);
    if (record->searchText == nullptr || fields->count < 2)
        return BadlyFormed;
    record->capitalText = WrittenInCapitals(fields->field[0]);
    // The position "column" (a word, which no digit reads): the table's column its text heads.
    const char* word = fields->field[1];
    while (IsTextSpace(*word))
        word++;
    record->byColumn = SameName(word, "column");
    if (record->byColumn && !tableJob)
        return "Position column needs Cells= in the job section, which reads the file as a table: cfg entry %s\n";
    // -1 to -NumbersBeforeLimit, written with the sign: a number before the text.
    int32_t position = ReadDecimalInteger(fields->field[1]);
    bool before = position < 0 && position >= -1L * NumbersBeforeLimit && !HoldsNoOffset(fields->field[1]);
    bool minus = false;
    SkipSpaceAndSign(fields->field[1], &minus);
    record->position = static_cast<int16_t>(static_cast<uint16_t>(position & 0xFFFF));
    if (minus && position < -1L * NumbersBeforeLimit)
        return "Position value must be from -8 to -1 for a number before the text in cfg entry %s\n";
    if (record->position < 0 && !(before && minus))
        return "Postion value must be > 0 for cfg entry %s\n";
    if (record->position < 0 && lastRowJob)
        return "With Row=last a position counts the row's cells from its first: it must be above 0 in cfg entry %s\n";
    if (fields->count < 3)
        return "Missing multiplication factor in cfg entry %s\n";
    record->factor = ReadFactor(fields->field[2], &record->reversed);
    if (record->reversed && record->position == 0 && !record->byColumn)
        return "The base currency cannot have a /N factor in cfg entry %s\n";
    if (!RealIsPositive(record->factor))
        return " Multiplication Factor must be greater than 0.0 in cfg entry %s\n";
    if (!RealIsFinite(record->factor))
        return "Multiplication Factor too large in cfg entry %s\n";
    return 0;
}

// Reads the entry of one InCalc slot; base is the slot of the first base found, or -1.
// A faulty entry leaves the slot InCalc (a trial goes on with the others).
void ReadCurrencyEntry(CurrencyRecord* records, int16_t slot, const char* value, int16_t* base)
{
    CurrencyRecord* record = &records[slot];
    perOther[slot] = FindPerOther(value, &record->perAmount);
    if (perOther[slot] != 0) {
        // An amount of another currency: no reading of its own, its other one resolved
        // once every entry is read.
        record->searchText = CopyText(value);   // as written: the trial and the messages show it
        record->state = Derived;
        return;
    }
    Fields fields;
    SplitFields(value, &fields);
    const char* fault = ReadEntryFields(record, &fields);
    bool isBase = record->position == 0 && !record->byColumn;
    if (fault == nullptr && isBase && *base >= 0 && strcmp(records[*base].name, record->name) != 0)
        fault = "More than one base currency defined: %s\n";
    if (fault != nullptr) {
        char text[TextLineLimit + 1];
        FormEntryText(value, &fields, text, sizeof text);
        ReportFault(slot, ExitConfigContent, fault, text);
    } else if (!isBase) {
        record->state = Configured;
    } else {
        if (*base < 0)
            *base = slot;
        record->state = Base;
    }
}

// A trial keeps the keys of the values section that name no Calc currency (leaving out
// the comment lines that hold '='), to list them.
char namesCalcLacks[NamesRoom];

void KeepNamesCalcLacks(const CurrencyRecord* records, const char* valuesSection)
{
    namesCalcLacks[0] = '\0';
    size_t length = 0;
    for (const ConfigEntry* entry = FirstConfigEntry(); entry != nullptr; entry = entry->next) {
        if (strcmp(entry->section, valuesSection) != 0 || entry->key[0] == '\0' || entry->key[0] == ';')
            continue;
        bool inCalc = false;
        for (int16_t slot = 0; slot < CalcSlotCount && !inCalc; slot++)
            inCalc = records[slot].state != Empty && strcmp(records[slot].name, entry->key) == 0;
        size_t more = strlen(entry->key) + (length > 0 ? 2 : 0);
        if (inCalc || length + more + 4 >= sizeof namesCalcLacks) {
            if (!inCalc && length + 4 < sizeof namesCalcLacks && strstr(namesCalcLacks, "...") == nullptr)
                strcat(namesCalcLacks, length > 0 ? ", ..." : "...");
            continue;
        }
        if (length > 0)
            strcat(namesCalcLacks, ", ");
        strcat(namesCalcLacks, entry->key);
        length = strlen(namesCalcLacks);
    }
}

// Asks whether to add a placeholder entry for the slot; true when one was added.
bool OfferPlaceholder(const char* valuesSection, const char* name)
{
    WriteConsole("No config file entry found in section '");
    WriteConsole(valuesSection);
    WriteConsole("' for currency '");
    WriteConsole(name);
    WriteConsole("'\n\r");
    WriteConsole("Add a new entry to cfg file (y\\n)? ");
    char answer[ConsoleLineLimit + 1];
    ReadConsoleLine(answer);
    WriteConsole("\r\n");
    if (answer[0] != 'y' && answer[0] != 'Y')
        return false;
    SetConfigEntry(valuesSection, name, PlaceholderEntry, 2);
    return true;
}

// A save of the configuration file cut short between its last two steps (the old file
// deleted, the new one not yet renamed) is finished before the file is read; the new one
// was renamed to its name only once it was written and closed whole.
void FinishCutShortSave(const char* path)
{
    int16_t waiting = OpenWaitingReplacement(path);
    if (waiting == NoFile)
        return;
    CloseBinary(waiting);
    char name[KAMBIO_MAX_PATH];
    FormReplacementName(path, name);
    const char* shown = ShownPath(path);
    if (InTrial()) {
        PrintOutput("%s holds a save of %s that was cut short; a real run puts it in its place first\n",
                    ShownPath(name), shown);
        EndRun(ExitSuccess);
    }
    if (!FinishReplacement(path))
        ReportError(ExitConfigContent, UnableToOpenText, shown);
    PrintOutput("Finished the save that was cut short: %s is now %s\n", ShownPath(name), shown);
}

}  // namespace

bool FormConfigPath(char* path)
{
    int16_t set = GetConfigPathSet(path);
    if (set != ConfigPathNotSet)
        return set == ConfigPathSet;
    char program[KAMBIO_MAX_PATH];
    char drive[KAMBIO_MAX_PATH];
    char directory[KAMBIO_MAX_PATH];
    char name[KAMBIO_MAX_PATH];
    char extension[KAMBIO_MAX_PATH];
    if (!GetProgramPath(program))
        strcpy(program, "KAMBIO.EXE");   // not found: the current directory
    SplitPath(program, drive, directory, name, extension);
    if (!JoinPath(path, drive, directory, name, ".cfg"))
        strcpy(path, "KAMBIO.CFG");
    return true;
}

const char* NamesCalcLacks()
{
    return namesCalcLacks;
}

void ReadStoredSettings(CurrencyRecord* records, JobSettings* job, const char* shown)
{
    ReadJobSection(job, shown);

    // The job section is a line of the file, so its name and the V fit in a line.
    size_t sectionLength = strlen(job->section);
    char valuesSection[TextLineLimit + 2];
    if (sectionLength > static_cast<size_t>(TextLineLimit))
        sectionLength = TextLineLimit;
    memcpy(valuesSection, job->section, sectionLength);
    valuesSection[sectionLength] = 'V';
    valuesSection[sectionLength + 1] = '\0';

    // The entries of the currencies in Calc, found in one walk of the section.
    const char* names[CalcSlotCount];
    int16_t named[CalcSlotCount];
    int16_t nameCount = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* record = &records[slot];
        record->placeholder = false;
        record->capitalText = false;
        record->byColumn = false;
        record->perSlot = -1;
        record->crossing = false;
        record->entryLine = 0;
        record->laterEntryLine = 0;
        if (record->state != InCalc)
            continue;
        names[nameCount] = record->name;
        named[nameCount++] = slot;
    }
    ConfigKeyFinding found[CalcSlotCount];
    FindConfigKeys(valuesSection, names, nameCount, found);
    int16_t base = -1;
    for (int16_t n = 0; n < nameCount; n++) {
        int16_t slot = named[n];
        CurrencyRecord* record = &records[slot];
        const char* value = found[n].value;
        int16_t entries = found[n].count;
        record->entryLine = found[n].line;
        record->laterEntryLine = found[n].laterLine;
        if (entries == 0)
            continue;
        if (entries > 1)
            ReportWarning("%s has two entries in [%s], in lines %d and %d: line %d is used\n", record->name,
                          valuesSection, record->entryLine, record->laterEntryLine, record->entryLine);
        if (strcmp(value, PlaceholderEntry) == 0) {
            // The entry the questions added, not edited yet: it would take a word of the page.
            record->placeholder = true;
            ReportWarning("%s=%s in [%s] is a placeholder to edit: %s is not converted\n", record->name, value,
                          valuesSection, record->name);
            continue;
        }
        ReadCurrencyEntry(records, slot, value, &base);
    }
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        if (records[slot].state != Derived)
            continue;
        int16_t other = 0;
        while (other < CalcSlotCount && !((records[other].state == Base || records[other].state == Configured) &&
                                          SameName(records[other].name, perOther[slot])))
            other++;
        if (other == CalcSlotCount && !(job->crossName != 0 && SameName(job->crossName, perOther[slot]))) {
            ReportFault(slot, ExitConfigContent, "%s=%s names %s, which gets no rate of its own in [%s]\n",
                        records[slot].name, records[slot].searchText, perOther[slot], valuesSection);
            records[slot].state = InCalc;
            continue;
        }
        records[slot].perSlot = other;   // CalcSlotCount: the page's own base
    }
    if (crossing.set && base >= 0) {
        CurrencyRecord* anchor = &records[base];
        FreeMemory(anchor->searchText);
        anchor->searchText = crossing.text;
        crossing.text = 0;
        anchor->capitalText = crossing.capitals;
        anchor->position = crossing.position;
        anchor->byColumn = crossing.byColumn;
        anchor->reversed = crossing.reversed;
        anchor->perAmount = crossing.amount;
        anchor->crossing = true;
        anchor->state = Configured;
    }
    FreeMemory(crossing.text);
    crossing.text = 0;
    if (base < 0) {
        char otherCase[TextLineLimit + 80];   // emptied below: an initializer keeps a zeroed image in the file
        otherCase[0] = '\0';
        if (!ConfigHasSection(valuesSection))
            FormOtherCaseLine(valuesSection, otherCase, sizeof otherCase);
        ReportFault(-1, ExitConfigContent, "No base currency found in section %s of cfg file\n%s", job->section, otherCase);
    }

    if (InTrial())
        KeepNamesCalcLacks(records, valuesSection);
}

int16_t ReadConversionSettings(CurrencyRecord* records, JobSettings* job)
{
    char path[KAMBIO_MAX_PATH];
    if (!FormConfigPath(path))
        ReportError(ExitConfigContent, "KAMBIO_CFG names a path longer than %d characters: %s\n", MaxPathLength - 1,
                    ConfigPathSetting());
    const char* shown = ShownPath(path);
    // A file the user named is used or refused, never replaced by another.
    const char* named = ConfigPathSetting() != nullptr ? "It is the file KAMBIO_CFG names: set KAMBIO_CFG to a file "
                                                         "Kambio can read, or unset it\n" : "";
    FinishCutShortSave(path);
    TextFile* probe = OpenTextRead(path);
    if (probe == nullptr && FileExists(path))
        ReportError(ExitConfigContent, "Unable to open %s\n%s", shown, named);   // never replaced by the default
    if (probe == nullptr) {
        PrintError("No configuration file found\n");
        if (InTrial())
            ReportError(ExitMachineOrCalcFile,
                        "A real run would create %s with an entry for each currency\n"
                        "in Calc, for you to edit, and end with status 1\n", shown);
        WriteDefaultConfig(path, records);
        ReportWarning("Edit %s to set the default currency\nand the input currency data\n", shown);
        return 1;
    }
    CloseText(probe);
    LoadConfigFile(path);
    if (ConfigLoadFailed())
        ReportError(ExitConfigContent, "Error reading %s\n%s", shown, named);
    if (ConfigTextForm() == Utf16Text)
        ReportError(ExitConfigContent, "%s is UTF-16 (Unicode) text: save it as plain text\n", shown);
    if (LongHeaderLine() != 0)
        ReportError(ExitConfigContent,
                    "The section header in line %d of %s is too long: a section name has at most %d characters\n",
                    LongHeaderLine(), shown, TextLineLimit - 2);
    ReadStoredSettings(records, job, shown);

    // A trial asks nothing: its report lists the currencies without an entry, and the
    // entries that name no Calc currency.
    char valuesSection[TextLineLimit + 2];
    FormatText(valuesSection, sizeof valuesSection, "%sV", job->section);
    int16_t added = 0;
    if (!InTrial())
        for (int16_t slot = 0; slot < CalcSlotCount; slot++)
            if (records[slot].state == InCalc && !records[slot].placeholder &&
                OfferPlaceholder(valuesSection, records[slot].name))
                added++;

    if (added > 0 && SaveConfigFile(path) == 0) {
        PrintError("Error writing %s: the new entries were not saved\n", shown);
        PrintFileFailureCause();
    }
    FreeConfig();
    return 0;
}
