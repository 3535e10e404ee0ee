// KAMBIO /S: a proposal for a page, saved by the answers given, then a real run with it;
// the rates it writes are compared with those worked out here from the page's numbers.
#include "calcenv/calcreal.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace {

// Demo and Europe are built from this string when the program starts. Objects in one source file
// are initialised in the order written, so it has to stay above them.
const std::string Examples = std::string(KAMBIO_SOURCE_DIR) + "/examples";
const std::string Demo = Examples + "/palmtop/c/_DAT/CALC.ENV";
const std::string Europe = Examples + "/samples/europe-calc/CALC.ENV";

std::string Upper(std::string text)
{
    // The cast to unsigned char matters for names with bytes above 7Fh: toupper is undefined for a
    // negative char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Each currency of a Calc file by its name (in capitals), with its rate2.
std::map<std::string, double> Rates(const std::string& env)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(env.data());
    // The base is stored low byte first at offsets 6 and 7: bytes 34h 12h give 1234h. The
    // positions of all names and rates are worked out from it.
    uint16_t base = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    std::map<std::string, double> rates;
    for (int slot = 0; slot < 21; slot++) {
        // A name field is 15 bytes and may be filled to the end. If it holds no NUL, find gives
        // npos and substr keeps all 15 characters. A slot with an empty name is skipped, and of
        // two slots with the same name the later one wins.
        std::string name(env.data() + NameAt(base, slot), 15);
        name = name.substr(0, name.find('\0'));
        if (!name.empty())
            rates[Upper(name)] = DecodeCalcReal(bytes + Rate2At(base, slot));
    }
    return rates;
}

// One case for ProposeAndRun. The names in units and base have to be in capitals, as Rates returns
// them, or the lookups miss.
struct Page {
    const char* what;
    std::string env;        // Calc's file
    std::string name;       // the page's DOS name, in C:\RATES
    std::string bytes;
    std::string answers;    // standard input of /S
    // For each currency the proposal converts: its units per the unit of the page's base,
    // as worked out from the page's numbers; "BASE": the Calc currency that anchors them.
    std::map<std::string, double> units;
    // Has to be a currency of env: ProposeAndRun fetches its rate with at(), which throws when the
    // name is missing.
    std::string base;
};

// Runs /S on the page with the answers, then the real run of the section saved; every
// currency in units must get the base's rate2 times its units, every other one keep its rate.
void ProposeAndRun(const Page& p)
{
    SCOPED_TRACE(p.what);
    // A drive and a program folder for this page alone, so no configuration saved for an earlier
    // page can affect the result.
    Scratch scratch;
    const std::string env = ReadFile(p.env);
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
    scratch.Write(scratch.CPath("RATES/" + p.name), p.bytes);
    RunResult proposed = scratch.Run({"/S", "c:\\rates\\" + p.name}, &p.answers);
    // A failed ASSERT leaves only this function. The caller's loop still goes on to the next page.
    ASSERT_EQ(proposed.status, 0) << proposed.out << proposed.err;
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), env)) << "/S never writes Calc's file";
    EXPECT_FALSE(scratch.Exists(scratch.CPath("_DAT/calc.bak")));
    EXPECT_EQ(proposed.out.find("doubtful (!)"), std::string::npos) << "no doubtful reading:\n" << proposed.out;
    // With no section named on the command line, /S takes the file name up to the dot:
    // EUROFXRF.XML is saved as EUROFXRF, and the run below asks for that name.
    const std::string section = p.name.substr(0, p.name.find('.'));
    EXPECT_NE(proposed.out.find("Saved in " + scratch.Shown(scratch.ConfigPath()) + ": KAMBIO " + section), std::string::npos)
        << proposed.out;
    RunResult run = scratch.Run({section});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Taken from the text read at the start, not from the drive, so the comparison does not depend
    // on what the runs did to the file.
    const std::map<std::string, double> before = Rates(env);
    const std::map<std::string, double> after = Rates(scratch.Read(scratch.CPath("_DAT/CALC.ENV")));
    const double baseRate = before.at(p.base);
    // Goes through Calc's own currencies, so one that the run dropped or renamed makes after.at()
    // throw. Rates that must stay are compared exactly, as their bytes should not change.
    // Converted ones get a relative tolerance of 1e-12 for rounding: with a base rate of 2 and 1.5
    // units, 3 is expected, give or take 3e-12.
    for (const auto& [name, rate] : before) {
        auto units = p.units.find(name);
        if (name == p.base)
            EXPECT_EQ(after.at(name), rate) << "the base keeps its rate";
        else if (units == p.units.end())
            EXPECT_EQ(after.at(name), rate) << name << " is left out: its rate stays";
        else
            EXPECT_NEAR(after.at(name), units->second * baseRate, units->second * baseRate * 1e-12) << name;
    }
}

