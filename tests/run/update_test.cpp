// Whole runs of the program on the bundled samples: every byte of the rewritten Calc
// file is compared with the expected one.
#include "calcenv/calcreal.h"
#include "core/report.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

const std::string Examples = std::string(KAMBIO_SOURCE_DIR) + "/examples";
const uint16_t DemoBase = 0x40;   // the table base of the demo drive's CALC.ENV

// Each name stands for a slot number, from 0 for Dollar to 16 for Euro, in the order of the table
// in the demo file. A name added in the middle would send the expected rates after it to the wrong
// slots.
enum DemoSlot { Dollar = 0, Yen, Mark, Franc, Lira, Pound, Canadian, Peseta, Escudo, Guilder, SwissFranc,
                BelgianFranc, Krona, Australian, Peso, Rupee, Euro };

// The slots of europe-calc/CALC.ENV, a table a user in Europe keeps.
enum EuropeSlot { EDollar = 0, EEuro, EKoruna, EForint, EZloty, EPound, ESwissFranc, EYen, ERuble, EYuan, ERupee,
                  ERupiah, EWon, EColPeso, EKrona };

// What one slot must hold after the run. rate2 and rate1 give the exact digits, and approx is a
// second statement of the same rate that guards them: a slip in a long text such as
// 0.9805924412665985 shows when ExpectedEnv compares the two.
struct Expected {
    int slot;
    double value;      // the number the rate file holds for it, as read
    double approx;     // the rate a person expects, to a few digits
    double amount;     // quoted the other way round: the amount the number prices (0: not)
    // Text and not a double, so that each digit is spelled out: the pound of the XML feed is
    // 0.7581720000000001, with the last digit that double arithmetic leaves in 0.8241 * 0.92.
    const char* rate2; // Calc's two rates, written out as Calc holds them
    const char* rate1;
};

struct Sample {
    const char* what;
    std::string config;      // the configuration file to use
    std::string page;        // the rate page
    std::string pageAt;      // where the configuration expects it, below drive C:
    int base;
    // The base's own two rates in Calc. The expected rate1 is approx * baseRate1 / baseRate2; in
    // the samples below the two are equal, so both rates of a slot have the same text.
    double baseRate1, baseRate2, baseFactor;
    std::vector<Expected> converted;
    std::string env = Examples + "/palmtop/c/_DAT/CALC.ENV";   // Calc's file before the run
};

std::string Image(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The demo CALC.ENV with the expected rates of the converted slots written into it, each
// near what a person works out from the page's number.
std::string ExpectedEnv(const std::string& original, const Sample& s)
{
    // The image starts from the original bytes, so whatever is not in converted must come out of
    // the run unchanged. That includes the slot of the base and the currencies that the page does
    // not have.
    Bytes image(original.begin(), original.end());
    for (const Expected& e : s.converted) {
        // The tolerance goes with the size of the rate: about 0.000017 for 16597.51, and less than
        // a billionth for 0.79.
        EXPECT_NEAR(std::stod(e.rate2), e.approx, e.approx * 1e-9) << s.what << " slot " << e.slot;
        EXPECT_NEAR(std::stod(e.rate1), e.approx * s.baseRate1 / s.baseRate2, e.approx * 1e-9) << s.what;
        PutCalcReal(&image, Rate2At(DemoBase, e.slot), e.rate2);
        PutCalcReal(&image, Rate1At(DemoBase, e.slot), e.rate1);
    }
    return Image(image);
}

// A sample of examples/samples runs as it is shipped: its folder copied as it stands to
// C:\RATES, which its configuration names, and the program beside its KAMBIO.CFG there.
// The demo's configuration stands beside the program, its page below drive C:.
void RunSamples(const std::vector<Sample>& samples)
{
    for (const Sample& s : samples) {
        // Read once and used three times: as the file the run starts from, as the ground for the
        // expected bytes, and as what calc.bak must hold afterwards.
        const std::string env = ReadFile(s.env);
        Scratch scratch;
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
        RunResult r;
        std::filesystem::path config(s.config);
        // Two levels up from examples/samples/cnb-daily/KAMBIO.CFG is samples, but from
        // examples/palmtop/kambio.cfg it is examples, so the demo takes the other branch. Only
        // that branch uses page and pageAt; here the whole folder is copied.
        if (config.parent_path().parent_path().filename() == "samples") {
            // The walk goes one level deep and reads each entry as a file, so a sample's folder
            // must have no subfolders.
            for (const auto& file : std::filesystem::directory_iterator(config.parent_path()))
                scratch.Write(scratch.CPath("RATES/" + file.path().filename().string()), ReadFile(file.path().string()));
            r = scratch.RunCopyAt(scratch.CPath("RATES/kambio"), scratch.driveC);
            // A program that missed its configuration would set about creating one, so the absence
            // of this message shows that it found the sample's.
            EXPECT_EQ(r.out.find("Creating configuration file"), std::string::npos) << s.what << ": KAMBIO.CFG is found";
        } else {
            scratch.Write(scratch.CPath(s.pageAt), ReadFile(s.page));
            scratch.Write(scratch.ConfigPath(), ReadFile(s.config));
            r = scratch.Run();
        }
        EXPECT_EQ(r.status, 0) << s.what << "\n" << r.err;
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), ExpectedEnv(env, s))) << s.what;
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.bak")), env)) << s.what;
        // Checked apart from the status, since a run that misses a search text still ends with 0.
        EXPECT_EQ(r.err.find("not found"), std::string::npos) << s.what << "\n" << r.err;
    }
}

