#include "calcenv/calctable.h"
#include "config/settings.h"
#include "core/report.h"
#include "platform/sim/sim.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// USD, EUR and CHF in Calc slots 0, 3 and 4.
Bytes ThreeSlotEnv()
{
    return MakeCalcEnv({{"USD", "1", "1"}, {}, {}, {"EUR", "0.9", "0.9"}, {"CHF", "0.95", "0.95"}});
}

std::string Crlf(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

const std::string DefaultFileHead = Crlf(std::string(";default config file for ") + BannerText + "\n"
    "[default]\n"
    ";name of file containing conversion data\n"
    "file=c:mypathmyfile.ext\n"
    ";offset in bytes from start of file where to start, string to start search\n"
    "start=0\n"
    ";suncomment to ignore html comments <!-- -->\n"
    "SkipHtmlComments=1\n"
    "\n"
    "[defaultV]\n"
    ";Format:\n"
    ";CalcName=FileName,numbers,factor\n"
    ";(For base value numbers = 0)\n");

class Settings : public ::testing::Test {
protected:
    void SetUp() override { scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ThreeSlotEnv()); }
    void Config(const std::string& text) { scratch.Write(scratch.ConfigPath(), Crlf(text)); }
    Scratch scratch;
};

TEST_F(Settings, AFirstRunWritesTheDefaultFileAndStopsWithStatus1WithoutPrompt)
{
    RunResult r = scratch.Run();
    std::string path = scratch.ConfigPath();
    std::string shown = scratch.Shown(path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(BannerText) + "Creating configuration file " + shown + "\n");
    EXPECT_EQ(r.err, "No configuration file found\nEdit " + shown + " to set the default currency\nand the input currency data\n");
    EXPECT_EQ(scratch.Read(path), DefaultFileHead + "USD=USD,1,1.000000\r\nEUR=EUR,1,1.000000\r\nCHF=CHF,1,1.000000\r\n");
    Bytes env = ThreeSlotEnv();
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), std::string(env.begin(), env.end())));
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.bak")), std::string(env.begin(), env.end())));

    // The next run reads the default file and finds no base currency.
    RunResult next = scratch.Run();
    EXPECT_EQ(next.status, 3);
    EXPECT_EQ(next.err, "No base currency found in section default of cfg file\nPress any key to exit...");
}

TEST_F(Settings, TheFirstRunsFourTextsKeepTheirOrderOnOnePipe)
{
    RunResult r = scratch.Run({}, nullptr, true);
    std::string path = scratch.Shown(scratch.ConfigPath());
    EXPECT_EQ(r.out, std::string(BannerText) + "No configuration file found\nCreating configuration file " + path + "\nEdit " +
                         path + " to set the default currency\nand the input currency data\n");
}

TEST_F(Settings, ASectionNamedOnTheCommandLineIsLookedUpAsTyped)
{
    RunResult first = scratch.Run({"Europe"});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(scratch.Read(scratch.ConfigPath()).find("[default]\r\n"), std::string::npos) << "always the default sections";
    RunResult next = scratch.Run({"Europe"});
    EXPECT_EQ(next.status, 3);
    EXPECT_EQ(next.err, "missing file entry in Europe section of" + scratch.Shown(scratch.ConfigPath()) + "\nPress any key to exit...");
}

