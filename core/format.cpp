// The program's own text formatting: numbers go through the exact decimal conversion, so
// that every build writes the same characters for the same value.
#include "core/format.h"

#include "core/fixed.h"

#include <string.h>

namespace {

// The texts are formed on the stack of the call that writes them (MessageRoom bytes), not
// in static memory, which the program's start would clear.

// Where a text is formed. A measuring one (out none) counts every character and writes
// none; texts[] then gets each %s field's length.
struct Output {
    char* out;
    int16_t room;
    int32_t length;
};

// The %s fields of a message that a text too long for its room may shorten, in order.
const int16_t ShortenedFields = 8;
const int16_t NoLimit = 0x7FFF;

void Put(Output* o, char c)
{
    if (o->out == 0)
        o->length++;
    else if (o->length < o->room - 1)
        o->out[o->length++] = c;
}

// Puts text, at most precision characters of it (-1: all), padded to width; a text longer
// than limit is cut to limit characters ending in "...". Only what fits in the room is
// counted, so that a text of any length is cut, never miscounted.
void PutField(Output* o, const char* text, int16_t precision, int16_t width, bool left, int16_t limit)
{
    int32_t fits = o->out == 0 ? NoLimit - 1 : o->room - 1 - o->length;   // as Put would take them
    if (precision >= 0 && precision < fits)
        fits = precision;
    int16_t length = 0;
    while (length < fits && text[length] != '\0')
        length++;
    bool shortened = length > limit;
    if (shortened)
        length = limit;
    int16_t shown = static_cast<int16_t>(shortened ? length - 3 : length);
    if (!left)
        for (int16_t i = length; i < width; i++)
            Put(o, ' ');
    if (o->out == 0) {
        o->length += length;
    } else {
        int32_t room = o->room - 1 - o->length;
        int16_t copied = static_cast<int16_t>(room < shown ? room : shown);
        if (copied > 0) {
            memcpy(o->out + o->length, text, static_cast<size_t>(copied));
            o->length += copied;
        }
        for (int16_t i = 0; shortened && i < 3; i++)
            Put(o, '.');
    }
    if (left)
        for (int16_t i = length; i < width; i++)
            Put(o, ' ');
}

// The decimal digits of an integer of that magnitude, with a minus sign when negative.
void FormInteger(uint32_t magnitude, bool negative, char* text)
{
    char reversed[12];
    int16_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int16_t length = 0;
    if (negative)
        text[length++] = '-';
    while (count > 0)
        text[length++] = reversed[--count];
    text[length] = '\0';
}

// Forms the text; the n-th %s field at most limits[n] characters long (the later ones
// unlimited), and with a measuring output each one's length in texts.
void FormInto(Output* o, const char* format, va_list values, const int16_t* limits, int16_t* texts)
{
    int16_t field = 0;
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            Put(o, *p);
            continue;
        }
        p++;
        bool left = *p == '-';
        if (left)
            p++;
        int16_t width = 0;
        while (*p >= '0' && *p <= '9')
            width = static_cast<int16_t>(width * 10 + (*p++ - '0'));
        int16_t precision = -1;
        if (*p == '.') {
            precision = 0;
            for (p++; *p >= '0' && *p <= '9'; p++)
                precision = static_cast<int16_t>(precision * 10 + (*p - '0'));
        }
        bool isLong = *p == 'l';
        if (isLong)
            p++;
        char number[FixedDecimalsLimit + 320];   // the longest: a minus, 309 digits, the point, the decimals
        switch (*p) {
        case 's': {
            int16_t limit = field < ShortenedFields ? limits[field] : NoLimit;
            int32_t before = o->length;
            PutField(o, va_arg(values, const char*), precision, width, left, limit);
            if (field < ShortenedFields && texts != 0)
                texts[field] = static_cast<int16_t>(o->length - before);
            field++;
            break;
        }
        case 'c':
            number[0] = static_cast<char>(va_arg(values, int));
            number[1] = '\0';
            PutField(o, number, -1, width, left, NoLimit);
            break;
        case 'd': {
            int32_t signedNumber =
                isLong ? static_cast<int32_t>(va_arg(values, long)) : static_cast<int32_t>(va_arg(values, int));
            uint32_t magnitude = static_cast<uint32_t>(signedNumber);
            FormInteger(signedNumber < 0 ? 0u - magnitude : magnitude, signedNumber < 0, number);
            PutField(o, number, -1, width, left, NoLimit);
            break;
        }
        case 'u':
            FormInteger(isLong ? static_cast<uint32_t>(va_arg(values, unsigned long))
                               : static_cast<uint32_t>(va_arg(values, unsigned)), false, number);
            PutField(o, number, -1, width, left, NoLimit);
            break;
        case 'f':
            FormatFixedDecimal(va_arg(values, double), precision < 0 ? 6 : precision, number, sizeof number);
            PutField(o, number, -1, width, left, NoLimit);
            break;
        case '%':
            Put(o, '%');
            break;
        default:   // an unknown directive is written as it stands
            Put(o, '%');
            if (*p == '\0')
                p--;
            else
                Put(o, *p);
            break;
        }
    }
}

}  // namespace