TEST(Update, EachSampleUpdatesCalcToTheExpectedBytes)
{
    const std::string env = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    // 64 + 1825 + 96 = 1985 bytes. A demo file of another length stops the test here, before any
    // sample runs.
    ASSERT_EQ(env.size(), DemoBase + 1825u + 96u);
    // With the dollar as base at 1, the page's number is the rate itself. In the XML feed the base
    // is the euro at 0.92, so the dollar becomes 1.0404 * 0.92 = 0.957168. In the text list the
    // number is read as 10384, without its decimal comma, and the base's factor of 10000 makes up
    // for that: 10384 * 0.92 / 10000 = 0.955328.
    RunSamples({
        {"the demo: an HTML page with comments, rates per dollar", Examples + "/palmtop/kambio.cfg",
         Examples + "/palmtop/c/RATES/RATES.HTM", "RATES/RATES.HTM", Dollar, 1, 1, 1,
         {{Yen, 156.32, 156.32, 0, "156.32", "156.32"},
          {Mark, 1.87994, 1.87994, 0, "1.87994", "1.87994"},
          {Franc, 6.30506, 6.30506, 0, "6.30506", "6.30506"},
          {Lira, 1861.14, 1861.14, 0, "1861.14", "1861.14"},
          {Pound, 0.7921, 0.7921, 0, "0.7921", "0.7921"},
          {Canadian, 1.4352, 1.4352, 0, "1.4352", "1.4352"},
          {Peseta, 159.93, 159.93, 0, "159.93", "159.93"},
          {Escudo, 192.70, 192.7, 0, "192.7", "192.7"},
          {Guilder, 2.11821, 2.11821, 0, "2.11821", "2.11821"},
          {SwissFranc, 0.8954, 0.8954, 0, "0.8954", "0.8954"},
          {BelgianFranc, 38.7747, 38.7747, 0, "38.7747", "38.7747"},
          {Krona, 10.9871, 10.9871, 0, "10.9871", "10.9871"},
          {Australian, 1.5983, 1.5983, 0, "1.5983", "1.5983"},
          {Peso, 20.1734, 20.1734, 0, "20.1734", "20.1734"},
          {Rupee, 84.9215, 84.9215, 0, "84.9215", "84.9215"},
          {Euro, 0.9612, 0.9612, 0, "0.9612", "0.9612"}}},
        {"an HTML table of buying and selling rates", Examples + "/samples/html-table/KAMBIO.CFG",
         Examples + "/samples/html-table/RATES.HTM", "rates/RATES.HTM", Dollar, 1, 1, 1,
         {{Euro, 0.9815, 0.9815, 0, "0.9815", "0.9815"},
          {Yen, 159.60, 159.6, 0, "159.6", "159.6"},
          {Pound, 0.8090, 0.809, 0, "0.809", "0.809"},
          {SwissFranc, 0.9150, 0.915, 0, "0.915", "0.915"},
          {Canadian, 1.4660, 1.466, 0, "1.466", "1.466"},
          {Australian, 1.6330, 1.633, 0, "1.633", "1.633"},
          {Krona, 11.2200, 11.22, 0, "11.22", "11.22"}}},
        {"a central bank's XML feed, rates per euro", Examples + "/samples/xml-feed/KAMBIO.CFG",
         Examples + "/samples/xml-feed/EUROFXRF.XML", "rates/EUROFXRF.XML", Euro, 0.92, 0.92, 1,
         {{Dollar, 1.0404, 0.957168, 0, "0.957168", "0.957168"},
          {Yen, 162.63, 149.6196, 0, "149.6196", "149.6196"},
          {Pound, 0.82410, 0.758172, 0, "0.7581720000000001", "0.7581720000000001"},
          {Krona, 11.4310, 10.51652, 0, "10.51652", "10.51652"},
          {SwissFranc, 0.93150, 0.85698, 0, "0.8569800000000001", "0.8569800000000001"},
          {Australian, 1.6628, 1.529776, 0, "1.529776", "1.529776"},
          {Canadian, 1.4932, 1.373744, 0, "1.373744", "1.373744"},
          {Rupee, 88.3520, 81.28384, 0, "81.28384000000001", "81.28384000000001"},
          {Peso, 20.9881, 19.309052, 0, "19.309052", "19.309052"}}},
        {"a text list with decimal commas, the base's factor making up for them",
         Examples + "/samples/text-list/KAMBIO.CFG", Examples + "/samples/text-list/KURSE.TXT", "rates/KURSE.TXT",
         Euro, 0.92, 0.92, 10000,
         {{Dollar, 10384, 0.955328, 0, "0.955328", "0.955328"},
          {Yen, 1623100, 149.3252, 0, "149.3252", "149.3252"},
          {Pound, 8221, 0.756332, 0, "0.756332", "0.756332"},
          {SwissFranc, 9295, 0.85514, 0, "0.85514", "0.85514"},
          {Krona, 114000, 10.488, 0, "10.488", "10.488"},
          {Canadian, 14900, 1.3708, 0, "1.3708", "1.3708"},
          {Australian, 16590, 1.52628, 0, "1.52628", "1.52628"}}},
    });
}

