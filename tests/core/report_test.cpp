/*
 * Checks the banner in place, and warnings, errors and faults in child processes, because such
 * calls can end the run they are made in. RunChild hands back the child's exit status, output and
 * error text, and the tests compare these whole. After BeginTrial, a fault is kept for later
 * queries instead of ending the run.
 */
#include "core/report.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Banner, IsOneLineWithNoFormatDirectives)
{
    std::string banner = BannerText;
    // The wanted prefix has 33 characters and the newline is one more, so a size above 34 proves
    // that some text stands between them.
    ASSERT_GT(banner.size(), 34u);
    EXPECT_EQ(banner.rfind("Kambio v0.6 - Currency Converter ", 0), 0u);
    EXPECT_EQ(banner.find('\n'), banner.size() - 1);
    EXPECT_EQ(banner.find('%'), std::string::npos);
}

TEST(ReportError, CodeZeroOnlyPrintsAndOtherCodesPromptWaitAndExit)
{
    Scratch scratch;
    std::string key = "k";
    RunResult r = scratch.RunChild([] {
        ReportWarning("value %lf for %s\n", 0.0, "USD");
        ReportError(300, "bye\n");
        printf("never here\n");
    }, false, &key);
    // 300 is 256 + 44, so the child ends with status 44.
    EXPECT_EQ(r.status, 300 & 0xFF) << "the status is the low byte";
    EXPECT_EQ(r.err, "value 0.000000 for USD\nbye\nPress any key to exit...");
    EXPECT_EQ(r.out, "");
}

TEST(FatalExit, WritesTheMessageAndEndsWithoutPrompt)
{
    Scratch scratch;
    RunResult r = scratch.RunChild([] { FatalExit("Out of mem in AddConfigEntry\n", 1); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Fatal error: Out of mem in AddConfigEntry\n\n");
}

TEST(ReportFault, ARealRunStopsAtTheFirstWhileATrialKeepsEachAndGoesOn)
{
    Scratch scratch;
    RunResult real = scratch.RunChild([] {
        ReportFault(2, 5, "first %s\n", "fault");
        printf("never here\n");
    });
    EXPECT_EQ(real.status, 5);
    EXPECT_EQ(real.err, "first fault\nPress any key to exit...");
    EXPECT_EQ(real.out, "");

    RunResult trial = scratch.RunChild([] {
        static TrialFaults faults;
        BeginTrial(&faults);
        ReportWarning("a warning a trial does not write\n");
        ReportFault(2, 5, "first %s\n", "fault");
        // Slot 2 already holds a fault, and the first one must stay: KeptFault(2) still gives
        // "first fault", and the first status stays 5 although later faults carry 3.
        ReportFault(2, 3, "second for slot 2\n");
        ReportFault(-1, 3, "of the run\n");
        printf("[%s] [%s] [%s] %d [%s]\n", KeptFault(2), KeptFault(-1), KeptFault(3) == nullptr ? "none" : "?",
               FirstFaultStatus(), FirstFaultMessage());
        ReportError(4, "Unable to open file %s\n", "c:rates.txt");
    });
    EXPECT_EQ(trial.out, "[first fault] [of the run] [none] 5 [first fault]\n");
    EXPECT_EQ(trial.err, "Unable to open file c:rates.txt\nA real run would have stopped before, with status 5:\nfirst fault\n");
    EXPECT_EQ(trial.status, 5) << "the status of the fault a real run meets first";
}

}  // namespace