TEST_F(Settings, EveryFaultOfTheFileEndsWithItsMessageAndStatus3)
{
    struct Fault {
        std::string config;
        std::vector<std::string> args;
        std::string message;
    };
    const std::string job = "[default]\nfile=c:rates.txt\n[defaultV]\n";
    const Fault faults[] = {
        {"", {}, "missing file entry in default section of%s\n"},
        {"[default]\nFile=x\n", {}, "missing file entry in default section of%s\n"},
        {job, {"DEFAULT"}, "missing file entry in DEFAULT section of%s\n"
                           "The file has a section [default]: section names are matched with their case\n"},
        {"[default]\nfile=x\nstart=-5,<table\n", {}, "Bad start entry in section default: -5\n"},
        {"[default]\nfile=x\nstart=,,4294967295,x\n", {}, "Bad start entry in section default: ,,4294967295\n"},
        // Offsets of 2^31 and more are refused, never taken modulo 2^32.
        {"[default]\nfile=x\nstart=2147483648,<table\n", {}, "Bad start entry in section default: 2147483648\n"},
        {"[default]\nfile=x\nstart=4294967296,<table\n", {}, "Bad start entry in section default: 4294967296\n"},
        {"[default]\nfile=x\nstart=4294967297\n", {}, "Bad start entry in section default: 4294967297\n"},
        {"[default]\nfile=x\nstart=-4294967296\n", {}, "Bad start entry in section default: -4294967296\n"},
        // A section header too long for a line the store holds is refused, wherever it
        // stands: its entries never count for the section above it.
        {job + "USD=USD,0,1\n[" + std::string(254, 'a') + "V]\nEUR=EUR,1,1\n", {},
         "The section header in line 5 of %s is too long: a section name has at most 253 characters\n"},
        {job + "USD=USD,0,1\n   [" + std::string(600, 'b') + "]   \nEUR=EUR,1,1\n", {std::string(600, 'b')},
         "The section header in line 5 of %s is too long: a section name has at most 253 characters\n"},
        {job + "USD=,,\n", {}, "Badly formed cfg entry: ,,\n"},
        {job + "USD=USD\n", {}, "Badly formed cfg entry: USD\n"},
        {job + "USD=USD,,,\n", {}, "Badly formed cfg entry: USD\n"},
        {job + "USD=USD,-9,1\n", {}, "Position value must be from -8 to -1 for a number before the text in cfg entry USD\n"},
        {job + "USD=USD,32768,1\n", {}, "Postion value must be > 0 for cfg entry USD\n"},
        {job + "USD=USD,65535,1\n", {}, "Postion value must be > 0 for cfg entry USD\n"},
        {job + "USD=USD,0\n", {}, "Missing multiplication factor in cfg entry USD\n"},
        {job + "USD=USD,0,0\n", {}, " Multiplication Factor must be greater than 0.0 in cfg entry USD\n"},
        {job + "USD=USD,0,-2\n", {}, " Multiplication Factor must be greater than 0.0 in cfg entry USD\n"},
        {job + "USD=USD,0,abc\n", {}, " Multiplication Factor must be greater than 0.0 in cfg entry USD\n"},
        {job + "USD=USD,0,1e999\n", {}, "Multiplication Factor too large in cfg entry USD\n"},
        {job + "USD=USD,0,1\nCHF=Swiss,0,1\n", {}, "More than one base currency defined: Swiss\n"},
        {job + "USD=USD,1,1\nEUR=EUR,2,1\nCHF=CHF,1,1\n", {}, "No base currency found in section default of cfg file\n"},
        {job + "usd=USD,0,1\nEUR=EUR,1,1\nCHF=CHF,1,1\n", {}, "No base currency found in section default of cfg file\n"},
        // The decimal mark is a point or a comma; a rate quoted the other way round needs an amount above 0.
        {"[default]\nfile=x\nDecimalMark=;\n", {}, "Bad DecimalMark entry in section default: ;\n"},
        {"[default]\nfile=x\nDecimalMark=\n", {}, "Bad DecimalMark entry in section default: \n"},
        {"[default]\nfile=x\nDecimalMark=,.\n", {}, "Bad DecimalMark entry in section default: ,.\n"},
        {job + "USD=USD,0,/100\n", {}, "The base currency cannot have a /N factor in cfg entry USD\n"},
        {job + "USD=USD,0,/\n", {}, "The base currency cannot have a /N factor in cfg entry USD\n"},
        {job + "USD=USD,0,1\nEUR=EUR,1,/0\n", {}, " Multiplication Factor must be greater than 0.0 in cfg entry EUR\n"},
        {job + "USD=USD,0,1\nEUR=EUR,1,/-5\n", {}, " Multiplication Factor must be greater than 0.0 in cfg entry EUR\n"},
        {job + "USD=USD,0,1\nEUR=EUR,1,/x\n", {}, " Multiplication Factor must be greater than 0.0 in cfg entry EUR\n"},
        {job + "USD=USD,0,1\nEUR=EUR,1,/1e999\n", {}, "Multiplication Factor too large in cfg entry EUR\n"},
    };
    for (const Fault& f : faults) {
        Config(f.config);
        RunResult r = scratch.Run(f.args);
        std::string message = f.message;
        size_t at = message.find("%s");
        if (at != std::string::npos)
            message.replace(at, 2, scratch.Shown(scratch.ConfigPath()));
        EXPECT_EQ(r.status, 3) << f.config;
        EXPECT_EQ(r.err, message + "Press any key to exit...") << f.config;
    }
}