std::string Sample(const std::string& path)
{
    return ReadFile(Examples + "/samples/" + path);
}

// The euro's predecessors, per euro.
std::map<std::string, double> Predecessors(double euro)
{
    // The argument is the number of euros per unit of the page's base, and the fixed rates are
    // scaled by it. With 0.9815 euro to the dollar, the mark comes to 1.95583 * 0.9815 = 1.91965
    // per dollar; with 1 the rates stay per euro.
    return {{"MARK", 1.95583 * euro},   {"FRANC", 6.55957 * euro},   {"LIRA", 1936.27 * euro},
            {"PESETA", 166.386 * euro}, {"ESCUDO", 200.482 * euro},  {"GUILDER", 2.20371 * euro},
            {"BELGIAN FRANC", 40.3399 * euro}};
}

std::map<std::string, double> With(std::map<std::string, double> a, const std::map<std::string, double>& b)
{
    // insert leaves a key alone that is already there, so where both maps name a currency the
    // value of a stands.
    a.insert(b.begin(), b.end());
    return a;
}

TEST(Propose, TheSamplesProposalsConvertThePagesNumbers)
{
    // The units are always per one unit of the base, so a page that gives prices the other way
    // round is written here as a quotient: 6.040 crowns for 100 forints means 100 / 6.040 = 16.556
    // forints per crown. The answers are read in the order of the questions, an empty line leaves
    // a name out, and the last y accepts the save. The numbers repeat those in the sample files,
    // so a change to a sample has to be made here too.
    const std::vector<Page> pages = {
        {"an XML feed per euro: the euro the base, its predecessors by their fixed rates, three names asked",
         Demo, "EUROFXRF.XML", Sample("xml-feed/EUROFXRF.XML"), "SEK\nmxn\nINR\ny\n",
         With({{"DOLLAR", 1.0404}, {"YEN", 162.63}, {"POUND", 0.82410}, {"KRONA", 11.4310}, {"SWISS FRANC", 0.93150},
               {"AUSTRALIAN $", 1.6628}, {"CANADIAN $", 1.4932}, {"RUPEE", 88.3520}, {"PESO", 20.9881}},
              Predecessors(1)),
         "EURO"},
        {"a page per dollar with no row of its own: the dollar the base; a name left out, one answered",
         Demo, "RATES.HTM", ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM"), "ITL\n\n\n\ny\n",
         {{"YEN", 156.32}, {"MARK", 1.87994}, {"FRANC", 6.30506}, {"LIRA", 1861.14}, {"POUND", 0.7921},
          {"CANADIAN $", 1.4352}, {"PESETA", 159.93}, {"ESCUDO", 192.70}, {"GUILDER", 2.11821},
          {"SWISS FRANC", 0.8954}, {"BELGIAN FRANC", 38.7747}, {"AUSTRALIAN $", 1.5983}, {"EURO", 0.9612}},
         "DOLLAR"},
        {"a table of buying and selling rates: the position asked", Demo, "RATES.HTM", Sample("html-table/RATES.HTM"),
         "2\nGBP\nSEK\ny\n",
         With({{"EURO", 0.9815}, {"YEN", 159.60}, {"POUND", 0.8090}, {"SWISS FRANC", 0.9150}, {"CANADIAN $", 1.4660},
               {"AUSTRALIAN $", 1.6330}, {"KRONA", 11.2200}},
              Predecessors(0.9815)),
         "DOLLAR"},
        {"crowns per 1, 100 or 1000 units with decimal commas", Europe, "KURZY.TXT", Sample("cnb-daily/KURZY.TXT"), "y\n",
         {{"DOLLAR", 1 / 23.458}, {"EURO", 1 / 24.475}, {"FORINT", 100 / 6.040}, {"ZLOTY", 1 / 5.731},
          {"POUND", 1 / 29.431}, {"SWISS FRANC", 1 / 26.422}, {"YEN", 100 / 15.305}, {"YUAN", 1 / 3.213},
          {"RUPEE", 100 / 27.621}, {"RUPIAH", 1000 / 1.446}, {"WON", 100 / 1.614}, {"KRONA", 1 / 2.133}},
         "KORUNA"},
        {"roubles per Nominal in windows-1251 XML", Europe, "CBRDAILY.XML", Sample("cbr-daily/CBRDAILY.XML"), "y\n",
         {{"DOLLAR", 1 / 99.4486}, {"EURO", 1 / 103.6327}, {"KORUNA", 10 / 41.2395}, {"FORINT", 100 / 25.8174},
          {"ZLOTY", 1 / 24.2847}, {"POUND", 1 / 125.3462}, {"SWISS FRANC", 1 / 111.5823}, {"YEN", 100 / 63.6177},
          {"YUAN", 1 / 13.6314}, {"RUPEE", 100 / 117.11}, {"RUPIAH", 10000 / 61.5236}, {"WON", 1000 / 68.5813},
          {"KRONA", 10 / 90.1843}},
         "RUBLE"},
        {"a search page's one pair, the number before its code", Europe, "SEARCH.HTM", Sample("search-page/SEARCH.HTM"),
         "y\n", {{"COL. PESO", 4512.8889}}, "EURO"},
        {"a CSV history, oldest first, by its series: the newest day, the price of each in the base", Demo,
         "FXDAILY.CSV", Sample("boc-history/FXDAILY.CSV"), "y\n",
         With({{"AUSTRALIAN $", 1 / 0.8944}, {"SWISS FRANC", 1 / 1.5801}, {"EURO", 1 / 1.4865}, {"POUND", 1 / 1.7902},
               {"YEN", 1 / 0.009098}, {"KRONA", 1 / 0.1299}, {"DOLLAR", 1 / 1.4302}},
              Predecessors(1 / 1.4865)),
         "CANADIAN $"},
        {"a CSV table under header rows, columns named by code", Demo, "F111.CSV", Sample("rba-history/F111.CSV"), "y\n",
         With({{"DOLLAR", 0.6262}, {"YEN", 98.62}, {"EURO", 0.6025}, {"POUND", 0.4998}}, Predecessors(0.6025)),
         "AUSTRALIAN $"},
    };
    for (const Page& p : pages)
        ProposeAndRun(p);
}

