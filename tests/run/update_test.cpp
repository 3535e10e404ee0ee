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

enum DemoSlot { Dollar = 0, Yen, Mark, Franc, Lira, Pound, Canadian, Peseta, Escudo, Guilder, SwissFranc,
                BelgianFranc, Krona, Australian, Peso, Rupee, Euro };

// The slots of europe-calc/CALC.ENV, a table a user in Europe keeps.
enum EuropeSlot { EDollar = 0, EEuro, EKoruna, EForint, EZloty, EPound, ESwissFranc, EYen, ERuble, EYuan, ERupee,
                  ERupiah, EWon, EColPeso, EKrona };

struct Expected {
    int slot;
    double value;      // the number the rate file holds for it, as read
    double approx;     // the rate a person expects, to a few digits
    double amount = 0; // quoted the other way round: the amount the number prices (0: not)
};

struct Sample {
    const char* what;
    std::string config;      // the configuration file to use
    std::string page;        // the rate page
    std::string pageAt;      // where the configuration expects it, below drive C:
    int base;
    double baseRate1, baseRate2, baseFactor;
    std::vector<Expected> converted;
    std::string env = Examples + "/palmtop/c/_DAT/CALC.ENV";   // Calc's file before the run
};

std::string Image(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The demo CALC.ENV with the expected rates of the converted slots encoded into it.
std::string ExpectedEnv(const std::string& original, const Sample& s)
{
    Bytes image(original.begin(), original.end());
    double perUnit = s.baseRate2 / s.baseFactor;
    double ratio = s.baseRate1 / s.baseRate2;
    for (const Expected& e : s.converted) {
        double rate2 = e.amount != 0 ? e.amount * s.baseFactor / e.value * s.baseRate2 : e.value * perUnit;
        double rate1 = rate2 * ratio;
        EXPECT_NEAR(rate2, e.approx, e.approx * 1e-9) << s.what << " slot " << e.slot;
        EncodeCalcReal(rate2, &image[Rate2At(DemoBase, e.slot)]);
        EncodeCalcReal(rate1, &image[Rate1At(DemoBase, e.slot)]);
    }
    return Image(image);
}

// A sample of examples/samples runs as it is shipped: its folder copied as it stands to
// C:\RATES, which its configuration names, and the program beside its KAMBIO.CFG there.
// The demo's configuration stands beside the program, its page below drive C:.
void RunSamples(const std::vector<Sample>& samples)
{
    for (const Sample& s : samples) {
        const std::string env = ReadFile(s.env);
        Scratch scratch;
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
        RunResult r;
        std::filesystem::path config(s.config);
        if (config.parent_path().parent_path().filename() == "samples") {
            for (const auto& file : std::filesystem::directory_iterator(config.parent_path()))
                scratch.Write(scratch.CPath("RATES/" + file.path().filename().string()), ReadFile(file.path().string()));
            r = scratch.RunCopyAt(scratch.CPath("RATES/kambio"), scratch.driveC);
            EXPECT_EQ(r.out.find("Creating configuration file"), std::string::npos) << s.what << ": KAMBIO.CFG is found";
        } else {
            scratch.Write(scratch.CPath(s.pageAt), ReadFile(s.page));
            scratch.Write(scratch.ConfigPath(), ReadFile(s.config));
            r = scratch.Run();
        }
        EXPECT_EQ(r.status, 0) << s.what << "\n" << r.err;
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), ExpectedEnv(env, s))) << s.what;
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.bak")), env)) << s.what;
        EXPECT_EQ(r.err.find("not found"), std::string::npos) << s.what << "\n" << r.err;
    }
}

