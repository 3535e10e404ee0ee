// KAMBIO /T and KAMBIO /?: whole runs that must leave every file of the drive and of the
// program folder as it was, and report what a real run would do.
#include "calcenv/calcreal.h"
#include "core/report.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <algorithm>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string Examples = std::string(KAMBIO_SOURCE_DIR) + "/examples";

// Every file below the scratch folder and its bytes.
std::map<std::string, std::string> Snapshot(const Scratch& scratch)
{
    // The map is sorted by path, so two snapshots compare equal whatever order the directory walk
    // takes. An empty folder or a new time stamp goes unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root))
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs a trial and checks that it wrote nothing and kept within 80 columns.
RunResult Trial(const Scratch& scratch, const std::vector<std::string>& args = {"/T"}, const std::string* input = nullptr)
{
    auto before = Snapshot(scratch);
    RunResult r = scratch.Run(args, input);
    EXPECT_EQ(Snapshot(scratch), before) << "a trial writes nothing";
    // 79 and not 80: a character in the last column makes many screens wrap. Bytes are counted,
    // without the newline.
    for (const std::string& line : Lines(r.out))
        EXPECT_LE(line.size(), 79u) << line;
    return r;
}

// A drive whose Calc file has five currencies in slots 0 to 4, in the order given in SetUp. The
// expected reports name these slots and work out their changes from these rates, so both must be
// changed together. Google Test builds a new fixture for each test, with a folder of its own.
class TrialRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = MakeCalcEnv({{"USD", "1", "1"}, {"EUR", "0.9", "0.9"}, {"GBP", "0.8", "0.8"}, {"JPY", "150", "150"},
                           {"CHF", "0.95", "0.95"}});
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
    }
    // Both arguments must end in a newline: job stands directly before the [defaultV] heading,
    // which would otherwise run on in its last line.
    void Config(const std::string& values, const std::string& job = "file=c:rates.txt\n")
    {
        scratch.Write(scratch.ConfigPath(), "[default]\n" + job + "[defaultV]\n" + values);
    }
    Bytes env;
    Scratch scratch;
};

TEST_F(TrialRun, ShowsWhereEachTextIsFoundAndWhatARunWouldWriteAndWritesNothing)
{
    // The 0 in the entry of USD makes it the base. GBP takes the second number after its text,
    // 1.25, and the / turns it round: 1 / 1.25 = 0.8, its old rate, so the change is 0.00 %. EUR
    // goes from 0.9 to 0.95, and 0.95 / 0.9 = 1.0556 gives +5.56 %. YEN is not on the page, CHF
    // has no entry and NOK is not in Calc.
    Config("USD=USD,0,1\nEUR=EUR,1,1\nGBP=GBP,2,/\nJPY=YEN,1,1\nNOK=NOK,1,1\n", "file=c:rates.txt\nstart=0,Rates\nDecimalMark=.\n");
    // Offsets count from the first byte of the page, not from the end of the start text: GBP
    // stands at 18 and EUR at 30. The report goes by slot, so EUR comes first there.
    scratch.Write(scratch.CPath("rates.txt"), std::string("Rates of the day: GBP 1 1.25, EUR 0.95\n"));
    RunResult r = Trial(scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string(BannerText) +
        "Trial run: nothing is written, and Calc is not closed.\n"
        "Configuration  " + scratch.Shown(scratch.ConfigPath()) + "\n"
        "Sections       [default] and [defaultV]\n"
        "Rate file      c:rates.txt, from byte 0, after \"Rates\"\n"
        "Reading        HTML comments read, decimal mark '.'\n"
        "\n"
        "Slot Calc name      Search text     Found at  Page text          Value taken\n"
        "     Page around the text       Old rate2          New rate2          Change\n"
        "   0 USD            USD             base      rate2 1 anchors the others\n"
        "   1 EUR            EUR             30        0.95               0.95\n"
        "     |1.25, [EUR] 0.95 |        0.9                0.95               +5.56 %\n"
        "   2 GBP            GBP             18        1.25               1.25\n"
        "     | day: [GBP] 1 1.25, EUR | 0.8                0.8                0.00 %\n"
        "   3 JPY            YEN             not found\n"
        "   4 CHF            no entry in [defaultV]\n"
        "\n"
        "In [defaultV] but not in Calc: NOK\n"
        "\n"
        "2 of 3 search texts found.\n"
        "A real run would end with status 0 and update 2 currencies.\n");
    EXPECT_FALSE(scratch.Exists(scratch.CPath("_DAT/calc.bak")));
}

