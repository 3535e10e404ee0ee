// The program's own text formatting: numbers go through the exact decimal conversion, so
// that every build writes the same characters for the same value.
#include "core/format.h"

#include "core/fixed.h"

#include <string.h>

namespace {

// The texts are formed on the stack of the call that writes them (MessageRoom bytes), not
// in static memory, which the program's start would clear.

struct Output {
    char* out;
    int16_t room;
    int16_t length;
};

void Put(Output* o, char c)
{
    if (o->length < o->room - 1)
        o->out[o->length++] = c;
}

// Puts text, at most precision characters of it (-1: all), padded to width. Only what
// fits in the room is counted, so that a text of any length is cut, never miscounted.
void PutField(Output* o, const char* text, int16_t precision, int16_t width, bool left)
{
    int16_t fits = static_cast<int16_t>(o->room - 1 - o->length);   // as Put would take them
    if (precision >= 0 && precision < fits)
        fits = precision;
    int16_t length = 0;
    while (length < fits && text[length] != '\0')
        length++;
    if (!left)
        for (int16_t i = length; i < width; i++)
            Put(o, ' ');
    fits = static_cast<int16_t>(o->room - 1 - o->length);
    if (fits > length)
        fits = length;
    if (fits > 0) {
        memcpy(o->out + o->length, text, static_cast<size_t>(fits));
        o->length = static_cast<int16_t>(o->length + fits);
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

}  // namespace

int16_t FormatTextList(char* out, int16_t room, const char* format, va_list values)
{
    Output o;
    o.out = out;
    o.room = room;
    o.length = 0;
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            Put(&o, *p);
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
        case 's':
            PutField(&o, va_arg(values, const char*), precision, width, left);
            break;
        case 'c':
            number[0] = static_cast<char>(va_arg(values, int));
            number[1] = '\0';
            PutField(&o, number, -1, width, left);
            break;
        case 'd': {
            int32_t signedNumber =
                isLong ? static_cast<int32_t>(va_arg(values, long)) : static_cast<int32_t>(va_arg(values, int));
            uint32_t magnitude = static_cast<uint32_t>(signedNumber);
            FormInteger(signedNumber < 0 ? 0u - magnitude : magnitude, signedNumber < 0, number);
            PutField(&o, number, -1, width, left);
            break;
        }
        case 'u':
            FormInteger(isLong ? static_cast<uint32_t>(va_arg(values, unsigned long))
                               : static_cast<uint32_t>(va_arg(values, unsigned)), false, number);
            PutField(&o, number, -1, width, left);
            break;
        case 'f':
            FormatFixedDecimal(va_arg(values, double), precision < 0 ? 6 : precision, number, sizeof number);
            PutField(&o, number, -1, width, left);
            break;
        case '%':
            Put(&o, '%');
            break;
        default:   // an unknown directive is written as it stands
            Put(&o, '%');
            if (*p == '\0')
                p--;
            else
                Put(&o, *p);
            break;
        }
    }
    out[o.length] = '\0';
    return o.length;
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
