// Doubtful readings in whole runs: each kind on a small page where the reading is doubtful
// and on a like page where the same reading is right, the real run's message and the rate
// it keeps, the trial's mark, and the setting that converts them all the same.
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Root of the shipped pages and settings, taken from the source tree through a build macro. The
// last test reads them there and copies them into its scratch folder, so a change to a shipped
// sample can fail that test.
const std::string Examples = std::string(KAMBIO_SOURCE_DIR) + "/examples";

// Calc's table: the dollar as base at 1, then the currencies the pages name.
Bytes Env()
{
    // An entry's place in this list is its slot in the table. Each currency holds the same value
    // for both of its rates, and none of these values is the rate a page below gives, so a kept
    // rate and a converted one never look alike.
    return MakeCalcEnv({{"DOLLAR", "1", "1"}, {"YEN", "150", "150"}, {"POUND", "0.8", "0.8"},
                        {"FRANC", "0.9", "0.9"}, {"LEK", "95", "95"}, {"EURO", "0.95", "0.95"}});
}
// Slots in the order of Env()'s list. The two must change together, or the tests compare the bytes
// of another currency.
const int Dollar = 0, Yen = 1, Pound = 2, Franc = 3, Lek = 4, Euro = 5;

// One page with the settings that read it and the verdict on one currency. An empty doubt turns
// the expectations round: the run must convert the reading to value, and the trial must show no
// mark.
struct DoubtCase {
    const char* what;
    // Set() pastes these lines straight before the next section's heading, so each needs its own
    // newline.
    std::string job;        // lines of the job section after file=
    std::string values;     // the values section, the base's entry added
    std::string page;
    int slot;               // the currency whose reading is judged
    // The form "NAME (TEXT): reason" matters: the first test cuts the text at the first ": " to
    // get the words that the trial must show.
    std::string doubt;      // the real run's line for it; empty: its reading is right
    std::string value;      // the rate2 it gets when it is converted
};

const DoubtCase Cases[] = {
    {"a value missing: the number after the text lies past another entry's text", "",
     "YEN=<td>JPY,1,1\nPOUND=<td>GBP,1,1\n",
     "<tr><td>GBP</td><td>N/A</td></tr><tr><td>JPY</td><td>158.21</td></tr>", Pound,
     "POUND (<TD>GBP): the number 158.21 lies past the text of YEN (<TD>JPY): is <TD>GBP's value missing? Check "
     "it with KAMBIO /T. Not converted.\n", ""},
    {"the same table with its value", "", "YEN=<td>JPY,1,1\nPOUND=<td>GBP,1,1\n",
     "<tr><td>GBP</td><td>0.7921</td></tr><tr><td>JPY</td><td>158.21</td></tr>", Pound, "", "0.7921"},
    {"a number before its text lies before another entry's text", "", "YEN=JPY,-1,1\nPOUND=GBP,-1,1\n",
     "<td>158.21</td><td>JPY</td><td>N/A</td><td>GBP</td>", Pound,
     "POUND (GBP): the number 158.21 lies before the text of YEN (JPY): is GBP's value missing? Check it with "
     "KAMBIO /T. Not converted.\n", ""},
    {"a minus sign before the number, the plain reading dropping it", "", "POUND=GBP,1,1\n",
     "<td>GBP</td><td>-0.8612</td>", Pound,
     "POUND (GBP): a minus sign stands before the number 0.8612, and a rate is never negative: is it a change? "
     "Find the rate's position with KAMBIO /T. Not converted.\n", ""},
    {"a dash between words before the number is no sign", "", "POUND=GBP,1,1\n", "GBP mid-0.8612 rate", Pound, "",
     "0.8612"},
    {"a number in a comment that the scan reads", "", "FRANC=CHF,1,1\n", "<!-- CHF 0.95 --> CHF 0.91", Franc,
     "FRANC (CHF): the number 0.95 lies inside an HTML comment, where pages keep old rates: set "
     "SkipHtmlComments=1. Not converted.\n", ""},
    {"with comments skipped the number is the live one", "SkipHtmlComments=1\n", "FRANC=CHF,1,1\n",
     "<!-- CHF 0.95 --> CHF 0.91", Franc, "", "0.91"},
    {"a text inside a longer word, the page holding it as a word too", "", "DOLLAR=USD,0,1\nPOUND=GBP,1,1\n",
     "GBPX 1.2 ... GBP 0.79", Pound,
     "POUND (GBP): it was found inside the word GBPX, and the page holds GBP as a word further on: set "
     "WholeWords=1. Not converted.\n", ""},
    {"a text inside a word that gives the same number as the word itself", "", "EURO=EUR,1,1\n",
     "<td>Euro</td><td>EUR</td><td>0.9612</td>", Euro, "", "0.9612"},
    {"a text inside a word, and nowhere as a word", "", "POUND=GBP,1,1\n", "FXGBPUSD 0.79", Pound, "", "0.79"},
    {"a code in capitals found in a word of another case", "", "LEK=ALL,1,1\n",
     "{\"disclaimer\": \"All usage is subject to terms\", \"timestamp\": 1399748450, \"rates\": {\"ALL\": 102.5}}",
     Lek,
     "LEK (ALL): it was found as All, and the page holds ALL in capitals further on: make the search text hold "
     "the marks around the code there (as \"ALL\" in quotes). Not converted.\n", ""},
    {"the code quoted as the page quotes it", "", "LEK=\"ALL\",1,1\n",
     "{\"disclaimer\": \"All usage is subject to terms\", \"timestamp\": 1399748450, \"rates\": {\"ALL\": 102.5}}",
     Lek, "", "102.5"},
    {"a value missing, with a text of one character among the entries, ahead of the other's", "",
     "YEN=Y,1,1\nPOUND=GBP,1,1\nEURO=EUR,1,1\n", "GBP N/A EUR 0.95", Pound,
     "POUND (GBP): the number 0.95 lies past the text of EURO (EUR): is GBP's value missing? Check it with KAMBIO "
     "/T. Not converted.\n", ""},
};

