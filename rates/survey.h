// What a rate page holds, for a proposed configuration (/S): one pass over the file that
// notes, for each currency code asked about, where it stands as a word in capitals (no
// letter or digit around it) and the page around its first occurrences and its last; and
// whether the page is a table (lines split into cells at one separator), with, for each
// code, the header cell that names it (the code itself, or a series name that holds it:
// FXUSDCAD, A$1=USD).
#ifndef KAMBIO_SURVEY_H
#define KAMBIO_SURVEY_H

#include <stdint.h>

const int16_t SurveyCodeLimit = 40;   // codes a survey looks for
const int16_t SurveyPlaces = 2;       // first occurrences kept of each, with the last
const int16_t SurveyAhead = 20;       // bytes kept before an occurrence
const int16_t SurveyAfter = 100;      // bytes kept after it, up to the next code
const int16_t SurveyCellRoom = 23;    // characters kept of a header cell

struct CodePlace {
    uint32_t at;   // the file offset of the code's first letter
    uint8_t before[SurveyAhead];
    int16_t beforeLength;
    uint8_t after[SurveyAfter];
    int16_t afterLength;
};

struct CodeSurvey {
    char code[4];
    int16_t count;                      // occurrences as a word
    int16_t kept;                       // of the first ones, in places
    CodePlace places[SurveyPlaces];
    CodePlace last;                     // the last one (the first, when it is alone)
    char cell[SurveyCellRoom + 1];      // a table: its header cell as the page writes it,
                                        // unquoted; empty when no cell names it
    bool wholeCell;                     // that cell is the code alone
};

struct PageSurvey {
    int16_t codeCount;
    CodeSurvey codes[SurveyCodeLimit];
    uint32_t size;            // bytes read
    bool comments;            // the page holds "<!--"
    char separator;           // a table's cell separator; 0: no table
    bool oldestFirst;         // a table whose first column's last row sorts after its first
                              // (a history written oldest first)
};

// Sets the survey up for the codes (three capitals each), as many as fit.
void StartSurvey(PageSurvey* survey, const char* const* codes, int16_t count);

// Reads the file at path (a DOS path) into the survey; false when it cannot be opened or
// read.
bool SurveyPage(const char* path, PageSurvey* survey);

// The survey of the code, or none.
const CodeSurvey* FindSurveyed(const PageSurvey* survey, const char* code);

#endif