TEST(Update, EachSampleUpdatesCalcToTheExpectedBytes)
{
    const std::string env = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    ASSERT_EQ(env.size(), DemoBase + 1825u + 96u);
    RunSamples({
        {"the demo: an HTML page with comments, rates per dollar", Examples + "/palmtop/kambio.cfg",
         Examples + "/palmtop/c/RATES/RATES.HTM", "RATES/RATES.HTM", Dollar, 1, 1, 1,
         {{Yen, 156.32, 156.32}, {Mark, 1.87994, 1.87994}, {Franc, 6.30506, 6.30506}, {Lira, 1861.14, 1861.14},
          {Pound, 0.7921, 0.7921}, {Canadian, 1.4352, 1.4352}, {Peseta, 159.93, 159.93}, {Escudo, 192.70, 192.7},
          {Guilder, 2.11821, 2.11821}, {SwissFranc, 0.8954, 0.8954}, {BelgianFranc, 38.7747, 38.7747},
          {Krona, 10.9871, 10.9871}, {Australian, 1.5983, 1.5983}, {Peso, 20.1734, 20.1734},
          {Rupee, 84.9215, 84.9215}, {Euro, 0.9612, 0.9612}}},
        {"an HTML table of buying and selling rates", Examples + "/samples/html-table/KAMBIO.CFG",
         Examples + "/samples/html-table/RATES.HTM", "rates/RATES.HTM", Dollar, 1, 1, 1,
         {{Euro, 0.9815, 0.9815}, {Yen, 159.60, 159.6}, {Pound, 0.8090, 0.809}, {SwissFranc, 0.9150, 0.915},
          {Canadian, 1.4660, 1.466}, {Australian, 1.6330, 1.633}, {Krona, 11.2200, 11.22}}},
        {"a central bank's XML feed, rates per euro", Examples + "/samples/xml-feed/KAMBIO.CFG",
         Examples + "/samples/xml-feed/EUROFXRF.XML", "rates/EUROFXRF.XML", Euro, 0.92, 0.92, 1,
         {{Dollar, 1.0404, 0.957168}, {Yen, 162.63, 149.6196}, {Pound, 0.82410, 0.758172}, {Krona, 11.4310, 10.51652},
          {SwissFranc, 0.93150, 0.85698}, {Australian, 1.6628, 1.529776}, {Canadian, 1.4932, 1.373744},
          {Rupee, 88.3520, 81.28384}, {Peso, 20.9881, 19.309052}}},
        {"a text list with decimal commas, the base's factor making up for them",
         Examples + "/samples/text-list/KAMBIO.CFG", Examples + "/samples/text-list/KURSE.TXT", "rates/KURSE.TXT",
         Euro, 0.92, 0.92, 10000,
         {{Dollar, 10384, 0.955328}, {Yen, 1623100, 149.3252}, {Pound, 8221, 0.756332}, {SwissFranc, 9295, 0.85514},
          {Krona, 114000, 10.488}, {Canadian, 14900, 1.3708}, {Australian, 16590, 1.52628}}},
    });
}

TEST(Update, ListsAsTheWorldWritesThemUpdateCalcToTheExpectedBytes)
{
    const std::string samples = Examples + "/samples/";
    const std::string europe = samples + "europe-calc/CALC.ENV";
    RunSamples({
        {"the Czech National Bank's list: crowns per 1, 100 or 1000 units, decimal commas",
         samples + "cnb-daily/KAMBIO.CFG", samples + "cnb-daily/KURZY.TXT", "rates/kurzy.txt", EKoruna, 24, 24, 1,
         {{EDollar, 23.458, 1.02310512405150, 1}, {EEuro, 24.475, 0.980592441266599, 1},
          {EForint, 6.040, 397.350993377483, 100}, {EZloty, 5.731, 4.18775082882568, 1},
          {EPound, 29.431, 0.815466684788149, 1}, {ESwissFranc, 26.422, 0.908333964120808, 1},
          {EYen, 15.305, 156.811499509964, 100}, {EYuan, 3.213, 7.46965452847806, 1},
          {ERupee, 27.621, 86.8904094710546, 100}, {ERupiah, 1.446, 16597.5103734440, 1000},
          {EWon, 1.614, 1486.98884758364, 100}, {EKrona, 2.133, 11.2517580872011, 1}},
         europe},
        {"the Bank of Russia's XML: windows-1251 on one line, roubles per Nominal, decimal commas",
         samples + "cbr-daily/KAMBIO.CFG", samples + "cbr-daily/CBRDAILY.XML", "rates/cbrdaily.xml", ERuble, 102, 102, 1,
         {{EDollar, 99.4486, 1.02565546422976, 1}, {EEuro, 103.6327, 0.984245320251233, 1},
          {EKoruna, 41.2395, 24.7335685447205, 10}, {EForint, 25.8174, 395.082386297613, 100},
          {EZloty, 24.2847, 4.20017541909103, 1}, {EPound, 125.3462, 0.813746248390458, 1},
          {ESwissFranc, 111.5823, 0.914123476572897, 1}, {EYen, 63.6177, 160.332737587181, 100},
          {EYuan, 13.6314, 7.48272371143096, 1}, {ERupee, 117.11, 87.0976005464947, 100},
          {ERupiah, 61.5236, 16579.0038294248, 10000}, {EWon, 68.5813, 1487.28589280168, 1000},
          {EKrona, 90.1843, 11.3101726131932, 10}},
         europe},
        {"a saved search page: a no-break space between digit groups, heavy markup, comments",
         samples + "search-page/KAMBIO.CFG", samples + "search-page/SEARCH.HTM", "rates/search.htm", EEuro, 0.96, 0.96, 1,
         {{EColPeso, 4512.89, 4332.3744}}, europe},
        {"a US-style table with dollars per unit for some currencies and units per dollar for the rest",
         samples + "us-table/KAMBIO.CFG", samples + "us-table/H10.TXT", "rates/h10.txt", Dollar, 1, 1, 1,
         {{Euro, 1.0412, 0.960430272762197, 1}, {Pound, 1.2615, 0.792707094728498, 1},
          {Australian, 0.6283, 1.59159637116027, 1}, {Yen, 156.32, 156.32}, {Canadian, 1.4352, 1.4352},
          {SwissFranc, 0.8954, 0.8954}, {Krona, 10.9871, 10.9871}, {Rupee, 84.9215, 84.9215}, {Peso, 20.1734, 20.1734}}},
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
    const std::pair<int, const char*> pageTexts[] = {{Yen, "156.32"}, {Mark, "1.87994"}, {Lira, "1861.14"},
                                                     {Escudo, "192.70"}, {Euro, "0.9612"}};
    for (const auto& [slot, text] : pageTexts) {
        Bytes expected = CalcRealOf(text);
        for (size_t at : {Rate1At(DemoBase, slot), Rate2At(DemoBase, slot)})
            for (int k = 0; k < 13; k++)
                if (k != 3)
                    EXPECT_EQ(static_cast<unsigned char>(after[at + k]), expected[k]) << text << " byte " << k;
    }
}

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
    Config("USD=USD,0,1\nEUR=EUR,1,1\nGBP=XYZ,1,1\n");
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95\n"));
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Entries in cfg file not found in c:rates.txt\nXYZ\n");
    Bytes expected = env;
    EncodeCalcReal(0.95, &expected[Rate2At(0x0120, 1)]);
    EncodeCalcReal(0.95, &expected[Rate1At(0x0120, 1)]);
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
    const Case cases[] = {
        {"USD=USD,0,1\nEUR=EUR,1,1\n", nullptr, 4, "Unable to open file c:rates.txt\n"},
        {"USD=USD,0,1\nEUR=EUR,1,1\n", "EUR 0\n", 5, "Illegal Numeric value (0.000000) while reading value for EUR\n"},
        {"USD=USD,0,1\nEUR=EUR,1,1\n", "EUR", 5, "Unexpected end of input file while reading value for EUR\n"},
        {"USD=USD,0,1\nEUR=EUR,1,1\n", "EUR 1\n", 4, "Cant find start string 'Rates:' in file c:rates.txt\n"},
    };
    for (const Case& c : cases) {
        Config(c.config, c.status == 4 && c.page != nullptr ? "file=c:rates.txt\nstart=0,Rates:\n" : "file=c:rates.txt\n");
        if (c.page != nullptr)
            scratch.Write(scratch.CPath("rates.txt"), std::string(c.page));
        RunResult r = scratch.Run();
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err + "Press any key to exit...");
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(env))) << c.err;
    }
}