TEST(Update, ListsAsTheWorldWritesThemUpdateCalcToTheExpectedBytes)
{
    const std::string samples = Examples + "/samples/";
    const std::string europe = samples + "europe-calc/CALC.ENV";
    // The first two lists price an amount of the currency in units of the base, so the rate is
    // amount * base rate / number: 100 * 24 / 6.040 = 397.35 for the forint, 1000 * 24 / 1.446 =
    // 16597.51 for the rupiah, and 10 * 102 / 41.2395 = 24.73 for the koruna in the Russian list.
    // The search page is multiplied instead: 4512.89 * 0.96 = 4332.3744. The US table needs both
    // ways: the euro is 1 / 1.0412 = 0.96043, while the yen stays 156.32.
    RunSamples({
        {"the Czech National Bank's list: crowns per 1, 100 or 1000 units, decimal commas",
         samples + "cnb-daily/KAMBIO.CFG", samples + "cnb-daily/KURZY.TXT", "rates/kurzy.txt", EKoruna, 24, 24, 1,
         {{EDollar, 23.458, 1.02310512405150, 1, "1.0231051240514963", "1.0231051240514963"},
          {EEuro, 24.475, 0.980592441266599, 1, "0.9805924412665985", "0.9805924412665985"},
          {EForint, 6.040, 397.350993377483, 100, "397.3509933774834", "397.3509933774834"},
          {EZloty, 5.731, 4.18775082882568, 1, "4.187750828825685", "4.187750828825685"},
          {EPound, 29.431, 0.815466684788149, 1, "0.8154666847881485", "0.8154666847881485"},
          {ESwissFranc, 26.422, 0.908333964120808, 1, "0.9083339641208084", "0.9083339641208084"},
          {EYen, 15.305, 156.811499509964, 100, "156.81149950996405", "156.81149950996405"},
          {EYuan, 3.213, 7.46965452847806, 1, "7.469654528478058", "7.469654528478058"},
          {ERupee, 27.621, 86.8904094710546, 100, "86.89040947105464", "86.89040947105464"},
          {ERupiah, 1.446, 16597.5103734440, 1000, "16597.510373443984", "16597.510373443984"},
          {EWon, 1.614, 1486.98884758364, 100, "1486.9888475836428", "1486.9888475836428"},
          {EKrona, 2.133, 11.2517580872011, 1, "11.251758087201125", "11.251758087201125"}},
         europe},
        {"the Bank of Russia's XML: windows-1251 on one line, roubles per Nominal, decimal commas",
         samples + "cbr-daily/KAMBIO.CFG", samples + "cbr-daily/CBRDAILY.XML", "rates/cbrdaily.xml", ERuble, 102, 102, 1,
         {{EDollar, 99.4486, 1.02565546422976, 1, "1.0256554642297628", "1.0256554642297628"},
          {EEuro, 103.6327, 0.984245320251233, 1, "0.9842453202512335", "0.9842453202512335"},
          {EKoruna, 41.2395, 24.7335685447205, 10, "24.733568544720477", "24.733568544720477"},
          {EForint, 25.8174, 395.082386297613, 100, "395.08238629761325", "395.08238629761325"},
          {EZloty, 24.2847, 4.20017541909103, 1, "4.200175419091033", "4.200175419091033"},
          {EPound, 125.3462, 0.813746248390458, 1, "0.8137462483904578", "0.8137462483904578"},
          {ESwissFranc, 111.5823, 0.914123476572897, 1, "0.9141234765728973", "0.9141234765728973"},
          {EYen, 63.6177, 160.332737587181, 100, "160.33273758718093", "160.33273758718093"},
          {EYuan, 13.6314, 7.48272371143096, 1, "7.482723711430961", "7.482723711430961"},
          {ERupee, 117.11, 87.0976005464947, 100, "87.09760054649475", "87.09760054649475"},
          {ERupiah, 61.5236, 16579.0038294248, 10000, "16579.003829424804", "16579.003829424804"},
          {EWon, 68.5813, 1487.28589280168, 1000, "1487.2858928016822", "1487.2858928016822"},
          {EKrona, 90.1843, 11.3101726131932, 10, "11.310172613193206", "11.310172613193206"}},
         europe},
        {"a saved search page: a no-break space between digit groups, heavy markup, comments",
         samples + "search-page/KAMBIO.CFG", samples + "search-page/SEARCH.HTM", "rates/search.htm", EEuro, 0.96, 0.96, 1,
         {{EColPeso, 4512.89, 4332.3744, 0, "4332.374400000001", "4332.374400000001"}}, europe},
        {"a US-style table with dollars per unit for some currencies and units per dollar for the rest",
         samples + "us-table/KAMBIO.CFG", samples + "us-table/H10.TXT", "rates/h10.txt", Dollar, 1, 1, 1,
         {{Euro, 1.0412, 0.960430272762197, 1, "0.9604302727621975", "0.9604302727621975"},
          {Pound, 1.2615, 0.792707094728498, 1, "0.7927070947284978", "0.7927070947284978"},
          {Australian, 0.6283, 1.59159637116027, 1, "1.5915963711602739", "1.5915963711602739"},
          {Yen, 156.32, 156.32, 0, "156.32", "156.32"},
          {Canadian, 1.4352, 1.4352, 0, "1.4352", "1.4352"},
          {SwissFranc, 0.8954, 0.8954, 0, "0.8954", "0.8954"},
          {Krona, 10.9871, 10.9871, 0, "10.9871", "10.9871"},
          {Rupee, 84.9215, 84.9215, 0, "84.9215", "84.9215"},
          {Peso, 20.1734, 20.1734, 0, "20.1734", "20.1734"}}},
    });
}

