// The survey of a rate page (see survey.h): a first pass that finds the codes and the
// page around them and tells whether the lines look like a table; for a table, a second
// pass over its lines for the header cells that name the codes and the order of its days.
#include "rates/survey.h"

#include "platform/platform.h"

#include <string.h>

namespace {

inline bool IsCapital(uint8_t c)
{
    return c >= 'A' && c <= 'Z';
}

inline bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

inline bool IsWordByte(uint8_t c)
{
    return IsCapital(c) || IsDigit(c) || (c >= 'a' && c <= 'z');
}

const int16_t CaptureLimit = 8;   // places filling their bytes after at one time

struct Pass {
    PageSurvey* survey;
    uint8_t recent[SurveyAhead + 4];   // the last bytes, the newest last
    int16_t recentCount;
    CodePlace* filling[CaptureLimit];
    int16_t fillingCount;
    int16_t commentProgress;   // characters of "<!--" (outside) or "-->" (inside) met
    bool inComment;
    // Lines of the first pass, for the table's separator: how many lines hold each count
    // of each separator (counts up to CountRoom - 1), and the markup seen.
    int16_t lines;
    int16_t counts[4];
    int16_t seen[4][16];
    int16_t markup;
};

const char Separators[4] = {',', ';', '\t', '|'};
const int16_t CountRoom = 16;
const int16_t SampleLines = 64;

CodeSurvey* FindCode(PageSurvey* survey, const uint8_t* code)
{
    for (int16_t i = 0; i < survey->codeCount; i++) {
        CodeSurvey* c = &survey->codes[i];
        if (c->code[0] == code[0] && c->code[1] == code[1] && c->code[2] == code[2])
            return c;
    }
    return 0;
}

// Starts the place of a code found: the bytes before it, its bytes after to follow.
void BeginPlace(Pass* pass, CodePlace* place, uint32_t at)
{
    place->at = at;
    int16_t ahead = static_cast<int16_t>(pass->recentCount - 3);   // the code is the last three
    int16_t from = ahead > SurveyAhead ? static_cast<int16_t>(ahead - SurveyAhead) : static_cast<int16_t>(0);
    place->beforeLength = static_cast<int16_t>(ahead - from);
    memcpy(place->before, pass->recent + from, static_cast<size_t>(place->beforeLength));
    place->afterLength = 0;
    for (int16_t k = 0; k < pass->fillingCount; k++)
        if (pass->filling[k] == place)
            return;   // filling already: it starts again
    if (pass->fillingCount < CaptureLimit)
        pass->filling[pass->fillingCount++] = place;
}

// The byte, for the places that fill their bytes after.
void FillPlaces(Pass* pass, uint8_t c)
{
    int16_t kept = 0;
    for (int16_t k = 0; k < pass->fillingCount; k++) {
        CodePlace* place = pass->filling[k];
        place->after[place->afterLength++] = c;
        if (place->afterLength < SurveyAfter)
            pass->filling[kept++] = place;
    }
    pass->fillingCount = kept;
}

// The first pass's byte c at offset at.
void SurveyByte(Pass* pass, uint8_t c, uint32_t at)
{
    PageSurvey* survey = pass->survey;
    // A code ends before c: three capitals with no letter or digit on either side (not
    // inside an HTML comment, which the proposal skips).
    int16_t n = pass->recentCount;
    if (!pass->inComment && !IsWordByte(c) && n >= 3 && IsCapital(pass->recent[n - 1]) && IsCapital(pass->recent[n - 2]) &&
        IsCapital(pass->recent[n - 3]) && (n == 3 || !IsWordByte(pass->recent[n - 4]))) {
        CodeSurvey* code = FindCode(survey, pass->recent + n - 3);
        if (code != 0) {
            // The places before it have their bytes: a number past this code is its own.
            pass->fillingCount = 0;
            uint32_t codeAt = at - 3;
            if (code->kept < SurveyPlaces)
                BeginPlace(pass, &code->places[code->kept++], codeAt);
            BeginPlace(pass, &code->last, codeAt);
            code->count++;
        }
    }
    FillPlaces(pass, c);   // (the first byte after a code just found, too)
    // The recent bytes.
    if (pass->recentCount == static_cast<int16_t>(sizeof pass->recent)) {
        memmove(pass->recent, pass->recent + 1, sizeof pass->recent - 1);
        pass->recentCount--;
    }
    pass->recent[pass->recentCount++] = c;
    // "<!--" and "-->"
    const char* marker = pass->inComment ? "-->" : "<!--";
    pass->commentProgress = c == static_cast<uint8_t>(marker[pass->commentProgress])
                                ? static_cast<int16_t>(pass->commentProgress + 1)
                                : static_cast<int16_t>(c == static_cast<uint8_t>(marker[0]) ? 1 : 0);
    if (marker[pass->commentProgress] == '\0') {
        survey->comments = true;
        pass->inComment = !pass->inComment;
        pass->commentProgress = 0;
    }
    // The separators of the first lines.
    if (pass->lines < SampleLines) {
        for (int16_t s = 0; s < 4; s++)
            if (c == static_cast<uint8_t>(Separators[s]))
                pass->counts[s]++;
        if (c == '<')
            pass->markup++;
        if (c == '\n') {
            for (int16_t s = 0; s < 4; s++) {
                if (pass->counts[s] >= 2 && pass->counts[s] < CountRoom)
                    pass->seen[s][pass->counts[s]]++;
                pass->counts[s] = 0;
            }
            pass->lines++;
        }
    }
}

// The separator of a table: the one that most lines of the first ones hold as often as
// each other (twice at least), in three lines at least and a third of them, on a page
// with little markup; 0 when there is none.
char TableSeparator(const Pass* pass)
{
    if (pass->markup > pass->lines)
        return 0;
    char best = 0;
    int16_t bestLines = 0;
    for (int16_t s = 0; s < 4; s++)
        for (int16_t count = 2; count < CountRoom; count++)
            if (pass->seen[s][count] > bestLines) {
                bestLines = pass->seen[s][count];
                best = Separators[s];
            }
    return bestLines >= 3 && 3 * bestLines >= pass->lines ? best : static_cast<char>(0);
}

// ---- The table's second pass ----

const int16_t LineRoom = 1024;

// The cells of a line, unquoted, without the blanks around them: each cell's start in
// text (the cells are cut at their ends); how many, up to limit.
int16_t SplitLine(char* text, char separator, char** cells, int16_t limit)
{
    int16_t count = 0;
    char* p = text;
    while (count < limit) {
        while (*p == ' ' || (*p == '\t' && separator != '\t'))
            p++;
        char* cell = p;
        if (*p == '"') {
            char* to = p;
            for (p++; *p != '\0'; p++) {
                if (*p == '"' && p[1] == '"')
                    p++;
                else if (*p == '"')
                    break;
                *to++ = *p;
            }
            *to = '\0';
            if (*p == '"')
                p++;
            while (*p != '\0' && *p != separator)
                p++;
        } else {
            while (*p != '\0' && *p != separator)
                p++;
        }
        bool last = *p == '\0';
        if (!last)
            *p++ = '\0';
        // Blanks at its end.
        size_t length = strlen(cell);
        while (length > 0 && (cell[length - 1] == ' ' || cell[length - 1] == '\r'))
            cell[--length] = '\0';
        cells[count++] = cell;
        if (last)
            break;
    }
    return count;
}

// True for a cell that reads as one number: digits with marks, a sign at most.
bool IsNumberCell(const char* cell)
{
    const char* p = cell;
    if (*p == '-' || *p == '+')
        p++;
    bool digit = false;
    for (; *p != '\0'; p++) {
        if (IsDigit(static_cast<uint8_t>(*p)))
            digit = true;
        else if (*p != '.' && *p != ',' && *p != '\'' && *p != ' ')
            return false;
    }
    return digit;
}

// A day as a number yyyymmdd: 2025-01-02, 02.01.2025, 02/01/2025 (day first), 03-Jan-2023;
// 0 for none.
int32_t DayNumber(const char* cell)
{
    static const char* const Months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    int32_t groups[3] = {0, 0, 0};
    int16_t lengths[3] = {0, 0, 0};
    int16_t month = 0;
    int16_t g = 0;
    for (const char* p = cell; *p != '\0' && g < 3; p++) {
        if (IsDigit(static_cast<uint8_t>(*p))) {
            groups[g] = groups[g] * 10 + (*p - '0');
            lengths[g]++;
        } else if ((*p == '-' || *p == '.' || *p == '/') && lengths[g] > 0) {
            g++;
        } else if (g == 1 && lengths[1] == 0 && *p != '\0' && p[1] != '\0' && p[2] != '\0') {
            for (int16_t m = 0; m < 12; m++)
                if (((p[0] & 0xDF) == Months[3 * m]) && ((p[1] & 0xDF) == Months[3 * m + 1]) &&
                    ((p[2] & 0xDF) == Months[3 * m + 2]))
                    month = static_cast<int16_t>(m + 1);
            if (month == 0)
                return 0;
            groups[1] = month;
            lengths[1] = 2;
            p += 2;
        } else {
            return 0;
        }
    }
    if (lengths[0] == 0 || lengths[1] == 0 || lengths[2] == 0)
        return 0;
    if (lengths[0] == 4)
        return groups[0] * 10000L + groups[1] * 100L + groups[2];
    if (lengths[2] == 4)
        return groups[2] * 10000L + groups[1] * 100L + groups[0];
    return 0;
}

// True when the cell holds the code among capitals, digits and marks (a series name such
// as FXUSDCAD, A$1=USD or AUD/USD), not inside a word of small letters.
bool NamesCode(const char* cell, const char* code)
{
    const char* at = strstr(cell, code);
    if (at == 0 || strlen(cell) > static_cast<size_t>(SurveyCellRoom))
        return false;
    for (const char* p = cell; *p != '\0'; p++)
        if (*p >= 'a' && *p <= 'z')
            return false;
    return true;
}

// The table's lines: the header cells of the codes, and the order of the days in the
// first column of the rows of numbers.
void SurveyTable(ByteStream* stream, PageSurvey* survey)
{
    char line[LineRoom];
    char* cells[64];
    int32_t firstDay = 0;
    int32_t lastDay = 0;
    int16_t named[SurveyCodeLimit];   // the series cells that name each code
    int16_t series = 0;               // the cells that name a code in a series
    for (int16_t i = 0; i < survey->codeCount; i++)
        named[i] = 0;
    for (;;) {
        int16_t length = 0;
        int16_t c;
        while ((c = ReadStreamByte(stream)) != EndOfStream && c != '\n')
            if (length < LineRoom - 1)
                line[length++] = static_cast<char>(c);
        line[length] = '\0';
        if (c == EndOfStream && length == 0)
            break;
        int16_t count = SplitLine(line, survey->separator, cells, 64);
        int16_t numbers = 0;
        for (int16_t k = 1; k < count; k++)
            if (IsNumberCell(cells[k]))
                numbers++;
        if (numbers > 0 && 2 * numbers >= count - 1) {
            int32_t day = DayNumber(cells[0]);
            if (day != 0 && firstDay == 0)
                firstDay = day;
            if (day != 0)
                lastDay = day;
        } else {
            for (int16_t k = 0; k < count; k++)
                for (int16_t i = 0; i < survey->codeCount; i++) {
                    CodeSurvey* code = &survey->codes[i];
                    bool whole = strcmp(cells[k], code->code) == 0;
                    if (!whole && NamesCode(cells[k], code->code)) {
                        named[i]++;
                        series++;
                    }
                    if ((whole && !code->wholeCell) || (code->cell[0] == '\0' && NamesCode(cells[k], code->code))) {
                        strncpy(code->cell, cells[k], SurveyCellRoom);
                        code->cell[SurveyCellRoom] = '\0';
                        code->wholeCell = whole;
                    }
                }
        }
        if (c == EndOfStream)
            break;
    }
    survey->oldestFirst = firstDay != 0 && lastDay > firstDay;
    // The code that most series names hold beside another (FXUSDCAD, FXEURCAD: CAD) is the
    // table's own base: no column of its own.
    for (int16_t i = 0; i < survey->codeCount; i++)
        if (!survey->codes[i].wholeCell && named[i] >= 3 && 4 * named[i] >= series)
            survey->codes[i].cell[0] = '\0';
}

}  // namespace

