// The reading of numbers a byte at a time, in both modes: the shapes of numbers that real
// lists write, what is given back after a number, the end text and the page text.
#include "rates/numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every number of the page in turn, read as the scan reads them: what a number gives back
// is read again as the next one's first bytes. A number too long, the page's end inside a
// number (plain reading) and the end text show as "!long", "!end" and "!met".
std::vector<std::string> Numbers(char mark, const std::string& page, const char* endText = nullptr)
{
    std::vector<std::string> found;
    std::string rest = page;
    for (int guard = 0; guard < 100; guard++) {
        NumberReader reader;
        StartNumber(&reader, mark, endText, false);
        NumberFeed fed = NumberGoesOn;
        size_t used = 0;
        while (fed == NumberGoesOn)
            fed = FeedNumber(&reader, used < rest.size() ? static_cast<uint8_t>(rest[used++]) : EndOfStream);
        if (fed == NumberNone) {
            if (reader.length > 0)
                found.push_back("!end");
            return found;
        }
        if (fed == NumberTooLong || fed == NumberMetEnd) {
            found.push_back(fed == NumberTooLong ? "!long" : "!met");
            return found;
        }
        found.push_back(reader.text);
        rest = std::string(reinterpret_cast<const char*>(reader.held), static_cast<size_t>(reader.heldCount)) +
               rest.substr(used);
    }
    ADD_FAILURE() << "no end";
    return found;
}

using Texts = std::vector<std::string>;

