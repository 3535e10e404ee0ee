// The matching rules of the scan: the texts looked for, each stepped one byte at a time.
// A matcher expects the next character of its text; a byte that matches moves it on, and
// one that does not sets it back to its start without being tried again against its
// text's first character. Letters match in either case, but in the end text, which
// matches exactly. With comments skipped, "<!--" enters a comment, inside which only
// "-->" is looked for. With whole words, a text that begins with a letter or digit does
// not begin right after one, and a text that ends with one counts only when the next
// byte continues no word (that byte is then given back to the reading of its number).
//
// Everything the matchers are is where they stand (a MatcherPosition): the step cache
// keeps positions, and sets the matchers back to one before it steps them. A step that
// depends on anything else would make its remembered steps wrong.
#ifndef KAMBIO_MATCHERS_H
#define KAMBIO_MATCHERS_H

#include "core/records.h"
#include "platform/limits.h"

#include <stdint.h>
#include <string.h>

enum MatcherKind { CommentOpen = 0, CommentClose = 1, Currency = 2, EndMarker = 3 };

struct Matcher {
    const char* start;              // the text looked for, not owned
    const char* current;            // the next character expected; start when reset
    int16_t kind;                   // a MatcherKind
    int16_t slots[CalcSlotCount];   // the records sharing the text, in slot order
    int16_t slotCount;
    bool startsWord;                // the text begins with a letter or digit
    bool endsWord;                  // the text ends with one
    bool found;                     // a currency text found: no longer stepped
    bool exact;                     // the end text: its bytes are matched as they stand,
                                    // letters in their case
};

const uint8_t NoId = 0xFF;   // the end of a list of ids

// The matcher closing a comment, when comments are skipped: always the first.
const uint8_t CommentCloser = 0;

struct MatcherTable {
    Matcher matchers[MatcherCapacity];
    int16_t firstCurrency;   // 2 when comments are skipped, else 0
    int16_t liveCount;       // matchers in use, comment matchers and found ones included
    int16_t unfound;         // the currency matchers not found yet
    // What lets a step visit only the matchers it may change, by id: a matcher's index,
    // which it keeps (a found one stays in place). begun: the ids of the matchers not at
    // their start, ascending; firstStarter and nextStarter: for each upper-cased byte, the
    // ids of the matchers not found yet whose text begins with it, ascending (a matcher at
    // its start that the byte does not begin stays as it is).
    uint8_t begun[MatcherCapacity];
    int16_t begunCount;
    uint8_t firstStarter[256];
    uint8_t nextStarter[MatcherCapacity];
    bool inComment;          // the active range is the comment closing alone
    bool wholeWords;         // texts match only as whole words
    bool afterWord;          // whole words: the byte before the next one continues a word
    bool givenBack;          // whole words: the last step's byte confirmed a text and is
                             // given back to the reading of its number
};

// The scan's matchers; the scanner and the step cache read it, the functions below change it.
extern MatcherTable matcherTable;

// Where the matchers stand: those not at their start, ascending by id, each with its
// position in its text, and the flags. Two positions are the same when SamePosition says
// so; only the first count places count.
struct MatcherPlace {
    uint8_t id;
    uint8_t offset;   // its current position in its text
};

struct MatcherPosition {
    uint8_t count;
    bool inComment;
    bool afterWord;   // only with whole words, and never inside a comment (which ends with '>')
    MatcherPlace places[MatcherCapacity];
};

// SamePosition compares the fields above one by one and the places as bytes: a field
// added to either record must be added there (and to the step cache's key) too.
static_assert(sizeof(MatcherPlace) == 2, "a place is two bytes, compared as they stand");
static_assert(sizeof(MatcherPosition) == 3 + sizeof(MatcherPlace) * MatcherCapacity,
              "MatcherPosition holds the count, two flags and the places: SamePosition compares them all");

// The bytes that continue a word: letters and digits.
bool IsWordByte(uint8_t c);

// Sets up a matcher for every Configured record's text (records sharing a text share
// one), the comment matchers when the job skips comments, and the end text's; clears the
// records' found places.
void BuildMatchers(const JobSettings* job, CurrencyRecord* records);

// Steps the matchers of the active range with the byte c, entering or leaving a comment
// when its marker completes; gives the index of a completed currency text or end text,
// or -1.
int16_t StepTable(int16_t c);

// Sets up a matcher for each of the count texts, as whole words, exact: its letters in
// their case (else in either), each for its slot, and the end text's: the scan that looks
// for the texts of doubtful readings further on.
void BuildRecheckMatchers(const char* const* texts, const bool* exact, const int16_t* slots, int16_t count,
                          const char* endText);

// With whole words at the end of the file: the index of a complete text waiting for the
// next byte, which counts now, or -1.
int16_t WaitingAtEnd();

// Drops a found currency matcher from the scan: it begins no step again, and every
// remaining text starts afresh.
void RemoveMatcher(int16_t index);

// The matchers' position is captured by the step cache itself, with its key
// (CaptureState). These two are inline: the cache calls them for every step it works out.

// Sets the matchers to the position.
inline void RestorePosition(const MatcherPosition* position)
{
    for (int16_t k = 0; k < matcherTable.begunCount; k++) {
        Matcher* m = &matcherTable.matchers[matcherTable.begun[k]];
        m->current = m->start;
    }
    for (int16_t k = 0; k < position->count; k++) {
        uint8_t id = position->places[k].id;
        Matcher* m = &matcherTable.matchers[id];
        m->current = m->start + position->places[k].offset;
        matcherTable.begun[k] = id;
    }
    matcherTable.begunCount = position->count;
    matcherTable.inComment = position->inComment;
    matcherTable.afterWord = position->afterWord;
}

inline bool SamePosition(const MatcherPosition* a, const MatcherPosition* b)
{
    return a->count == b->count && a->inComment == b->inComment && a->afterWord == b->afterWord &&
           memcmp(a->places, b->places, a->count * sizeof(MatcherPlace)) == 0;
}

// The position drops the matcher with that id, which stood begun in it.
void DropFromPosition(MatcherPosition* position, uint8_t id);
// True for a position inside a comment in which no currency text stands begun.
bool QuietInComment(const MatcherPosition* position);

// The bytes sorted by how the matchers step them, for any position:
// - kind 0: a byte some text holds (either case but in the end text);
// - kind 1: a byte no text holds and, with whole words, that continues no word: it sets
//   every matcher of the active range back to its start, outside a comment and in one;
// - kind 2 (whole words only): a byte no text holds that continues a word.
// Every byte of kind 1 steps alike, and so does every byte of kind 2. caseAlike marks the
// letters that step as their other case does (all but the end text's).
void SortBytesBySteps(uint8_t* kindOf, bool* caseAlike);
// Gives table[b] the value for each byte b that the matcher's text can match.
void MarkMatcherBytes(uint8_t* table, int16_t index, uint8_t value);

#endif