// The table a conversion of one slot must leave: both of its rates take the new value and all
// other bytes stay. It works on a copy and returns it, so calls can be nested to convert several
// currencies.
Bytes Converted(const Bytes& env, int slot, const std::string& rate)
{
    Bytes expected = env;
    PutCalcReal(&expected, Rate2At(0x0120, slot), rate);
    PutCalcReal(&expected, Rate1At(0x0120, slot), rate);
    return expected;
}

// Turns the bytes into a string, the form in which the tests hold the file they read back.
// Building it from a range keeps zero bytes, which a C string would end at.
std::string Image(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Writes the table, the page and the settings afresh, so a second call also undoes what a run
// changed in CALC.ENV. The lines in more follow the case's own job lines and so still belong to
// the job section.
void Set(const Scratch& scratch, const DoubtCase& c, const std::string& more = "")
{
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), Env());
    // The newline is needed by pages that end in their rate, such as "CHF 0.91": the plain reading
    // ends a number only at a byte after it, and never finishes one at the very end of the file.
    scratch.Write(scratch.CPath("rates.txt"), c.page + "\n");
    // The dollar's entry is added only where the case brings none, so that the section never holds
    // two.
    std::string values = c.values.find("DOLLAR=") == std::string::npos ? "DOLLAR=USD,0,1\n" + c.values : c.values;
    scratch.Write(scratch.ConfigPath(), "[default]\nfile=c:rates.txt\n" + c.job + more + "[defaultV]\n" + values);
}

TEST(DoubtfulReadings, ARealRunNamesThemAndKeepsTheirOldRatesAndATrialMarksThem)
{
    for (const DoubtCase& c : Cases) {
        Scratch scratch;
        Set(scratch, c);
        std::string none;
        RunResult run = scratch.Run({}, &none);
        // A doubtful reading is no failure: the run still ends with status 0 and only reports it.
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        const std::string env = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
        if (c.doubt.empty()) {
            EXPECT_EQ(run.err.find("Not converted"), std::string::npos) << c.what << "\n" << run.err;
            // Only the judged slot's rate is compared, because other entries may convert from the
            // same page, as the yen does at 158.21 in the second row.
            EXPECT_TRUE(SameBytes(env.substr(Rate2At(0x0120, c.slot), 13), Image(Converted(Env(), c.slot, c.value)).substr(Rate2At(0x0120, c.slot), 13)))
                << c.what;
        } else {
            EXPECT_NE(run.err.find(c.doubt), std::string::npos) << c.what << "\n" << run.err;
            EXPECT_TRUE(SameBytes(env.substr(Rate2At(0x0120, c.slot), 14), Image(Env()).substr(Rate2At(0x0120, c.slot), 14)))
                << c.what << ": the old rate is kept";
        }
        // The trial marks the reading with the same reason, and counts it.
        Set(scratch, c);
        // The table was set afresh just before, so the trial starts from the old rates and not
        // from what the real run wrote.
        RunResult trial = scratch.Run({"/T"});
        EXPECT_EQ(trial.status, 0) << c.what << trial.out;
        // This looks at the summary for the whole page, so in a case with no doubt none of the
        // other entries may be doubtful either.
        const bool marked = trial.out.find("doubtful (!)") != std::string::npos;
        EXPECT_EQ(marked, !c.doubt.empty()) << c.what << "\n" << trial.out;
        if (!c.doubt.empty()) {
            // Drops the "POUND (<TD>GBP): " in front and keeps 30 characters of the reason, here
            // "the number 158.21 lies past th". The trial need not repeat the real run's line in
            // full, only begin its reason alike.
            std::string words = c.doubt.substr(c.doubt.find(": ") + 2, 30);
            EXPECT_NE(trial.out.find("     ! " + words), std::string::npos) << c.what << "\n" << trial.out;
        }
    }
}

