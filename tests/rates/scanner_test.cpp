/*
 * Runs ScanRateFile over small pages and checks its result, the state and value left in the
 * records, the messages and the exit status. A ScanCase holds the page, the texts to find and the
 * start settings; a Mode adds the number format, whole-word matching and the end text. Check gives
 * each case its own Scratch, and Scan writes the page there before a child builds the record table
 * and job and calls the scanner. The child is needed because a failed scan ends its process with
 * status 4 or 5 instead of returning.
 */
#include "platform/sim/sim.h"
#include "platform/platform.h"
#include "rates/matchers.h"
#include "rates/scanner.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Wanted {
    const char* searchText;   // nullptr: an InCalc slot without entry
    // Counts numbers from the text: 1 is the first after it, 2 the second, -1 the nearest before
    // it and -2 the one before that.
    int16_t position;
};

struct ScanCase {
    const char* what;
    std::string file;
    std::vector<Wanted> slots;   // slot i gets name Ni
    const char* startText = nullptr;
    int32_t startOffset = 0;
    int16_t skipComments = 0;
    // State 5 is Converted, as a value is printed just for that state; an entry whose text was not
    // found prints 2. The string is empty when the scan ends the process before its result is
    // printed.
    std::string out;             // "result R" and "Ni state value" for each searched slot
    std::string err = "";
    int status = 0;
};

// How numbers are read and texts matched.
struct Mode {
    // 0 selects the plain reading, which drops commas and skips signs. '.' or ',' selects the
    // reading that knows grouped digits, signs, exponents and HTML blanks, with this byte as
    // decimal mark.
    char decimalMark = 0;
    bool wholeWords = false;
    const char* endText = nullptr;
};

RunResult Scan(const Scratch& scratch, const ScanCase& c, const Mode& mode)
{
    scratch.Write(scratch.CPath("rates.txt"), c.file);
    return scratch.RunChild([&] {
        SimSetConsoleInput("");
        static CurrencyRecord records[CalcSlotCount];
        // ScanRateFile gets the table without a count, so the slots past the case's own must be
        // zero, or they would be taken for entries.
        memset(records, 0, sizeof records);
        for (size_t i = 0; i < c.slots.size(); i++) {
            snprintf(records[i].name, sizeof records[i].name, "N%zu", i);
            records[i].state = c.slots[i].searchText != nullptr ? Configured : InCalc;
            records[i].searchText = c.slots[i].searchText != nullptr ? strdup(c.slots[i].searchText) : nullptr;
            records[i].position = c.slots[i].position;
        }
        JobSettings job;
        InitJobSettings(&job);
        job.dataFile = strdup("c:rates.txt");
        job.startText = c.startText != nullptr ? strdup(c.startText) : nullptr;
        job.startOffset = c.startOffset;
        job.skipComments = c.skipComments;
        job.decimalMark = mode.decimalMark;
        job.wholeWords = mode.wholeWords ? 1 : 0;
        job.endText = mode.endText != nullptr ? strdup(mode.endText) : nullptr;
        int16_t result = ScanRateFile(&job, records);
        printf("result %d\n", result);
        // Seventeen significant digits identify a double exactly, so the expected texts show the
        // stored value unrounded: 1234.56 appears as 1234.5599999999999.
        for (size_t i = 0; i < c.slots.size(); i++)
            if (c.slots[i].searchText != nullptr)
                printf("%s %d %.17g\n", records[i].name, records[i].state, records[i].state == Converted ? records[i].value : 0.0);
    });
}