TEST_F(TrialRun, ReportsEveryFaultOnItsLineAndEndsAsTheRealRun)
{
    // The trial goes on past a fault and lists the faults by slot, while the real run ends at the
    // first one it meets. So first need not be the message of the first of faultLines.
    struct Case {
        std::string config;
        std::string page;
        std::vector<std::string> faultLines;   // in the trial's report, in this order
        int status;
        std::string first;                     // the real run's message
    };
    // In the first case the faulty entries stop the real run with status 3 before the 0.00 of CHF
    // counts. In the second the entries are good and the order of the page decides: CHF has the
    // last slot but comes first on the page, so status 5 names CHF, while the report lists EUR,
    // GBP and then CHF. The last two cases have one base too many and none.
    const Case cases[] = {
        {"USD=USD,0,1\nEUR=EUR,1,1\nGBP=GBP\nJPY=JPY,1,0\nCHF=CHF,1,1\n", "CHF 0.00 EUR 0.95\n",
         {"     ! Badly formed cfg entry: GBP", "     !  Multiplication Factor must be greater than 0.0 in cfg entry JPY",
          "     ! Illegal Numeric value (0.000000) while reading value for CHF"},
         3, "Badly formed cfg entry: GBP\n"},
        {"USD=USD,0,1\nEUR=EUR,1,1\nGBP=GBP,1,1\nJPY=JPY,1,1\nCHF=CHF,1,1\n",
         "CHF 0.00 GBP " + std::string(300, '7') + " JPY 151 EUR",
         {"     ! Unexpected end of input file while reading value for EUR",
          "     ! Numeric value too long while reading value for GBP",
          "     ! Illegal Numeric value (0.000000) while reading value for CHF"},
         5, "Illegal Numeric value (0.000000) while reading value for CHF\n  (CHF in [defaultV])\n"},
        {"EUR=EUR,1,1\nGBP=GBP,0,1\nCHF=CHF,0,1\n", "EUR 0.95\n",
         {"     ! More than one base currency defined: CHF"}, 3, "More than one base currency defined: CHF\n"},
        {"USD=USD,1,1\nEUR=EUR,1,1\n", "USD 1 EUR 0.95\n", {"     ! No base currency found in section default of cfg file"}, 3,
         "No base currency found in section default of cfg file\n"},
    };
    for (const Case& c : cases) {
        Config(c.config);
        scratch.Write(scratch.CPath("rates.txt"), c.page);
        RunResult trial = Trial(scratch);
        std::string input = std::string(5, '\n');
        RunResult real = scratch.Run({}, &input);
        EXPECT_EQ(real.status, c.status) << c.config;
        EXPECT_NE(real.err.find(c.first + "Press any key to exit..."), std::string::npos) << real.err;
        EXPECT_EQ(trial.status, real.status) << c.config << trial.out;
        // Each search starts where the line before was found, so the lines must come in this
        // order. After a miss the later searches miss too.
        size_t at = 0;
        for (const std::string& line : c.faultLines) {
            at = trial.out.find(line + "\n", at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << trial.out;
        }
        EXPECT_NE(trial.out.find("A real run would stop with status " + std::to_string(c.status) + " at its first fault:\n" +
                                 c.first),
                  std::string::npos)
            << trial.out;
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
    }
}

TEST_F(TrialRun, AFaultThatStopsEverythingEndsWithTheRealMessageAndStatus)
{
    Config("USD=USD,0,1\nEUR=EUR,1,1\n");
    RunResult noFile = Trial(scratch);
    EXPECT_EQ(noFile.status, 4);
    EXPECT_EQ(noFile.err, "Unable to open file c:rates.txt\n") << "no key is waited for";

    // Two faults at once: the entry of EUR lacks its fields, and the page is still missing. The
    // trial gets past the entry and ends at the page, so that message comes first, but its status
    // is the real run's 3 and not 4.
    Config("USD=USD,0,1\nEUR=EUR\nGBP=GBP,1,1\n");
    RunResult afterAFault = Trial(scratch);
    EXPECT_EQ(afterAFault.status, 3) << "a real run stops at the entry first";
    EXPECT_EQ(afterAFault.err,
              "Unable to open file c:rates.txt\nA real run would have stopped before, with status 3:\nBadly formed cfg entry: EUR\n");

    fs::remove(scratch.ConfigPath());
    RunResult noConfig = Trial(scratch);
    EXPECT_EQ(noConfig.status, 1);
    EXPECT_EQ(noConfig.err, "No configuration file found\nA real run would create " + scratch.Shown(scratch.ConfigPath()) +
                                " with an entry for each currency\nin Calc, for you to edit, and end with status 1\n");

    // The configuration is still missing as well, yet the message is about Calc: its file is asked
    // for first.
    fs::remove(scratch.CPath("_DAT/CALC.ENV"));
    RunResult noCalc = Trial(scratch);
    EXPECT_EQ(noCalc.status, 1);
    EXPECT_EQ(noCalc.err, "Unable to open c:\\_dat\\calc.env\n");
}

TEST_F(TrialRun, TakesTheSectionFromTheNextArgumentAndAsksNothing)
{
    scratch.Write(scratch.ConfigPath(), std::string("[Europe]\nfile=c:rates.txt\n[EuropeV]\nEUR=EUR,0,1\nUSD=USD,1,1\n"));
    scratch.Write(scratch.CPath("rates.txt"), std::string("USD 1.04\n"));
    // GBP, JPY and CHF have no entry, and there is a y for each. If the trial offered to add them,
    // the question would show in the output.
    std::string answers = "y\ny\ny\n";
    RunResult r = Trial(scratch, {"/t", "Europe", "ignored"}, &answers);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Sections       [Europe] and [EuropeV]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("   2 GBP            no entry in [EuropeV]\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Add a new entry"), std::string::npos) << "no question";
}