TEST_F(WholeRun, ABaseWithoutUsableRatesStopsWithStatus7BeforeRewriting)
{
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
    updated[100] ^= 0xFF;   // another Calc file, as an update wrote it
    const std::string bak = "the backup of the update that was cut short";
    scratch.Write(scratch.CPath("_DAT/calc.bak"), bak);

    // CALC.ENV deleted, its whole replacement not yet renamed: put in place, and that is all.
    std::filesystem::remove(scratch.CPath("_DAT/CALC.ENV"));
    scratch.Write(scratch.CPath("_DAT/CALC.$$$"), updated);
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
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.env")), Image(updated)));
    EXPECT_EQ(scratch.Read(scratch.CPath("_DAT/calc.bak")), bak) << "the backup still holds the file from before";
    EXPECT_FALSE(scratch.Exists(scratch.CPath("_DAT/CALC.$$$")));

    // Beside an existing file, a .$$$ is a leftover of a failed write: never used, replaced.
    scratch.Write(scratch.CPath("_DAT/calc.$$$"), std::string("leftover"));
    r = scratch.Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BannerText);
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.bak")), Image(updated)));
    EXPECT_FALSE(scratch.Exists(scratch.CPath("_DAT/calc.$$$")));

    // A .$$$ that is no whole Calc file is never put in place.
    std::filesystem::remove(scratch.CPath("_DAT/calc.env"));
    scratch.Write(scratch.CPath("_DAT/calc.$$$"), std::string("HPCNF1"));
    r = scratch.Run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open c:\\_dat\\calc.env\nPress any key to exit...");
    EXPECT_TRUE(scratch.Exists(scratch.CPath("_DAT/calc.$$$")));
}

TEST_F(WholeRun, ASaveOfTheConfigurationCutShortIsFinishedAndTheRunGoesOn)
{
    const std::string config = "[default]\nfile=c:rates.txt\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,1,1\nGBP=GBP,1,1\n";
    scratch.Write(scratch.program + "/kambio.$$$", config);   // the configuration file deleted, then the stop
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95 GBP 0.85\n"));
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(BannerText) + "Finished the save that was cut short: " + scratch.program +
                         "/kambio.$$$ is now " + scratch.ConfigPath() + "\n");
    EXPECT_EQ(scratch.Read(scratch.ConfigPath()), config);
    EXPECT_NE(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), Image(env)) << "the run went on and updated Calc";
}

}  // namespace