// A Calc table of its own: slot by slot, rate1 as rate2.
std::string CalcOf(const std::vector<std::pair<std::string, std::string>>& currencies)
{
    // Both rates of a slot get the same text, so a test need not care which of the two the program
    // compares. The order of the list is the order of the slots.
    std::vector<CalcCurrency> slots;
    for (const auto& [name, rate] : currencies)
        slots.push_back({name, rate, rate});
    Bytes bytes = MakeCalcEnv(slots);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Propose, PagesOfOtherShapesAreReadRight)
{
    // Has to live until the loop at the end has run, because the pages hold only paths into its
    // folder. ProposeAndRun copies the file to a drive of its own, so these originals are not
    // updated.
    Scratch files;   // Calc's files for the pages, read by ProposeAndRun
    const std::string dollarCalc = files.root + "/dollar.env";
    WriteFile(dollarCalc, CalcOf({{"DOLLAR", "1"}, {"YEN", "150"}, {"POUND", "0.8"}, {"SWISS FRANC", "0.9"},
                                  {"CANADIAN $", "1.4"}, {"KRONA", "10.5"}}));
    const std::string euroCalc = files.root + "/euro.env";
    WriteFile(euroCalc, CalcOf({{"DOLLAR", "1"}, {"EURO", "0.9"}, {"YEN", "150"}, {"POUND", "0.8"},
                                {"SWISS FRANC", "0.9"}, {"CANADIAN $", "1.4"}}));
    // The page counts per euro, but this Calc has no euro, so each number is divided by the
    // dollar's: 162.63 / 1.0404 = 156.31 yen per dollar. The same division settles KRONA: SEK
    // gives 10.99, close to Calc's 10.5, while ISK gives 139.56.
    const double usd = 1.0404;
    // In the second page EUR appears nowhere; the base has to follow from how the prices fit
    // Calc's rates. They are prices of the listed units, so 100 yen at 0,6150 become 100 / 0.6150
    // = 162.60 yen per euro.
    const std::vector<Page> pages = {
        {"JSON per euro, and a Calc without the euro: crossed through the dollar's own number; KRONA decided by "
         "its rate between two codes on the page",
         dollarCalc, "LATEST.JSN",
         "{\"base\":\"EUR\",\"date\":\"2026-12-30\",\"rates\":{\"USD\":1.0404,\"JPY\":162.63,\"GBP\":0.8241,"
         "\"CHF\":0.9315,\"CAD\":1.4932,\"ISK\":145.2,\"SEK\":11.431}}\n",
         "y\n",
         {{"YEN", 162.63 / usd}, {"POUND", 0.8241 / usd}, {"SWISS FRANC", 0.9315 / usd}, {"CANADIAN $", 1.4932 / usd},
          {"KRONA", 11.431 / usd}},
         "DOLLAR"},
        {"prices in a base the list never names, per 1 or 100 units, with decimal commas", euroCalc, "KURSE.TXT",
         "Devisen, Mittelkurse vom 30.12.2026\r\n1 USD 0,9612\r\n100 JPY 0,6150\r\n1 GBP 1,2134\r\n1 CHF 1,0735\r\n"
         "1 CAD 0,6697\r\n",
         "y\n",
         {{"DOLLAR", 1 / 0.9612}, {"YEN", 100 / 0.6150}, {"POUND", 1 / 1.2134}, {"SWISS FRANC", 1 / 1.0735},
          {"CANADIAN $", 1 / 0.6697}},
         "EURO"},
    };
    for (const Page& p : pages)
        ProposeAndRun(p);
}