// Dates, years and timestamps, in both number modes: the number they give is held back
// and named with the position that takes the next number after them; the same page with
// that position reads the rate with no mark.
TEST(DoubtfulReadings, ADateAYearOrATimestampIsNeverTakenAsARate)
{
    // Each case runs twice: at position, which must be refused, and at next, which must give the
    // rate. So the advice in the message is itself put to the test.
    struct DateCase {
        const char* what;
        const char* mark;       // the DecimalMark line, or none
        std::string page;
        std::string text;       // DOLLAR's search text
        int position;
        std::string named;      // the reason's start
        // Counted from the search text, not from the refused position. In "USD
        // 2019-02-18T16:00:00Z 1.5" the day and time give six numbers, so position 2 is told to
        // try 7.
        int next;               // the position the message tells, which reads the rate
        // As the trial prints it, without zeros at the end: the page's 4.3180 is 4.318 here.
        std::string rate;
    };
    // The number mode changes the count. The plain reading takes 18.04.16 as one number, so the
    // rate after it is the second. With DecimalMark=. the second point ends the number, giving
    // 18.04 and 0.16, and the rate is the third.
    const DateCase cases[] = {
        {"an RSS feed's day, d.m.yy", "", "<title>USD</title><pubDate>18.04.16</pubDate><description>334.41</description>",
         "USD", 1, "18.04 is part of the date 18.04.16", 2, "334.41"},
        {"the same with a decimal point", "DecimalMark=.\n",
         "<title>USD</title><pubDate>18.04.16</pubDate><description>334.41</description>", "USD", 1,
         "18.04 is part of the date 18.04.16", 3, "334.41"},
        {"a national bank's day, d.m.yyyy", "", "<cc>USD</cc><exchangedate>18.02.2019</exchangedate><rate>25.1</rate>",
         "USD", 1, "18.02 is part of the date 18.02.2019", 2, "25.1"},
        {"a history's year, oldest first", "DecimalMark=.\n", "DATE,DEXSZUS\n1971-01-04,4.3180", "DEXSZUS", 1,
         "1971 is part of the date 1971-01-04", 4, "4.318"},
        {"a header, then a day in the first row", "", "DATE;EUR;USD\n2002-01-01;0.9;0.88", "EUR", 1,
         "2002 is part of the date 2002-01-01", 4, "0.9"},
        {"a field of a day", "DecimalMark=.\n", "\"currency_id\": \"USD\", \"period\": \"2017-07-03\", \"value\": 1.17",
         "USD", 1, "2017 is part of the date 2017-07-03", 4, "1.17"},
        {"a day with a time", "", "USD 2019-02-18T16:00:00Z 1.5", "USD", 2,
         "2 is part of the date 2019-02-18T16:00:00Z", 7, "1.5"},
        {"month/day/year", "", "USD 02/18/2019 1.5", "USD", 1, "2 is part of the date 02/18/2019", 4, "1.5"},
        {"a time of day", "", "USD at 16:00 is 1.25", "USD", 1, "16 is part of the time 16:00", 3, "1.25"},
        {"a year in a table's header", "", "<tr><th>USD</th><th>2024</th></tr><tr><td>1.25</td></tr>", "USD", 1,
         "2024 is a year, in a header or title", 2, "1.25"},
        {"a timestamp", "", "\"USD\": {\"timestamp\": 1399748450, \"rate\": 1.2}", "USD", 1,
         "1399748450 is a timestamp, in the field timestamp", 2, "1.2"},
    };
    for (const DateCase& c : cases) {
        for (bool moved : {false, true}) {
            Scratch scratch;
            scratch.Write(scratch.CPath("_DAT/CALC.ENV"), Env());
            scratch.Write(scratch.CPath("rates.txt"), c.page + "\n");
            // The yen takes the entry with position 0, which the dollar has in the other tests, so
            // that the dollar can be read from the page. No page here holds JPY.
            scratch.Write(scratch.ConfigPath(), std::string("[default]\nfile=c:rates.txt\n") + c.mark +
                                                    "[defaultV]\nDOLLAR=" + c.text + "," +
                                                    std::to_string(moved ? c.next : c.position) + ",1\nYEN=JPY,0,1\n");
            std::string none;
            RunResult run = scratch.Run({}, &none);
            // The trial follows the real run in the same folder without a new setup. Its checks
            // look at the marks and the number read, which come from the page, and not at the old
            // rate.
            RunResult trial = scratch.Run({"/T"});
            EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
            const std::string env = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
            const size_t at = Rate2At(0x0120, Dollar);
            if (moved) {
                EXPECT_EQ(run.err.find("Not converted"), std::string::npos) << c.what << "\n" << run.err;
                EXPECT_EQ(trial.out.find("     ! "), std::string::npos) << c.what << "\n" << trial.out;
                // The space and the newline around the rate keep it from matching inside a longer
                // number.
                EXPECT_NE(trial.out.find(" " + c.rate + "\n"), std::string::npos) << c.what << "\n" << trial.out;
            } else {
                const std::string message = "DOLLAR (" + c.text + "): " + c.named + "; the rate is further on: try position " +
                                            std::to_string(c.next) + ". Not converted.\n";
                EXPECT_NE(run.err.find(message), std::string::npos) << c.what << "\n" << run.err;
                EXPECT_TRUE(SameBytes(env.substr(at, 14), Image(Env()).substr(at, 14))) << c.what << ": the old rate is kept";
                // The first 20 characters, such as "18.04 is part of the", are enough to tie the
                // mark to this number.
                EXPECT_NE(trial.out.find("     ! " + c.named.substr(0, 20)), std::string::npos) << c.what << "\n" << trial.out;
            }
        }
    }
}