void Check(const std::vector<ScanCase>& cases, const Mode& mode = Mode())
{
    for (const ScanCase& c : cases) {
        Scratch scratch;
        RunResult r = Scan(scratch, c, mode);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

const char* const NotFoundIn = "Entries in cfg file not found in c:rates.txt\n";

// On a wrong byte a text starts over, and that byte is not tried as its new beginning. In EEUR the
// first E matches, the second is not the U awaited and resets the text, and U and R then have
// nothing to continue.
TEST(ScanRateFile, MatchesTextsByteByByteWithoutRetestingAfterAMismatch)
{
    // In "USD 1.5 SD 2.5" both texts are complete at the first D. The lower slot takes 1.5 and the
    // other starts over: SD finds its own occurrence later, USD has none left and is reported.
    // Slots with the same text are served by one occurrence, so EUR at positions 1 and 2 gets 1.1
    // and 2.2.
    Check({
        {"a mismatch resets without retesting: EUR is not in EEUR", "EEUR 1.5\n", {{"EUR", 1}}, nullptr, 0, 0,
         "result 1\nN0 2 0\n", std::string(NotFoundIn) + "EUR\n  (N0 in [defaultV])\n"},
        {"letters in either case", "the usd is 1.25\n", {{"USD", 1}}, nullptr, 0, 0, "result 0\nN0 5 1.25\n"},
        {"the lower index wins a shared completion", "USD 1.5 SD 2.5\n", {{"USD", 1}, {"SD", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 1.5\nN1 5 2.5\n"},
        {"and the other is reset with the rest", "USD 1.5 SD 2.5\n", {{"SD", 1}, {"USD", 1}}, nullptr, 0, 0,
         "result 1\nN0 5 1.5\nN1 2 0\n", std::string(NotFoundIn) + "USD\n  (N1 in [defaultV])\n"},
        {"later occurrences are ignored, the others found at their next", "A 1 A 2 B 3 A 4", {{"A", 1}, {"B", 1}},
         nullptr, 0, 0, "result 0\nN0 5 1\nN1 5 3\n"},
        {"bytes from 128 up match themselves", "caf\xE9T 3 CAF\xC9T 4\n", {{"CAF\xC9T", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 4\n"},
        {"two records share one text; each takes the number at its own position", "EUR 1.1 2.2 3.3",
         {{"B", 1}, {"EUR", 2}, {"EUR", 1}}, nullptr, 0, 0,
         "result 1\nN0 2 0\nN1 5 2.2000000000000002\nN2 5 1.1000000000000001\n", std::string(NotFoundIn) + "B\n  (N0 in [defaultV])\n"},
        {"missing texts listed once in table order", "nothing here", {{"X", 1}, {"Y", 1}, {"X", 2}, {nullptr, 0}},
         nullptr, 0, 0, "result 1\nN0 2 0\nN1 2 0\nN2 2 0\n", std::string(NotFoundIn) + "X\n  (N0, N2 in [defaultV])\nY\n  (N1 in [defaultV])\n"},
        {"currencies without an entry are listed when every text was found", "X 1\n", {{nullptr, 0}, {"X", 1}, {nullptr, 0}},
         nullptr, 0, 0, "result 1\nN1 5 1\n", "Calc Entry not converted: N0\nCalc Entry not converted: N2\n"},
    });
}

// This is the plain reading: a number begins at a digit, commas inside it are dropped and a second
// point ends it. So 1,25 is 125, .5 is 5 and 1,234.5,6 is 1234.56. After USD in the heading come
// the 2 of the closing tag, the 80 of the width and then 1.25, at position 3.
TEST(ScanRateFile, TakesTheNthNumberAfterTheText)
{
    // The longest number accepted. One more 7 in front makes 255 digits and status 5, while 200
    // digits, four commas and 54 digits still come to 254.
    std::string digits254(254, '7');
    // A number needs a byte after it in this reading, so a page that ends in 12 is an error. That
    // byte is used up: in "1.5EUR" the E is gone and the scan goes on with UR.
    Check({
        {"the first number may follow at once", "USD1.25\n", {{"USD", 1}}, nullptr, 0, 0, "result 0\nN0 5 1.25\n"},
        {"digits in markup count", "<h2>USD</h2><td width=\"80\">1.25</td>", {{"USD", 1}, {"USD", 3}}, nullptr, 0, 0,
         "result 0\nN0 5 2\nN1 5 1.25\n"},
        {"the third number", "<h2>USD</h2><td width=\"80\">1.25</td>", {{"USD", 3}}, nullptr, 0, 0, "result 0\nN0 5 1.25\n"},
        {"commas dropped, points and signs skipped", "A 1,25 B 0,85 C 1.2.3 D -5 E .5 F 1,234.5,6\n",
         {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}, {"F", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 125\nN1 5 85\nN2 5 1.2\nN3 5 5\nN4 5 5\nN5 5 1234.5599999999999\n"},
        {"254 digits are accepted", "A " + digits254 + " ", {{"A", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 " + std::string("7.7777777777777779e+253") + "\n"},
        {"255 digits are too long", "A 7" + digits254 + " ", {{"A", 1}}, nullptr, 0, 0, "",
         "Numeric value too long while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"commas do not count towards the limit", "A " + digits254.substr(0, 200) + ",,,," + digits254.substr(0, 54) + " ",
         {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 7.7777777777777779e+253\n"},
        {"a number at the very end", "A 12", {{"A", 1}}, nullptr, 0, 0, "",
         "Unexpected end of input file while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"no number after the text", "A is gone", {{"A", 1}}, nullptr, 0, 0, "",
         "Unexpected end of input file while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"too few numbers", "A 1 2 ", {{"A", 3}}, nullptr, 0, 0, "",
         "Unexpected end of input file while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"zero is refused", "A 0.00 ", {{"A", 1}}, nullptr, 0, 0, "",
         "Illegal Numeric value (0.000000) while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"the byte after a number is consumed", "A 1.5EUR 2\n", {{"A", 1}, {"EUR", 1}}, nullptr, 0, 0,
         "result 1\nN0 5 1.5\nN1 2 0\n", std::string(NotFoundIn) + "EUR\n  (N1 in [defaultV])\n"},
    });
}

// The scan begins at the start text's own last byte: after ABC in xxABCD it sees CD. The start
// text is compared with case, unlike the records' texts, but starts over after a mismatch as they
// do.
TEST(ScanRateFile, StartsAtTheOffsetAndAfterTheStartText)
{
    // Offset 4 in "D 1 D 2" is the second D. An offset past the end acts like an empty page:
    // result 1, or status 4 if a start text is set.
    Check({
        {"the start text's last byte is scanned first", "xxABCD 7\n", {{"CD", 1}}, "ABC", 0, 0, "result 0\nN0 5 7\n"},
        {"texts before the start are not seen", "D 1 START D 2\n", {{"D", 1}}, "START", 0, 0, "result 0\nN0 5 2\n"},
        {"the start text matches exactly", "abc D 1\n", {{"D", 1}}, "ABC", 0, 0, "",
         "Cant find start string 'ABC' in file c:rates.txt\nPress any key to exit...", 4},
        {"the start text resets without retesting", "AAB D 1\n", {{"D", 1}}, "AB", 0, 0, "",
         "Cant find start string 'AB' in file c:rates.txt\nPress any key to exit...", 4},
        {"an empty file with a start text", "", {{"D", 1}}, "X", 0, 0, "",
         "Cant find start string 'X' in file c:rates.txt\nPress any key to exit...", 4},
        {"an empty file without one", "", {{"D", 1}}, nullptr, 0, 0, "result 1\nN0 2 0\n", std::string(NotFoundIn) + "D\n  (N0 in [defaultV])\n"},
        {"the offset", "D 1 D 2\n", {{"D", 1}}, nullptr, 4, 0, "result 0\nN0 5 2\n"},
        {"an offset past the end", "D 1\n", {{"D", 1}}, nullptr, 100, 0, "result 1\nN0 2 0\n", std::string(NotFoundIn) + "D\n  (N0 in [defaultV])\n"},
        {"an offset past the end with a start text", "D 1\n", {{"D", 1}}, "D", 100, 0, "",
         "Cant find start string 'D' in file c:rates.txt\nPress any key to exit...", 4},
    });
}

// Skipping hides comments from the search for texts, not from the reading of numbers. The plain
// reading also uses up the byte after a number; when that is the bracket of an opening, the
// comment goes unseen and B takes the 3 inside it.
TEST(ScanRateFile, SkipsHtmlCommentsWhenAsked)
{
    // The text from A to Z shares three bytes with a comment's opening. They advance it to four of
    // its five bytes; the second dash completes the opening and is kept from the text, and the Z
    // after the comment finishes it. Openings and closings start over without retesting too, so a
    // doubled bracket or a third dash spoils them.
    Check({
        {"a text inside a comment is not found", "<!-- A 9 --> A 1\n", {{"A", 1}}, nullptr, 0, 1, "result 0\nN0 5 1\n"},
        {"without skipping it is", "<!-- A 9 --> A 1\n", {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 9\n"},
        {"three dashes do not close a comment", "<!-- A 9 ---> A 8 --> A 1\n", {{"A", 1}}, nullptr, 0, 1, "result 0\nN0 5 1\n"},
        {"a second bracket hides the opening", "<<!-- A 9 --> A 2\n", {{"A", 1}}, nullptr, 0, 1, "result 0\nN0 5 9\n"},
        {"a bracket right after the opening does not close it", "<!-->A 5 --> A 6\n", {{"A", 1}}, nullptr, 0, 1,
         "result 0\nN0 5 6\n"},
        {"numbers are read from inside comments", "A <!-- 3 --> 4\n", {{"A", 1}}, nullptr, 0, 1, "result 0\nN0 5 3\n"},
        {"a comment opening right after a number is not seen", "A 1<!-- B 3 --> B 4\n", {{"A", 1}, {"B", 1}}, nullptr, 0, 1,
         "result 0\nN0 5 1\nN1 5 3\n"},
        {"progress from before a comment survives it", "A<!-- x -->Z 5\n", {{"A<!-Z", 1}}, nullptr, 0, 1, "result 0\nN0 5 5\n"},
        {"comments do not nest", "<!-- <!-- A 1 --> A 2 --> A 3\n", {{"A", 1}}, nullptr, 0, 1, "result 0\nN0 5 2\n"},
        {"an open comment at the end", "<!-- A 1", {{"A", 1}}, nullptr, 0, 1, "result 1\nN0 2 0\n", std::string(NotFoundIn) + "A\n  (N0 in [defaultV])\n"},
    });
}

// count groups of three digits 7, each after the mark.
std::string GroupsOfThree(int count, const std::string& mark)
{
    std::string groups;
    for (int i = 0; i < count; i++)
        groups += mark + "777";
    return groups;
}

// One text A and its first number, read with a decimal mark: what the number comes to.
ScanCase Number(const std::string& what, const std::string& file, const std::string& value)
{
    // The value is compared as text and must be spelled as %.17g prints it: 158.21 is written
    // 158.21000000000001.
    return {what.c_str(), file, {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 " + value + "\n"};
}

// A mark that does not fit ends the number and goes back to the scan: "1,234,56" is 1.234, and its
// second comma then begins 0.56. Unlike in the plain reading, the end of the file ends a number,
// so a page that ends in 12 gives 12.
TEST(ScanRateFile, WithADecimalCommaReadsGroupedDigitsAndOneDecimalMark)
{
    std::string digits254(254, '7');
    // The limit of 254 covers digits and decimal mark together. 77 and 84 groups of three are 2 +
    // 252 = 254 and pass, as group marks are not counted; 200 digits, the comma, a 7 and 53 more
    // are 255 and fail.
    std::vector<ScanCase> cases = {
        {"German digit groups", "A 1.234,56 ", {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 1234.5599999999999\n"},
        {"varying decimals", "A 0,8221 B 12,5 C 3 ", {{"A", 1}, {"B", 1}, {"C", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 0.82210000000000005\nN1 5 12.5\nN2 5 3\n"},
        {"a group mark not between digits ends the number", "A 1,18. B 2", {{"A", 1}, {"B", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 1.1799999999999999\nN1 5 2\n"},
        {"a second decimal mark ends the number and goes back, to start the next", "A 1,234,56 ", {{"A", 1}, {"A", 2}},
         nullptr, 0, 0, "result 0\nN0 5 1.234\nN1 5 0.56000000000000005\n"},
        {"a point after the decimal mark ends the number", "A 1,5.3 ", {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 1.5\n"},
        {"a decimal mark before no digit ends the number", "A 12, B 3", {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 12\n"},
        {"the end of the file ends a number", "A 12", {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 12\n"},
        {"and a mark at the very end", "A 1.", {{"A", 1}}, nullptr, 0, 0, "result 0\nN0 5 1\n"},
        {"no number after the text is still an error", "A is gone", {{"A", 1}}, nullptr, 0, 0, "",
         "Unexpected end of input file while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"the byte that ends a number is given back to the scan", "A 1,5B 2", {{"A", 1}, {"B", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 1.5\nN1 5 2\n"},
        {"and a comment opening right after a number is seen", "A 1<!-- B 3 --> B 4\n", {{"A", 1}, {"B", 1}}, nullptr, 0,
         1, "result 0\nN0 5 1\nN1 5 4\n"},
        {"254 digits with group marks are accepted", "A 77" + GroupsOfThree(84, ".") + " ", {{"A", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 7.7777777777777779e+253\n"},
        {"255 digits are too long", "A 7" + digits254, {{"A", 1}}, nullptr, 0, 0, "",
         "Numeric value too long while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"the decimal mark counts toward the limit", "A " + digits254.substr(0, 200) + ",7" + digits254.substr(0, 53),
         {{"A", 1}}, nullptr, 0, 0, "", "Numeric value too long while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
    };
    // Every form of group mark between digits, and outside them.
    const std::pair<const char*, const char*> marks[] = {
        {"a point", "."}, {"an apostrophe", "'"}, {"a Latin-1 no-break space", "\xA0"}, {"a DOS no-break space", "\xFF"},
        {"a UTF-8 no-break space", "\xC2\xA0"}, {"a narrow no-break space", "\xE2\x80\xAF"},
        {"a thin space", "\xE2\x80\x89"}, {"&nbsp;", "&nbsp;"}, {"&#160;", "&#160;"}, {"&#xA0;", "&#xA0;"},
        {"&#Xa0;", "&#Xa0;"}, {"a typographic apostrophe", "\xE2\x80\x99"}, {"its windows-1252 byte", "\x92"},
        {"&#8217;", "&#8217;"}, {"&#x2019;", "&#x2019;"}, {"&rsquo;", "&rsquo;"},
    };
    // Each mark is tried in two places. Between 3 and 424 it joins them to 3424.88889; before an x
    // it ends the number at 3 and must leave B to be found.
    for (const auto& [name, mark] : marks) {
        cases.push_back(Number(std::string(name) + " between digits", std::string("A 3") + mark + "424,88889 ", "3424.8888900000002"));
        cases.push_back({"", std::string("A 3") + mark + "x B 1", {{"A", 1}, {"B", 1}}, nullptr, 0, 0,
                         "result 0\nN0 5 3\nN1 5 1\n"});
    }
    Check(cases, {','});
}

// After the decimal point a comma no longer groups, but a no-break space before three digits does.
// References to blanks are passed over whole, so the 160 in one is no rate, while 163 is no blank
// and its digits are read.
TEST(ScanRateFile, WithADecimalPointTheCommaGroupsAndHtmlBlanksAreNoNumbers)
{
    // Some literals are split after \xA0 because a hex escape takes in the hex digits that follow:
    // \xA0456 would be one escape.
    Check({
        Number("a comma groups digits", "A 1,234.5 ", "1234.5"),
        Number("a comma after the decimal point ends the number", "A [1.5,2.5]", "1.5"),
        Number("a no-break space groups digits after the point too", "A 0.123\xC2\xA0" "456;", "0.123456"),
        Number("but only three", "A 0.123\xC2\xA0" "45;", "0.123"),
        Number("the digits of &#160; are no number", "A&#160;1.0384", "1.0384"),
        Number("nor those of &nbsp; or &#xA0;", "A &nbsp;&#xA0;&#xa0;7.5", "7.5"),
        Number("other character references are read as ever", "A &#163;5", "163"),
        Number("an unfinished one too", "A &#16x 2", "16"),
        {"texts right after a number are found", "{\"EUR\":0.9612,\"JPY\":156.32}", {{"\"EUR\":", 1}, {"\"JPY\":", 1}},
         nullptr, 0, 0, "result 0\nN0 5 0.96120000000000005\nN1 5 156.31999999999999\n"},
        {"a blank after a number goes back to the scan", "A 1.5&nbsp;B 2", {{"A", 1}, {"&NBSP;B", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 1.5\nN1 5 2\n"},
    }, {'.'});
}

// A group has exactly three digits, so "1431,1445" is two numbers and CSV columns stay apart. A
// minus sign belongs to the number here, and a rate not above 0 ends the process with status 5;
// the plain reading would skip the sign.
TEST(ScanRateFile, WithADecimalPointReadsTheShapesOfRealLists)
{
    Check({
        {"a CSV's columns: a comma before other than three digits ends a number", "KRW,1431,1445\n",
         {{"KRW", 1}, {"KRW", 2}}, nullptr, 0, 0, "result 0\nN0 5 1431\nN1 5 1445\n"},
        Number("an exponent", "A 1.5821E+02 ", "158.21000000000001"),
        Number("a small one", "A\":1.58e-07,", "1.5800000000000001e-07"),
        Number("a decimal mark with no digit before it", "A .8517 ", "0.85170000000000001"),
        {"a minus sign makes a rate not above 0", "A -1.4626 ", {{"A", 1}}, nullptr, 0, 0, "",
         "Illegal Numeric value (-1.462600) while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"also with a blank between", "A -&nbsp;2 ", {{"A", 1}}, nullptr, 0, 0, "",
         "Illegal Numeric value (-2.000000) while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        Number("a plus sign is passed", "A +1.25 ", "1.25"),
    }, {'.'});
    Check({
        Number("the narrow no-break space of HTML groups digits", "A 1&#8239;378,13 ", "1378.1300000000001"),
        Number("and an HTML blank in upper case", "A 1&NBSP;158,21 ", "1158.21"),
    }, {','});
}

// Counting back stops at the start text: in "9 START 4 A" the 9 does not count, so position -2 has
// one number to choose from and fails. A number already taken by an earlier text still counts, and
// in "A 2 B" both texts get 2.
TEST(ScanRateFile, APositionBelowZeroTakesANumberBeforeTheText)
{
    for (char mark : {'\0', '.'}) {
        Mode mode;
        mode.decimalMark = mark;
        // A number too long is an error for the entry that asks for it, not for one that counts
        // past it: with 5 before the long run, -2 takes the 5 and -1 ends with status 5.
        Check({
            {"the code after its number", "1 EUR = 1.0921 USD\n", {{"USD", -1}, {"USD", -2}}, nullptr, 0, 0,
             "result 0\nN0 5 1.0921000000000001\nN1 5 1\n"},
            {"in table cells", "<td>1.0921</td><td>USD</td>", {{"<TD>USD", -1}}, nullptr, 0, 0,
             "result 0\nN0 5 1.0921000000000001\n"},
            {"a number right before the text ends there", "rate 7.5USD\n", {{"USD", -1}}, nullptr, 0, 0,
             "result 0\nN0 5 7.5\n"},
            {"counted from the start text", "9 START 4 A\n", {{"A", -2}}, "START", 0, 0, "",
             "Unexpected start of input file while reading value for A\n  (N0 in [defaultV])\nPress any key to exit...", 5},
            {"and both ways from one text", "3 A 4 5\n", {{"A", -1}, {"A", 2}, {"A", 1}}, nullptr, 0, 0,
             "result 0\nN0 5 3\nN1 5 5\nN2 5 4\n"},
            {"numbers read after earlier texts count too", "A 2 B\n", {{"A", 1}, {"B", -1}}, nullptr, 0, 0,
             "result 0\nN0 5 2\nN1 5 2\n"},
            // A run of 300 digits is one number, too long, not a long one and the rest.
            {"a run of digits too long is one number", "5 " + std::string(299, '7') + "9 USD", {{"USD", -2}},
             nullptr, 0, 0, "result 0\nN0 5 5\n"},
            {"which is too long", "5 " + std::string(299, '7') + "9 USD", {{"USD", -1}}, nullptr, 0, 0, "",
             "Numeric value too long while reading value for USD\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        }, mode);
    }
    // Numbers and texts across the stream's blocks.
    std::string page = std::string(static_cast<size_t>(StreamBufferSize) - 3, ' ') + "12.5 USD " + std::string(70000, ' ') + "9 EUR";
    // The page puts "12." in the last three bytes of the first block and the 5 in the next. From
    // EUR, position -1 is the 9 and -2 must still reach 12.5.
    Check({{"across blocks", page, {{"USD", -1}, {"EUR", -2}}, nullptr, 0, 0, "result 0\nN0 5 12.5\nN1 5 12.5\n"}});
    // With whole words a text waits for the byte after it: a text whose first byte could
    // begin a number, ending at a block's last byte or at the file's end, is no number
    // before itself.
    Mode words;
    words.wholeWords = true;
    // The six bytes of "3.5 7X" fill the block to its last byte, so the byte that confirms 7X
    // comes from the next one. Position -1 gives 3.5 and not 7.
    std::string atBlockEnd = std::string(static_cast<size_t>(StreamBufferSize) - 6, ' ') + "3.5 7X";
    Check({{"a text ending at a block's end", atBlockEnd + " 8", {{"7X", -1}}, nullptr, 0, 0, "result 0\nN0 5 3.5\n"},
           {"a text ending at the file's end", "2 3.5 7X", {{"7X", -1}, {"7X", -2}}, nullptr, 0, 0,
            "result 0\nN0 5 3.5\nN1 5 2\n"}},
          words);
    // More numbers before a text than a 16-bit count holds.
    std::string many;
    for (int i = 0; i < 40000; i++)
        many += std::to_string(i % 9 + 1) + " ";
    // The numbers run from 1 to 9 over and over. The last has i = 39999, and 39999 % 9 + 1 is 4;
    // position -8 is i = 39992, which gives 6.
    Check({{"after 40,000 numbers", many + "USD", {{"USD", -1}, {"USD", -8}}, nullptr, 0, 0,
            "result 0\nN0 5 4\nN1 5 6\n"}});
}

// Reaching the end text leaves a text without its number merely not found, with result 1. Where no
// end text is set, running out of file at the same point is an error with status 5.
TEST(ScanRateFile, TheEndTextStopsTheScan)
{
    Mode mode;
    mode.endText = "</Cube>";
    // The newest day comes first, so the first closing text ends it: USD gets 1.2271, and TRL,
    // which stands in the older day alone, is missing.
    const char* const history = "<Cube time=\"2021-01-05\"><Cube USD 1.2271/><Cube ITL 0/></Cube>"
                                "<Cube time=\"1999-01-04\"><Cube USD 1.17/><Cube TRL 371830/></Cube>";
    Check({
        {"the newest day only", history, {{"USD", 1}, {"TRL", 1}}, nullptr, 0, 0,
         "result 1\nN0 5 1.2271000000000001\nN1 2 0\n", std::string(NotFoundIn) + "TRL\n  (N1 in [defaultV])\n"},
        {"a number beyond the end is not taken", "USD </Cube> 2", {{"USD", 1}}, nullptr, 0, 0, "result 1\nN0 2 0\n",
         std::string(NotFoundIn) + "USD\n  (N0 in [defaultV])\n"},
        {"matched exactly", "</cube> USD 2 </Cube>", {{"USD", 1}}, nullptr, 0, 0, "result 0\nN0 5 2\n"},
        {"not there: the file's end", "USD 2 EUR 3\n", {{"USD", 1}, {"EUR", 1}}, nullptr, 0, 0, "result 0\nN0 5 2\nN1 5 3\n"},
    }, mode);
}

TEST(ScanRateFile, ReadsNumbersAcrossTheStreamsBlockBorders)
{
    // The number and its marks straddle the border of the stream's blocks at every byte.
    for (const std::string number : {"3&nbsp;424.25", "3\xE2\x80\xAF" "424.25", "3,424.25"}) {
        std::vector<ScanCase> cases;
        // With the A in front, the number starts at StreamBufferSize + shift + 1. At shift -1 it
        // opens the second block; at -10 nine of its bytes lie in the first; at 2 the border falls
        // in the blanks before it.
        for (int shift = -10; shift <= 2; shift++) {
            std::string file = std::string(static_cast<size_t>(StreamBufferSize + shift), ' ') + number + "&nbsp;B 9";
            cases.push_back({"", "A" + file, {{"A", 1}, {"&NBSP;B", 1}}, nullptr, 0, 0, "result 0\nN0 5 3424.25\nN1 5 9\n"});
        }
        Check(cases, {'.'});
    }
}

// A text that ends with a letter or digit waits for the next byte to show that the word is over.
// The others move on meanwhile: in "ABC-X 5" the C rules out AB, and ABC-X still completes and
// takes 5.
TEST(ScanRateFile, WithWholeWordsATextMatchesOnlyWhereItContinuesNoWord)
{
    // The byte before a text counts even when something else has taken it. After ABC the scan
    // starts at C, and the B before it bars CD; in "1,5xB" the number uses up the x, which still
    // bars B.
    Check({
        {"inside a word the text is passed over", "Mid-market rates, 21 December MARK 1.5\n", {{"MARK", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 1.5\n"},
        {"so is a tag that holds it", "<title>Rates</title> ITL 1861\n", {{"ITL", 1}}, nullptr, 0, 0, "result 0\nN0 5 1861\n"},
        {"a digit continues a word", "USD1.25 USD 2\n", {{"USD", 1}}, nullptr, 0, 0, "result 0\nN0 5 2\n"},
        {"at the start and the end of the file", "EUR", {{"EUR", 1}}, nullptr, 0, 0, "",
         "Unexpected end of input file while reading value for EUR\n  (N0 in [defaultV])\nPress any key to exit...", 5},
        {"a text that begins and ends with other bytes matches anywhere", "x<td>EUR</td>y 3\n", {{"<TD>EUR</TD>", 1}},
         nullptr, 0, 0, "result 0\nN0 5 3\n"},
        {"the lower index wins among waiting texts", "$-USD 2 -USD 3\n", {{"-USD", 1}, {"$-USD", 1}}, nullptr, 0, 0,
         "result 1\nN0 5 2\nN1 2 0\n", std::string(NotFoundIn) + "$-USD\n  (N1 in [defaultV])\n"},
        {"and the other is reset with the rest", "$-USD 2 -USD 3\n", {{"$-USD", 1}, {"-USD", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 2\nN1 5 3\n"},
        {"a waiting text leaves the others to step on", "ABC-X 5 AB 1\n", {{"AB", 1}, {"ABC-X", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 1\nN1 5 5\n"},
        {"the byte before the start text's last byte counts", "xxABCD 7 CD 8\n", {{"CD", 1}}, "ABC", 0, 0,
         "result 0\nN0 5 8\n"},
        {"comments are skipped as ever", "<!-- EUR 9 -->EUR 1\n", {{"EUR", 1}}, nullptr, 0, 1, "result 0\nN0 5 1\n"},
        {"after a number read the plain way its end is consumed, and counts", "A 1,5xB 2 B 3\n", {{"A", 1}, {"B", 1}},
         nullptr, 0, 0, "result 0\nN0 5 15\nN1 5 3\n"},
    }, {0, true});
    // The byte that confirms USD is the ampersand of the blank's reference. It must go back, or
    // the reading would start behind it and take 160 for the number.
    Check({
        {"the confirming byte goes back to the number reading", "USD&#160;1,0384", {{"USD", 1}}, nullptr, 0, 0,
         "result 0\nN0 5 1.0384\n"},
        {"a text after a number read with a decimal mark follows a digit", "A 1,5B 2 B 3", {{"A", 1}, {"B", 1}}, nullptr,
         0, 0, "result 0\nN0 5 1.5\nN1 5 3\n"},
    }, {',', true});
}

TEST(ScanRateFile, TheBytesThatContinueAWordAreTheAsciiLettersAndDigits)
{
    // An int counts here because a uint8_t would wrap to 0 after 255 and the loop would not end.
    for (int c = 0; c < 256; c++) {
        bool expected = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(IsWordByte(static_cast<uint8_t>(c)), expected) << c;
    }
}

// One child makes two calls. The first has no text to find and returns 1 without a message; the
// second has one, and the missing file ends the process with status 4.
TEST(ScanRateFile, OpensTheFileOnlyWhenThereIsSomethingToFind)
{
    Scratch scratch;
    RunResult r = scratch.RunChild([] {
        SimSetConsoleInput("");
        CurrencyRecord records[CalcSlotCount];
        memset(records, 0, sizeof records);
        records[0].state = Base;
        records[1].state = InCalc;
        JobSettings job;
        InitJobSettings(&job);
        job.dataFile = strdup("c:missing.txt");
        printf("result %d opens %d\n", ScanRateFile(&job, records), static_cast<int>(SimCallCount(FaultOpen)));
        records[1].state = Configured;
        records[1].searchText = strdup("X");
        records[1].position = 1;
        ScanRateFile(&job, records);
    });
    EXPECT_EQ(r.out, "result 1 opens 0\n");
    EXPECT_EQ(r.err, "Unable to open file c:missing.txt\nPress any key to exit...");
    EXPECT_EQ(r.status, 4);
}

TEST(ScanRateFile, ASeekReadOrCloseErrorIsReportedWithStatus4)
{
    // Read from offset 4, the first block ends in the middle of C's number, and D and the
    // start text D lie beyond it.
    const std::string page = "A 1 B 2 " + std::string(static_cast<size_t>(StreamBufferSize) - 8, '.') + "C 3.25 D 4\n";
    // Start offset 4 shifts the blocks: the first covers bytes 4 to StreamBufferSize + 3. C stands
    // at StreamBufferSize and its number two bytes later, so the block ends with the point and the
    // 2 opens the next. The read cases depend on this layout.
    ASSERT_EQ(page.substr(static_cast<size_t>(StreamBufferSize) + 3, 2), ".2");
    struct Case {
        const char* what;
        FaultKind kind;
        uint32_t from;   // reads at or after this offset of the file
        const char* search;
        const char* startText;
    };
    // A read fault from StreamBufferSize on spares the first read, at offset 4, and meets the
    // second, at StreamBufferSize + 4. The text sought decides what the scanner is doing then: C
    // is inside its number, D is not reached yet, and D as start text is sought before A.
    const Case cases[] = {
        {"the seek to the start offset", FaultSeek, 0, "C", nullptr},
        {"the second block's read, looking for the text", FaultRead, StreamBufferSize, "D", nullptr},
        {"the second block's read, in the middle of a number", FaultRead, StreamBufferSize, "C", nullptr},
        {"the second block's read, looking for the start text", FaultRead, StreamBufferSize, "A", "D"},
        {"the close", FaultClose, 0, "C", nullptr},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.Write(scratch.CPath("rates.txt"), page);
        RunResult r = scratch.RunChild([&] {
            SimSetConsoleInput("");
            CurrencyRecord records[CalcSlotCount];
            memset(records, 0, sizeof records);
            records[0].state = Configured;
            records[0].searchText = strdup(c.search);
            records[0].position = 1;
            JobSettings job;
            InitJobSettings(&job);
            job.dataFile = strdup("c:rates.txt");
            job.startOffset = 4;
            job.startText = c.startText != nullptr ? strdup(c.startText) : nullptr;
            SimAimFault(c.kind, "rates.txt", 1, false, c.from);
            // The result is not used, as a fault ends the process, even when it is the close that
            // fails after the rate was read.
            ScanRateFile(&job, records);
        });
        EXPECT_EQ(r.status, 4) << c.what;
        EXPECT_EQ(r.err, "Error reading file c:rates.txt\nPress any key to exit...") << c.what;
    }
}

}  // namespace
