// The reading of the rate file as a table (the job's Cells): each line of the scanned part
// is a row of cells split at the separator. A cell may be quoted with '"', a quote inside
// it written twice, as CSV writes; blanks around a cell are not part of it. Each entry
// takes one cell, read whole as one number with the job's number rules:
//  - an entry with a number as its position takes the cell that many cells after the one
//    that holds its text (-N: before it), in the first row that holds the text (found as
//    the page's scan finds texts, in any case, whole words when the job asks);
//  - an entry by column takes the cell of the column whose header cell holds its text (the
//    whole cell, in any case), in the chosen row: the first row below its header that
//    holds a number in the column of an entry by column waiting for one;
//  - with Row=last every entry reads the chosen row, the last row of the scanned part
//    that holds a number in a column some entry reads: an entry by column its column, as
//    the last row above that holds its text heads it; any other the cell at its position
//    from the row's first cell (1: the second), whatever its text.
// A row that holds an entry's text as a whole cell is a header row, never the chosen row.
// An empty cell, a cell that is not one number, a row that ends before the cell and a
// header with no row of numbers below it are a missing value: the entry keeps its rates,
// and its doubt (records.h) names it.
//
// The table begins at the scan's start when that begins a line; else the rest of that
// line, whose cells cannot be counted, is passed over. A line longer than the row's room
// is read as far as the room holds, and named.
#ifndef KAMBIO_TABLE_H
#define KAMBIO_TABLE_H

#include "core/records.h"
#include "platform/platform.h"

#include <stdint.h>

// Takes the rows a table is read into (some 5 KB) from the heap, before the byte stream
// takes what the heap still holds; ends the run with status 99 when memory lacks.
// ReadTable gives them back.
void TakeTableRows(const JobSettings* job);

// Reads the table from the stream's next byte to the end text or the file's end, for every
// Configured record, into the rows TakeTableRows took; atLineStart: the next byte begins a
// line. Ends the run with status 4 on a read error, 5 on a number not above 0 (as the scan
// does).
void ReadTable(ByteStream* stream, const JobSettings* job, CurrencyRecord* records, const char* valuesSection,
               bool atLineStart);

// With Row=last, the file offset of the row the last table's entries read, and its first
// cell as the page writes it (label, room for DoubtWordLength characters); false when no
// row was chosen.
bool TableChosenRow(uint32_t* at, char* label);

#endif
