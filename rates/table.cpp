// The reading of the rate file as a table (see table.h): a line at a time into a row,
// split into cells; the headers of the entries by column followed as the rows pass, the
// row each entry reads chosen, and each entry's cell read whole as one number.
#include "rates/table.h"

#include "rates/matchers.h"
#include "rates/numbers.h"
#include "rates/stepcache.h"
#include "rates/values.h"
#include "core/report.h"
#include "core/status.h"

#include <string.h>

namespace {

struct Row {
    uint8_t bytes[RowRoom];
    int16_t length;     // the bytes kept of the line, its line end aside
    bool cut;           // the line was longer than the room, or had more cells than a row holds
    uint32_t at;        // the file offset of its first byte
    int16_t cellCount;
    int16_t cellStart[RowCellLimit + 1];   // where each cell begins; a cell ends one byte
                                           // before the next one begins (at its separator)
};

// The two rows a table is read into (the chosen row stays in one while the next is read),
// some 5 KB: taken from the heap for the table's reading (TakeTableRows), so that a run
// that reads none neither holds them nor has them cleared at its start.
Row* rowRoom = 0;

struct Table {
    ByteStream* stream;
    const JobSettings* job;
    CurrencyRecord* records;
    const char* valuesSection;
    uint8_t separator;
    const char* endText;      // the text at which the table ends, or none
    const char* endAt;        // the next character of it expected
    int16_t endLength;
    bool atEnd;               // the file's end or the end text was met
    bool longNamed;           // a line longer than the row's room was named
    Row* row;                 // the row being read
    Row* chosen;              // Row=last: the last row of numbers so far, or none
    uint32_t firstRowAt;      // the file offset of the table's first row
    int32_t rowNumber;        // rows read so far
    int32_t rowNumberOfHeader;   // the last header row's number
    int32_t keptHeaders;      // Row=last: the header row the chosen row's columns were kept after
    bool beginsColumnText[256];   // the capital bytes an entry by column's text begins with
    // By slot:
    int16_t column[CalcSlotCount];         // an entry by column: the column its last header gave it; -1: none yet
    uint32_t headerAt[CalcSlotCount];      // the file offset of that header cell
    int32_t headerRow[CalcSlotCount];      // the number of the row that last gave it its column
    bool waiting[CalcSlotCount];           // Row=first: its header was met, its row not yet
    bool done[CalcSlotCount];              // its cell was read, or found missing
    int16_t chosenColumn[CalcSlotCount];   // Row=last: the column it reads in the chosen row; -1: none
    char headerContext[CalcSlotCount][ContextLength + 1];   // a trial: the page around its header
    // Row=last, once the table is read: the chosen row's file offset and its first cell as
    // the page writes it (the rows are given back then).
    bool chosenKept;
    uint32_t chosenAt;
    char chosenLabel[DoubtWordLength + 1];
};

// Set by ReadTable before any of it is read: they stand where the palmtop's start does
// not clear them.
KAMBIO_UNCLEARED_BEGIN
Table table;
NumberReader cellReader;   // the reading of a cell's number
KAMBIO_UNCLEARED_END

inline bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// A blank around a cell: a space, and a tab where tabs do not separate the cells.
inline bool IsBlank(uint8_t c)
{
    return c == ' ' || (c == '\t' && table.separator != '\t');
}

// The file offset of the row's byte at index.
uint32_t RowOffset(const Row* r, int16_t index)
{
    return r->at + static_cast<uint32_t>(table.stream->encoding != StreamBytes ? 2 * index : index);
}

// ---- Rows ----

// Follows the end text over the bytes from p to to, as the scan matches it: exactly, and
// a byte that does not match starts it again without being tried once more. Gives the
// byte after its last, or none.
uint8_t* WatchEndText(uint8_t* p, uint8_t* to)
{
    while (p < to) {
        if (table.endAt == table.endText) {
            p = static_cast<uint8_t*>(memchr(p, table.endText[0], static_cast<size_t>(to - p)));
            if (p == 0)
                return 0;
        }
        if (*p++ != static_cast<uint8_t>(*table.endAt)) {
            table.endAt = table.endText;
        } else if (*++table.endAt == '\0') {
            table.endAt = table.endText;
            return p;
        }
    }
    return 0;
}

// Keeps the count bytes at from in the row, as far as its room goes.
void KeepBytes(Row* r, const uint8_t* from, int32_t count)
{
    int32_t room = RowRoom - r->length;
    if (count > room) {
        count = room;
        r->cut = true;
    }
    memcpy(r->bytes + r->length, from, static_cast<size_t>(count));
    r->length = static_cast<int16_t>(r->length + count);
}

// Reads the next line of the table into the row; false at the table's end.
bool ReadRow(Row* r)
{
    if (table.atEnd)
        return false;
    ByteStream* s = table.stream;
    r->length = 0;
    r->cut = false;
    r->at = NoOffset;
    int32_t lineLength = 0;   // the line's bytes so far, kept or not
    for (;;) {
        if (s->next == s->end) {
            if (FillByteStream(s) == EndOfStream) {
                if (s->failed)
                    ReportError(ExitRateFile, ErrorReadingFileText, table.job->dataFile);
                table.atEnd = true;
                break;
            }
            s->next--;   // the byte the refill gave is read below
        }
        if (r->at == NoOffset)
            r->at = StreamOffsetOf(s, s->next);
        uint8_t* from = s->next;
        uint8_t* lineEnd = static_cast<uint8_t*>(memchr(from, '\n', static_cast<size_t>(s->end - from)));
        uint8_t* to = lineEnd != 0 ? lineEnd : s->end;
        uint8_t* pastEnd = table.endText != 0 ? WatchEndText(from, to) : static_cast<uint8_t*>(0);
        if (pastEnd != 0) {
            to = pastEnd;
            lineEnd = 0;
            table.atEnd = true;
        }
        KeepBytes(r, from, to - from);
        lineLength += to - from;
        s->next = lineEnd != 0 ? lineEnd + 1 : to;
        if (pastEnd != 0) {
            // The row ends where the end text begins.
            int32_t endStart = lineLength - table.endLength;
            if (r->length > endStart)
                r->length = static_cast<int16_t>(endStart);
            break;
        }
        if (lineEnd != 0)
            break;
    }
    table.endAt = table.endText;   // a text never spans a line end
    if (!r->cut && r->length > 0 && r->bytes[r->length - 1] == '\r')
        r->length--;
    return r->at != NoOffset;
}

// Splits the row into cells at the separator: a cell whose first byte but blanks is a
// quote runs to its closing quote (two quotes in it are one) before its separator.
void SplitCells(Row* r)
{
    const uint8_t* b = r->bytes;
    int16_t length = r->length;
    int16_t count = 0;
    int16_t k = 0;
    for (;;) {
        r->cellStart[count++] = k;
        int16_t j = k;
        while (j < length && IsBlank(b[j]))
            j++;
        if (j < length && b[j] == '"')
            for (j++; j < length; j++)
                if (b[j] == '"') {
                    if (j + 1 < length && b[j + 1] == '"') {
                        j++;
                    } else {
                        j++;
                        break;
                    }
                }
        const uint8_t* separator =
            j < length ? static_cast<const uint8_t*>(memchr(b + j, table.separator, static_cast<size_t>(length - j)))
                       : static_cast<const uint8_t*>(0);
        if (separator == 0) {
            r->cellStart[count] = static_cast<int16_t>(length + 1);
            break;
        }
        k = static_cast<int16_t>(separator - b + 1);
        if (count == RowCellLimit) {
            r->cut = true;
            r->cellStart[count] = k;
            break;
        }
    }
    r->cellCount = count;
}

// The bytes of the cell between the blanks around it: from, and the end.
void CellBounds(const Row* r, int16_t cell, int16_t* from, int16_t* to)
{
    *from = r->cellStart[cell];
    *to = static_cast<int16_t>(r->cellStart[cell + 1] - 1);
    while (*from < *to && IsBlank(r->bytes[*from]))
        (*from)++;
    while (*to > *from && IsBlank(r->bytes[*to - 1]))
        (*to)--;
}

// The cell's text into out: unquoted, without the blanks around it (a quoted cell with
// more after its closing quote, as it stands). Gives its length, or -1 when it holds more
// than room bytes.
int16_t CellText(const Row* r, int16_t cell, uint8_t* out, int16_t room)
{
    const uint8_t* b = r->bytes;
    int16_t from;
    int16_t to;
    CellBounds(r, cell, &from, &to);
    int16_t j = from;
    int16_t n = 0;
    if (j < to && b[j] == '"') {
        for (j++; j < to; j++) {
            if (b[j] == '"') {
                if (j + 1 < to && b[j + 1] == '"') {
                    j++;
                } else {
                    j++;
                    break;
                }
            }
            if (n == room)
                return -1;
            out[n++] = b[j];
        }
        if (j < to) {
            n = 0;   // "1.5"x: no quoted cell, but the bytes as they stand
            j = from;
        }
    }
    for (; j < to; j++) {
        if (n == room)
            return -1;
        out[n++] = b[j];
    }
    int16_t first = 0;
    while (first < n && IsBlank(out[first]))
        first++;
    while (n > first && IsBlank(out[n - 1]))
        n--;
    memmove(out, out + first, static_cast<size_t>(n - first));
    return static_cast<int16_t>(n - first);
}

// The cell that holds the row's byte at index (a separator belongs to the cell it ends).
int16_t CellOf(const Row* r, int16_t index)
{
    int16_t cell = 0;
    while (cell + 1 < r->cellCount && r->cellStart[cell + 1] <= index)
        cell++;
    return cell;
}

// True when the cell has the shape of a number: a sign or a mark at most, a digit, then
// only digits, marks, group marks and an exponent (no letter else, no inner sign): what
// tells a row of numbers from a row of words or dates, before its cells are read.
bool HoldsNumberAt(const Row* r, int16_t cell)
{
    if (cell < 0 || cell >= r->cellCount)
        return false;
    int16_t j;
    int16_t to;
    CellBounds(r, cell, &j, &to);
    const uint8_t* b = r->bytes;
    if (j < to && b[j] == '"')
        j++;
    if (j < to && (b[j] == '-' || b[j] == '+'))
        j++;
    if (j < to && (b[j] == '.' || b[j] == ','))
        j++;
    if (j >= to || !IsDigit(b[j]))
        return false;
    for (; j < to; j++) {
        uint8_t c = b[j];
        if (IsDigit(c) || c == '.' || c == ',' || c == '\'' || c == ' ' || c == '"' || c >= 0x80)
            continue;
        if ((c == 'e' || c == 'E') && j + 1 < to && (IsDigit(b[j + 1]) || b[j + 1] == '-' || b[j + 1] == '+')) {
            j++;
            continue;
        }
        return false;
    }
    return true;
}

// ---- What a trial shows ----

// Keeps the row around its count bytes at from: a few bytes ahead, the bytes in brackets,
// the bytes after them, as the trial shows the page.
void KeepRowContext(char* out, const Row* r, int16_t from, int16_t count)
{
    const int16_t Ahead = 6;
    int16_t kept = 0;
    int16_t first = from > Ahead ? static_cast<int16_t>(from - Ahead) : static_cast<int16_t>(0);
    for (int16_t i = first; i < from; i++)
        out[kept++] = ShownByte(r->bytes[i]);
    out[kept++] = '[';
    for (int16_t i = from; i < from + count && i < r->length && kept < ContextLength; i++)
        out[kept++] = ShownByte(r->bytes[i]);
    if (kept < ContextLength)
        out[kept++] = ']';
    for (int16_t i = static_cast<int16_t>(from + count); i < r->length && kept < ContextLength; i++)
        out[kept++] = ShownByte(r->bytes[i]);
    out[kept] = '\0';
}

// The count bytes as the trial and the messages show them, cut with "..." past room.
void KeepShown(char* out, int16_t room, const uint8_t* text, int16_t count)
{
    int16_t kept = 0;
    for (; kept < count && kept < room; kept++)
        out[kept] = ShownByte(text[kept]);
    if (count > room)
        strcpy(out + room - 3, "...");
    else
        out[kept] = '\0';
}

// ---- Cells read as numbers ----

// The plain reading of a cell: digits with one point at most, and commas that group
// three digits ahead of it.
bool IsPlainNumberCell(const uint8_t* text, int16_t length)
{
    bool point = false;
    for (int16_t k = 0; k < length; k++) {
        uint8_t c = text[k];
        if (IsDigit(c))
            continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c != ',' || point || k == 0 || k + 3 >= length || !IsDigit(text[k + 1]) || !IsDigit(text[k + 2]) ||
            !IsDigit(text[k + 3]) || (k + 4 < length && text[k + 4] != ',' && text[k + 4] != '.'))
            return false;
    }
    return IsDigit(text[0]);
}