// Reads the settings in a child and prints what they hold.
RunResult ShowSettings(const Scratch& scratch, const std::string& section = "default")
{
    return scratch.RunChild([&] {
        SimSetProgramPath(scratch.Own(scratch.program + "/kambio").c_str());
        SimSetConsoleInput("");
        CurrencyRecord records[CalcSlotCount];
        memset(records, 0, sizeof records);
        LoadCalcCurrencies(records);
        JobSettings job;
        InitJobSettings(&job);
        job.section = section.c_str();
        int16_t result = ReadConversionSettings(records, &job);
        printf("result %d file [%s] offset %d start [%s] skip %d", result, job.dataFile, static_cast<int>(job.startOffset),
               job.startText != nullptr ? job.startText : "(none)", job.skipComments);
        if (job.decimalMark != 0 || job.wholeWords != 0)
            printf(" mark [%c] words %d", job.decimalMark != 0 ? job.decimalMark : '-', job.wholeWords);
        if (job.endText != nullptr)
            printf(" end [%s]", job.endText);
        printf("\n");
        for (int i = 0; i < CalcSlotCount; i++)
            if (records[i].state != Empty)
                printf("%s %d [%s] %d %s%g\n", records[i].name, records[i].state,
                       records[i].searchText != nullptr ? records[i].searchText : "(none)", records[i].position,
                       records[i].state != InCalc && records[i].reversed ? "/" : "", records[i].factor);
        StoreCalcCurrencies(records);
        ReleaseCurrencies(records);
        ReleaseSettings(&job);
        printf("live %d\n", static_cast<int>(SimLiveAllocations()));
    });
}

TEST_F(Settings, OnOffSettingsReadAsMeantOrAreRefused)
{
    const std::pair<const char*, int> read[] = {
        {"1", 1}, {"0", 0}, {"", 0}, {"2 ;on", 2}, {"0x10", 16}, {"yes", 1}, {"No", 0}, {"TRUE", 1},
        {"false", 0}, {"On", 1}, {"off", 0},
    };
    for (const auto& [value, number] : read) {
        Config(std::string("[default]\nfile=f\nSkipHtmlComments=") + value + "\nWholeWords=" + value +
               "\n[defaultV]\nUSD=USD,0,1\n");
        RunResult r = ShowSettings(scratch);
        std::string shown = "skip " + std::to_string(number);
        if (number != 0)
            shown += " mark [-] words " + std::to_string(number);
        EXPECT_NE(r.out.find(shown + "\n"), std::string::npos) << value << "\n" << r.out;
    }
    for (const char* value : {"Y", "maybe", "1.0", "yes please", "1x"}) {
        for (const char* key : {"SkipHtmlComments", "WholeWords"}) {
            Config(std::string("[default]\nfile=f\n") + key + "=" + value + "\n[defaultV]\nUSD=USD,0,1\n");
            RunResult r = scratch.Run();
            EXPECT_EQ(r.status, 3) << key << "=" << value;
            EXPECT_EQ(r.err, std::string("Bad ") + key + " entry in section default: " + value + "\nPress any key to exit...");
        }
    }
}