int16_t FormatTextList(char* out, int16_t room, const char* format, va_list values)
{
    // A text longer than its room keeps its fixed words, its numbers and its line ends:
    // the longest %s fields (a section named on the command line, a search text; never a
    // path, which is shorter) are shortened, with "...", until it fits.
    int16_t limits[ShortenedFields];
    int16_t texts[ShortenedFields];
    for (int16_t i = 0; i < ShortenedFields; i++)
        limits[i] = texts[i] = NoLimit;
    Output measure = {0, room, 0};
    va_list copy;
    va_copy(copy, values);
    FormInto(&measure, format, copy, limits, texts);
    va_end(copy);
    for (int32_t excess = measure.length - (room - 1); excess > 0;) {
        int16_t longest = 0;
        for (int16_t i = 1; i < ShortenedFields; i++)
            if (texts[i] != NoLimit && (texts[longest] == NoLimit || texts[i] > texts[longest]))
                longest = i;
        if (texts[longest] == NoLimit || texts[longest] <= 3)
            break;   // nothing left to shorten: the text is cut at its room
        int32_t kept = texts[longest] - excess;
        if (kept < 3)
            kept = 3;
        excess -= texts[longest] - kept;
        texts[longest] = limits[longest] = static_cast<int16_t>(kept);
    }
    Output o = {out, room, 0};
    FormInto(&o, format, values, limits, 0);
    out[o.length] = '\0';
    return static_cast<int16_t>(o.length);
}

int16_t FormatText(char* out, int16_t room, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    int16_t length = FormatTextList(out, room, format, values);
    va_end(values);
    return length;
}

namespace {

int16_t pageRows = 0;    // paging: the screen's rows, 0 for none
int16_t pageLines = 0;   // lines written since the screen was last full

const char MorePrompt[] = "-- More: press a key --";

}  // namespace

void PageOutput(int16_t rows)
{
    pageRows = rows;
    pageLines = 0;
}

void PrintOutput(const char* format, ...)
{
    char formatted[MessageRoom];
    va_list values;
    va_start(values, format);
    FormatTextList(formatted, MessageRoom, format, values);
    va_end(values);
    if (pageRows == 0) {
        WriteOutput(formatted);
        return;
    }
    // A line at a time: when the screen holds its rows less one, the last row asks for a key.
    for (char* line = formatted; *line != '\0';) {
        if (pageLines == pageRows - 1) {
            WriteOutput(MorePrompt);
            ReadKey();
            WriteOutput("\r                       \r");
            pageLines = 0;
        }
        char* end = strchr(line, '\n');
        char kept = 0;
        if (end != 0) {
            kept = end[1];
            end[1] = '\0';
            pageLines++;
        }
        WriteOutput(line);
        if (end == 0)
            break;
        end[1] = kept;
        line = end + 1;
    }
}

void PrintErrorList(const char* format, va_list values)
{
    char formatted[MessageRoom];
    FormatTextList(formatted, MessageRoom, format, values);
    WriteError(formatted);
}

void PrintError(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PrintErrorList(format, values);
    va_end(values);
}

bool WriteTextFormat(TextFile* file, const char* format, ...)
{
    char formatted[MessageRoom];
    va_list values;
    va_start(values, format);
    FormatTextList(formatted, MessageRoom, format, values);
    va_end(values);
    return WriteText(file, formatted);
}
