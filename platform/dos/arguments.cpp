// The daily program's arguments, which its start (start.asm) reads before main: the
// program's path, then the command tail split into arguments in place, by the C library's
// rules, which users' command lines already follow. Blanks and tabs part arguments, except
// between double quotes, which group and are removed; \" is a quote kept; in \\" the first
// backslash is kept and the quote groups.
#include "platform/dos/arguments.h"

namespace {

// A tail of at most 126 characters holds at most 63 arguments: room for them, the path
// and the list's end.
const int MostArguments = 66;
char* arguments[MostArguments];

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

char** programArguments = arguments;

int SplitArguments(char* tail, char* path)
{
    int count = 0;
    arguments[count++] = path;
    char* at = tail;
    for (;;) {
        while (IsBlank(*at))
            at++;
        if (*at == '\0')
            break;
        bool quoted = *at == '"';
        if (quoted)
            at++;
        char* start = at;
        char* to = at;
        for (;;) {
            char c = *at;
            if (c == '"') {
                at++;
                quoted = !quoted;
                continue;
            }
            if (c == '\0' || (IsBlank(c) && !quoted))
                break;
            if (c == '\\' && at[1] == '"') {
                at++;
                if (at - 2 >= tail && at[-2] == '\\')
                    continue;   // \\": the quote groups
            }
            *to++ = *at++;
        }
        arguments[count++] = start;
        char ended = *at;
        *to = '\0';
        if (ended == '\0')
            break;
        at++;
    }
    arguments[count] = 0;
    return count;
}