TEST(Trial, ItsNumbersAreTheRatesARealRunWritesForEverySample)
{
    struct Sample {
        std::string folder;   // below examples/
        std::string page;     // the page, and where the configuration expects it
        std::string pageAt;
        std::string env = "palmtop/c/_DAT/CALC.ENV";
    };
    const Sample samples[] = {
        {"palmtop", "palmtop/c/RATES/RATES.HTM", "RATES/RATES.HTM"},
        {"samples/html-table", "samples/html-table/RATES.HTM", "rates/RATES.HTM"},
        {"samples/xml-feed", "samples/xml-feed/EUROFXRF.XML", "rates/EUROFXRF.XML"},
        {"samples/text-list", "samples/text-list/KURSE.TXT", "rates/KURSE.TXT"},
        {"samples/cnb-daily", "samples/cnb-daily/KURZY.TXT", "rates/kurzy.txt", "samples/europe-calc/CALC.ENV"},
        {"samples/cbr-daily", "samples/cbr-daily/CBRDAILY.XML", "rates/cbrdaily.xml", "samples/europe-calc/CALC.ENV"},
        {"samples/search-page", "samples/search-page/SEARCH.HTM", "rates/search.htm", "samples/europe-calc/CALC.ENV"},
        {"samples/us-table", "samples/us-table/H10.TXT", "rates/h10.txt"},
        {"samples/boc-history", "samples/boc-history/FXDAILY.CSV", "rates/fxdaily.csv"},
        {"samples/rba-history", "samples/rba-history/F111.CSV", "rates/f111.csv"},
    };
    for (const Sample& s : samples) {
        Scratch scratch;
        std::string config = Examples + "/" + s.folder + (s.folder == "palmtop" ? "/kambio.cfg" : "/KAMBIO.CFG");
        scratch.Write(scratch.ConfigPath(), ReadFile(config));
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ReadFile(Examples + "/" + s.env));
        scratch.Write(scratch.CPath(s.pageAt), ReadFile(Examples + "/" + s.page));
        // The trial must come before the real run, which rewrites the Calc file that both start
        // from.
        RunResult trial = Trial(scratch);
        ASSERT_EQ(trial.status, 0) << s.folder << "\n" << trial.out << trial.err;
        ASSERT_EQ(scratch.Run().status, 0) << s.folder;
        std::string written = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
        // The offset of the table is stored in bytes 6 and 7, low byte first: 0x40 and 0x00 give
        // 0x0040. Without the casts to unsigned char a byte of 0x80 or more could turn negative
        // and set all the upper bits.
        uint16_t base = static_cast<uint16_t>(static_cast<unsigned char>(written[6]) | static_cast<unsigned char>(written[7]) << 8);
        std::vector<std::string> lines = Lines(trial.out);
        int compared = 0;
        for (size_t i = 0; i + 1 < lines.size(); i++) {
            int slot = 0;
            // A currency with a new rate has two lines: one that starts with its slot, and below
            // it one that starts with five spaces and a bar. The base and the texts not found lack
            // the second, so they are passed over here.
            if (sscanf(lines[i].c_str(), "%4d ", &slot) != 1 || lines[i + 1].rfind("     |", 0) != 0)
                continue;
            // The old rate2 starts at column 32, the new one at 51 and the change at 70, counted
            // from 0, so these 18 characters hold the new rate alone. strtod stops at the spaces
            // after it.
            std::string newRate2 = lines[i + 1].substr(51, 18);
            double shown = strtod(newRate2.c_str(), nullptr);
            double stored = DecodeCalcReal(reinterpret_cast<const uint8_t*>(&written[Rate2At(base, slot)]));
            // Exact equality: the trial must print enough digits to give back the very double that
            // the stored number decodes to.
            EXPECT_EQ(shown, stored) << s.folder << " slot " << slot << ": " << newRate2;
            compared++;
        }
        // If the layout changed and no line matched, the loop would pass without comparing
        // anything.
        EXPECT_GT(compared, 0) << s.folder;
    }
}

