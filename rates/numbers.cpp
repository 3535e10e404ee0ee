// The reading of a number, a byte at a time. With a decimal mark the bytes are first read
// as tokens (a digit, a mark, a blank of one to eight bytes, a sign, an exponent letter,
// anything else), and the number is read from the tokens: a byte is held until the token
// it begins is known, and a token until its part in the number is known (a group mark
// until the three digits after it and the token after those are there).
#include "rates/numbers.h"

#include <string.h>

namespace {

enum State {
    Seek,        // before a number
    Minus,       // after a minus sign, blanks allowed until the number
    Lead,        // after a decimal mark with no digit before it
    Whole,       // in the digits ahead of the decimal mark
    Decimal,     // after the decimal mark, a digit to follow
    Group,       // after a group mark, its three digits being read (groupInFraction: one
                 // after the decimal mark)
    Fraction,    // in the digits after the decimal mark
    ExponentE,   // after e or E, a sign or a digit to follow
    ExponentSign,// after the exponent's sign, a digit to follow
    Exponent,    // in the exponent's digits
    PlainSeek,   // the plain reading: before a number
    PlainNumber  // the plain reading: in a number
};

enum Token { Digit, DecimalMark, OtherMark, Apostrophe, Blank, Space, MinusSign, PlusSign, ExponentLetter, Other };

// The blanks of more than one byte: UTF-8's no-break, narrow no-break and thin space, and
// the HTML forms, whose letters (the x of a numeric reference included) match in either
// case.
const char* const LongBlanks[] = {"\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89", "&NBSP;", "&#160;", "&#XA0;",
                                  "&#8239;", "&#X202F;", "&#8201;", "&THINSP;", "&NNBSP;", 0};

// The typographic apostrophe (U+2019) in UTF-8 and as HTML writes it: a group mark as '
// is, as Swiss lists write it.
const char* const LongApostrophes[] = {"\xE2\x80\x99", "&#8217;", "&#X2019;", "&RSQUO;", 0};

// The length of the text of the list that the count held bytes at begin, in either case;
// 0 when none does; begun: the bytes so far begin one.
int16_t MatchLongToken(const char* const* list, const uint8_t* at, int16_t count, bool* begun)
{
    for (int16_t i = 0; list[i] != 0; i++) {
        const char* text = list[i];
        int16_t k = 0;
        while (k < count && text[k] != '\0' && UpperLetter(at[k]) == static_cast<uint8_t>(text[k]))
            k++;
        if (text[k] == '\0')
            return k;
        if (k == count)
            *begun = true;
    }
    return 0;
}


inline bool IsDigitByte(int16_t c)
{
    return c >= '0' && c <= '9';
}

// True for a character that continues a number of the plain reading: a digit, a point or
// a comma.
inline bool IsNumberChar(int16_t c)
{
    return IsDigitByte(c) || c == '.' || c == ',';
}

// The token that the held bytes from tokenStart begin: its kind and length, or a length of
// 0 while more bytes are needed to tell (ended: no more come).
int16_t FindToken(const NumberReader* r, bool ended, Token* kind)
{
    const uint8_t* at = r->held + r->tokenStart;
    int16_t count = static_cast<int16_t>(r->heldCount - r->tokenStart);
    uint8_t c = at[0];
    if (c == 0xC2 || c == 0xE2 || c == '&') {
        bool begun = false;
        int16_t length = MatchLongToken(LongBlanks, at, count, &begun);
        *kind = Blank;
        if (length == 0) {
            length = MatchLongToken(LongApostrophes, at, count, &begun);
            *kind = Apostrophe;
        }
        if (length > 0)
            return length;
        if (begun && !ended)
            return 0;
        *kind = Other;   // none of them: the byte alone, and the ones after it are read anew
        return 1;
    }
    if (IsDigitByte(c))
        *kind = Digit;
    else if (c == static_cast<uint8_t>(r->mark))
        *kind = DecimalMark;
    else if (c == (r->mark == ',' ? '.' : ','))
        *kind = OtherMark;
    else if (c == '\'' || c == 0x92)   // 92h: the typographic apostrophe of windows-1252
        *kind = Apostrophe;
    else if (c == 0xA0 || c == 0xFF)
        *kind = Blank;
    else if (c == ' ' || c == '\t')
        *kind = Space;
    else if (c == '-')
        *kind = MinusSign;
    else if (c == '+')
        *kind = PlusSign;
    else if (c == 'e' || c == 'E')
        *kind = ExponentLetter;
    else
        *kind = Other;
    return 1;
}

// Watches the bytes passed for the end text, as the start text is matched: exactly, and a
// mismatch starts again without trying the byte once more.
bool PassesEnd(NumberReader* r, uint8_t c)
{
    if (r->endText == 0)
        return false;
    if (static_cast<uint8_t>(*r->endAt) == c)
        r->endAt++;
    else
        r->endAt = r->endText;
    if (*r->endAt != '\0')
        return false;
    r->endAt = r->endText;
    return true;
}

void KeepPage(NumberReader* r, uint8_t c)
{
    if (r->pageLength < PageTextLength) {
        r->page[r->pageLength++] = ShownByte(c);
        r->page[r->pageLength] = '\0';
    } else if (!r->pageCut) {
        r->pageCut = true;
        strcpy(r->page + PageTextLength - 3, "...");
    }
}

// KeepPage for each of the count bytes, which show as they are (digits, points, commas).
void KeepPageRun(NumberReader* r, const uint8_t* bytes, int16_t count)
{
    int16_t room = static_cast<int16_t>(PageTextLength - r->pageLength);
    int16_t kept = count < room ? count : room;
    memcpy(r->page + r->pageLength, bytes, static_cast<size_t>(kept));
    r->pageLength = static_cast<int16_t>(r->pageLength + kept);
    r->page[r->pageLength] = '\0';
    if (count > kept)
        KeepPage(r, bytes[kept]);   // the first that finds no room cuts the page's text
}

// The first count held bytes are settled: passed over, or taken into the number. Gives
// true when they complete the end text. The token being read then begins at the first
// byte left.
bool Settle(NumberReader* r, int16_t count, bool taken)
{
    bool metEnd = false;
    for (int16_t i = 0; i < count; i++) {
        if (taken)
            KeepPage(r, r->held[i]);
        if (PassesEnd(r, r->held[i]))
            metEnd = true;
    }
    r->heldCount = static_cast<int16_t>(r->heldCount - count);
    memmove(r->held, r->held + count, static_cast<size_t>(r->heldCount));
    r->tokenStart = 0;
    return metEnd;
}

// Adds a character to the number's text; false when that makes it too long (its
// NumberLimit-th character; a reader that only watches marks it, and goes on without it).
bool AddText(NumberReader* r, char c)
{
    if (r->length >= NumberLimit - 1) {
        r->tooLong = true;
        return r->watching;
    }
    r->text[r->length++] = c;
    r->text[r->length] = '\0';
    return true;
}

// The plain reading, which holds nothing: the byte that ends a number is part of it, and
// a number of NumberLimit characters is too long when the byte after it comes, whatever it
// is.
NumberFeed FeedPlain(NumberReader* r, int16_t c)
{
    if (c == EndOfStream)
        return NumberNone;   // also a number at the very end: it has no end
    if (r->state == PlainSeek) {
        if (!IsDigitByte(c))
            return PassesEnd(r, static_cast<uint8_t>(c)) ? NumberMetEnd : NumberGoesOn;
        r->state = PlainNumber;
    } else {
        if (r->length == NumberLimit) {
            r->tooLong = true;
            if (!r->watching)
                return NumberTooLong;
        }
        if (!IsNumberChar(c))
            return PassesEnd(r, static_cast<uint8_t>(c)) ? NumberMetEnd : NumberEnded;
    }
    KeepPage(r, static_cast<uint8_t>(c));
    if (c != ',' && r->length < NumberLimit) {
        r->text[r->length++] = static_cast<char>(c);
        r->text[r->length] = '\0';
    }
    return PassesEnd(r, static_cast<uint8_t>(c)) ? NumberMetEnd : NumberGoesOn;
}

// What taking the held bytes up to through and a digit gives.
NumberFeed TakeDigit(NumberReader* r, int16_t through, const char* before, int16_t state)
{
    char digit = static_cast<char>(r->held[through - 1]);
    r->state = state;
    if (Settle(r, through, true))
        return NumberMetEnd;
    for (; *before != '\0'; before++)
        if (!AddText(r, *before))
            return NumberTooLong;
    return AddText(r, digit) ? NumberGoesOn : NumberTooLong;
}

// Reads the token of that kind and length, which begins at tokenStart, in the reading's
// state; with kind Other and length 0, the end of the page. Gives what that made of the
// number.
NumberFeed ReadToken(NumberReader* r, Token kind, int16_t length)
{
    int16_t tokenEnd = static_cast<int16_t>(r->tokenStart + length);
    bool groupMark = kind == OtherMark || kind == Apostrophe || kind == Blank;
    switch (r->state) {
    case Seek:
        if (kind == Digit)
            return TakeDigit(r, tokenEnd, "", Whole);
        if (kind == DecimalMark || kind == MinusSign) {
            r->state = kind == DecimalMark ? Lead : Minus;
            r->tokenStart = tokenEnd;   // held until it is known what follows
            return NumberGoesOn;
        }
        return Settle(r, tokenEnd, false) ? NumberMetEnd : NumberGoesOn;
    case Minus:
        if (kind == Digit)
            return TakeDigit(r, tokenEnd, "-", Whole);
        if (kind == DecimalMark) {
            r->state = Lead;
            r->tokenStart = tokenEnd;
            return NumberGoesOn;
        }
        if ((kind == Space || kind == Blank) && tokenEnd < NumberHeldRoom / 2) {
            r->tokenStart = tokenEnd;
            return NumberGoesOn;
        }
        // No number follows the sign: it and the blanks are passed, and the token is read
        // as if before a number.
        r->state = Seek;
        if (Settle(r, r->tokenStart, false))
            return NumberMetEnd;
        return length == 0 ? NumberGoesOn : ReadToken(r, kind, length);
    case Lead:
        if (kind == Digit)
            return TakeDigit(r, tokenEnd, r->held[0] == '-' ? "-0." : "0.", Fraction);
        r->state = Seek;
        if (Settle(r, r->tokenStart, false))
            return NumberMetEnd;
        return length == 0 ? NumberGoesOn : ReadToken(r, kind, length);
    case Whole:
    case Fraction:
    case Exponent:
        if (kind == Digit)
            return TakeDigit(r, tokenEnd, "", r->state);
        // Group marks join digits ahead of the decimal mark, and after it but for the other
        // of '.' and ','.
        if ((r->state == Whole && (kind == DecimalMark || groupMark)) ||
            (r->state == Fraction && (kind == Apostrophe || kind == Blank))) {
            r->groupInFraction = r->state == Fraction;
            r->state = kind == DecimalMark ? Decimal : Group;
            r->groupDigits = 0;
            r->tokenStart = tokenEnd;
            return NumberGoesOn;
        }
        if (r->state != Exponent && kind == ExponentLetter) {
            r->state = ExponentE;
            r->tokenStart = tokenEnd;
            return NumberGoesOn;
        }
        return NumberEnded;   // this token and what follows it are given back
    case Decimal:
        return kind == Digit ? TakeDigit(r, tokenEnd, ".", Fraction) : NumberEnded;
    case Group:
        if (kind == Digit && r->groupDigits < 3) {
            r->groupDigits++;
            r->tokenStart = tokenEnd;
            return NumberGoesOn;
        }
        if (kind == Digit || r->groupDigits < 3)
            return NumberEnded;   // not exactly three digits: the mark ends the number
        // Three digits and then no digit: the mark joins them to the number, and the token
        // is read in it.
        {
            const uint8_t* digits = r->held + r->tokenStart - 3;
            char three[4] = {static_cast<char>(digits[0]), static_cast<char>(digits[1]), static_cast<char>(digits[2]), 0};
            r->state = r->groupInFraction ? Fraction : Whole;
            if (Settle(r, r->tokenStart, true))
                return NumberMetEnd;
            for (int16_t i = 0; i < 3; i++)
                if (!AddText(r, three[i]))
                    return NumberTooLong;
        }
        return length == 0 ? NumberEnded : ReadToken(r, kind, length);
    case ExponentE:
        if (kind == Digit)
            return TakeDigit(r, tokenEnd, "e", Exponent);
        if (kind == PlusSign || kind == MinusSign) {
            r->state = ExponentSign;
            r->tokenStart = tokenEnd;
            return NumberGoesOn;
        }
        return NumberEnded;
    case ExponentSign:
        if (kind == Digit) {
            char sign[3] = {'e', static_cast<char>(r->held[1]), 0};
            return TakeDigit(r, tokenEnd, sign, Exponent);
        }
        return NumberEnded;
    default:
        return NumberEnded;
    }
}

// Reads the held tokens that are whole; at the page's end (ended) all of them, and then
// the end itself.
NumberFeed ReadHeldTokens(NumberReader* r, bool ended)
{
    while (r->tokenStart < r->heldCount) {
        Token kind;
        int16_t length = FindToken(r, ended, &kind);
        if (length == 0)
            return NumberGoesOn;   // the token is not known yet
        NumberFeed fed = ReadToken(r, kind, length);
        if (fed != NumberGoesOn)
            return fed;
    }
    if (!ended)
        return NumberGoesOn;
    // The end of the page: a number in its digits ends there; a sign, a mark or a group
    // being read is given back (a group of three digits counts); before a number there is
    // none.
    int16_t state = r->state;
    if (state == Seek || state == Minus || state == Lead) {
        bool metEnd = Settle(r, r->heldCount, false);
        return metEnd ? NumberMetEnd : NumberNone;
    }
    return ReadToken(r, Other, 0);
}

}  // namespace