TEST(Update, CalcHoldsTheDigitsThePageHas)
{
    // With the dollar as base at 1 in Calc, every rate is the page's own number, and Calc's
    // fields hold its digits as a person types them (156.32, not 156.31999999999999).
    const std::string env = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
    scratch.Write(scratch.CPath("RATES/RATES.HTM"), ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM"));
    scratch.Write(scratch.ConfigPath(), ReadFile(Examples + "/palmtop/kambio.cfg"));
    ASSERT_EQ(scratch.Run().status, 0);
    const std::string after = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
    // The escudo has a zero at the end, 192.70, which must make no difference to the number
    // stored.
    const std::pair<int, const char*> pageTexts[] = {{Yen, "156.32"}, {Mark, "1.87994"}, {Lira, "1861.14"},
                                                     {Escudo, "192.70"}, {Euro, "0.9612"}};
    for (const auto& [slot, text] : pageTexts) {
        // The expected number is made from the page's text, so a stored value that is merely close
        // to 156.32 does not match.
        Bytes expected = CalcRealOf(text);
        // Both rates are compared, because a base at 1 in both makes them equal. Byte 3 of the 13
        // is left out of the comparison.
        for (size_t at : {Rate1At(DemoBase, slot), Rate2At(DemoBase, slot)})
            for (int k = 0; k < 13; k++)
                if (k != 3)
                    EXPECT_EQ(static_cast<unsigned char>(after[at + k]), expected[k]) << text << " byte " << k;
    }
}

// Whole runs on a small Calc file with USD, EUR and GBP in slots 0 to 2. env keeps the bytes that
// were written: a test that expects no change compares the file with them after the run, and one
// that expects an update changes a copy of them first.
class WholeRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = MakeCalcEnv({{"USD", "1", "1"}, {"EUR", "0.9", "0.9"}, {"GBP", "0.8", "0.8"}});
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
    }
    void Config(const std::string& values, const std::string& job = "file=c:rates.txt\n")
    {
        scratch.Write(scratch.ConfigPath(), "[default]\n" + job + "[defaultV]\n" + values);
    }
    Bytes env;
    Scratch scratch;
};

