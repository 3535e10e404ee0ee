// The set-up proposal (see propose.h). Its steps: the codes Calc's names may mean
// (calcenv/names.h); the survey of the page (rates/survey.h); the way of reading the page
// that fits most of Calc's current rates, one choice for the whole page (the vote); the
// sections that say so, as configuration lines; and, to check them, the run's own
// settings, scan and computation on those lines, the entries whose reading is not the
// vote's left out until none is; then the trial's report, the question and the save.
#include "run/propose.h"

#include "calcenv/calctable.h"
#include "calcenv/names.h"
#include "config/settings.h"
#include "config/store.h"
#include "core/decimal.h"
#include "core/format.h"
#include "core/powers.h"
#include "core/real.h"
#include "core/records.h"
#include "core/shown.h"
#include "core/status.h"
#include "platform/platform.h"
#include "rates/compute.h"
#include "rates/doubts.h"
#include "rates/numbers.h"
#include "rates/scanner.h"
#include "rates/survey.h"
#include "run/guard.h"
#include "run/trial.h"

#include <string.h>

namespace {

// ---- Sizes on a log scale ----

// log2 of a positive double, in 1/256ths (within 0.1% of a factor).
int32_t LogTwo(double value)
{
    uint16_t mantissa[4];
    int16_t power;
    SplitDouble(value, mantissa, &power);
    // The leading 1 at bit 52 for a normal value: the eight bits below it.
    uint16_t top = static_cast<uint16_t>(((mantissa[3] & 0x0F) << 4) | (mantissa[2] >> 12));
    int32_t fraction = top + ((static_cast<int32_t>(top) * (256 - top) * 87) >> 16);   // log2(1 + top/256)
    return (static_cast<int32_t>(power) + 52) * 256 + fraction;
}

const int32_t FactorTwo = 256;   // a factor of two on that scale

inline int32_t Distance(int32_t a, int32_t b)
{
    return a > b ? a - b : b - a;
}

// ---- What Calc holds ----

struct Currency {
    int16_t slot;                       // Calc's slot
    char codes[NameCodesLimit][4];      // the codes its name may mean
    int16_t codeCount;
    int16_t code;                       // the one taken (an index), -1: none on the page
    int32_t calcLog;                    // its rate2 in Calc, as a log
    bool usable;                        // Calc's rate2 is a number above 0
};

struct Calc {
    CurrencyRecord records[CalcSlotCount];
    Currency currencies[CalcSlotCount];
    int16_t count;
    int16_t unitSlot;                   // the Calc currency at rate 1 (its base), or -1
};

// ---- Numbers near a code ----

const int16_t After = 4;    // positions 1 to 4 after the code
const int16_t Before = 2;   // positions -1 and -2
const char Marks[3] = {0, '.', ','};   // the readings: plain, then each decimal mark
const int16_t PlaceCount = SurveyPlaces + 1;   // the first places, then the last

struct Numbers {
    double after[After];
    int16_t afterCount;
    double before[Before];   // before[0]: position -1
    int16_t beforeCount;
};

NumberReader reader;
PageSurvey* survey;   // the page's codes, with the bytes around them

inline bool IsLetter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the first (last: the last) code of the survey stands as a word in the bytes;
// -1 when none does. A number past another currency's code is that currency's.
int16_t FindCodeWord(const uint8_t* bytes, int16_t count, bool last)
{
    int16_t found = -1;
    for (int16_t k = 0; k + 3 <= count; k++) {
        if (bytes[k] < 'A' || bytes[k] > 'Z' || (k > 0 && IsLetter(bytes[k - 1])) ||
            (k + 3 < count && IsLetter(bytes[k + 3])))
            continue;
        for (int16_t i = 0; i < survey->codeCount; i++)
            if (memcmp(bytes + k, survey->codes[i].code, 3) == 0) {
                found = k;
                break;
            }
        if (found >= 0 && !last)
            return found;
    }
    return found;
}

// Every number of the bytes as the scan reads them with the mark, into values (room of
// them, the last room kept when keepLast); how many (up to room). closed: the byte after
// them is no part of a number, so that a number at their end is whole.
int16_t ReadNumbers(const uint8_t* bytes, int16_t count, char mark, bool closed, double* values, int16_t room,
                    bool keepLast)
{
    int16_t found = 0;
    uint8_t again[NumberHeldRoom * 2];
    int16_t againCount = 0;
    int16_t againAt = 0;
    int16_t k = 0;
    StartNumber(&reader, mark, 0, true);
    for (;;) {
        int16_t byte;
        if (againAt < againCount)
            byte = again[againAt++];
        else if (k < count)
            byte = bytes[k++];
        else if (!closed)
            return found;   // a number cut by the bytes' end does not count
        else
            byte = mark != 0 ? EndOfStream : static_cast<int16_t>(' ');
        NumberFeed fed = FeedNumber(&reader, byte);
        if (fed == NumberEnded && !reader.tooLong) {
            double value = ConvertDecimalText(reader.text, 0);
            if (found < room) {
                values[found++] = value;
            } else if (keepLast) {
                memmove(values, values + 1, static_cast<size_t>(room - 1) * sizeof(double));
                values[room - 1] = value;
            }
            if (!keepLast && found == room)
                return found;
            // The bytes read past the number are read again.
            uint8_t rest[NumberHeldRoom * 2];
            int16_t restCount = 0;
            for (int16_t h = 0; h < reader.heldCount && restCount < static_cast<int16_t>(sizeof rest); h++)
                rest[restCount++] = reader.held[h];
            for (int16_t a = againAt; a < againCount && restCount < static_cast<int16_t>(sizeof rest); a++)
                rest[restCount++] = again[a];
            memcpy(again, rest, static_cast<size_t>(restCount));
            againCount = restCount;
            againAt = 0;
            StartNumber(&reader, mark, 0, true);
            continue;
        }
        if (fed != NumberGoesOn || byte == EndOfStream || (byte == ' ' && k >= count && againAt >= againCount && closed))
            return found;
    }
}

// The numbers around a code, up to the codes of other currencies before and after it.
void ReadPlaceNumbers(const CodePlace* place, char mark, Numbers* numbers)
{
    int16_t next = FindCodeWord(place->after, place->afterLength, false);
    numbers->afterCount = ReadNumbers(place->after, next >= 0 ? next : place->afterLength, mark, next >= 0,
                                      numbers->after, After, false);
    int16_t previous = FindCodeWord(place->before, place->beforeLength, true);
    int16_t from = previous >= 0 ? static_cast<int16_t>(previous + 3) : 0;
    double last[Before];
    int16_t count = ReadNumbers(place->before + from, static_cast<int16_t>(place->beforeLength - from), mark, true,
                                last, Before, true);
    numbers->beforeCount = count;
    for (int16_t i = 0; i < count; i++)
        numbers->before[i] = last[count - 1 - i];
}

// The number at the position (1 to After, -1 to -Before), or 0 when there is none.
double NumberAt(const Numbers* numbers, int16_t position)
{
    if (position > 0)
        return position <= numbers->afterCount ? numbers->after[position - 1] : 0.0;
    return -position <= numbers->beforeCount ? numbers->before[-position - 1] : 0.0;
}

// True for 1, 10, 100, ... 10000: an amount a rate is quoted for.
bool IsAmount(double value)
{
    const double Amounts[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
    for (int16_t i = 0; i < 5; i++)
        if (!RealBelow(value, Amounts[i]) && !RealBelow(Amounts[i], value))
            return true;
    return false;
}

// ---- The way the page is read: one choice for the page ----

struct Way {
    int16_t mark;        // index into Marks
    int16_t position;    // of the rate
    int16_t amount;      // of the amount it is quoted for; 0: none
    bool reversed;       // the page gives the base's price of the currency
    int16_t anchor;      // the Calc slot the numbers are quoted against (its base), or
    bool crossed;        // the Calc slot whose own number they are crossed through
    int32_t fits;        // Calc's rates it fits within a factor of two
    int32_t error;       // the sum of the distances of those that fit
    int32_t read;        // Calc's currencies with a reading in the way (but the anchor)
    bool mentioned;      // the page names the anchor (as the table's base, "1 EUR =", AUD/USD)
};

// What the vote knows of each Calc currency: its numbers, for its code taken, at each
// place and in each reading.
struct Evidence {
    Numbers numbers[CalcSlotCount][PlaceCount][3];
    bool present[CalcSlotCount];
};

// The number and amount of the currency in the way, at its first place that has them;
// false when none has.
bool ReadingOf(const Evidence* e, int16_t slot, const Way* way, double* units, int16_t* place)
{
    if (!e->present[slot])
        return false;
    for (int16_t p = 0; p < PlaceCount; p++) {
        const Numbers* n = &e->numbers[slot][p][way->mark];
        double value = NumberAt(n, way->position);
        if (!RealIsPositive(value) || !RealIsFinite(value))
            continue;
        double amount = 1.0;
        if (way->amount != 0) {
            amount = NumberAt(n, way->amount);
            if (!IsAmount(amount))
                continue;
        }
        *units = way->reversed ? DivideReals(amount, value) : value;
        *place = p;
        return true;
    }
    return false;
}

// How well the way fits Calc's rates, with its anchor: for each other currency with a
// reading, whether its units and Calc's ratio to the anchor lie within a factor of two. A
// reading of exactly 1 is the amount a page states of a base ("1 EUR = ..."), no vote.
void Score(const Evidence* e, const Calc* calc, Way* way)
{
    way->fits = 0;
    way->error = 0;
    way->read = 0;
    const Currency* anchor = 0;
    for (int16_t i = 0; i < calc->count; i++)
        if (calc->currencies[i].slot == way->anchor)
            anchor = &calc->currencies[i];
    if (anchor == 0 || !anchor->usable)
        return;
    int32_t anchorUnits = 0;
    if (way->crossed) {
        double units;
        int16_t place;
        if (!ReadingOf(e, way->anchor, way, &units, &place))
            return;
        anchorUnits = LogTwo(units);
    }
    for (int16_t i = 0; i < calc->count; i++) {
        const Currency* c = &calc->currencies[i];
        double units;
        int16_t place;
        if (c->slot == way->anchor || !c->usable || !ReadingOf(e, c->slot, way, &units, &place) ||
            (!RealBelow(units, 1.0) && !RealBelow(1.0, units)))
            continue;
        way->read++;
        int32_t distance = Distance(LogTwo(units) - anchorUnits, c->calcLog - anchor->calcLog);
        if (distance < FactorTwo) {
            way->fits++;
            way->error += distance;
        }
    }
}

// True when way is the better one: more fits, then an anchor the page names, then less
// error per fit.
bool Better(const Way* way, const Way* than)
{
    if (way->fits != than->fits)
        return way->fits > than->fits;
    if (way->fits == 0)
        return false;
    if (way->mentioned != than->mentioned)
        return way->mentioned;
    int16_t turns = static_cast<int16_t>((way->amount != 0 ? 1 : 0) + (way->reversed ? 1 : 0));
    int16_t thanTurns = static_cast<int16_t>((than->amount != 0 ? 1 : 0) + (than->reversed ? 1 : 0));
    if (turns != thanTurns && way->fits < 3)
        return turns < thanTurns;   // of a pair read either way round, the plainer
    return way->error * than->fits < than->error * way->fits;
}

// True when some place of the currency reads 1 in the way: a base the page states.
bool ReadsOne(const Evidence* e, int16_t slot, const Way* way)
{
    if (!e->present[slot])
        return false;
    for (int16_t p = 0; p < PlaceCount; p++) {
        double value = NumberAt(&e->numbers[slot][p][way->mark], way->position);
        if (!RealBelow(value, 1.0) && !RealBelow(1.0, value))
            return true;
    }
    return false;
}

// ---- The proposal ----

const int16_t LineLimit = 2 * CalcSlotCount + 24;   // lines of the proposed sections
const int16_t LineRoom = 200;

struct Proposal {
    char section[TextLineLimit + 1];
    char values[TextLineLimit + 2];
    const char* file;
    char job[16][LineRoom];          // the job section's lines, key=value
    int16_t jobCount;
    char lines[LineLimit][LineRoom];   // the values section's lines
    int16_t lineCount;
    double expected[CalcSlotCount];  // the number the vote took for each slot's entry; 0: none
    bool left[CalcSlotCount];        // left out, with its reason in the lines
};

Calc calc;
Evidence* evidence;
Proposal proposal;

void AddJobLine(const char* key, const char* value)
{
    if (proposal.jobCount < 16)
        FormatText(proposal.job[proposal.jobCount++], LineRoom, "%s=%s", key, value);
}

void AddLine(const char* line)
{
    if (proposal.lineCount < LineLimit)
        FormatText(proposal.lines[proposal.lineCount++], LineRoom, "%s", line);
}

// Leaves the currency out: a comment with the reason, and the questions' placeholder, so
// that a run asks nothing about it and converts nothing.
void LeaveOut(int16_t slot, const char* reason)
{
    char line[LineRoom];
    FormatText(line, LineRoom, ";%s: %s", calc.records[slot].name, reason);
    AddLine(line);
    FormatText(line, LineRoom, "%s=Name,1,1.0", calc.records[slot].name);
    AddLine(line);
    proposal.left[slot] = true;
}

inline bool IsPunctuation(uint8_t c)
{
    return c > ' ' && c < 0x7F && !(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') &&
           c != ',' && c != '.' && c != '-' && c != '+';
}

// The search text of a code at its place: the code with the marks right before and after
// it, as the page writes them ("'USD'", ">USD<", "|JPY|"), up to one of each at the first
// level; at the next, the marks after it alone, up to four (a number's end may take the
// mark before it: 1.04,"JPY" read with commas dropped); then up to four on each side (and
// the letters of a tag); at the last up to twelve characters but blanks and commas; the
// code alone when it stands among blanks. A number after it being no rate (before: a
// position below 0), a point may follow it. bare: it is the code alone.
const int16_t TextLevels = 4;

bool StandsInText(uint8_t c, int16_t level, bool point)
{
    if (level == 0)
        return IsPunctuation(c) || (point && c == '.');
    if (level <= 2)
        return IsPunctuation(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (point && c == '.');
    return c > ' ' && c < 0x7F && c != ',';
}

void FormSearchText(const char* code, const CodePlace* place, int16_t level, bool point, char* text, bool* bare)
{
    const int16_t ReachBefore[TextLevels] = {1, 0, 4, 12};
    const int16_t Reach[TextLevels] = {1, 4, 4, 12};
    int16_t ahead = 0;
    while (ahead < ReachBefore[level] && ahead < place->beforeLength &&
           StandsInText(place->before[place->beforeLength - 1 - ahead], level, false))
        ahead++;
    int16_t behind = 0;
    while (behind < Reach[level] && behind < place->afterLength && StandsInText(place->after[behind], level, point) &&
           !(place->after[behind] >= '0' && place->after[behind] <= '9'))
        behind++;
    int16_t n = 0;
    for (int16_t k = static_cast<int16_t>(place->beforeLength - ahead); k < place->beforeLength; k++)
        text[n++] = static_cast<char>(place->before[k]);
    memcpy(text + n, code, 3);
    n = static_cast<int16_t>(n + 3);
    for (int16_t k = 0; k < behind; k++)
        text[n++] = static_cast<char>(place->after[k]);
    text[n] = '\0';
    *bare = ahead == 0 && behind == 0;
}

// True when the page lists the code: as a word, or for a table as a column's header.
bool Listed(const CodeSurvey* code)
{
    return code != 0 && (survey->separator != 0 ? code->cell[0] != '\0' : code->count > 0);
}

const CodeSurvey* SurveyedCode(const Currency* c)
{
    return c->code >= 0 ? FindSurveyed(survey, c->codes[c->code]) : static_cast<const CodeSurvey*>(0);
}

const CodePlace* PlaceOf(const CodeSurvey* code, int16_t place)
{
    return place < code->kept ? &code->places[place] : &code->last;
}

// True when the bytes end with the word (in any case), after the marks that may stand
// between it and a code ("base":", base=', per ).
bool EndsWithWord(const uint8_t* bytes, int16_t length, const char* word)
{
    while (length > 0 && (bytes[length - 1] == '"' || bytes[length - 1] == '\'' || bytes[length - 1] == '=' ||
                          bytes[length - 1] == ':' || bytes[length - 1] == ' ' || bytes[length - 1] == '>'))
        length--;
    int16_t n = static_cast<int16_t>(strlen(word));
    if (length < n || (length > n && IsLetter(bytes[length - n - 1])))
        return false;
    for (int16_t k = 0; k < n; k++)
        if ((bytes[length - n + k] | 0x20) != word[k])
            return false;
    return true;
}

// True when the page states the code as its base: a base field ("base":"EUR", base='EUR'),
// a header's "per USD", or "1 EUR =" / "1 EUR to".
bool StatedBase(const CodeSurvey* code)
{
    if (code == 0)
        return false;
    for (int16_t p = 0; p < PlaceCount; p++) {
        if (p < SurveyPlaces && p >= code->kept)
            continue;
        const CodePlace* place = PlaceOf(code, p);
        if (EndsWithWord(place->before, place->beforeLength, "base") ||
            EndsWithWord(place->before, place->beforeLength, "per"))
            return true;
        const uint8_t* b = place->before;
        int16_t n = place->beforeLength;
        bool one = n >= 2 && b[n - 1] == ' ' && b[n - 2] == '1' &&
                   (n == 2 || !((b[n - 3] >= '0' && b[n - 3] <= '9') || b[n - 3] == '.' || b[n - 3] == ','));
        const uint8_t* a = place->after;
        if (one && place->afterLength >= 3 && a[0] == ' ' &&
            (a[1] == '=' || ((a[1] | 0x20) == 't' && (a[2] | 0x20) == 'o')))
            return true;
    }
    return false;
}

// The factor field of a currency read in the way: "1", or "/N" for the amount.
void FormFactor(const Way* way, int16_t slot, int16_t place, char* factor)
{
    if (!way->reversed) {
        strcpy(factor, "1");
        return;
    }
    double amount = way->amount != 0 ? NumberAt(&evidence->numbers[slot][place][way->mark], way->amount) : 1.0;
    FormatNumber(amount, 8, factor + 1);
    factor[0] = '/';
}

Currency* CurrencyOf(int16_t slot)
{
    for (int16_t i = 0; i < calc.count; i++)
        if (calc.currencies[i].slot == slot)
            return &calc.currencies[i];
    return 0;
}

// The Calc currency whose code is the one given (the one taken, or when none was, its
// name's likeliest), or none.
Currency* CurrencyWithCode(const char* code)
{
    for (int16_t i = 0; i < calc.count; i++) {
        const Currency* c = &calc.currencies[i];
        int16_t k = c->code >= 0 ? c->code : 0;
        if (c->codeCount > 0 && strcmp(c->codes[k], code) == 0)
            return &calc.currencies[i];
    }
    return 0;
}

// The numbers of the currency's code taken, at each place, in each reading.
void GatherNumbers(Currency* c)
{
    const CodeSurvey* code = SurveyedCode(c);
    evidence->present[c->slot] = Listed(code);
    if (code == 0)
        return;
    for (int16_t p = 0; p < PlaceCount; p++)
        for (int16_t m = 0; m < 3; m++)
            ReadPlaceNumbers(PlaceOf(code, p), Marks[m], &evidence->numbers[c->slot][p][m]);
}

// The way of reading the page that fits Calc best.
Way ChooseWay()
{
    Way best;
    memset(&best, 0, sizeof best);
    best.anchor = -1;
    // What the page says of each currency's likeliest code, the same for every way: that
    // it names it, and that it states it as its base.
    bool named[CalcSlotCount];
    bool stated[CalcSlotCount];
    for (int16_t i = 0; i < calc.count; i++) {
        const Currency* c = &calc.currencies[i];
        const CodeSurvey* code = c->codeCount > 0 ? FindSurveyed(survey, c->codes[0]) : 0;
        named[c->slot] = code != 0 && code->count > 0;
        stated[c->slot] = StatedBase(code);
    }
    const int16_t Positions[] = {1, 2, 3, 4, -1, -2};
    const int16_t Amounts[] = {0, -1, 1, 2};
    for (int16_t m = 0; m < 3; m++)
        for (int16_t pi = 0; pi < 6; pi++)
            for (int16_t ai = 0; ai < 4; ai++)
                for (int16_t r = 0; r < 2; r++) {
                    if (Amounts[ai] == Positions[pi] || (Amounts[ai] != 0 && r == 0))
                        continue;
                    Way way;
                    way.mark = m;
                    way.position = Positions[pi];
                    way.amount = Amounts[ai];
                    way.reversed = r != 0;
                    // Anchored on a Calc currency the page quotes against (absent from it, or
                    // at 1), or crossed through one it gives: Calc's base, at rate 1, when
                    // the page gives it.
                    double unitUnits;
                    int16_t unitPlace;
                    bool unitRead = calc.unitSlot >= 0 && ReadingOf(evidence, calc.unitSlot, &way, &unitUnits, &unitPlace);
                    for (int16_t i = 0; i < calc.count; i++) {
                        const Currency* c = &calc.currencies[i];
                        double units = 0.0;
                        int16_t place;
                        bool read = ReadingOf(evidence, c->slot, &way, &units, &place);
                        for (int16_t crossed = 0; crossed < 2; crossed++) {
                            if (crossed == 0 && read && !stated[c->slot] && !ReadsOne(evidence, c->slot, &way))
                                continue;
                            if (crossed == 1 && (!read || (unitRead && c->slot != calc.unitSlot)))
                                continue;
                            way.anchor = c->slot;
                            way.crossed = crossed != 0;
                            way.mentioned = crossed == 0 && named[c->slot];
                            Score(evidence, &calc, &way);
                            if (Better(&way, &best))
                                best = way;
                        }
                    }
                }
    return best;
}

// Writes the question to the screen and reads the answer line (room for
// ConsoleLineLimit + 1), ending it with a line end.
void AskLine(const char* question, char* answer)
{
    WriteConsole(question);
    ReadConsoleLine(answer);
    WriteConsole("\r\n");
}

// The position of the rate, when numbers at other positions fit as many of Calc's rates
// (a buying and a selling rate): asked, with a currency's numbers at each; false when the
// answer names none of them.
bool ChoosePosition(Way* way)
{
    const int16_t Positions[] = {1, 2, 3, 4, -1, -2};
    int16_t alike[6];
    int16_t count = 0;
    alike[count++] = way->position;
    for (int16_t k = 0; k < 6; k++) {
        Way other = *way;
        other.position = Positions[k];
        if (other.position == way->position)
            continue;
        Score(evidence, &calc, &other);
        if (other.fits == way->fits)
            alike[count++] = other.position;
    }
    if (count == 1)
        return true;
    // A currency with a number at each of them shows them.
    const Currency* shown = 0;
    for (int16_t i = 0; i < calc.count && shown == 0; i++) {
        const Currency* c = &calc.currencies[i];
        if (c->slot == way->anchor || c->code < 0 || !evidence->present[c->slot])
            continue;
        bool all = true;
        for (int16_t k = 0; k < count; k++)
            all = all && RealIsPositive(NumberAt(&evidence->numbers[c->slot][0][way->mark], alike[k]));
        if (all)
            shown = c;
    }
    if (shown == 0)
        return true;
    WriteConsole("The page gives ");
    WriteConsole(shown->codes[shown->code]);
    for (int16_t k = 0; k < count; k++) {
        char number[24];
        char at[48];
        FormatNumber(NumberAt(&evidence->numbers[shown->slot][0][way->mark], alike[k]), 14, number);
        FormatText(at, sizeof at, "%s %s at position %d", k == 0 ? "" : (k + 1 == count ? " and" : ","), number,
                   alike[k]);
        WriteConsole(at);
    }
    WriteConsole(",\r\nand the numbers at each fit Calc's rates alike (a buying and a selling rate?).\r\n");
    char answer[ConsoleLineLimit + 1];
    AskLine("Which position is the rate (Enter: none)? ", answer);
    int16_t chosen = 0;
    bool negative = answer[0] == '-';
    const char* digits = negative ? answer + 1 : answer;
    for (const char* a = digits; *a >= '0' && *a <= '9' && chosen < 10; a++)
        chosen = static_cast<int16_t>(chosen * 10 + (*a - '0'));
    if (negative)
        chosen = static_cast<int16_t>(-chosen);
    for (int16_t k = 0; k < count; k++)
        if (chosen == alike[k] && chosen != 0) {
            way->position = chosen;
            Score(evidence, &calc, way);
            return true;
        }
    return false;
}

char undecided[CalcSlotCount][LineRoom];   // why the code of a currency was left undecided
int16_t textLevel[CalcSlotCount];          // how much of the page around its code a search text holds

// The code the currency's name means on this page, decided by Calc's rate among the codes
// the page gives: the one that fits (within 1.25 times when some codes are not on the
// page); asked when several or none fit; none when the answer names none.
void DecideCode(Currency* c, const Way* way)
{
    int16_t present[NameCodesLimit];
    int16_t presentCount = 0;
    for (int16_t k = 0; k < c->codeCount; k++) {
        const CodeSurvey* code = FindSurveyed(survey, c->codes[k]);
        if (Listed(code))
            present[presentCount++] = k;
    }
    if (c->codeCount <= 1 || presentCount == 0 || c->slot == way->anchor)
        return;   // (a name of one code, or the anchor: nothing to decide)
    if (EuroPredecessorRate(c->codes[0]) != 0 && !Listed(FindSurveyed(survey, c->codes[0]))) {
        c->code = -1;   // the euro's predecessor, an amount of the euro
        GatherNumbers(c);
        return;
    }
    const Currency* anchor = CurrencyOf(way->anchor);
    int32_t anchorUnits = 0;
    if (way->crossed) {
        double units;
        int16_t place;
        ReadingOf(evidence, way->anchor, way, &units, &place);
        anchorUnits = LogTwo(units);
    }
    int32_t limit = presentCount < c->codeCount ? FactorTwo / 3 : FactorTwo;   // 1.25 times, or two
    int16_t fitting = -1;
    int16_t fits = 0;
    char listed[LineRoom];   // emptied below: an initializer keeps a zeroed image in the file
    listed[0] = '\0';
    for (int16_t i = 0; i < presentCount; i++) {
        c->code = present[i];
        GatherNumbers(c);
        double units;
        int16_t place;
        if (!ReadingOf(evidence, c->slot, way, &units, &place))
            continue;
        char number[24];
        FormatNumber(units, 10, number);
        char more[LineRoom];
        FormatText(more, LineRoom, "%s%s %s", listed, listed[0] != '\0' ? "," : "", c->codes[present[i]]);
        FormatText(listed, LineRoom, "%s %s", more, number);
        if (anchor != 0 && Distance(LogTwo(units) - anchorUnits, c->calcLog - anchor->calcLog) < limit) {
            fitting = present[i];
            fits++;
        }
    }
    if (fits == 1) {
        c->code = fitting;
        GatherNumbers(c);
        return;
    }
    // Asked.
    char rate[24];
    FormatNumber(calc.records[c->slot].rate2, 14, rate);
    WriteConsole(calc.records[c->slot].name);
    WriteConsole(": the page lists");
    WriteConsole(listed);
    WriteConsole(", and Calc's rate ");
    WriteConsole(rate);
    WriteConsole(" fits ");
    WriteConsole(fits == 0 ? "none" : "more than one");
    WriteConsole(".\r\n");
    c->code = -1;
    FormatText(undecided[c->slot], LineRoom, "the page lists%s, and Calc's rate %s fits %s", listed, rate,
               fits == 0 ? "none of them" : "more than one");
    // An answer that is none of the codes listed is asked again (Enter, or the end of the
    // input, leaves the currency out).
    char answer[ConsoleLineLimit + 1];
    answer[0] = 'x';
    while (c->code < 0 && answer[0] != '\0') {
        AskLine("Which code is it (Enter: leave it out)? ", answer);
        for (int16_t i = 0; i < presentCount; i++) {
            const char* code = c->codes[present[i]];
            if ((answer[0] & 0xDF) == code[0] && (answer[1] & 0xDF) == code[1] && (answer[2] & 0xDF) == code[2] &&
                (answer[3] == '\0' || answer[3] == ' '))
                c->code = present[i];
        }
    }
    GatherNumbers(c);
}

// The entry of the currency read in the way from a table: its column by its header cell.
void ProposeColumn(const Way* way, Currency* c)
{
    const CodeSurvey* code = SurveyedCode(c);
    char line[LineRoom];
    FormatText(line, LineRoom, "%s=%s,column,%s", calc.records[c->slot].name, code->cell, way->reversed ? "/1" : "1");
    AddLine(line);
    proposal.expected[c->slot] = NumberAt(&evidence->numbers[c->slot][0][way->mark], 1);
}

// The entry of the currency read in the way from a page: its code with the marks around
// it, its position and factor. bare: the search text is the code alone.
void ProposeText(const Way* way, Currency* c, int16_t place, bool* bare)
{
    char text[16];
    char factor[16];
    char line[LineRoom];
    bool alone;
    FormSearchText(c->codes[c->code], PlaceOf(SurveyedCode(c), place), textLevel[c->slot], way->position < 0, text, &alone);
    *bare = *bare || alone;
    FormFactor(way, c->slot, place, factor);
    FormatText(line, LineRoom, "%s=%s,%d,%s", calc.records[c->slot].name, text, way->position, factor);
    AddLine(line);
    proposal.expected[c->slot] = NumberAt(&evidence->numbers[c->slot][place][way->mark], way->position);
}

// Why a currency without an entry has none, for its comment.
void FormReason(const Currency* c, char* reason)
{
    if (c->codeCount == 0) {
        strcpy(reason, "Kambio does not know which currency this name is: write its entry yourself");
        return;
    }
    char codes[LineRoom];   // emptied below: an initializer keeps a zeroed image in the file
    codes[0] = '\0';
    for (int16_t k = 0; k < c->codeCount && k < 4; k++) {
        char more[LineRoom];
        FormatText(more, LineRoom, "%s%s%s", codes, k > 0 ? ", " : "", c->codes[k]);
        strcpy(codes, more);
    }
    bool listed = false;
    for (int16_t k = 0; k < c->codeCount; k++) {
        const CodeSurvey* code = FindSurveyed(survey, c->codes[k]);
        listed = listed || Listed(code);
    }
    if (undecided[c->slot][0] != '\0')
        FormatText(reason, LineRoom, "%s: write its entry, or answer its code to KAMBIO /S", undecided[c->slot]);
    else if (!listed)
        FormatText(reason, LineRoom, "the page lists none of its codes (%s)", codes);
    else if (c->code < 0)
        FormatText(reason, LineRoom, "the page lists more than one of its codes (%s), none clearly at Calc's rate", codes);
    else
        FormatText(reason, LineRoom, "no number stands where the others' do after %s", c->codes[c->code]);
}

char dropped[CalcSlotCount][LineRoom];   // why an entry the check refused was left out

// The proposal's lines for the way: the job section's, then an entry for each currency
// (its reading, an amount of the euro, or left out with the reason).
void FormProposal(const Way* way)
{
    proposal.jobCount = 0;
    proposal.lineCount = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        proposal.expected[slot] = 0.0;
        proposal.left[slot] = false;
    }
    AddJobLine("file", proposal.file);
    if (survey->separator != 0) {
        AddJobLine("Cells", survey->separator == '\t' ? "tab" : survey->separator == ';' ? ";" : survey->separator == '|' ? "|" : ",");
        if (survey->oldestFirst)
            AddJobLine("Row", "last");
    } else if (survey->comments) {
        AddJobLine("SkipHtmlComments", "1");
    }
    if (Marks[way->mark] != 0)
        AddJobLine("DecimalMark", Marks[way->mark] == '.' ? "." : ",");
    const Currency* anchor = CurrencyOf(way->anchor);
    // The page's own base, when the rates are crossed through the anchor's number: the euro,
    // when the page does not list it.
    const CodeSurvey* euro = FindSurveyed(survey, "EUR");
    const char* pageBase = !Listed(euro) ? "EUR" : "BASE";
    bool bare = false;
    for (int16_t i = 0; i < calc.count; i++) {
        Currency* c = &calc.currencies[i];
        if (dropped[c->slot][0] != '\0')
            continue;
        double units;
        int16_t place;
        if (c->slot == way->anchor) {
            AddLine("");   // (the base's line, written below once its text is known)
            char line[LineRoom];
            FormatText(line, LineRoom, "%s=%s,0,1", calc.records[c->slot].name,
                       c->code >= 0 ? c->codes[c->code] : c->codeCount > 0 ? c->codes[0] : "BASE");
            strcpy(proposal.lines[proposal.lineCount - 1], line);
            if (way->crossed) {
                char text[16];
                char factor[16];
                char value[LineRoom];
                bool alone;
                ReadingOf(evidence, c->slot, way, &units, &place);
                if (survey->separator != 0) {
                    FormatText(value, LineRoom, "%s,%s,column%s", pageBase, SurveyedCode(c)->cell, way->reversed ? ",/1" : "");
                } else {
                    FormSearchText(c->codes[c->code], PlaceOf(SurveyedCode(c), place), textLevel[c->slot],
                                   way->position < 0, text, &alone);
                    bare = bare || alone;
                    FormFactor(way, c->slot, place, factor);
                    FormatText(value, LineRoom, "%s,%s,%d%s%s", pageBase, text, way->position, way->reversed ? "," : "",
                               way->reversed ? factor : "");
                }
                AddJobLine("CrossBase", value);
                proposal.expected[c->slot] = NumberAt(&evidence->numbers[c->slot][place][way->mark], way->position);
            }
            continue;
        }
        if (c->code < 0 || !ReadingOf(evidence, c->slot, way, &units, &place))
            continue;
        if (survey->separator != 0)
            ProposeColumn(way, c);
        else
            ProposeText(way, c, place, &bare);
    }
    if (bare && survey->separator == 0)
        AddJobLine("WholeWords", "1");
    // The euro's predecessors: amounts of the euro, Calc's or the page's own.
    const Currency* calcEuro = CurrencyWithCode("EUR");
    bool euroRead = calcEuro != 0 && (calcEuro->slot == way->anchor || RealIsPositive(proposal.expected[calcEuro->slot]));
    // A page crossed through the anchor that does not list the euro is taken to be quoted
    // in euros only when that puts Calc's euro within a factor of two of its rate.
    bool euroBase = way->crossed && strcmp(pageBase, "EUR") == 0;
    if (euroBase && calcEuro != 0 && calcEuro->usable) {
        double units = 0.0;
        int16_t place;
        ReadingOf(evidence, way->anchor, way, &units, &place);
        euroBase = Distance(-LogTwo(units), calcEuro->calcLog - anchor->calcLog) < FactorTwo;
    }
    for (int16_t i = 0; i < calc.count; i++) {
        Currency* c = &calc.currencies[i];
        if (c->slot == way->anchor || RealIsPositive(proposal.expected[c->slot]) || dropped[c->slot][0] != '\0')
            continue;
        const char* rate = c->codeCount > 0 ? EuroPredecessorRate(c->codes[0]) : static_cast<const char*>(0);
        char line[LineRoom];
        if (c->codeCount > 0 && strcmp(c->codes[0], "EUR") == 0 && euroBase) {
            FormatText(line, LineRoom, "%s=1 per EUR", calc.records[c->slot].name);
            AddLine(line);
            proposal.expected[c->slot] = 1.0;
        } else if (rate != 0 && (euroRead || euroBase)) {
            FormatText(line, LineRoom, "%s=%s per %s", calc.records[c->slot].name, rate,
                       euroRead ? calc.records[calcEuro->slot].name : "EUR");
            AddLine(line);
            proposal.expected[c->slot] = 1.0;
        }
    }
    // The others, left out with the reason.
    for (int16_t i = 0; i < calc.count; i++) {
        Currency* c = &calc.currencies[i];
        if (c->slot == way->anchor || RealIsPositive(proposal.expected[c->slot]))
            continue;
        char reason[LineRoom];
        if (dropped[c->slot][0] != '\0')
            strcpy(reason, dropped[c->slot]);
        else
            FormReason(c, reason);
        LeaveOut(c->slot, reason);
    }
}

// ---- The check: the run's own reading of the proposed lines ----

CurrencyRecord records[CalcSlotCount];
double oldRate2[CalcSlotCount];
JobSettings job;
int16_t scanned;

// Adds the proposal's two sections at the store's end, as a file holds them: each
// section's header, the comment note (none: 0) under the job section's, its lines.
void InsertProposalSections(const char* note)
{
    InsertConfigEntry(proposal.section, "", proposal.section, LastConfigEntry());
    if (note != 0)
        InsertConfigEntry(proposal.section, "", note, LastConfigEntry());
    for (int16_t i = 0; i < proposal.jobCount; i++) {
        char key[LineRoom];
        strcpy(key, proposal.job[i]);
        char* equals = strchr(key, '=');
        *equals = '\0';
        InsertConfigEntry(proposal.section, key, equals + 1, LastConfigEntry());
    }
    InsertConfigEntry(proposal.section, "", "", LastConfigEntry());
    InsertConfigEntry(proposal.values, "", proposal.values, LastConfigEntry());
    for (int16_t i = 0; i < proposal.lineCount; i++) {
        char key[LineRoom];
        strcpy(key, proposal.lines[i]);
        char* equals = strchr(key, '=');
        if (key[0] == ';' || equals == 0) {
            InsertConfigEntry(proposal.values, "", proposal.lines[i], LastConfigEntry());
            continue;
        }
        *equals = '\0';
        InsertConfigEntry(proposal.values, key, equals + 1, LastConfigEntry());
    }
}

// Puts the proposal's lines alone in the store, as a file of its two sections.
void StoreProposal()
{
    FreeConfig();
    InsertProposalSections(0);
}

// Reads the page with the proposal as a trial would; gives the slot of the first entry
// whose reading is not the vote's, with the reason in dropped, or -1 when all are.
int16_t CheckProposal(TrialFaults* faults)
{
    ReleaseCurrencies(records);
    ReleaseSettings(&job);
    memcpy(records, calc.records, sizeof records);
    InitJobSettings(&job);
    job.section = proposal.section;
    BeginTrial(faults);
    StoreProposal();
    ReadStoredSettings(records, &job, "the proposal");
    FreeConfig();
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        oldRate2[slot] = records[slot].rate2;
    scanned = ScanRateFile(&job, records);
    ComputeRates(records);
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        const CurrencyRecord* r = &records[slot];
        if (!RealIsPositive(proposal.expected[slot]) || r->perSlot >= 0)
            continue;
        const char* fault = KeptFault(slot);
        bool same = r->state == Converted || (r->crossing && r->state == Base);
        same = same && !RealBelow(r->value, proposal.expected[slot]) && !RealBelow(proposal.expected[slot], r->value);
        if (fault == 0 && same && r->doubt == NoDoubt)
            continue;
        // Found elsewhere first, or inside a word or in another case: a longer text, around
        // the place meant.
        bool elsewhere = (fault == 0 && r->doubt == NoDoubt) || r->doubt == DoubtInsideWord ||
                         r->doubt == DoubtOtherCase || r->doubt == DoubtOtherText;
        if (elsewhere && textLevel[slot] + 1 < TextLevels && survey->separator == 0) {
            textLevel[slot]++;
            return slot;
        }
        char reason[MessageRoom];
        if (fault != 0)
            FormatText(reason, MessageRoom, "%s", fault);
        else if (r->doubt != NoDoubt)
            FormDoubtReason(records, slot, reason, MessageRoom);
        else
            FormatText(reason, MessageRoom, "the page's text of its code is found elsewhere first");
        FormatText(dropped[slot], LineRoom, "its reading is doubtful: %s", reason);
        size_t length = strlen(dropped[slot]);
        while (length > 0 && (dropped[slot][length - 1] == '\n' || dropped[slot][length - 1] == '.'))
            dropped[slot][--length] = '\0';
        return slot;
    }
    return -1;
}

// ---- Saving ----

// True when the answer to the question begins with y or Y.
bool Ask(const char* question)
{
    char answer[ConsoleLineLimit + 1];
    AskLine(question, answer);
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Adds the proposal's sections at the store's end (a new file: after the default file's
// first comment), under a blank line.
void AppendProposal(bool newFile)
{
    if (newFile) {
        char first[LineRoom + 80];
        FormatText(first, sizeof first, ";default config file for %s", BannerText);
        size_t length = strlen(first);
        if (length > 0 && first[length - 1] == '\n')
            first[length - 1] = '\0';
        InsertConfigEntry("", "", first, LastConfigEntry());
        InsertConfigEntry("", "", "", LastConfigEntry());
    } else if (LastConfigEntry() != 0) {
        InsertConfigEntry(LastConfigEntry()->section, "", "", LastConfigEntry());
    }
    InsertProposalSections(";written by KAMBIO /S: check it with KAMBIO /T");
}

// Asks, and saves the proposal to the configuration file; gives the run's status.
int16_t SaveProposal()
{
    char path[KAMBIO_MAX_PATH];
    if (!FormConfigPath(path))
        ReportError(ExitConfigContent, "KAMBIO_CFG names a path longer than %d characters: %s\n", MaxPathLength - 1,
                    ConfigPathSetting());
    const char* shown = ShownPath(path);
    bool exists = FileExists(path);
    FreeConfig();
    if (exists) {
        LoadConfigFile(path);
        if (ConfigLoadFailed() || ConfigTextForm() == Utf16Text) {
            PrintError("Error reading %s: the proposal was not saved\n", shown);
            return ExitMachineOrCalcFile;
        }
    }
    char question[MessageRoom];
    if (ConfigHasSection(proposal.section) || ConfigHasSection(proposal.values)) {
        FormatText(question, MessageRoom, "%s has [%s]: replace it and [%s] with the proposal (y/n)? ", shown,
                   proposal.section, proposal.values);
        if (!Ask(question))
            return ExitMachineOrCalcFile;
    }
    FormatText(question, MessageRoom, "Save [%s] and [%s] to %s (y/n)? ", proposal.section, proposal.values, shown);
    if (!Ask(question)) {
        PrintOutput("Nothing was saved.\n");
        return ExitMachineOrCalcFile;
    }
    RemoveConfigSection(proposal.section);
    RemoveConfigSection(proposal.values);
    AppendProposal(!exists);
    BeginTrial(0);   // the save is the one file /S writes
    if (SaveConfigFile(path) == 0) {
        PrintError("Error writing %s: the proposal was not saved\n", shown);
        PrintFileFailureCause();
        return ExitMachineOrCalcFile;
    }
    PrintOutput("Saved in %s: KAMBIO %s converts the rates above.\n", shown, proposal.section);
    return ExitSuccess;
}

// The section named after the file: its name without folder and extension.
void NameSection(const char* file, char* section)
{
    const char* name = file;
    for (const char* p = file; *p != '\0'; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    int16_t n = 0;
    for (; name[n] != '\0' && name[n] != '.' && n < TextLineLimit - 3; n++)
        section[n] = name[n] == '[' || name[n] == ']' ? '_' : name[n];
    section[n] = '\0';
    if (n == 0)
        strcpy(section, "rates");
}

// A table's numbers: each currency's column as the table's own reading takes it (the last
// row of a history written oldest first, else the first), with each decimal mark, as its
// number at position 1.
void ReadTableNumbers(TrialFaults* faults)
{
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        for (int16_t p = 0; p < PlaceCount; p++)
            for (int16_t m = 0; m < 3; m++) {
                evidence->numbers[slot][p][m].afterCount = 0;
                evidence->numbers[slot][p][m].beforeCount = 0;
            }
    for (int16_t m = 1; m < 3; m++) {
        memcpy(records, calc.records, sizeof records);
        InitJobSettings(&job);
        job.dataFile = static_cast<char*>(AllocMemory(strlen(proposal.file) + 1));
        if (job.dataFile == 0)
            ReportError(ExitOutOfMemory, "Not enough memory to survey %s\n", proposal.file);
        strcpy(job.dataFile, proposal.file);
        job.cellSeparator = survey->separator;
        job.lastRow = survey->oldestFirst ? 1 : 0;
        job.decimalMark = Marks[m];
        for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
            CurrencyRecord* r = &records[slot];
            r->byColumn = false;
            r->perSlot = -1;
            r->crossing = false;
            r->placeholder = false;
            r->capitalText = false;
            r->reversed = false;
            r->factor = 1.0;
            r->position = 0;
        }
        for (int16_t i = 0; i < calc.count; i++) {
            const Currency* c = &calc.currencies[i];
            const CodeSurvey* code = SurveyedCode(c);
            if (code == 0 || code->cell[0] == '\0' || strchr(code->cell, ',') != 0)
                continue;
            CurrencyRecord* r = &records[c->slot];
            r->searchText = static_cast<char*>(AllocMemory(strlen(code->cell) + 1));
            if (r->searchText == 0)
                ReportError(ExitOutOfMemory, "Not enough memory to survey %s\n", proposal.file);
            size_t k = 0;
            for (; code->cell[k] != '\0'; k++)
                r->searchText[k] = static_cast<char>(UpperLetter(static_cast<uint8_t>(code->cell[k])));
            r->searchText[k] = '\0';
            r->byColumn = true;
            r->state = Configured;
        }
        BeginTrial(faults);
        ScanRateFile(&job, records);
        for (int16_t i = 0; i < calc.count; i++) {
            const Currency* c = &calc.currencies[i];
            Numbers* n = &evidence->numbers[c->slot][0][m];
            if (records[c->slot].state == Converted && records[c->slot].byColumn) {
                n->after[0] = records[c->slot].value;
                n->afterCount = 1;
            }
        }
        ReleaseCurrencies(records);
        ReleaseSettings(&job);
    }
}

// Calc's currencies and the codes their names may mean; the codes to survey.
int16_t ReadCalc(const char** codes, int16_t room)
{
    calc.count = 0;
    calc.unitSlot = -1;
    int16_t codeCount = 0;
    codes[codeCount++] = "EUR";   // for the euro's predecessors
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        const CurrencyRecord* r = &calc.records[slot];
        if (r->state != InCalc)
            continue;
        Currency* c = &calc.currencies[calc.count++];
        c->slot = slot;
        c->codeCount = FindNameCodes(r->name, c->codes);
        c->code = -1;
        c->usable = RealIsPositive(r->rate2) && RealIsFinite(r->rate2);
        c->calcLog = c->usable ? LogTwo(r->rate2) : 0;
        if (c->usable && !RealBelow(r->rate2, 1.0) && !RealBelow(1.0, r->rate2) && calc.unitSlot < 0)
            calc.unitSlot = slot;
        for (int16_t k = 0; k < c->codeCount && codeCount < room; k++)
            codes[codeCount++] = c->codes[k];
    }
    return codeCount;
}

}  // namespace

void ProposeConfiguration(int argc, char** argv, TrialFaults* faults)
{
    if (argc < 3) {
        PrintError("KAMBIO /S FILE [section] proposes the sections that read the rate file FILE\n");
        EndRun(ExitMachineOrCalcFile);
    }
    proposal.file = argv[2];
    if (argc > 3)
        FormatText(proposal.section, sizeof proposal.section, "%s", argv[3]);
    else
        NameSection(argv[2], proposal.section);
    FormatText(proposal.values, sizeof proposal.values, "%sV", proposal.section);
    BeginTrial(faults);
    PageOutput(ScreenRows());
    PrintOutput("%s", BannerText);
    CheckPalmtop();
    if (LoadCalcCurrencies(calc.records) == 0)
        ReportError(ExitMachineOrCalcFile, "No Currency Conversion data found in Calc.env\n");
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        calc.records[slot].searchText = 0;
    const char* codes[SurveyCodeLimit];
    int16_t codeCount = ReadCalc(codes, SurveyCodeLimit);
    survey = static_cast<PageSurvey*>(AllocMemory(sizeof(PageSurvey)));
    evidence = static_cast<Evidence*>(AllocMemory(sizeof(Evidence)));
    if (survey == 0 || evidence == 0)
        ReportError(ExitOutOfMemory, "Not enough memory to survey %s\n", proposal.file);
    StartSurvey(survey, codes, codeCount);
    if (!SurveyPage(proposal.file, survey))
        ReportError(ExitRateFile, "Unable to open file %s\n", proposal.file);
    // A table whose header cells name the codes is read by its columns; one whose rows
    // begin with them (a list of cells) as a page.
    int16_t named = 0;
    for (int16_t i = 0; i < survey->codeCount; i++)
        if (survey->codes[i].cell[0] != '\0')
            named++;
    if (named < 2)
        survey->separator = 0;
    // Each currency's first code the page lists, and its numbers.
    bool any = false;
    // (A name of several codes takes its likeliest when the page lists it; the others are
    // decided by the vote's way, and until then give no evidence.)
    for (int16_t i = 0; i < calc.count; i++) {
        Currency* c = &calc.currencies[i];
        const CodeSurvey* code = c->codeCount > 0 ? FindSurveyed(survey, c->codes[0]) : static_cast<const CodeSurvey*>(0);
        if (Listed(code))
            c->code = 0;
        for (int16_t k = 1; k < c->codeCount; k++) {
            code = FindSurveyed(survey, c->codes[k]);
            any = any || Listed(code);
        }
        any = any || c->code >= 0;
        GatherNumbers(c);
    }
    if (!any) {
        PrintError("%s lists none of the codes of Calc's currencies: nothing to propose\n", proposal.file);
        EndRun(ExitMachineOrCalcFile);
    }
    if (survey->separator != 0)
        ReadTableNumbers(faults);
    Way way = ChooseWay();
    if (way.fits == 0) {
        PrintError("The numbers of %s fit none of Calc's rates: nothing to propose\n", proposal.file);
        EndRun(ExitMachineOrCalcFile);
    }
    if (2 * way.fits <= way.read) {
        // Most of its readings far from Calc's: numbers that fit by chance.
        PrintError("The numbers of %s fit too few of Calc's rates to tell how to read them: nothing to propose\n",
                   proposal.file);
        EndRun(ExitMachineOrCalcFile);
    }
    if (way.fits < 3 && !way.mentioned) {
        // So few rates fit any base by chance: without a base the page names, a guess.
        PrintError("%s gives too few of Calc's currencies to tell its base: nothing to propose\n", proposal.file);
        EndRun(ExitMachineOrCalcFile);
    }
    if (survey->separator == 0 && !ChoosePosition(&way)) {
        PrintError("%s gives two numbers or more for each currency that fit Calc's rates alike: nothing to propose\n",
                   proposal.file);
        EndRun(ExitMachineOrCalcFile);
    }
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        undecided[slot][0] = '\0';
    for (int16_t i = 0; i < calc.count && survey->separator == 0; i++)
        DecideCode(&calc.currencies[i], &way);   // (a table's columns are named by their codes)
    // The check, and the entries it refuses left out, until it refuses none.
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        dropped[slot][0] = '\0';
        textLevel[slot] = 0;
    }
    for (int16_t round = 0; round <= TextLevels * CalcSlotCount; round++) {
        FormProposal(&way);
        int16_t refused = CheckProposal(faults);
        if (refused < 0)
            break;
        if (refused == way.anchor && dropped[refused][0] != '\0') {
            PrintError("%s: the base's own number is doubtful: nothing to propose\n", proposal.file);
            EndRun(ExitMachineOrCalcFile);
        }
    }
    PrintOutput("Proposed for %s:\n\n[%s]\n", proposal.file, proposal.section);
    for (int16_t i = 0; i < proposal.jobCount; i++)
        PrintOutput("%s\n", proposal.job[i]);
    PrintOutput("\n[%s]\n", proposal.values);
    for (int16_t i = 0; i < proposal.lineCount; i++)
        PrintOutput("%s\n", proposal.lines[i]);
    PrintOutput("\n");
    PrintTrialReport(records, oldRate2, &job, scanned);
    bool large = false;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++)
        large = large || (records[slot].state == Converted && IsLargeChange(oldRate2[slot], records[slot].rate2));
    if (large)
        PrintOutput("Calc's rates may be those of an old table (its own are of the 1990s): a rate the\n"
                    "page gives may still be right when it changes one by more than a factor of two.\n");
    PrintOutput("\n");
    EndRun(SaveProposal());
}