void StartNumber(NumberReader* reader, char mark, const char* endText, bool watching)
{
    reader->mark = mark;
    reader->state = mark != 0 ? Seek : PlainSeek;
    reader->text[0] = '\0';
    reader->length = 0;
    reader->page[0] = '\0';
    reader->pageLength = 0;
    reader->pageCut = false;
    reader->heldCount = 0;
    reader->tokenStart = 0;
    reader->groupDigits = 0;
    reader->groupInFraction = false;
    reader->watching = watching;
    reader->tooLong = false;
    reader->endText = endText != 0 && endText[0] != '\0' ? endText : 0;
    reader->endAt = reader->endText;
}

int16_t BytesPassedOver(const NumberReader* reader, const uint8_t* from, int16_t count)
{
    if (reader->endText != 0 || reader->heldCount != 0)
        return 0;
    const uint8_t* p = from;
    const uint8_t* end = from + count;
    if (reader->state == PlainSeek) {
        while (p < end && !IsDigitByte(*p))
            p++;
    } else if (reader->state == Seek) {
        // All but a digit, the decimal mark, a minus sign and the '&' that may begin an
        // HTML blank (whose digits must not start a number).
        uint8_t mark = static_cast<uint8_t>(reader->mark);
        while (p < end && !IsDigitByte(*p) && *p != mark && *p != '-' && *p != '&')
            p++;
    }
    return static_cast<int16_t>(p - from);
}