// Reads the cell's text as one number with the job's number rules into the cell reader;
// false when it is not one number, every byte its part.
bool ReadCellNumber(const uint8_t* text, int16_t length)
{
    NumberReader* r = &cellReader;
    char mark = table.job->decimalMark;
    StartNumber(r, mark, 0, false);
    if (mark == 0) {
        if (!IsPlainNumberCell(text, length))
            return false;
        for (int16_t k = 0; k < length; k++)
            if (FeedNumber(r, text[k]) != NumberGoesOn)
                return false;
        return FeedNumber(r, ' ') == NumberEnded;   // the plain reading's number ends at a byte
    }
    uint8_t first = text[0];
    if (!IsDigit(first) && first != static_cast<uint8_t>(mark) && first != '-')
        return false;
    for (int16_t k = 0; k < length; k++)
        if (FeedNumber(r, text[k]) != NumberGoesOn)
            return false;
    return FeedNumber(r, EndOfStream) == NumberEnded && r->heldCount == 0 && (r->pageCut || r->pageLength == length);
}

// Reads the slot's cell of the row as its value, or names the value missing.
void TakeCell(int16_t slot, const Row* r, int16_t cell)
{
    CurrencyRecord* record = &table.records[slot];
    table.done[slot] = true;
    table.waiting[slot] = false;
    record->cellColumn = static_cast<int16_t>(cell + 1);
    record->rowAt = r->at;
    uint8_t text[NumberLimit];
    int16_t length = r->cellCount > 0 ? CellText(r, 0, text, DoubtWordLength) : static_cast<int16_t>(0);
    KeepShown(record->doubtWord, DoubtWordLength, text, length < 0 ? DoubtWordLength + 1 : length);
    if (cell < 0 || cell >= r->cellCount) {
        record->doubt = r->cut && cell >= 0 ? DoubtLongRow : DoubtNoCell;
        return;
    }
    length = CellText(r, cell, text, NumberLimit - 1);
    char page[PageTextLength + 1];
    KeepShown(page, PageTextLength, text, length < 0 ? NumberLimit : length);
    strcpy(record->pageText, page);
    if (InTrial()) {
        int16_t from;
        int16_t to;
        CellBounds(r, cell, &from, &to);
        KeepRowContext(record->numberContext, r, from, static_cast<int16_t>(to - from));
    }
    if (length == 0)
        record->doubt = DoubtEmptyCell;
    else if (length < 0 || !ReadCellNumber(text, length))
        record->doubt = table.job->decimalMark == 0 && length > 0 && memchr(text, ',', static_cast<size_t>(length)) != 0
                            ? DoubtCommaCell : DoubtNotANumber;
    else
        TakeValue(record, slot, cellReader.text, page, table.valuesSection);
}

