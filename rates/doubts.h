// Doubtful readings: what the scan can see of a reading that makes it likely that the
// number it took is not the currency's rate, and what the run does with such a reading.
//
// A reading is doubtful when
//  - another entry's search text stands, as a word, between the currency's text and the
//    number taken (for a number after the text), or was found between the number and the
//    text (for one before it): the value is most likely missing, and the number another's;
//  - without DecimalMark, a minus sign stands right before the number (blanks between
//    allowed, and no letter or digit before the sign): the plain reading drops signs, and a
//    rate is never negative;
//  - the number lies inside an HTML comment while SkipHtmlComments is off;
//  - without WholeWords, the text was found inside a longer word (a letter or digit right
//    before or after it), and the scanned part of the file holds it as a word further on;
//  - the search text, written in capitals, was found in another case ("All" for ALL), and
//    the scanned part of the file holds it in capitals, as a word, further on;
//  - the number is part of a date: two or three groups of digits joined by '.', '-' or
//    '/' that make a day (18.04.16, 18.02.2019, 2019-02-18, 02/18/2019, 2019/02/18, a
//    year and a month 2019-02), with a time after it or not (2019-02-18T16:00:00Z), or of
//    a time of day (16:00); a year (1900 to 2100, a whole number) in a header or title
//    element; or a timestamp (a whole number of 10 or 13 digits) in a field named like a
//    time (timestamp, time, updated, date). Numbers are counted as they always are: a
//    date's groups are numbers, and the message says which position takes the next
//    number after the date.
// A real run keeps the old rates of a doubtful reading and names it; AcceptDoubtful=1
// converts it all the same, still naming it. A trial marks it on the currency's line.
#ifndef KAMBIO_DOUBTS_H
#define KAMBIO_DOUBTS_H

#include "core/records.h"

#include <stdint.h>

// The bytes a reading's judgement sees of the page around a number read after its text.
struct ReadingSeen {
    const uint8_t* span;     // the bytes from the text's end through the number (the last
                             // ones, when there were more than the room)
    int16_t spanLength;
    int16_t numberStart;     // where the number begins in span; -1 when not known
    uint8_t textLast;        // the text's last byte, which stands before span
    bool inComment;          // the number lies inside an HTML comment
    const uint8_t* after;    // the bytes after the number as far as the page is at hand
    int16_t afterLength;
    int16_t position;        // the number's position after the text
};

// Sets the judgement up for the scan of the records' texts: call it before the first
// JudgeReadingAfter of a scan.
void PrepareJudgement(const CurrencyRecord* records);

// The doubt of the reading of records[slot] after its text, by the rules above but those
// of words and case; mark is the job's decimal mark (0: the plain reading). Sets the
// record's doubtSlot, doubtWord and nextPosition for its message. NoDoubt when there is
// none.
int16_t JudgeReadingAfter(CurrencyRecord* records, int16_t slot, const ReadingSeen* seen, char mark);

// The doubt of a number read before the text of records[slot], found at foundAt, the
// number ending at numberEnd: another entry's text found between them, or the number
// inside a comment.
int16_t JudgeReadingBefore(const CurrencyRecord* records, int16_t slot, uint32_t numberEnd, bool inComment,
                           int16_t* otherSlot);

// Forms the reason of the slot's doubt, and the step the user may take, as the run's
// message and the trial's mark give it ("the number 158.21 lies past the text of YEN
// (JPY): is USD's value missing? Check it with KAMBIO /T").
void FormDoubtReason(const CurrencyRecord* records, int16_t slot, char* out, int16_t room);

// True for a table's entry whose value is missing (an empty cell, one that is not one
// number, no cell, no row of numbers): it was not converted, whatever the job accepts.
bool IsMissingValue(const CurrencyRecord* record);

// After a real run's scan: names every doubtful reading and every missing value on the
// error stream, and, unless the job accepts doubtful readings, leaves each such currency
// its old rates (it is no longer Converted). A trial does nothing here: its report shows
// them.
void HoldBackDoubtfulReadings(CurrencyRecord* records, const JobSettings* job);

#endif