TEST_F(Settings, ReadsAStartTextAloneAnEndTextAndNumbersBeforeTheText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"start=<Cube time=\"2021-01-05\"", "offset 0 start [<Cube time=\"2021-01-05\"]"},
        {"start=,<Cube time=", "offset 0 start [<Cube time=]"},
        {"start=12x", "offset 12 start [(none)]"},
        {"start=5,<b", "offset 5 start [<b]"},
        {"start=abc,def", "offset 0 start [def]"},
        {"end=</Cube>", "offset 0 start [(none)] skip 0 end [</Cube>]"},
        {"end=", "offset 0 start [(none)] skip 0\n"},
    };
    for (const auto& [line, shown] : cases) {
        Config(std::string("[default]\nfile=f\n") + line + "\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,-1,1\nCHF=CHF, -8 ,1\n");
        RunResult r = ShowSettings(scratch);
        EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
        EXPECT_NE(r.out.find(shown), std::string::npos) << line << "\n" << r.out;
        EXPECT_NE(r.out.find("EUR 2 [EUR] -1 1\nCHF 2 [CHF] -8 1\n"), std::string::npos) << r.out;
    }
}

TEST_F(Settings, TwoEntriesOfACurrencyAndAnUneditedPlaceholderAreNamed)
{
    Config("[default]\nfile=c:rates.txt\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,1,1\nCHF=Name,1,1.0\n;a note\nEUR=XEU,1,1\n");
    scratch.Write(scratch.CPath("rates.txt"), std::string("Name 7 EUR 0.95 XEU 2\n"));
    const std::string before = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "EUR has two entries in [defaultV], in lines 5 and 8: line 5 is used\n"
                     "CHF=Name,1,1.0 in [defaultV] is a placeholder to edit: CHF is not converted\n"
                     "Calc Entry not converted: CHF\n");
    EXPECT_EQ(r.out, BannerText) << "no question for the placeholder's currency";
    RunResult trial = scratch.Run({"/T"});
    EXPECT_EQ(trial.status, 0);
    EXPECT_NE(trial.out.find("   4 CHF            its entry is the placeholder Name,1,1.0: edit it\n"), std::string::npos)
        << trial.out;
    EXPECT_NE(trial.out.find("     * two entries, in lines 5 and 8: line 5 is used\n"), std::string::npos) << trial.out;
    EXPECT_NE(trial.out.find("1 of 1 search texts found.\n"), std::string::npos) << "CHF is not configured\n" << trial.out;
}

TEST_F(Settings, AValuesSectionInAnotherCaseIsNamed)
{
    Config("[default]\nfile=c:rates.txt\n[defaultv]\nUSD=USD,0,1\n");
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "No base currency found in section default of cfg file\n"
                     "The file has a section [defaultv]: section names are matched with their case\n"
                     "Press any key to exit...");
}

TEST_F(Settings, AByteOrderMarkIsReadPastAndKeptAndUtf16IsRefused)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string config = bom + Crlf("[default]\nfile=c:rates.txt\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,1,1\n");
    scratch.Write(scratch.ConfigPath(), config);
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95\n"));
    std::string answers = "y\n";
    RunResult r = scratch.Run({}, &answers);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scratch.Read(scratch.ConfigPath()), config + "CHF=Name,1,1.0\r\n") << "saved with its mark";
    for (const std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
        std::string wide = mark;
        for (char c : std::string("[default]\r\nfile=x\r\n"))
            wide += mark[0] == '\xFF' ? std::string(1, c) + '\0' : '\0' + std::string(1, c);
        scratch.Write(scratch.ConfigPath(), wide);
        RunResult refused = scratch.Run();
        EXPECT_EQ(refused.status, 3);
        EXPECT_EQ(refused.err, scratch.Shown(scratch.ConfigPath()) + " is UTF-16 (Unicode) text: save it as plain text\nPress any key to exit...");
        EXPECT_EQ(scratch.Read(scratch.ConfigPath()), wide);
    }
}

TEST_F(Settings, AHeaderOfTheLongestNameTheStoreHoldsIsASection)
{
    const std::string name(252, 'n');   // its values section's header, with the V, is a whole line
    Config("[default]\nfile=c:rates.txt\n[defaultV]\nUSD=USD,0,1\n[" + name + "]\nfile=c:long.txt\n[" + name +
           "V]\nUSD=USD,0,1\nEUR=EUR,1,1\n");
    RunResult r = ShowSettings(scratch, name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("file [c:long.txt]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EUR 2 [EUR] 1 1\n"), std::string::npos) << r.out;
}