TEST(Numbers, WithADecimalMarkTheShapesOfRealListsReadAsMeant)
{
    struct Case {
        char mark;
        const char* page;
        Texts numbers;
    };
    const Case cases[] = {
        // a group mark counts only before exactly three digits
        {'.', "KRW,1431,1445\n", {"1431", "1445"}},
        {'.', "1,234.56 and 1,234,567.5", {"1234.56", "1234567.5"}},
        {'.', "1,23,456.78", {"1", "23456.78"}},
        {',', "1.234,56 EUR", {"1234.56"}},
        {',', "1.2345,6", {"1", "2345.6"}},
        {'.', "1'234.5", {"1234.5"}},
        // the typographic apostrophe of Swiss lists: UTF-8, windows-1252 and HTML's forms
        {'.', "1\xE2\x80\x99" "234.56 1\x92" "234.5 1&rsquo;234 1&#8217;000 1&#x2019;000 2&RSQUO;000",
         {"1234.56", "1234.5", "1234", "1000", "1000", "2000"}},
        {'.', "1\xE2\x80\x99" "23 1\x92" "2345 &rsquo;5 1&rsquo;x", {"1", "23", "1", "2345", "5", "1"}},
        {'.', "3\xA0" "424.88889 and 3\xC2\xA0" "424.5", {"3424.88889", "3424.5"}},
        {',', "1&#8239;378,13 1&NBSP;158,21 2&#x202f;000 3&thinsp;000 4&nnbsp;000 5&#8201;000",
         {"1378.13", "1158.21", "2000", "3000", "4000", "5000"}},
        // a group mark after the decimal mark, and a second decimal mark, end the number
        {'.', "[1.5,2.5]", {"1.5", "2.5"}},
        {'.', "3.141\xA0" "592\xA0" "65 0.5'555", {"3.141592", "65", "0.5555"}},
        {'.', "1.2.3", {"1.2", "0.3"}},
        {',', "1,18.", {"1.18"}},
        // an exponent
        {'.', "1.5821E+02 \"BTC\":1.58e-07,\"VND\":1.7e+02 5e3", {"1.5821e+02", "1.58e-07", "1.7e+02", "5e3"}},
        {'.', "12EUR 1.5e 2", {"12", "1.5", "2"}},
        // a decimal mark with no digit before it, and a sign
        {'.', ".8517 x. 5", {"0.8517", "5"}},
        {'.', "CAD -1.4626 CHF -\xA0" "0.9 -&nbsp;.5 +2 x-", {"-1.4626", "-0.9", "-0.5", "2"}},
        {'.', "2021-01-05", {"2021", "-01", "-05"}},
        // the HTML blanks are blanks wherever they stand: their digits start no number
        {'.', "USD&#160;1.0384 &#xA0;2 &#163;", {"1.0384", "2", "163"}},
        // the end of the page ends a number, and gives back what hangs at its end
        {'.', "12.", {"12"}},
        {'.', "1,234", {"1234"}},
        {'.', "1,23", {"1", "23"}},
        {'.', "7e", {"7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Numbers(c.mark, c.page), c.numbers) << c.mark << " " << c.page;
}

TEST(Numbers, ThePlainReadingStaysAsItWas)
{
    struct Case {
        const char* page;
        Texts numbers;
    };
    const Case cases[] = {
        {"1,25 and 0,85 ", {"125", "085"}},
        {"1.2.3 ", {"1.2.3"}},
        {"-5 .5 x", {"5", "5"}},
        {"1.5EUR", {"1.5"}},   // the byte that ends it is read with it
        {"1e5 ", {"1", "5"}},
        {"USD 7", {"!end"}},   // a number at the very end of the file has no end
    };
    for (const Case& c : cases)
        EXPECT_EQ(Numbers(0, c.page), c.numbers) << c.page;
}

TEST(Numbers, ANumberOf255CharactersIsTooLongInBothModes)
{
    const std::string digits254(254, '7');
    EXPECT_EQ(Numbers(0, digits254 + " "), Texts{digits254});
    EXPECT_EQ(Numbers(0, digits254 + "7 "), Texts{"!long"});
    EXPECT_EQ(Numbers(0, digits254 + ",,,, "), Texts{digits254}) << "commas do not count";
    EXPECT_EQ(Numbers('.', digits254 + " "), Texts{digits254});
    EXPECT_EQ(Numbers('.', digits254 + "7 "), Texts{"!long"});
    std::string grouped = "1";
    for (int i = 0; i < 84; i++)
        grouped += "&nbsp;777";
    EXPECT_EQ(Numbers('.', grouped + " ").at(0).size(), 253u) << "group marks do not count";
    // A reader that only watches reads on, and marks the number.
    NumberReader reader;
    StartNumber(&reader, '.', nullptr, true);
    for (char c : digits254 + "777")
        EXPECT_EQ(FeedNumber(&reader, static_cast<uint8_t>(c)), NumberGoesOn);
    EXPECT_EQ(FeedNumber(&reader, ' '), NumberEnded);
    EXPECT_TRUE(reader.tooLong);
}

TEST(Numbers, TheEndTextIsWatchedInTheBytesPassedNotInThoseGivenBack)
{
    EXPECT_EQ(Numbers('.', "1.5 </Cube> 2", "</Cube>"), (Texts{"1.5", "!met"}));
    EXPECT_EQ(Numbers('.', "x</Cu1be> 2", "</Cube>"), (Texts{"1", "2"}));
    EXPECT_EQ(Numbers(0, "</Cube> 2", "</Cube>"), (Texts{"!met"}));
    // The byte given back after a number is watched when it is read again.
    EXPECT_EQ(Numbers('.', "1.5</Cube> 2", "</Cube>"), (Texts{"1.5", "!met"}));
}

TEST(Numbers, ThePageTextIsTheNumberAsThePageWritesIt)
{
    NumberReader reader;
    StartNumber(&reader, ',', nullptr, false);
    for (char c : std::string("x -\xA0" "1&nbsp;234,5 "))
        FeedNumber(&reader, static_cast<uint8_t>(c));
    EXPECT_STREQ(reader.text, "-1234.5");
    EXPECT_STREQ(reader.page, "-~1&nbsp;234,5");
    StartNumber(&reader, 0, nullptr, false);
    for (char c : std::string(30, '1') + " ")
        FeedNumber(&reader, static_cast<uint8_t>(c));
    EXPECT_STREQ(reader.page, (std::string(20, '1') + "...").c_str());
}

// A run of a number's bytes taken whole, as the scan takes them, leaves the reader as
// feeding them one at a time does: its text, and the page's text, cut or not.
TEST(Numbers, ARunTakenWholeReadsAsItsBytesOneAtATime)
{
    const struct {
        char mark;
        std::string number;
    } cases[] = {
        {0, "1,234.5678"}, {0, std::string(30, '1')}, {0, std::string(22, '2') + ",3"}, {0, std::string(23, '4')},
        {'.', "12345"}, {'.', std::string(40, '7')},
    };
    for (const auto& c : cases) {
        NumberReader fed;
        NumberReader taken;
        StartNumber(&fed, c.mark, nullptr, false);
        StartNumber(&taken, c.mark, nullptr, false);
        for (char b : c.number)
            FeedNumber(&fed, static_cast<uint8_t>(b));
        FeedNumber(&taken, static_cast<uint8_t>(c.number[0]));
        const int32_t rest = static_cast<int32_t>(c.number.size() - 1);
        EXPECT_EQ(TakeNumberRun(&taken, reinterpret_cast<const uint8_t*>(c.number.data()) + 1, rest), rest) << c.number;
        EXPECT_STREQ(taken.text, fed.text) << c.number;
        EXPECT_STREQ(taken.page, fed.page) << c.number;
        EXPECT_EQ(taken.pageCut, fed.pageCut) << c.number;
    }
}

}  // namespace
