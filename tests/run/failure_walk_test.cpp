// The failure walk: whole runs with each call of each kind of platform call failing (every
// kind the host can fail: allocation, open, read, write, close, seek, rename, the
// existence test, the folder listing, readlink, chmod, fdopen, the clean-up, the flush to
// the disk and the lock), once or from then on, up to the count of that kind a run
// without failures makes; every one of those calls must fail in its run. Every run must
// end with a documented status and message, and leave Calc's file and the configuration
// file either as they were or exactly as a run without failures leaves them, and a normal
// run after it must come out as one after a clean run. Then the stop walk: whole runs
// stopped dead before each of their steps, as a reset would stop them on DOS, each
// followed by a run that is not stopped.
#include "platform/sim/sim.h"
#include "platform/limits.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

namespace {

const std::string Examples = std::string(KAMBIO_SOURCE_DIR) + "/examples";

struct Scenario {
    const char* what;
    bool withConfig;
    std::string configText;   // used when withConfig
    std::string answers;      // console input
    bool trial = false;       // run as KAMBIO /T
    std::string page = "";    // the rate page; empty: the demo page
};

// Every file the runs may leave beside Calc's file and the configuration file.
bool Leftovers(const Scratch& scratch)
{
    for (const std::string& path : {scratch.CPath("_DAT/calc.$$$"), scratch.CPath("_DAT/calc.$$T"),
                                    scratch.program + "/kambio.$$$", scratch.program + "/kambio.$$T"})
        if (scratch.Exists(path))
            return true;
    return false;
}

// The platform's test controls a run is made with.
struct PartFaults {
    FaultKind kind = FaultAlloc;
    int nth = 0;              // the call of that kind that fails; 0: none
    bool persistent = false;  // and every one after it
    bool replaceAsDos = false;
    int stopStep = 0;         // the step the run is stopped dead before; 0: none
};

PartFaults Failing(FaultKind kind, int nth, bool persistent)
{
    PartFaults f;
    f.kind = kind;
    f.nth = nth;
    f.persistent = persistent;
    return f;
}

PartFaults AsDos(int stopStep = 0)
{
    PartFaults f;
    f.replaceAsDos = true;
    f.stopStep = stopStep;
    return f;
}

// Runs the scenario as a process of its own (tests/support/part_main.cpp) with the faults.
RunResult RunScenario(const Scratch& scratch, const Scenario& s, const PartFaults& f)
{
    const std::string answers = scratch.root + "/answers.txt";
    WriteFile(answers, s.answers);
    std::vector<std::string> args = {scratch.Own(scratch.program + "/kambio"), scratch.Own(answers)};
    if (f.nth > 0)
        args.insert(args.end(), {"--fail", std::to_string(static_cast<int>(f.kind)), std::to_string(f.nth),
                                 f.persistent ? "on" : "once"});
    if (f.replaceAsDos)
        args.push_back("--replace-as-dos");
    if (f.stopStep > 0)
        args.insert(args.end(), {"--stop-step", std::to_string(f.stopStep)});
    if (s.trial)
        args.insert(args.end(), {"--", "/T"});
    return scratch.RunProgram(KAMBIO_PART_BINARY, args);
}

void SetUpDrive(const Scratch& scratch, const Scenario& s)
{
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV"));
    scratch.Write(scratch.CPath("RATES/RATES.HTM"), s.page.empty() ? ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM") : s.page);
    if (s.withConfig)
        scratch.Write(scratch.ConfigPath(), s.configText);
}

struct Outcome {
    RunResult run;
    std::string env, bak, config;
    bool configExists = false;
    bool bakExists = false;
    bool leftovers = false;   // a .$$$ file was left behind
};

// Calc's file, found as DOS finds names: a run that finished a cut-short update puts the
// new file under the name as the program writes it.
std::string ReadCalcEnv(const Scratch& scratch)
{
    for (const auto& entry : std::filesystem::directory_iterator(scratch.CPath("_DAT")))
        if (strcasecmp(entry.path().filename().string().c_str(), "calc.env") == 0)
            return ReadFile(entry.path().string());
    return "";
}

Outcome Collect(const Scratch& scratch, const RunResult& run)
{
    Outcome o;
    o.run = run;
    o.env = ReadCalcEnv(scratch);
    o.bak = scratch.Read(scratch.CPath("_DAT/calc.bak"));
    o.bakExists = scratch.Exists(scratch.CPath("_DAT/calc.bak"));
    o.configExists = scratch.Exists(scratch.ConfigPath());
    o.config = o.configExists ? scratch.Read(scratch.ConfigPath()) : "";
    o.leftovers = Leftovers(scratch);
    return o;
}

Outcome RunOnce(const Scenario& s, FaultKind kind, int nth, bool persistent)
{
    Scratch scratch;
    SetUpDrive(scratch, s);
    return Collect(scratch, RunScenario(scratch, s, Failing(kind, nth, persistent)));
}

// The calls of each kind the run made.
std::vector<int> Calls(const RunResult& r)
{
    std::smatch m;
    static const std::regex line("#calls((?: \\d+)+)\n");
    std::vector<int> counts;
    if (std::regex_search(r.out, m, line)) {
        std::istringstream numbers(m[1].str());
        for (int n; numbers >> n;)
            counts.push_back(n);
    }
    return counts;
}

int Injected(const RunResult& r)
{
    std::smatch m;
    static const std::regex tail("#injected (\\d+) live (\\d+)\n$");
    return std::regex_search(r.out, m, tail) ? std::stoi(m[1]) : -1;
}

int Live(const RunResult& r)
{
    std::smatch m;
    static const std::regex tail("#injected (\\d+) live (\\d+)\n$");
    return std::regex_search(r.out, m, tail) ? std::stoi(m[2]) : -1;
}

// The documented ends of a run, as the last message on the error stream and its status.
bool Documented(const RunResult& r)
{
    struct End {
        int status;
        const char* pattern;
    };
    static const End ends[] = {
        {1, "Unable to open c:\\\\_dat\\\\calc\\.env\n"},
        {1, "Unable to read c:\\\\_dat\\\\calc\\.env\n"},
        {1, "Memory allocation error\n"},
        {1, "Unable to create c:\\\\_dat\\\\calc\\.bak\n"},
        {1, "Unable to write to c:\\\\_dat\\\\calc\\.bak\n"},
        {1, "Edit .*kambio\\.cfg to set the default currency\nand the input currency data\n"},
        {2, "Unable to create .*kambio\\.cfg\n"},
        {2, "Error writing .*kambio\\.cfg\n"},
        {3, "Unable to open .*kambio\\.cfg\n"},
        {3, "Error reading .*kambio\\.cfg\n"},
        {3, "Badly formed cfg entry: .*\n"},
        {3, "missing file entry in default section of.*kambio\\.cfg\n"},
        {3, "No base currency found in section default of cfg file\n"},
        {4, "Unable to open file c:\\\\rates\\\\rates\\.htm\n"},
        {4, "Error reading file c:\\\\rates\\\\rates\\.htm\n"},
        {4, "Cant find start string '<table' in file c:\\\\rates\\\\rates\\.htm\n"},
        {5, "Unexpected end of input file while reading value for .*\n"},
        {6, "Unable to open c:\\\\_dat\\\\calc\\.env\n"},
        {6, "Unable to write to c:\\\\_dat\\\\calc\\.env\n"},
        {99, "Fatal error: PalMemFail: Out of memory !\n"},
        {99, "Not enough memory to read c:\\\\rates\\\\rates\\.htm as a table\n"},
    };
    std::string err = r.err;
    const std::string prompt = "Press any key to exit...";
    bool prompted = err.size() >= prompt.size() && err.compare(err.size() - prompt.size(), prompt.size(), prompt) == 0;
    if (prompted)
        err.erase(err.size() - prompt.size());
    for (const End& e : ends) {
        std::smatch m;
        if (r.status == e.status && std::regex_search(err, m, std::regex("(^|\n)" + std::string(e.pattern) + "$"))) {
            // No key is awaited after the memory handler's fatal error or a default file.
            const std::string pattern = e.pattern;
            bool wantsPrompt = pattern.rfind("Fatal error: PalMemFail", 0) != 0 && pattern.rfind("Edit", 0) != 0;
            return prompted == wantsPrompt;
        }
    }
    return false;
}

const char* const KindNames[FaultKindCount] = {"allocation", "open", "read", "write", "close", "seek", "rename",
                                               "existence test", "folder listing", "readlink", "chmod",
                                               "clean-up", "flush to disk", "lock"};

void Walk(const Scenario& s, int* points, int* damaged, std::vector<int>* failedKinds)
{
    Outcome before = RunOnce(s, FaultAlloc, 0, false);   // a run without failures
    ASSERT_EQ(Injected(before.run), 0) << before.run.err;
    ASSERT_TRUE(Documented(before.run) || before.run.status == 0) << s.what << "\n" << before.run.err;
    if (before.run.status == 0)
        EXPECT_EQ(Live(before.run), 0) << s.what << ": a whole run releases everything";
    const std::vector<int> counts = Calls(before.run);
    ASSERT_EQ(counts.size(), static_cast<size_t>(FaultKindCount)) << before.run.out;
    const std::string originalEnv = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    // What a normal run makes of the files a clean run left.
    Outcome cleanNext;
    {
        Scratch clean;
        SetUpDrive(clean, s);
        RunScenario(clean, s, PartFaults());
        cleanNext = Collect(clean, RunScenario(clean, s, PartFaults()));
    }
    for (int k = 0; k < FaultKindCount; k++) {
        FaultKind kind = static_cast<FaultKind>(k);
        for (bool persistent : {false, true}) {
            for (int nth = 1; nth <= counts[k]; nth++) {
                Scratch scratch;
                SetUpDrive(scratch, s);
                Outcome o = Collect(scratch, RunScenario(scratch, s, Failing(kind, nth, persistent)));
                (*points)++;
                std::string where = std::string(s.what) + ", " + KindNames[k] + " #" + std::to_string(nth) +
                                    (persistent ? " on" : " once") + "\n" + o.run.err;
                // The run makes the same calls as the clean one up to the one that fails.
                EXPECT_GE(Injected(o.run), 1) << where << "the call was never made";
                if (!persistent)
                    EXPECT_EQ(Injected(o.run), 1) << where;
                if (Injected(o.run) >= 1)
                    (*failedKinds)[k]++;
                if (s.trial) {
                    // A trial writes nothing, whatever fails.
                    bool untouched = o.env == originalEnv && !o.bakExists && o.config == s.configText && !o.leftovers;
                    if (!untouched)
                        (*damaged)++;
                    EXPECT_TRUE(untouched) << where;
                    EXPECT_TRUE(o.run.status == 0 || o.run.status == 1 || o.run.status == 3 || o.run.status == 4 ||
                                o.run.status == 5 || o.run.status == 99)
                        << where << " status " << o.run.status;
                    continue;
                }
                EXPECT_TRUE(o.run.status == 0 || Documented(o.run)) << where;
                bool envOk = o.env == originalEnv || o.env == before.env;
                bool configOk = o.config == (s.withConfig ? s.configText : "") || o.config == before.config;
                if (!s.withConfig && !o.configExists)
                    configOk = true;
                // Only a failed clean-up leaves a replacement file behind, for the next run to remove.
                bool leftoverOk = !o.leftovers || kind == FaultCleanup;
                if (!envOk || !configOk || !leftoverOk)
                    (*damaged)++;
                EXPECT_TRUE(envOk) << where;
                if (!envOk)
                    EXPECT_EQ(o.bak, originalEnv) << where;
                EXPECT_TRUE(configOk) << where;
                EXPECT_TRUE(leftoverOk) << where;
                if (o.run.status == 0)
                    EXPECT_EQ(Live(o.run), 0) << where;
                if (o.leftovers || o.run.status != before.run.status) {
                    // What is left is made good by the next run: as the clean run itself
                    // when the files are as they were, else as the run after a clean one.
                    bool asTheyWere = o.env == originalEnv && (s.withConfig ? o.config == s.configText : !o.configExists);
                    const Outcome& expected = asTheyWere ? before : cleanNext;
                    Outcome next = Collect(scratch, RunScenario(scratch, s, PartFaults()));
                    EXPECT_EQ(next.run.status, expected.run.status) << where << "the next run: " << next.run.err;
                    EXPECT_TRUE(SameBytes(next.env, expected.env)) << where << "the next run";
                    EXPECT_EQ(next.config, expected.config) << where << "the next run";
                    EXPECT_FALSE(next.leftovers) << where << "the next run";
                }
            }
        }
    }
}

// A page of three blocks of the host's stream: the demo page with long comments between
// its rows, so that the pound's rate straddles the end of the first block.
std::string PageOfSeveralBlocks()
{
    std::string page = ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM");
    const std::string row = "<tr><td>Pound sterling</td><td>GBP</td><td>";
    size_t at = page.find(row);
    const std::string open = "<!-- ", close = " -->\n";
    size_t fill = static_cast<size_t>(StreamBufferSize) - (at + open.size() + close.size() + row.size()) - 3;
    page.insert(at, open + std::string(fill, 'x') + close);
    size_t later = page.find("<tr><td>Swiss franc");
    page.insert(later, open + std::string(70000, 'y') + close);
    return page;
}

// The demo's currencies as a table, a code and its number a row, read by the demo's
// entries with Cells=.
Scenario TableScenario(std::string config)
{
    config.replace(config.find("start=0,<table\r\n"), 16, "start=0\r\nCells=,\r\nDecimalMark=.\r\n");
    Scenario s = {"a full update from a table", true, config, ""};
    const char* const codes[] = {"USD", "JPY", "DEM", "FRF", "ITL", "GBP", "CAD", "ESP", "PTE", "NLG",
                                 "CHF", "BEF", "SEK", "AUD", "MXN", "INR", "EUR"};
    s.page = "code,rate\r\n";
    int n = 0;
    for (const char* code : codes)
        s.page += std::string(code) + "," + std::to_string(1 + n++) + ".25\r\n";
    return s;
}

// The runs walked: a first run, one that adds an entry, full updates (from byte 4 of the
// page, from a page of three blocks with a number across the first block's end, and from
// a table) and a trial.
std::vector<Scenario> WalkedScenarios()
{
    const std::string demo = ReadFile(Examples + "/palmtop/kambio.cfg");
    std::string lacking = demo;
    lacking.erase(lacking.find("RUPEE=INR,1,1\r\n"), 15);
    std::string fromByte4 = demo;
    fromByte4.replace(fromByte4.find("start=0,"), 8, "start=4,");
    Scenario severalBlocks = {"a full update from a page of three blocks", true, demo, ""};
    severalBlocks.page = PageOfSeveralBlocks();
    return {
        {"the first run", false, "", ""},
        {"a run that adds an entry", true, lacking, "y\n"},
        {"a full update", true, demo, ""},
        {"a full update from byte 4 of the page", true, fromByte4, ""},
        severalBlocks,
        {"a trial of the full update", true, demo, "", true},
        TableScenario(demo),
    };
}

class EveryFailurePoint : public ::testing::TestWithParam<int> {};

TEST_P(EveryFailurePoint, OfAWholeRunLosesNothing)
{
    const Scenario s = WalkedScenarios()[static_cast<size_t>(GetParam())];
    int points = 0;
    int damaged = 0;
    std::vector<int> failedKinds(FaultKindCount, 0);
    Walk(s, &points, &damaged, &failedKinds);
    RecordProperty("failure_points", points);
    printf("%s: failure points walked: %d, runs that lost or damaged a file: %d\n", s.what, points, damaged);
    EXPECT_EQ(damaged, 0);
}

INSTANTIATE_TEST_SUITE_P(FailureWalk, EveryFailurePoint, ::testing::Range(0, 7));

TEST(FailureWalk, TheWalkedRunsMakeEveryKindOfCallAndCrossABlock)
{
    const std::vector<Scenario> scenarios = WalkedScenarios();
    ASSERT_EQ(scenarios.size(), 7u);
    EXPECT_EQ(scenarios[4].page.substr(static_cast<size_t>(StreamBufferSize) - 3, 6), "0.7921")
        << "a number straddles the first block's end";
    std::vector<int> made(FaultKindCount, 0);
    for (const Scenario& s : scenarios) {
        std::vector<int> counts = Calls(RunOnce(s, FaultAlloc, 0, false).run);
        ASSERT_EQ(counts.size(), static_cast<size_t>(FaultKindCount)) << s.what;
        for (int k = 0; k < FaultKindCount; k++)
            made[k] += counts[k];
    }
    for (int k = 0; k < FaultKindCount; k++)
        EXPECT_GT(made[k], 0) << "no walked run makes a call of kind " << KindNames[k];
}

TEST(FailureWalk, EveryStopOfAWholeRunIsMadeGoodByTheNextRun)
{
    // Replacements take DOS's two steps, so that a stop can fall between them.
    const std::string demo = ReadFile(Examples + "/palmtop/kambio.cfg");
    std::string lacking = demo;
    lacking.erase(lacking.find("RUPEE=INR,1,1\r\n"), 15);
    const Scenario scenarios[] = {
        {"the first run", false, "", ""},
        {"a run that adds an entry", true, lacking, "y\n"},
        {"a full update", true, demo, ""},
    };
    const std::string originalEnv = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    int stops = 0;
    for (const Scenario& s : scenarios) {
        Scratch whole;
        SetUpDrive(whole, s);
        Outcome unstopped = Collect(whole, RunScenario(whole, s, AsDos()));
        for (int step = 1;; step++) {
            ASSERT_LT(step, 2000) << s.what;
            Scratch scratch;
            SetUpDrive(scratch, s);
            RunResult first = RunScenario(scratch, s, AsDos(step));
            if (first.status != SimStoppedStatus)
                break;   // the run has no step left to stop at
            stops++;
            Outcome o = Collect(scratch, RunScenario(scratch, s, AsDos()));
            std::string where = std::string(s.what) + ", stopped before step " + std::to_string(step) + "\n" + o.run.out +
                                o.run.err;
            EXPECT_TRUE(SameBytes(o.env, unstopped.env)) << where;
            EXPECT_TRUE(SameBytes(o.bak, originalEnv)) << where;
            EXPECT_EQ(o.config, unstopped.config) << where;
            EXPECT_FALSE(o.leftovers) << where;
        }
    }
    printf("stops walked: %d\n", stops);
}

}  // namespace
