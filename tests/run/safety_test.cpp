// Whole runs of the program where something outside it stands in the way: another run at
// the same time, links planted where it writes, files and arguments past its limits, a
// configuration file that is there but cannot be read, and a signal at a question.
#include "platform/sim/sim.h"
#include "platform/limits.h"
#include "platform/platform.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

int KambioMain(int argc, char** argv);   // the program's main, in the test program

namespace {

const std::string Examples = std::string(KAMBIO_SOURCE_DIR) + "/examples";
const std::string Prompt = "Press any key to exit...";

// The demo palmtop: Calc's file, the rate page and the configuration.
void SetUpDemo(const Scratch& scratch, const std::string& config = ReadFile(Examples + "/palmtop/kambio.cfg"))
{
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV"));
    scratch.Write(scratch.CPath("RATES/RATES.HTM"), ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM"));
    scratch.Write(scratch.ConfigPath(), config);
}

// What a full update of the demo palmtop leaves in Calc's file.
std::string UpdatedDemoEnv()
{
    Scratch scratch;
    SetUpDemo(scratch);
    RunResult r = scratch.Run();
    EXPECT_EQ(r.status, 0) << r.err;
    return scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
}

// Linux's own calls: Calc's folder held with flock() as another run holds it, runs started
// together by fork(), and symbolic links planted where the program writes. (On Windows the
// run lock is a mutex named after the folder, and no link is followed;
// tests/windows/compare_builds.py runs the Windows program's updates.)
#ifndef _WIN32
bool IsLink(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST(OneRunAtATime, ARunWaitsForTheOneThatHoldsCalcsFolderAndGivesUpAfterAWhile)
{
    const std::string original = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    const std::string updated = UpdatedDemoEnv();
    for (bool released : {true, false}) {
        Scratch scratch;
        SetUpDemo(scratch);
        scratch.Write(scratch.CPath("_DAT/calc.bak"), std::string("old backup"));
        // What another run holds while it updates the folder.
        int folder = open(scratch.CPath("_DAT").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(flock(folder, LOCK_EX), 0);
        std::thread other([&] {
            if (released) {
                usleep(500 * 1000);
                close(folder);
            }
        });
        RunResult r = scratch.Run();
        other.join();
        if (released) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), updated));
            continue;
        }
        close(folder);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Another run of Kambio is updating c:\\_dat\\calc.env; try again when it has ended\n" + Prompt);
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), original));
        EXPECT_EQ(scratch.Read(scratch.CPath("_DAT/calc.bak")), "old backup") << "nothing is written";
    }
}

TEST(OneRunAtATime, RunsStartedTogetherEachUpdateCalcsFileWhole)
{
    const std::string updated = UpdatedDemoEnv();
    Scratch scratch;
    SetUpDemo(scratch);
    const std::string binary = scratch.program + "/kambio";
    for (int round = 0; round < 20; round++) {
        std::vector<pid_t> runs;
        for (int k = 0; k < 6; k++) {
            pid_t pid = fork();
            if (pid == 0) {
                int none = open("/dev/null", O_RDWR);
                dup2(none, 0);
                dup2(none, 1);
                dup2(none, 2);
                setenv("KAMBIO_DRIVE_C", scratch.driveC.c_str(), 1);
                execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            runs.push_back(pid);
        }
        for (pid_t pid : runs) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << " status " << status;
        }
        ASSERT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), updated)) << "round " << round;
    }
    for (const char* leftover : {"_DAT/calc.$$T", "_DAT/calc.$$$"})
        EXPECT_FALSE(scratch.Exists(scratch.CPath(leftover))) << leftover;
}