TEST_F(WholeRun, ReportsTextsNotFoundAndStillRewritesWithStatus0)
{
    // The entry of GBP searches for XYZ, so the message has to name both the text and the entry it
    // belongs to. EUR is found and updated all the same.
    Config("USD=USD,0,1\nEUR=EUR,1,1\nGBP=XYZ,1,1\n");
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95\n"));
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Entries in cfg file not found in c:rates.txt\nXYZ\n  (GBP in [defaultV])\n");
    // Only slot 1 changes, and GBP keeps its 0.8. The table starts at 0x0120 in this file, not at
    // DemoBase. With USD at 1, the 0.95 of the page is the rate itself.
    Bytes expected = env;
    PutCalcReal(&expected, Rate2At(0x0120, 1), "0.95");
    PutCalcReal(&expected, Rate1At(0x0120, 1), "0.95");
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(expected)));
}

TEST_F(WholeRun, StopsBeforeRewritingOnEveryRateFileOrRateFault)
{
    struct Case {
        std::string config;
        const char* page;   // nullptr: no rate file
        int status;
        std::string err;
    };
    // The order matters: the first case needs a folder without rates.txt, and the later ones write
    // that file and leave it there.
    const Case cases[] = {
        {"USD=USD,0,1\nEUR=EUR,1,1\n", nullptr, 4, "Unable to open file c:rates.txt\n"},
        {"USD=USD,0,1\nEUR=EUR,1,1\n", "EUR 0\n", 5,
         "Illegal Numeric value (0.000000) while reading value for EUR\n  (EUR in [defaultV])\n"},
        {"USD=USD,0,1\nEUR=EUR,1,1\n", "EUR", 5, "Unexpected end of input file while reading value for EUR\n  (EUR in [defaultV])\n"},
        {"USD=USD,0,1\nEUR=EUR,1,1\n", "EUR 1\n", 4, "Cant find start string 'Rates:' in file c:rates.txt\n"},
    };
    for (const Case& c : cases) {
        // Only the last case has both status 4 and a page, so only there is a start text set. The
        // page lacks 'Rates:', and the run must stop although EUR 1 could be read.
        Config(c.config, c.status == 4 && c.page != nullptr ? "file=c:rates.txt\nstart=0,Rates:\n" : "file=c:rates.txt\n");
        if (c.page != nullptr)
            scratch.Write(scratch.CPath("rates.txt"), std::string(c.page));
        RunResult r = scratch.Run();
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err + "Press any key to exit...");
        // No case may change Calc's file, so all four can share it without writing it again in
        // between.
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(env))) << c.err;
    }
}

TEST_F(WholeRun, ABaseWithoutUsableRatesStopsWithStatus7BeforeRewriting)
{
    // One zero among the two rates is enough to make the base unusable, since the other rates are
    // worked out from it. env is replaced as well, so that the last comparison is with the file
    // written here and not with the one from SetUp.
    env = MakeCalcEnv({{"USD", "0", "1"}, {"EUR", "0.9", "0.9"}});
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
    Config("USD=USD,0,1\nEUR=EUR,1,1\n");
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95\n"));
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, "Base currency USD has no usable rates in Calc.env (0.000000, 1.000000)\nPress any key to exit...");
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(env)));
}

