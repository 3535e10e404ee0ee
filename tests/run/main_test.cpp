/*
 * Runs the program once for a named section and compares status, output, Calc's file and its
 * backup.
 */
#include "core/report.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Mark's 1.58 equals the DEM rate on the page written below, so a correct update leaves Calc's
// file byte for byte the same and the backup matches it too.
const std::vector<CalcCurrency> Currencies = {{"Dollar", "1", "1"}, {"Mark", "1.58", "1.58"}};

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