// ---- Headers, texts and the chosen row ----

// True when the text, of that length, is the search text (its letters in any case).
bool IsText(const uint8_t* text, int16_t length, const char* searchText)
{
    int16_t k = 0;
    while (k < length && searchText[k] != '\0' && UpperLetter(text[k]) == static_cast<uint8_t>(searchText[k]))
        k++;
    return k == length && searchText[k] == '\0';
}

inline bool IsEntry(int16_t slot)
{
    return table.records[slot].state == Configured;
}

// Gives each entry by column whose text is a whole cell of the row that cell's column (the
// first such cell). True when the row is a header row.
bool MatchHeaders(const Row* r)
{
    bool header = false;
    table.rowNumber++;
    for (int16_t cell = 0; cell < r->cellCount; cell++) {
        uint8_t first = r->bytes[r->cellStart[cell]];
        if (!table.beginsColumnText[UpperLetter(first)] && !IsBlank(first) && first != '"')
            continue;   // most cells of most rows: a number
        int16_t from;
        int16_t to;
        CellBounds(r, cell, &from, &to);
        if (from < to && r->bytes[from] == '"')
            from++;
        if (from >= to || !table.beginsColumnText[UpperLetter(r->bytes[from])])
            continue;
        uint8_t text[TextLineLimit];
        int16_t length = CellText(r, cell, text, TextLineLimit);
        for (int16_t slot = 0; slot < CalcSlotCount && length > 0; slot++) {
            CurrencyRecord* record = &table.records[slot];
            if (!IsEntry(slot) || !record->byColumn || table.done[slot] || table.headerRow[slot] == table.rowNumber ||
                !IsText(text, length, record->searchText))
                continue;
            table.headerRow[slot] = table.rowNumber;   // the first cell of the row that holds it
            table.rowNumberOfHeader = table.rowNumber;
            header = true;
            table.column[slot] = cell;
            table.headerAt[slot] = RowOffset(r, r->cellStart[cell]);
            table.waiting[slot] = table.job->lastRow == 0;
            if (InTrial()) {
                CellBounds(r, cell, &from, &to);
                KeepRowContext(table.headerContext[slot], r, from, static_cast<int16_t>(to - from));
            }
        }
    }
    return header;
}