// The plain reading drops commas, so "04,4.3180" is read as one number, 44.318. The rate then has
// no position of its own, and the message must name a setting instead of a further position.
TEST(DoubtfulReadings, ADateWhoseDigitsRunOnIntoTheRateAsksForADecimalMark)
{
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), Env());
    scratch.Write(scratch.CPath("rates.txt"), std::string("DATE,DEXSZUS\n1971-01-04,4.3180\n"));
    scratch.Write(scratch.ConfigPath(), std::string("[default]\nfile=c:rates.txt\n[defaultV]\nDOLLAR=DEXSZUS,3,1\n"
                                                    "YEN=JPY,0,1\n"));
    std::string none;
    RunResult run = scratch.Run({}, &none);
    EXPECT_NE(run.err.find("DOLLAR (DEXSZUS): 44.318 is part of the date 1971-01-04, whose digits run on into "
                           "the next number: set DecimalMark=. or ,. Not converted.\n"),
              std::string::npos)
        << run.err;
}

TEST(DoubtfulReadings, AcceptDoubtfulConvertsThemAllTheSameAndStillNamesThem)
{
    // Picked by its index in Cases, so a row put in ahead of it would bring another doubt here,
    // while the rate expected below stays 0.8612.
    const DoubtCase& c = Cases[3];   // the minus sign
    Scratch scratch;
    Set(scratch, c, "AcceptDoubtful=1\n");
    std::string none;
    RunResult run = scratch.Run({}, &none);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string named = c.doubt;
    // 14 is the length of "Not converted."; the newline after it stays. The reason must therefore
    // be word for word the one given without the setting.
    named.replace(named.find("Not converted."), 14, "Converted, as AcceptDoubtful=1 asks.");
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    // The whole file is compared, which works because the pound is the only currency this case
    // reads from the page. It also shows that no other byte was touched.
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(Converted(Env(), Pound, "0.8612"))));
    // The trial runs on the table just converted and must still count the doubt: it lies in the
    // page's minus sign, not in the size of the change.
    RunResult trial = scratch.Run({"/T"});
    EXPECT_NE(trial.out.find("1 reading is doubtful (!): a real run converts them all the same"), std::string::npos)
        << trial.out;
}