// Reads the settings in a child with KAMBIO_CFG set to value, the program beside its
// own configuration; then does after with them, or ends with ReadConversionSettings's result.
RunResult ReadSettingsWithKambioCfg(const Scratch& scratch, const std::string& value,
                                    const std::function<void(const JobSettings&)>& after = nullptr)
{
    return scratch.RunChild([&] {
        SetRunVariable("KAMBIO_CFG", value);
        SimSetProgramPath(scratch.Own(scratch.program + "/kambio").c_str());
        SimSetConsoleInput("");
        CurrencyRecord records[CalcSlotCount];
        LoadCalcCurrencies(records);
        JobSettings job;
        InitJobSettings(&job);
        int16_t result = ReadConversionSettings(records, &job);
        if (after)
            after(job);
        else
            EndPart(result);
    });
}

TEST_F(Settings, KambioCfgNamesTheConfigurationFileOnAPc)
{
    Config("[default]\nfile=beside\n[defaultV]\nUSD=USD,0,1\n");
    const std::string elsewhere = scratch.root + "/etc/Kambio.Conf";
    WriteFile(elsewhere, Crlf("[default]\nfile=elsewhere\n[defaultV]\nUSD=USD,0,1\n"));
    // On Windows as a Windows path (C:\Users\me\kambio.cfg), never one of the palmtop's drives.
    RunResult r = ReadSettingsWithKambioCfg(scratch, scratch.Shown(elsewhere), [](const JobSettings& job) {
        char path[KAMBIO_MAX_PATH];
        FormConfigPath(path);
        printf("%s %s\n", job.dataFile, path);
    });
    EXPECT_EQ(r.out, "elsewhere " + scratch.Own(elsewhere) + "\n") << r.err;
}