TEST(PlantedLinks, AreRemovedAndNeverWrittenThrough)
{
    const std::string original = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    std::string lacking = ReadFile(Examples + "/palmtop/kambio.cfg");
    lacking.erase(lacking.find("RUPEE=INR,1,1\r\n"), 15);   // so that the questions save the file
    std::string updated;
    {
        Scratch clean;
        SetUpDemo(clean, lacking);
        std::string answers = "y\n";
        ASSERT_EQ(clean.Run({}, &answers).status, 0);
        updated = clean.Read(clean.CPath("_DAT/CALC.ENV"));
    }
    for (const char* planted : {"c/_DAT/calc.$$T", "c/_DAT/calc.$$$", "c/_DAT/calc.bak", "prog/kambio.$$T",
                                "prog/kambio.$$$"}) {
        Scratch scratch;
        SetUpDemo(scratch, lacking);
        const std::string outside = scratch.root + "/outside.txt";
        scratch.Write(outside, std::string("precious"));
        const std::string link = scratch.root + "/" + planted;
        ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0) << planted;
        std::string answers = "y\n";
        RunResult r = scratch.Run({}, &answers);
        EXPECT_EQ(r.status, 0) << planted << "\n" << r.err;
        EXPECT_EQ(scratch.Read(outside), "precious") << planted;
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), updated)) << planted;
        EXPECT_FALSE(IsLink(scratch.CPath("_DAT/CALC.ENV"))) << planted;
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.bak")), original)) << planted;
        EXPECT_FALSE(IsLink(scratch.CPath("_DAT/calc.bak"))) << planted;
        EXPECT_NE(scratch.Read(scratch.ConfigPath()).find("RUPEE=Name,1,1.0"), std::string::npos) << planted;
        EXPECT_FALSE(IsLink(scratch.ConfigPath())) << planted;
        for (const char* leftover : {"c/_DAT/calc.$$T", "c/_DAT/calc.$$$", "prog/kambio.$$T", "prog/kambio.$$$"})
            EXPECT_FALSE(IsLink(scratch.root + "/" + leftover) || scratch.Exists(scratch.root + "/" + leftover))
                << planted << ": " << leftover;
    }
}
#endif

TEST(Limits, APagePastTwoGigabytesReadsTheSameInATrialAndARealRun)
{
    // The demo page at 2 GiB less 700 bytes of a sparse file, its texts on both sides of
    // 2 GiB, read from a start offset just before it.
    const std::string page = ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM");
    const uint32_t at = 0x80000000u - 700;
    std::string config = ReadFile(Examples + "/palmtop/kambio.cfg");
    config.replace(config.find("start=0,"), 8, "start=" + std::to_string(at - 300) + ",");
    Scratch scratch;
    SetUpDemo(scratch, config);
    {
        std::ofstream file(scratch.CPath("RATES/RATES.HTM"), std::ios::binary | std::ios::trunc);
        file.seekp(at);   // a hole before the page: no disk for it where the system allows
        file.write(page.data(), static_cast<std::streamsize>(page.size()));
        ASSERT_TRUE(file.good());
    }
    RunResult trial = scratch.Run({"/T"});
    EXPECT_EQ(trial.status, 0) << trial.out;
    EXPECT_NE(trial.out.find("16 of 16 search texts found"), std::string::npos) << trial.out;
    EXPECT_NE(trial.out.find("A real run would end with status 0 and update 16 currencies."), std::string::npos);
    const size_t yen = page.find("<td>JPY") + 4;   // the one outside the comment
    EXPECT_NE(trial.out.find(" " + std::to_string(at + yen) + " "), std::string::npos) << "the yen's offset, past 2 GiB";
    RunResult run = scratch.Run();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), UpdatedDemoEnv()));
}

TEST(Limits, AMessageTooLongShortensWhatTheUserTypedNeverThePathOrTheLineEnd)
{
    Scratch scratch;
    SetUpDemo(scratch);
#ifdef _WIN32
    const std::string section(30000, 's');   // within a Windows command line's 32,767 characters
#else
    const std::string section(40000, 's');
#endif
    RunResult r = scratch.Run({section});
    EXPECT_EQ(r.status, 3);
    const std::string tail = "... section of" + scratch.Shown(scratch.ConfigPath()) + "\n" + Prompt;
    const std::string head = "missing file entry in ";
    ASSERT_EQ(r.err.size(), static_cast<size_t>(MessageRoom - 1) + Prompt.size()) << r.err;
    EXPECT_EQ(r.err, head + std::string(r.err.size() - head.size() - tail.size(), 's') + tail);
}