TEST(Propose, APageItCannotReadSavesNothingAndSaysWhy)
{
    // In each case says is a part of the expected output, so the test tells the reasons apart and
    // does not stop at the status, which is 1 for all four.
    struct Case {
        const char* what;
        std::string page;
        std::string answers;
        std::string says;
    } cases[] = {
        {"codes of no Calc currency", "BRL 5,41\nZAR 18,9\nTRY 36,2\n", "y\n", "lists none of the codes of Calc's currencies"},
        {"two numbers per code fitting alike, no position answered",
         "USD 1.0404 1.0512\nJPY 162.63 164.10\nGBP 0.8241 0.8322\nCHF 0.9315 0.9401\nCAD 1.4932 1.5010\n", "\ny\n",
         "gives two numbers or more for each currency that fit Calc's rates alike"},
        {"numbers far from every Calc rate", "USD 7000\nJPY 3\nGBP 90000\nCHF 0.001\nCAD 55555\n", "y\n",
         "fit too few of Calc's rates to tell how to read them"},
        {"a save declined", "USD 1.0404\nJPY 162.63\nGBP 0.8241\nCHF 0.9315\nCAD 1.4932\n", "n\n", "Nothing was saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        // The same six currencies serve every case, so the outcome depends on the page and the
        // answers alone. Yen per euro come to 150 / 0.9 = 166.67 here, near both 162.63 and 164.10
        // of the two-number page, which is why neither column wins.
        const std::string env = CalcOf({{"DOLLAR", "1"}, {"EURO", "0.9"}, {"YEN", "150"}, {"POUND", "0.8"},
                                         {"SWISS FRANC", "0.9"}, {"CANADIAN $", "1.4"}});
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
        scratch.Write(scratch.CPath("RATES/LIST.TXT"), c.page);
        // The switch and the path are in small letters on purpose or not, but both must still be
        // accepted: the file was written as RATES/LIST.TXT.
        RunResult r = scratch.Run({"/s", "c:\\rates\\list.txt"}, &c.answers, true);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // The scratch folder had no configuration file to begin with, so its absence shows that
        // neither a section nor a default file was written.
        EXPECT_FALSE(scratch.Exists(scratch.ConfigPath())) << "no configuration file is written";
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), env));
    }
}