TEST_F(TrialRun, LargeChangesFitTheScreenAndAreMarked)
{
    // Rates that grow 2480 and 4.2 times, fall to a sixth and rise by half: found past
    // offsets of ten digits.
    Config("USD=USD,0,1\nEUR=EUR,1,1\nGBP=GBP,1,1\nJPY=JPY,1,1\nCHF=CHF,1,1\n",
           "file=c:rates.txt\nstart=2147483000\n");
    // With the old rates of SetUp: 2232 / 0.9 = 2480, 3.36 / 0.8 = 4.2, 25 / 150 = 1/6 and 1.425 /
    // 0.95 = 1.5. The first three go beyond a factor of two and are marked; the last appears as a
    // plain +50.00 %.
    std::string page = "EUR 2232 GBP 3.36 JPY 25 CHF 1.425\n";
    {
        // The inner block closes the stream, and so writes out its buffer, before the program
        // opens the page.
        std::ofstream file(scratch.CPath("rates.txt"), std::ios::binary | std::ios::trunc);
        file.seekp(2147483000);   // a hole before the page: no disk for it where the system allows
        file.write(page.data(), static_cast<std::streamsize>(page.size()));
        ASSERT_TRUE(file.good());
    }
    RunResult r = scratch.Run({"/T"});   // (the page is too large for Trial's look at every file)
    for (const std::string& line : Lines(r.out))
        EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("x2480 !\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("x4.2 !\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/6 !\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+50.00 %\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 rates change by more than a factor of two: check them.\n"), std::string::npos) << r.out;
}

// A terminal: a pseudo-terminal of Linux's own. (Under Wine there is no console to page;
// a Windows console pages by the same code, with its rows from the console API.)
#ifndef _WIN32
TEST_F(TrialRun, OnATerminalItStopsAfterEachScreenful)
{
    std::string values = "USD=USD,0,1\n";
    for (const char* name : {"EUR", "GBP", "JPY", "CHF"})
        values += std::string(name) + "=" + name + ",1,1\n";
    Config(values);
    scratch.Write(scratch.CPath("rates.txt"), std::string("EUR 0.9 GBP 0.8 JPY 150 CHF 0.95\n"));
    struct winsize size = {};
    size.ws_row = 8;
    size.ws_col = 80;
    int terminal;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        // This is the child. It leaves by _exit and not exit, so that it neither runs the test
        // program's cleanup nor writes out buffers copied from it. Both codes differ from 0 and
        // fail the status check below.
        if (chdir(scratch.root.c_str()) != 0)
            _exit(120);
        setenv("KAMBIO_DRIVE_C", scratch.driveC.c_str(), 1);
        execl((scratch.program + "/kambio").c_str(), "kambio", "/T", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    int pauses = 0;
    // A round waits 25 ms at most, so the loop ends after about 400 * 25 ms = 10 seconds even if
    // the program stays silent.
    for (int waited = 0; waited < 400; waited++) {
        struct pollfd query = {terminal, POLLIN, 0};
        if (poll(&query, 1, 25) <= 0)
            continue;
        char buffer[512];
        ssize_t got = read(terminal, buffer, sizeof buffer);
        // Once the program has ended, Linux reports an error at this end of the terminal rather
        // than an end of file.
        if (got <= 0)
            break;
        shown.append(buffer, static_cast<size_t>(got));
        // The question is 23 characters long and may arrive in pieces, so the end of all the text
        // so far is compared, not the buffer.
        while (shown.size() >= 23 && shown.compare(shown.size() - 23, 23, "-- More: press a key --") == 0) {
            // Seven lines stood on the screen of eight before the question.
            size_t before = shown.rfind("-- More", shown.size() - 24);
            std::string screen = shown.substr(before == std::string::npos ? 0 : before, shown.size() - 23 - (before == std::string::npos ? 0 : before));
            EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 7) << screen;
            pauses++;
            ssize_t put = write(terminal, " ", 1);
            (void)put;
            // Without this mark the text would still end in the question, and the loop would
            // answer it again without end.
            shown += "[key]";
        }
    }
    int status = 0;
    // The terminal is closed only after this wait, since closing it would hang up on a program
    // still running.
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_GE(pauses, 2) << shown;
    EXPECT_NE(shown.find("A real run would end with status 0"), std::string::npos) << shown;
    // Into a pipe or a file it never stops.
    RunResult piped = Trial(scratch);
    EXPECT_EQ(piped.out.find("-- More"), std::string::npos);
}
#endif

TEST(Trial, AUtf16PageReadsAsItsBytePage)
{
    Scratch bytes, wide;
    for (Scratch* s : {&bytes, &wide}) {
        s->Write(s->CPath("_DAT/CALC.ENV"), ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV"));
        s->Write(s->ConfigPath(), ReadFile(Examples + "/palmtop/kambio.cfg"));
    }
    const std::string page = ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM");
    bytes.Write(bytes.CPath("RATES/RATES.HTM"), page);
    // FF FE marks little-endian UTF-16, and each byte of the page is then followed by a zero byte:
    // E becomes 45 00. The zero is added as a char, because a string literal would end at it and
    // add nothing.
    std::string utf16 = "\xFF\xFE";
    for (char c : page)
        utf16 += std::string(1, c) + '\0';
    wide.Write(wide.CPath("RATES/RATES.HTM"), utf16);
    RunResult trial = Trial(wide);
    EXPECT_NE(trial.out.find("Rate file      c:\\rates\\rates.htm (UTF-16 LE), from byte 0"), std::string::npos) << trial.out;
    EXPECT_NE(trial.out.find("16 of 16 search texts found"), std::string::npos) << trial.out;
    ASSERT_EQ(bytes.Run().status, 0);
    ASSERT_EQ(wide.Run().status, 0);
    EXPECT_TRUE(SameBytes(wide.Read(wide.CPath("_DAT/CALC.ENV")), bytes.Read(bytes.CPath("_DAT/CALC.ENV"))));
}

TEST(Usage, TellsHowToCallTheProgramAndTouchesNothing)
{
    Scratch scratch;
    // The test puts neither a Calc file nor a configuration in place, so the help must do without
    // both.
    auto before = Snapshot(scratch);
    RunResult r = scratch.Run({"/?"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("KAMBIO [section]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("KAMBIO /T [section]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The configuration file is " + scratch.Shown(scratch.ConfigPath()) + ".\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("KAMBIO.DOC"), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(scratch), before);
}

}  // namespace