// A path deeper than Linux's own limit, made with fork() and exec(), and a configuration
// file that cannot be read for Linux's reasons (permission bits, link loops).
#ifndef _WIN32
TEST(Limits, APathThatDoesNotFitIsRefusedNeverShortened)
{
    // Drive C: in a folder so deep that the rate file's PC path is one character too long
    // for the host's paths; the same name at the drive's root would be found if a folder
    // were dropped from it.
    Scratch scratch;
    SetUpDemo(scratch);
    const std::string folder = "LONGDIRNAME12345678901234";
    const std::string tail = "/" + folder + "/RATES.HTM";
    std::string deep = scratch.root + "/deep";
    while (deep.size() + tail.size() < static_cast<size_t>(HostPathMax) - 200)
        deep += "/" + std::string(150, 'd');
    deep += "/" + std::string(static_cast<size_t>(HostPathMax) - deep.size() - tail.size() - 1, 'e');
    ASSERT_EQ(deep.size() + tail.size(), static_cast<size_t>(HostPathMax)) << "one more than a path may hold";
    std::filesystem::create_directories(deep);
    std::filesystem::copy(scratch.driveC + "/_DAT", deep + "/_DAT");
    WriteFile(deep + "/RATES.HTM", ReadFile(Examples + "/palmtop/c/RATES/RATES.HTM"));
    std::string config = ReadFile(Examples + "/palmtop/kambio.cfg");
    config.replace(config.find("file=c:\\rates\\rates.htm"), 23, "file=c:\\" + folder + "\\RATES.HTM");
    scratch.Write(scratch.ConfigPath(), config);
    const std::string before = ReadFile(deep + "/_DAT/CALC.ENV");
    pid_t pid = fork();
    if (pid == 0) {
        // Run from the program folder with drive C: in the deep folder.
        if (chdir(scratch.root.c_str()) != 0)
            _exit(120);
        int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(none, 1);
        setenv("KAMBIO_DRIVE_C", deep.c_str(), 1);
        int err = open((scratch.root + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execl((scratch.program + "/kambio").c_str(), "kambio", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(ReadFile(scratch.root + "/err.txt"), "Unable to open file c:\\" + folder + "\\RATES.HTM\n" + Prompt);
    EXPECT_TRUE(SameBytes(ReadFile(deep + "/_DAT/CALC.ENV"), before)) << "Calc's file stays as it was";
}

TEST(ConfigurationFile, OneThatIsThereButCannotBeReadIsNeverReplacedByTheDefault)
{
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        const char* message;
    };
    const Case cases[] = {
        {"a link loop", [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }, "Unable to open %s\n"},
        {"a link to nowhere", [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent/kambio.cfg", p.c_str()), 0); },
         "Unable to open %s\n"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "Error reading %s\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        SetUpDemo(scratch);
        std::filesystem::remove(scratch.ConfigPath());
        c.make(scratch.ConfigPath());
        RunResult r = scratch.Run();
        std::string message = c.message;
        message.replace(message.find("%s"), 2, scratch.ConfigPath());
        EXPECT_EQ(r.status, 3) << c.what;
        EXPECT_EQ(r.err, message + Prompt) << c.what;
        EXPECT_EQ(r.out.find("Creating configuration file"), std::string::npos) << c.what;
        EXPECT_TRUE(IsLink(scratch.ConfigPath()) || std::filesystem::is_directory(scratch.ConfigPath())) << c.what;
    }
}
#endif

TEST(ConfigurationFile, TheQuestionsSaveKeepsWhatFollowsACtrlZAndANul)
{
    std::string config = ReadFile(Examples + "/palmtop/kambio.cfg");
    config.erase(config.find("RUPEE=INR,1,1\r\n"), 15);
    config.erase(config.find("EURO=EUR,1,1\r\n"), 14);
    const std::string nulLine = std::string(";a note\0with a NUL in it\r\n", 26);
    config.insert(config.find("DOLLAR="), nulLine);
    config += std::string("\x1a" "EURO=EUR,1,1\r\n\x1a\x1a", 17);
    Scratch scratch;
    SetUpDemo(scratch, config);
    std::string answers = "y\nn\n";   // RUPEE gets its placeholder, EURO (after the Ctrl-Z) none
    RunResult r = scratch.Run({}, &answers);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = config;
    expected.insert(expected.find("\x1a"), "RUPEE=Name,1,1.0\r\n");
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.ConfigPath()), expected));
}

TEST(Causes, AFileThatCannotBeReplacedNamesTheFileAtFaultAndWhy)
{
    const std::string env = ReadFile(Examples + "/palmtop/c/_DAT/CALC.ENV");
    const std::string size = std::to_string(env.size());
    std::string config = ReadFile(Examples + "/palmtop/kambio.cfg");
    config.erase(config.find("RUPEE=INR,1,1\r\n"), 15);   // RUPEE gets an entry when asked
    struct Case {
        const char* what;
        const char* folder;   // made where a new file is written, or none
        const char* fullAt;   // the file whose nth write meets a full disk, or none
        int nth;
        int status;
        std::string message;   // %c: the configuration file's folder
    };
    const Case cases[] = {
        {"a folder where the backup's new file goes", "_DAT/calc.$$T", nullptr, 0, 1,
         "Unable to create c:\\_dat\\calc.bak\n"
         "c:\\_dat\\calc.$$T is a folder, where the new file goes: remove or rename it\n" + Prompt},
        {"a full disk at the backup", nullptr, "calc.$$T", 1, 1,
         "Unable to write to c:\\_dat\\calc.bak\nThe disk is full: c:\\_dat\\calc.$$T needed " + size + " bytes\n" + Prompt},
        {"a full disk at Calc's file", nullptr, "calc.$$T", 2, 6,
         "Calc Entry not converted: RUPEE\nPESO: 3.1 becomes 20.1734 (x6.508): check it\nUnable to write to c:\\_dat\\calc.env\nThe disk is full: c:\\_dat\\calc.$$T needed " + size + " bytes\n" + Prompt},
        {"a full disk at the configuration's save", nullptr, "kambio.$$T", 1, 0,
         "Error writing %c/kambio.cfg: the new entries were not saved\n"
         "The disk is full: %c/kambio.$$T could not be written\nCalc Entry not converted: RUPEE\n"
         "PESO: 3.1 becomes 20.1734 (x6.508): check it\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        SetUpDemo(scratch, config);
        if (c.folder != nullptr)
            std::filesystem::create_directories(scratch.CPath(c.folder));
        RunResult r = scratch.RunChild([&] {
            SimSetProgramPath(scratch.Own(scratch.program + "/kambio").c_str());
            SimSetConsoleInput("y\n");
            if (c.fullAt != nullptr) {
                SimFillDiskOnWriteFaults(true);
                SimAimFault(FaultWrite, c.fullAt, c.nth);
            }
            char name[] = "kambio";
            char* argv[] = {name, nullptr};
            EndPart(KambioMain(1, argv));
        });
        std::string message = c.message;
        const std::string folder = scratch.Shown(scratch.program);
        for (size_t at; (at = message.find("%c")) != std::string::npos;)
            message.replace(at, 2, folder);
#ifdef _WIN32
        for (size_t at = message.find(folder); at != std::string::npos; at = message.find(folder, at + 1))
            message.replace(at + folder.size(), 1, "\\");   // the program's folder and its file
#endif
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, message) << c.what;
        if (c.status != 0)
            EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), env)) << c.what;
    }
}