TEST_F(WholeRun, OnlyTheBaseConfiguredNeedsNoRateFile)
{
    Config("USD=USD,0,1\n");
    // EUR and GBP have no entry, and there is one n for each. The configuration still names
    // c:rates.txt, which does not exist, but no currency has to be looked up in it, so nothing may
    // be reported.
    std::string input = "n\nn\n";
    RunResult r = scratch.Run({}, &input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(env)));
}

TEST_F(WholeRun, AReplacementCutShortIsFinishedByTheNextRunAndOnlyThen)
{
    Config("USD=USD,0,1\nEUR=EUR,1,1\nGBP=GBP,1,1\n");
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95 GBP 0.85\n"));
    Bytes updated = env;
    // Flipping all bits of one byte makes a file that surely differs from env, while its length
    // stays the same. The program must still accept it as a whole Calc file.
    updated[100] ^= 0xFF;   // another Calc file, as an update wrote it
    const std::string bak = "the backup of the update that was cut short";
    scratch.Write(scratch.CPath("_DAT/calc.bak"), bak);

    // CALC.ENV deleted, its whole replacement not yet renamed: put in place, and that is all.
    std::filesystem::remove(scratch.CPath("_DAT/CALC.ENV"));
    scratch.Write(scratch.CPath("_DAT/CALC.$$$"), updated);
    // The trial has to go first, because the real run renames the file that the trial reports on.
    RunResult trial = scratch.Run({"/T"});
    EXPECT_EQ(trial.status, 0);
    EXPECT_NE(trial.out.find("c:\\_dat\\calc.$$$ holds an update of c:\\_dat\\calc.env that was cut short"), std::string::npos)
        << trial.out;
    EXPECT_TRUE(scratch.Exists(scratch.CPath("_DAT/CALC.$$$"))) << "a trial writes nothing";
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(BannerText) +
                         "Finished the update that was cut short: c:\\_dat\\calc.$$$ is now c:\\_dat\\calc.env\n");
    EXPECT_EQ(r.err, "");
    // Calc's file is exactly the one that was waiting. The run ends there: the 0.95 and 0.85 of
    // rates.txt are not applied to it.
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.env")), Image(updated)));
    EXPECT_EQ(scratch.Read(scratch.CPath("_DAT/calc.bak")), bak) << "the backup still holds the file from before";
    EXPECT_FALSE(scratch.Exists(scratch.CPath("_DAT/CALC.$$$")));

    // Beside an existing file, a .$$$ is a leftover of a failed write: never used, replaced.
    scratch.Write(scratch.CPath("_DAT/calc.$$$"), std::string("leftover"));
    // With calc.env back in place this is an ordinary update. The file from the first part becomes
    // the backup, in place of the text in bak, and nothing but the banner is printed.
    r = scratch.Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BannerText);
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.bak")), Image(updated)));
    EXPECT_FALSE(scratch.Exists(scratch.CPath("_DAT/calc.$$$")));

    // A .$$$ that is no whole Calc file is never put in place.
    std::filesystem::remove(scratch.CPath("_DAT/calc.env"));
    // Six bytes are far too few for a Calc file. With calc.env gone, the run must end as if there
    // were nothing to put in place, and must leave the .$$$ where it is.
    scratch.Write(scratch.CPath("_DAT/calc.$$$"), std::string("HPCNF1"));
    r = scratch.Run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open c:\\_dat\\calc.env\nPress any key to exit...");
    EXPECT_TRUE(scratch.Exists(scratch.CPath("_DAT/calc.$$$")));
}

TEST_F(WholeRun, ASaveOfTheConfigurationCutShortIsFinishedAndTheRunGoesOn)
{
    // Config is not called in this test, so the configuration exists only under its temporary
    // name.
    const std::string config = "[default]\nfile=c:rates.txt\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,1,1\nGBP=GBP,1,1\n";
    scratch.Write(scratch.program + "/kambio.$$$", config);   // the configuration file deleted, then the stop
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95 GBP 0.85\n"));
    // A finished replacement of Calc's file ends the run, but a finished save of the configuration
    // does not: the same run goes on to read the page and update Calc.
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(BannerText) + "Finished the save that was cut short: " +
                         scratch.Shown(scratch.program + "/kambio.$$$") + " is now " + scratch.Shown(scratch.ConfigPath()) + "\n");
    EXPECT_EQ(scratch.Read(scratch.ConfigPath()), config);
    EXPECT_NE(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(env)) << "the run went on and updated Calc";
}

}  // namespace