TEST(Propose, SavingReplacesTheSectionsOfItsNameAndKeepsEveryOtherLine)
{
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ReadFile(Demo));
    scratch.Write(scratch.CPath("RATES/EUROFXRF.XML"), Sample("xml-feed/EUROFXRF.XML"));
    // Text in front of the section to be replaced, with a comment, a blank line and CR LF ends, so
    // that any rewriting of lines outside [ecb] and [ecbV] shows up.
    const std::string kept = ";my own notes\r\n[default]\r\nfile=c:\\rates\\rates.htm\r\n\r\n[defaultV]\r\nDOLLAR=USD,0,1\r\n";
    scratch.Write(scratch.ConfigPath(), kept + "\r\n[ecb]\r\nfile=c:\\old.htm\r\n\r\n[ecbV]\r\nYEN=JPY,1,1\r\n");
    // Three empty lines pass over the three currencies the page leaves open; the n then answers
    // the question about replacing the section.
    const std::string declined = "\n\n\nn\n";
    RunResult r = scratch.Run({"/S", "c:\\rates\\eurofxrf.xml", "ecb"}, &declined);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("has [ecb]: replace it and [ecbV] with the proposal (y/n)?"), std::string::npos) << r.out;
    EXPECT_NE(scratch.Read(scratch.ConfigPath()).find("c:\\old.htm"), std::string::npos) << "declined: kept";
    // The same three questions, now answered with codes, and then two y: one more than this page
    // takes in the first test, where no section of that name exists yet.
    const std::string accepted = "SEK\nMXN\nINR\ny\ny\n";
    r = scratch.Run({"/S", "c:\\rates\\eurofxrf.xml", "ecb"}, &accepted);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string saved = scratch.Read(scratch.ConfigPath());
    // Compares the start of the file byte for byte, since kept was written first and must still
    // stand there unchanged.
    EXPECT_EQ(saved.substr(0, kept.size()), kept) << saved;
    EXPECT_EQ(saved.find("c:\\old.htm"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[ecb]\r\n;written by KAMBIO /S: check it with KAMBIO /T\r\nfile=c:\\rates\\eurofxrf.xml\r\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("[ecbV]\r\nDOLLAR='USD',1,1\r\n"), std::string::npos) << saved;
    // Runs the new section by name, and then the untouched [default] with no argument, to show
    // that the saved file as a whole can still be read.
    EXPECT_EQ(scratch.Run({"ecb"}).status, 0);
    EXPECT_EQ(scratch.Run({}).status, 0) << "the user's own sections still run";
}

TEST(Propose, AFirstSaveWritesTheFileAsAFirstRunWould)
{
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ReadFile(Demo));
    scratch.Write(scratch.CPath("RATES/RATES.HTM"), ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM"));
    // Four empty lines for the four currencies left open, and a y for the save. No configuration
    // file exists at this point.
    const std::string answers = "\n\n\n\ny\n";
    RunResult r = scratch.Run({"/S", "c:\\rates\\rates.htm"}, &answers);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string saved = scratch.Read(scratch.ConfigPath());
    // rfind with position 0 can match only at the start, so this tests that the default file's
    // first line opens the new file.
    EXPECT_EQ(saved.rfind(";default config file for Kambio", 0), 0u) << saved;
    EXPECT_NE(saved.find("\r\n[rates]\r\n"), std::string::npos) << saved;
    // A currency left out is recorded as a comment with the reason: 10.9871 is about 1.55 times
    // Calc's 7.08, too far off to be taken for the same currency without an answer.
    EXPECT_NE(saved.find(";KRONA: the page lists SEK 10.9871, and Calc's rate 7.08 fits none of them"), std::string::npos)
        << saved;
}

}  // namespace
