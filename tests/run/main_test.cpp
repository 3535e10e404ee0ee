#include "core/report.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::vector<CalcCurrency> Currencies = {{"Dollar", "1", "1"}, {"Mark", "1.58", "1.58"}};

TEST(Banner, IsOneLineWithNoFormatDirectives)
{
    std::string banner = BannerText;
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

TEST(Run, WritesTheBannerAndEndsWithStatus0)
{
    Scratch scratch;
    Bytes env = MakeCalcEnv(Currencies);
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), env);
    scratch.Write(scratch.ConfigPath(), std::string("[Europe]\nfile=c:rates.txt\n[EuropeV]\nDOLLAR=USD,0,1\nMARK=DEM,1,1\n"));
    scratch.Write(scratch.CPath("rates.txt"), std::string("DEM 1.58\n"));
    RunResult r = scratch.Run({"Europe", "ignored"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BannerText);
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), std::string(env.begin(), env.end())));
    EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/calc.bak")), std::string(env.begin(), env.end())));
}

}  // namespace