TEST(DoubtfulReadings, ALargeChangeIsNamedAndWrittenAllTheSame)
{
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), Env());
    // The yen falls from 150 to 1.456, 150 / 1.456 = 103.02, shown as /103. The franc rises from
    // 0.9 to 9.5, a factor of 10.56. The pound goes from 0.8 to 0.79, well within a factor of two,
    // and must not be named.
    scratch.Write(scratch.CPath("rates.txt"), std::string("JPY 1.456 GBP 0.79 CHF 9.5\n"));
    scratch.Write(scratch.ConfigPath(), std::string("[default]\nfile=c:rates.txt\n[defaultV]\nDOLLAR=USD,0,1\n"
                                                    "YEN=JPY,1,1\nPOUND=GBP,1,1\nFRANC=CHF,1,1\n"));
    std::string none;
    RunResult run = scratch.Run({}, &none);
    EXPECT_EQ(run.status, 0);
    // The full text is compared, so an extra line or another order fails as well. LEK and EURO are
    // listed because the settings hold no entry for them.
    EXPECT_EQ(run.err, "Calc Entry not converted: LEK\nCalc Entry not converted: EURO\n"
                       "YEN: 150 becomes 1.456 (/103): check it\nFRANC: 0.9 becomes 9.5 (x10.56): check it\n"
                       "2 rates change by more than a factor of two: check them with KAMBIO /T\n");
    // All three rates are expected in the table: the warning about a large change, unlike a doubt,
    // holds nothing back.
    Bytes expected = Converted(Converted(Converted(Env(), Yen, "1.456"), Pound, "0.79"), Franc, "9.5");
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(expected)));
}

// Guards against rules that are too strict: a new kind of doubt that marks a right reading in a
// shipped page fails here.
TEST(DoubtfulReadings, NoneInTheSamplesOrTheDemoAsShipped)
{
    struct Sample {
        const char* folder;   // below examples/samples; empty: the demo
        const char* env;      // below examples
    };
    // Each sample is paired with the table it is run against; the three with europe-calc use a
    // table of their own.
    const Sample samples[] = {{"", "palmtop/c/_DAT/CALC.ENV"},
                              {"html-table", "palmtop/c/_DAT/CALC.ENV"},
                              {"xml-feed", "palmtop/c/_DAT/CALC.ENV"},
                              {"text-list", "palmtop/c/_DAT/CALC.ENV"},
                              {"us-table", "palmtop/c/_DAT/CALC.ENV"},
                              {"cnb-daily", "samples/europe-calc/CALC.ENV"},
                              {"cbr-daily", "samples/europe-calc/CALC.ENV"},
                              {"search-page", "samples/europe-calc/CALC.ENV"},
                              {"boc-history", "palmtop/c/_DAT/CALC.ENV"},
                              {"rba-history", "palmtop/c/_DAT/CALC.ENV"}};
    for (const Sample& s : samples) {
        Scratch scratch;
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ReadFile(Examples + "/" + s.env));
        RunResult trial;
        // The demo has its page and its settings in two places, so both are copied by name, and
        // the program runs the usual way.
        if (std::string(s.folder).empty()) {
            scratch.Write(scratch.CPath("RATES/RATES.HTM"), ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM"));
            scratch.Write(scratch.ConfigPath(), ReadFile(Examples + "/palmtop/kambio.cfg"));
            trial = scratch.Run({"/T"});
        } else {
            const std::string folder = Examples + "/samples/" + s.folder;
            // All of the sample's files go into RATES before the run, so the order in which the
            // folder lists them does not matter.
            for (const auto& file : std::filesystem::directory_iterator(folder))
                scratch.Write(scratch.CPath("RATES/" + file.path().filename().string()), ReadFile(file.path().string()));
            // Started from RATES, beside the files just copied, and not from the scratch folder's
            // usual place.
            trial = scratch.RunCopyAt(scratch.CPath("RATES/kambio"), scratch.driveC, {"/T"});
        }
        EXPECT_EQ(trial.status, 0) << s.folder << "\n" << trial.out << trial.err;
        EXPECT_EQ(trial.out.find("     ! "), std::string::npos) << s.folder << "\n" << trial.out;
        // The trial's own status says only that the trial went well; this line of its output tells
        // how a real run with the same files would end.
        EXPECT_NE(trial.out.find("A real run would end with status 0"), std::string::npos) << s.folder << trial.out;
    }
}

}  // namespace