TEST_F(Settings, AKambioCfgThatCannotBeUsedIsRefusedAndNoOtherFileIsReadOrMade)
{
    const std::string beside = "[default]\nfile=beside\n[defaultV]\nUSD=USD,0,1\n";
    const std::string tooLong = scratch.root + "/" + std::string(300, 'L') + ".cfg";
    const std::string folder = scratch.root + "/etc";
    std::filesystem::create_directories(folder);
    struct Case {
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {scratch.Shown(tooLong), "KAMBIO_CFG names a path longer than 259 characters: " + scratch.Shown(tooLong) + "\n"},
#ifdef _WIN32
        {scratch.Shown(folder), "Unable to open " + scratch.Shown(folder) + "\n"
#else
        {scratch.Shown(folder), "Error reading " + scratch.Shown(folder) + "\n"
#endif
                                "It is the file KAMBIO_CFG names: set KAMBIO_CFG to a file Kambio can read, or unset it\n"},
    };
    for (const Case& c : cases) {
        for (bool withBeside : {false, true}) {
            if (withBeside)
                Config(beside);
            else
                std::filesystem::remove(scratch.ConfigPath());
            RunResult r = ReadSettingsWithKambioCfg(scratch, c.value);
            EXPECT_EQ(r.status, 3) << c.value;
            EXPECT_EQ(r.err, c.message + "Press any key to exit...");
            EXPECT_EQ(scratch.Exists(scratch.ConfigPath()), withBeside) << "never made beside the program";
        }
    }
    // A file the variable names that is not there yet is the one the first run writes.
    std::filesystem::remove(scratch.ConfigPath());
    const std::string fresh = folder + "/kambio.cfg";
    RunResult first = ReadSettingsWithKambioCfg(scratch, scratch.Shown(fresh));
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_EQ(first.out, "Creating configuration file " + scratch.Shown(fresh) + "\n");
    EXPECT_TRUE(scratch.Exists(fresh));
    EXPECT_FALSE(scratch.Exists(scratch.ConfigPath()));
}

TEST_F(Settings, ReadsTheJobSectionAndEveryCurrencyEntry)
{
    struct Case {
        std::string config;
        std::string shown;
    };
    const Case cases[] = {
        {"[default]\nfile = 'c:\\rates\\r.htm' \nstart=0\n[defaultV]\nUSD=usd,1,1.0\nEUR=EUR , 2 , 0.5\nCHF=,,chf,,0,,2e0,9\n",
         "result 0 file [c:\\rates\\r.htm] offset 0 start [(none)] skip 0\n"
         "USD 2 [USD] 1 1\nEUR 2 [EUR ] 2 0.5\nCHF 3 [CHF] 0 2\nlive 0\n"},
        {"[default]\nfile=f\nstart=12, <Tab le ,x\nSkipHtmlComments=1 ;yes\n[defaultV]\nUSD=$,65536,1\n",
         "result 0 file [f] offset 12 start [ <Tab le ] skip 1\nUSD 3 [$] 0 1\nEUR 1 [(none)] 0 0\nCHF 1 [(none)] 0 0\nlive 0\n"},
        {"[default]\nfile=f\nstart=abc\n[defaultV]\nUSD=U,x,1\n",
         "result 0 file [f] offset 0 start [abc] skip 0\nUSD 3 [U] 0 1\nEUR 1 [(none)] 0 0\nCHF 1 [(none)] 0 0\nlive 0\n"},
        {"[default]\nfile=f\nstart=,\nSkipHtmlComments=yes\n[defaultV]\nUSD=U,0,1\nEUR=U,1,3\n",
         "result 0 file [f] offset 0 start [(none)] skip 1\nUSD 3 [U] 0 1\nEUR 2 [U] 1 3\nCHF 1 [(none)] 0 0\nlive 0\n"},
        // The decimal mark, whole words, and rates quoted the other way round with their amount.
        {"[default]\nfile=f\nDecimalMark = ','\nWholeWords=1\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,1,/\nCHF=CHF,2, / 100\n",
         "result 0 file [f] offset 0 start [(none)] skip 0 mark [,] words 1\n"
         "USD 3 [USD] 0 1\nEUR 2 [EUR] 1 /1\nCHF 2 [CHF] 2 /100\nlive 0\n"},
        {"[default]\nfile=f\nDecimalMark=.\n[defaultV]\nUSD=USD,0,4\nEUR=EUR,1,/2.5x\n",
         "result 0 file [f] offset 0 start [(none)] skip 0 mark [.] words 0\n"
         "USD 3 [USD] 0 4\nEUR 2 [EUR] 1 /2.5\nCHF 1 [(none)] 0 0\nlive 0\n"},
    };
    for (const Case& c : cases) {
        Config(c.config);
        RunResult r = ShowSettings(scratch);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(r.out.find("result")), c.shown) << c.config;
    }
}

TEST_F(Settings, TwoSlotsWithTheSameCalcNameMayBothBeTheBase)
{
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), MakeCalcEnv({{"USD", "1", "1"}, {"USD", "1", "1"}, {"EUR", "2", "2"}}));
    Config("[default]\nfile=f\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,1,1\n");
    RunResult r = ShowSettings(scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("USD 3 [USD] 0 1\nUSD 3 [USD] 0 1\nEUR 2 [EUR] 1 1\n"), std::string::npos) << r.out;
}