// Where the text stands first in the row, found in any case (as a whole word when the job
// asks), or -1.
int16_t FindInRow(const Row* r, const char* text)
{
    const uint8_t* b = r->bytes;
    int16_t length = static_cast<int16_t>(strlen(text));
    uint8_t first = static_cast<uint8_t>(text[0]);
    bool wholeWords = table.job->wholeWords != 0;
    for (int16_t i = 0; i + length <= r->length; i++) {
        if (UpperLetter(b[i]) != first)
            continue;
        int16_t k = 1;
        while (k < length && UpperLetter(b[i + k]) == static_cast<uint8_t>(text[k]))
            k++;
        if (k < length)
            continue;
        if (wholeWords && ((IsWordByte(first) && i > 0 && IsWordByte(b[i - 1])) ||
                           (IsWordByte(static_cast<uint8_t>(text[length - 1])) && i + length < r->length &&
                            IsWordByte(b[i + length]))))
            continue;
        return i;
    }
    return -1;
}

// Row=first: each entry by position not read yet whose text the row holds reads the cell
// at its position from the cell that holds the text's last byte.
void ReadTextsInRow(const Row* r)
{
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* record = &table.records[slot];
        if (!IsEntry(slot) || record->byColumn || table.done[slot])
            continue;
        int16_t at = FindInRow(r, record->searchText);
        if (at < 0)
            continue;
        int16_t length = static_cast<int16_t>(strlen(record->searchText));
        record->foundAt = RowOffset(r, at);
        if (InTrial())
            KeepRowContext(record->context, r, at, length);
        TakeCell(slot, r, static_cast<int16_t>(CellOf(r, static_cast<int16_t>(at + length - 1)) + record->position));
    }
}