int16_t TakeNumberRun(NumberReader* reader, const uint8_t* from, int16_t count)
{
    bool plain = reader->state == PlainNumber;
    bool digits = reader->state == Whole || reader->state == Fraction || reader->state == Exponent;
    if (reader->endText != 0 || reader->heldCount != 0 || !(plain || digits))
        return 0;
    const uint8_t* p = from;
    const uint8_t* end = from + count;
    int16_t length = reader->length;
    if (plain) {
        for (; p < end && length != NumberLimit && IsNumberChar(*p); p++)
            if (*p != ',')
                reader->text[length++] = static_cast<char>(*p);
    } else {
        // Up to the one that would make it too long: FeedNumber says so.
        for (; p < end && length < NumberLimit - 1 && IsDigitByte(*p); p++)
            reader->text[length++] = static_cast<char>(*p);
    }
    reader->text[length] = '\0';
    reader->length = length;
    int16_t run = static_cast<int16_t>(p - from);
    KeepPageRun(reader, from, run);
    return run;
}

NumberFeed FeedNumber(NumberReader* reader, int16_t byte)
{
    if (reader->mark == 0)
        return FeedPlain(reader, byte);
    bool ended = byte == EndOfStream;
    if (!ended)
        reader->held[reader->heldCount++] = static_cast<uint8_t>(byte);
    return ReadHeldTokens(reader, ended);
}