TEST_F(Settings, AsksForEachCurrencyWithoutAnEntryAndSavesTheAnswersOnce)
{
    const std::string config = "[default]\nfile=c:rates.txt\n\n[defaultV]\n;Format:\nUSD=USD,0,1\n;end of values\n\n[other]\nk=v\n";
    const std::string question = "No config file entry found in section 'defaultV' for currency '%s'\n\r"
                                 "Add a new entry to cfg file (y\\n)? ";
    auto ask = [&](const char* name, const std::string& echo) {
        std::string q = question;
        q.replace(q.find("%s"), 2, name);
        return q + echo + "\r\n";
    };
    struct Case {
        const char* input;    // nullptr: no input at all
        std::string shown;    // the dialogue on standard output
        std::string added;    // lines added after USD=USD,0,1
    };
    const Case cases[] = {
        {"y\nn\n", ask("EUR", "y") + ask("CHF", "n"), "EUR=Name,1,1.0\r\n"},
        {"YES\r\ny\r\n", ask("EUR", "YES") + ask("CHF", "y"), "EUR=Name,1,1.0\r\nCHF=Name,1,1.0\r\n"},
        {"\nyes", ask("EUR", "") + ask("CHF", "yes"), "CHF=Name,1,1.0\r\n"},
        {nullptr, ask("EUR", "") + ask("CHF", ""), ""},
    };
    for (const Case& c : cases) {
        Config(config);
        std::string input = c.input != nullptr ? c.input : "";
        RunResult r = scratch.Run({}, c.input != nullptr ? &input : nullptr);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, BannerText + c.shown);
        std::string expected = Crlf(config);
        expected.insert(expected.find(";end of values"), c.added);
        EXPECT_EQ(scratch.Read(scratch.ConfigPath()), expected) << c.input;
    }
}

TEST_F(Settings, TheDefaultFileFailsWithStatus2)
{
    struct Case {
        FaultKind kind;
        const char* file;
        int nth;
        const char* message;
        bool created;
    };
    // The default file is written as kambio.$$T and renamed into its place, in blocks of
    // 512 bytes: for three currencies one block, its one write.
    const Case cases[] = {
        {FaultOpen, "kambio.$$T", 1, "Unable to create %s\n", false},
        {FaultWrite, "kambio.$$T", 1, "Error writing %s\n", true},
        {FaultSync, "kambio.$$T", 1, "Error writing %s\n", true},
        {FaultClose, "kambio.$$T", 1, "Error writing %s\n", true},
        {FaultRename, "kambio.$$T", 1, "Error writing %s\n", true},
        {FaultRename, "kambio.$$$", 1, "Error writing %s\n", true},
    };
    for (const Case& c : cases) {
        Scratch fresh;
        fresh.Write(fresh.CPath("_DAT/CALC.ENV"), ThreeSlotEnv());
        RunResult r = fresh.RunChild([&] {
            SimSetProgramPath(fresh.Own(fresh.program + "/kambio").c_str());
            SimSetConsoleInput("");
            CurrencyRecord records[CalcSlotCount];
            LoadCalcCurrencies(records);
            SimAimFault(c.kind, c.file, c.nth);
            JobSettings job;
            InitJobSettings(&job);
            ReadConversionSettings(records, &job);
        });
        std::string message = c.message;
        message.replace(message.find("%s"), 2, fresh.Shown(fresh.ConfigPath()));
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_EQ(r.err, "No configuration file found\n" + message + "Press any key to exit...");
        EXPECT_EQ(r.out.find("Creating configuration file") != std::string::npos, c.created) << message;
        EXPECT_FALSE(fresh.Exists(fresh.ConfigPath())) << "no half-written file is left: " << message;
        EXPECT_FALSE(fresh.Exists(fresh.program + "/kambio.$$$")) << message;
        EXPECT_FALSE(fresh.Exists(fresh.program + "/kambio.$$T")) << message;
    }
}

TEST_F(Settings, AFailedSaveOfTheAddedEntriesIsReportedAndTheRunGoesOn)
{
    const std::string config = "[default]\nfile=c:rates.txt\n[defaultV]\nUSD=USD,0,1\nEUR=EUR,1,1\n";
    Config(config);
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.95\n"));
    std::filesystem::create_directory(scratch.program + "/kambio.$$$");   // the new file cannot be made
    std::string answers = "y\n";
    RunResult r = scratch.Run({}, &answers);
    EXPECT_EQ(r.status, 0) << "the update itself succeeded";
    EXPECT_EQ(r.err, "Error writing " + scratch.Shown(scratch.ConfigPath()) + ": the new entries were not saved\n"
                     "Calc Entry not converted: CHF\n");
    EXPECT_EQ(scratch.Read(scratch.ConfigPath()), Crlf(config));
    Bytes before = ThreeSlotEnv();
    EXPECT_NE(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), std::string(before.begin(), before.end()));
}

}  // namespace