// Row=first: when the row holds a number in the column of an entry waiting for one, every
// waiting entry reads its column there.
void ReadWaitingInRow(const Row* r)
{
    bool numbers = false;
    for (int16_t slot = 0; slot < CalcSlotCount && !numbers; slot++)
        numbers = table.waiting[slot] && HoldsNumberAt(r, table.column[slot]);
    if (!numbers)
        return;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        if (!table.waiting[slot])
            continue;
        CurrencyRecord* record = &table.records[slot];
        record->foundAt = table.headerAt[slot];
        if (InTrial())
            strcpy(record->context, table.headerContext[slot]);
        TakeCell(slot, r, table.column[slot]);
    }
}

// Row=last: the column the slot's entry reads in a row, or -1.
int16_t ColumnRead(int16_t slot)
{
    const CurrencyRecord* record = &table.records[slot];
    if (!IsEntry(slot))
        return -1;
    return record->byColumn ? table.column[slot] : record->position;
}

// Row=last: the row becomes the chosen one when it holds a number in a column some entry
// reads; the columns and headers of the entries by column are kept as they stand (anew
// only when a header row came since the last row chosen).
void ChooseIfNumbers(Row* r)
{
    bool numbers = false;
    for (int16_t slot = 0; slot < CalcSlotCount && !numbers; slot++)
        numbers = HoldsNumberAt(r, ColumnRead(slot));
    if (!numbers)
        return;
    if (table.keptHeaders != table.rowNumberOfHeader) {
        table.keptHeaders = table.rowNumberOfHeader;
        for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
            CurrencyRecord* record = &table.records[slot];
            if (!IsEntry(slot) || !record->byColumn || table.column[slot] < 0)
                continue;
            table.chosenColumn[slot] = table.column[slot];
            record->foundAt = table.headerAt[slot];
            if (InTrial())
                strcpy(record->context, table.headerContext[slot]);
        }
    }
    table.chosen = r;
    table.row = r == &rowRoom[0] ? &rowRoom[1] : &rowRoom[0];
}