// Signals and pseudo-terminals, Linux's own. (On Windows Ctrl-C reaches a console
// program through the console's control handler, which Wine runs without a console.)
#ifndef _WIN32
// Runs the program on a pseudo-terminal, answers nothing at its first question and sends
// the terminal's interrupt character there; gives the status as the runner counts it and
// the terminal's local modes after the run.
void InterruptAtTheQuestion(const Scratch& scratch, int* status, tcflag_t* localModes, std::string* shown)
{
    int terminal;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(scratch.root.c_str()) != 0)
            _exit(120);
        setenv("KAMBIO_DRIVE_C", scratch.driveC.c_str(), 1);
        execl((scratch.program + "/kambio").c_str(), "kambio", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int waited = 0; shown->find("(y\\n)? ") == std::string::npos && waited < 200; waited++) {
        struct pollfd query = {terminal, POLLIN, 0};
        if (poll(&query, 1, 50) > 0) {
            char buffer[256];
            ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got > 0)
                shown->append(buffer, static_cast<size_t>(got));
        }
    }
    usleep(100 * 1000);   // the program now reads its answer, the terminal raw
    char interrupt = 0x03;
    ssize_t put = write(terminal, &interrupt, 1);
    (void)put;
    int raw = 0;
    waitpid(pid, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    struct termios modes;
    tcgetattr(terminal, &modes);
    *localModes = modes.c_lflag;
    close(terminal);
}

TEST(Signals, CtrlCAtAQuestionGivesTheTerminalBackAndEndsWithStatus130)
{
    std::string config = ReadFile(Examples + "/palmtop/kambio.cfg");
    config.erase(config.find("RUPEE=INR,1,1\r\n"), 15);
    Scratch scratch;
    SetUpDemo(scratch, config);
    int status = 0;
    tcflag_t modes = 0;
    std::string shown;
    InterruptAtTheQuestion(scratch, &status, &modes, &shown);
    ASSERT_NE(shown.find("Add a new entry to cfg file (y\\n)? "), std::string::npos) << shown;
    EXPECT_EQ(status, 130);
    EXPECT_TRUE(modes & ECHO) << "echo is on again";
    EXPECT_TRUE(modes & ICANON) << "line editing is on again";
    EXPECT_EQ(scratch.Read(scratch.ConfigPath()), config) << "the configuration file stays as it was";
}

TEST(Signals, ASignalWhileAReplacementIsWrittenRemovesIt)
{
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), std::string("old"));
    for (int which : {SIGINT, SIGTERM, SIGHUP}) {
        RunResult r = scratch.RunChild([which] {
            int16_t file = BeginBinaryReplacement("c:\\_dat\\calc.env", ReplaceLinkTarget);
            WriteBinary(file, "new", 3);
            raise(which);
            printf("not ended\n");
        });
        EXPECT_EQ(r.status, 128 + which);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), "old");
        EXPECT_FALSE(scratch.Exists(scratch.CPath("_DAT/calc.$$T"))) << which;
    }
}
#endif

}  // namespace