void StartSurvey(PageSurvey* survey, const char* const* codes, int16_t count)
{
    survey->codeCount = 0;
    for (int16_t i = 0; i < count && survey->codeCount < SurveyCodeLimit; i++) {
        if (FindCode(survey, reinterpret_cast<const uint8_t*>(codes[i])) != 0)
            continue;
        CodeSurvey* code = &survey->codes[survey->codeCount++];
        memcpy(code->code, codes[i], 3);
        code->code[3] = '\0';
        code->count = 0;
        code->kept = 0;
        code->cell[0] = '\0';
        code->wholeCell = false;
        code->last.afterLength = 0;
        code->last.beforeLength = 0;
    }
    survey->size = 0;
    survey->comments = false;
    survey->separator = 0;
    survey->oldestFirst = false;
}

bool SurveyPage(const char* path, PageSurvey* survey)
{
    static ByteStream stream;
    if (!OpenByteStream(&stream, path))
        return false;
    static Pass pass;
    memset(&pass, 0, sizeof pass);
    pass.survey = survey;
    uint32_t at = 0;
    for (int16_t c; (c = ReadStreamByte(&stream)) != EndOfStream; at++)
        SurveyByte(&pass, static_cast<uint8_t>(c), at);
    SurveyByte(&pass, ' ', at);   // a code at the very end
    survey->size = at;
    bool read = !stream.failed;
    survey->separator = TableSeparator(&pass);
    if (read && survey->separator != 0 && SeekByteStream(&stream, 0)) {
        SurveyTable(&stream, survey);
        read = !stream.failed;
    }
    return CloseByteStream(&stream) && read;
}

const CodeSurvey* FindSurveyed(const PageSurvey* survey, const char* code)
{
    for (int16_t i = 0; i < survey->codeCount; i++)
        if (strcmp(survey->codes[i].code, code) == 0)
            return &survey->codes[i];
    return 0;
}