// Row=first: true when every entry has read its cell.
bool AllDone()
{
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        if (IsEntry(slot) && !table.done[slot])
            return false;
    return true;
}

// Names a line longer than the row's room, once.
void NameLongRow(const Row* r)
{
    if (table.longNamed)
        return;
    table.longNamed = true;
    ReportWarning("The line at byte %lu of %s is longer than %d characters or %d cells: the cells past them are "
                  "not read\n",
                  static_cast<unsigned long>(r->at), table.job->dataFile, RowRoom, RowCellLimit);
}

}  // namespace

void TakeTableRows(const JobSettings* job)
{
    FreeMemory(rowRoom);   // those of a reading that ended before its end (only a test goes on after one)
    rowRoom = static_cast<Row*>(AllocMemory(2 * sizeof(Row)));
    if (rowRoom == 0)
        ReportError(ExitOutOfMemory, "Not enough memory to read %s as a table\n", job->dataFile);
}

void ReadTable(ByteStream* stream, const JobSettings* job, CurrencyRecord* records, const char* valuesSection,
               bool atLineStart)
{
    MarkUnset(&table, sizeof table);
    MarkUnset(&cellReader, sizeof cellReader);
    table.chosenKept = false;
    table.stream = stream;
    table.job = job;
    table.records = records;
    table.valuesSection = valuesSection;
    table.separator = static_cast<uint8_t>(job->cellSeparator);
    table.endText = job->endText != 0 && job->endText[0] != '\0' ? job->endText : 0;
    table.endAt = table.endText;
    table.endLength = table.endText != 0 ? static_cast<int16_t>(strlen(table.endText)) : static_cast<int16_t>(0);
    table.atEnd = false;
    table.longNamed = false;
    table.row = &rowRoom[0];
    table.chosen = 0;
    table.firstRowAt = NoOffset;
    table.rowNumber = 0;
    table.rowNumberOfHeader = 0;
    table.keptHeaders = -1;
    memset(table.beginsColumnText, 0, sizeof table.beginsColumnText);
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        table.column[slot] = -1;
        table.waiting[slot] = false;
        table.done[slot] = false;
        table.chosenColumn[slot] = -1;
        table.headerContext[slot][0] = '\0';
        table.headerRow[slot] = -1;
        records[slot].cellColumn = 0;
        if (IsEntry(slot) && records[slot].byColumn)
            table.beginsColumnText[static_cast<uint8_t>(records[slot].searchText[0])] = true;
    }
    bool first = true;
    while (ReadRow(table.row)) {
        Row* r = table.row;
        if (first) {
            first = false;
            if (!atLineStart)
                continue;   // the rest of a line begun before the table: its cells cannot be counted
            if (r->at == 0 && r->length >= 3 && r->bytes[0] == 0xEF && r->bytes[1] == 0xBB && r->bytes[2] == 0xBF) {
                memmove(r->bytes, r->bytes + 3, static_cast<size_t>(r->length - 3));   // UTF-8's byte-order mark
                r->length = static_cast<int16_t>(r->length - 3);
                r->at = 3;
            }
        }
        if (table.firstRowAt == NoOffset)
            table.firstRowAt = r->at;
        SplitCells(r);
        if (r->cut)
            NameLongRow(r);
        bool header = MatchHeaders(r);
        if (job->lastRow != 0) {
            if (!header)
                ChooseIfNumbers(r);
            continue;
        }
        ReadTextsInRow(r);
        if (!header)
            ReadWaitingInRow(r);
        if (AllDone())
            break;
    }
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* record = &records[slot];
        if (!IsEntry(slot) || table.done[slot])
            continue;
        if (table.chosen != 0 && !record->byColumn && job->lastRow != 0) {
            record->foundAt = table.chosen->at;
            if (InTrial())
                KeepRowContext(record->context, table.chosen, 0, static_cast<int16_t>(table.chosen->cellStart[1] - 1));
            TakeCell(slot, table.chosen, record->position);
        } else if (table.chosen != 0 && table.chosenColumn[slot] >= 0) {
            TakeCell(slot, table.chosen, table.chosenColumn[slot]);
        } else if (record->byColumn ? table.column[slot] >= 0 : job->lastRow != 0) {
            // A header with no row of numbers below it, or no row with a number at the position.
            record->foundAt = record->byColumn ? table.headerAt[slot] : table.firstRowAt;
            if (record->byColumn && InTrial())
                strcpy(record->context, table.headerContext[slot]);
            record->cellColumn = static_cast<int16_t>(ColumnRead(slot) + 1);
            record->doubt = DoubtNoRow;
        }
    }
    table.chosenKept = table.chosen != 0;
    if (table.chosenKept) {
        table.chosenAt = table.chosen->at;
        uint8_t text[DoubtWordLength + 1];
        int16_t length = CellText(table.chosen, 0, text, DoubtWordLength);
        KeepShown(table.chosenLabel, DoubtWordLength, text, length < 0 ? DoubtWordLength + 1 : length);
    }
    table.row = 0;
    table.chosen = 0;
    FreeMemory(rowRoom);
    rowRoom = 0;
}

bool TableChosenRow(uint32_t* at, char* label)
{
    label[0] = '\0';
    if (!table.chosenKept)
        return false;
    *at = table.chosenAt;
    strcpy(label, table.chosenLabel);
    return true;
}
