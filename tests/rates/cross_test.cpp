// A page quoted against a currency Calc lacks (CrossBase), and currencies given as amounts
// of another ("1.95583 per EUR"): whole runs, the rates decoded from CALC.ENV against the
// rates worked out here from the page's numbers, and the entries refused.
#include "calcenv/calcreal.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// A factory-like Calc table: the dollar as base at 1 (rate1 2, so that rate1 follows
// rate2), the mark, the yen, the pound, and the euro; no currency at rate 1 but the base.
Bytes Env()
{
    // Each entry gives the name, rate1 and rate2, with rate1 twice rate2 throughout. Only rate2 is
    // compared below.
    return MakeCalcEnv({{"DOLLAR", "2", "1"}, {"YEN", "246", "123"}, {"MARK", "3.16", "1.58"}, {"POUND", "1.284", "0.642"},
                        {"EURO", "1.84", "0.92"}});
}
// The numbers are the positions of the entries in Env, so the two lists have to be changed
// together.
const std::map<std::string, int> Slots = {{"DOLLAR", 0}, {"YEN", 1}, {"MARK", 2}, {"POUND", 3}, {"EURO", 4}};

// Amounts per euro. The euro itself has no line here, which is why a run with the dollar as base
// needs CrossBase.
const std::string Ecb = "<Cube time='2025-01-06'>\n<Cube currency='USD' rate='1.0426'/>\n"
                        "<Cube currency='JPY' rate='164.14'/>\n<Cube currency='GBP' rate='0.83210'/>\n</Cube>\n";

struct CrossCase {
    const char* what;
    std::string job;
    std::string values;
    std::string page;
    // The functions are compared for exact equality, so they divide and multiply in a fixed order;
    // an algebraically equal form could differ in the last bit.
    std::map<std::string, std::function<double()>> rate2;   // by Calc name; the others keep theirs
};

const CrossCase Cases[] = {
    {"a euro list crossed through the dollar, the mark and the euro as amounts of the page's euro",
     "DecimalMark=.\nCrossBase=EUR,USD',1\n",
     "DOLLAR=USD,0,1\nYEN=JPY',1,1\nPOUND=GBP',1,1\nMARK=1.95583 per EUR\nEURO=1 per eur\n", Ecb,
     {{"YEN", [] { return 164.14 / 1.0426 * 1.0; }},
      {"POUND", [] { return 0.83210 / 1.0426 * 1.0; }},
      {"MARK", [] { return 1.95583 * (1.0 / 1.0426); }},
      {"EURO", [] { return 1 * (1.0 / 1.0426); }}}},
    {"the mark as an amount of a Calc currency the page converts", "DecimalMark=.\n",
     "EURO=EUR,0,1\nDOLLAR=USD',1,1\nMARK=1.95583 per EURO\n", Ecb,
     {{"DOLLAR", [] { return 1.0426 * (0.92 / 1.0); }}, {"MARK", [] { return 1.95583 * 0.92; }}}},
    {"a list quoted the other way round (crowns per unit), crossed through the dollar's",
     "DecimalMark=,\nCrossBase=CZK,|USD|,1,/1\n", "DOLLAR=USD,0,1\nEURO=|EUR|,1,/1\nYEN=|JPY|,1,/100\n",
     "USA|dollar|1|USD|22,500\nEMU|euro|1|EUR|25,200\nJapan|yen|100|JPY|15,305\n",
     {{"EURO", [] { return 1 / 25.2 / (1 / 22.5) * 1.0; }}, {"YEN", [] { return 100 / 15.305 / (1 / 22.5) * 1.0; }}}},
    {"an amount of a currency that was not converted stays as it was", "DecimalMark=.\n",
     "EURO=EUR,0,1\nDOLLAR=USD',1,1\nPOUND=XXX',1,1\nMARK=2 per POUND\n", Ecb,
     {{"DOLLAR", [] { return 1.0426 * (0.92 / 1.0); }}}},
};

double Rate2(const std::string& env, int slot)
{
    // Decodes the stored number where it lies in the file's bytes, so env has to be a whole table
    // that reaches as far as this slot.
    return DecodeCalcReal(reinterpret_cast<const uint8_t*>(env.data()) + Rate2At(0x0120, slot));
}

TEST(Cross, RatesCrossedThroughTheBaseOrGivenAsAmountsAreThePagesNumbersWorkedOut)
{
    for (const CrossCase& c : Cases) {
        Scratch scratch;
        const Bytes original = Env();
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), original);
        scratch.Write(scratch.CPath("rates.txt"), c.page);
        scratch.Write(scratch.ConfigPath(), "[default]\nfile=c:rates.txt\n" + c.job + "[defaultV]\n" + c.values);
        RunResult trial = scratch.Run({"/T"});
        EXPECT_EQ(trial.status, 0) << c.what << "\n" << trial.out;
        // Empty standard input, so that a wait for a key meets the end of input and cannot hold up
        // the test.
        std::string none;
        RunResult run = scratch.Run({}, &none);
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        const std::string env = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
        const std::string before(original.begin(), original.end());
        // Goes through all slots and not just the expected ones, so that a rate changed by mistake
        // is noticed as well.
        for (const auto& [name, slot] : Slots) {
            auto expected = c.rate2.find(name);
            if (expected != c.rate2.end())
                EXPECT_EQ(Rate2(env, slot), expected->second()) << c.what << ": " << name;
            else
                EXPECT_EQ(Rate2(env, slot), Rate2(before, slot)) << c.what << ": " << name << " keeps its rate";
        }
        // The case is picked by words in its description; rewording that text would silently drop
        // this check.
        if (std::string(c.what).find("not converted") != std::string::npos)
            EXPECT_NE(run.err.find("Calc Entry not converted: MARK\n"), std::string::npos) << run.err;
    }
}

TEST(Cross, AnEntryOrACrossingThatCannotBeReadIsRefused)
{
    struct Refused {
        std::string job;
        std::string values;
        int status;
        std::string message;
    };
    // The first CrossBase lacks its amount and the second has a field too many. In the third EUR
    // is neither converted nor the page's crossing currency, so an amount of it has no value.
    // These end with status 3; the fourth entry is well formed and fails with 5 only when the page
    // turns out to have no CAD.
    const Refused cases[] = {
        {"CrossBase=EUR,USD'\n", "DOLLAR=USD,0,1\n", 3, "Bad CrossBase entry in section default: EUR,USD'\n"},
        {"CrossBase=EUR,USD',1,2\n", "DOLLAR=USD,0,1\n", 3, "Bad CrossBase entry in section default: EUR,USD',1,2\n"},
        {"", "DOLLAR=USD,0,1\nMARK=1.95583 per EUR\n", 3,
         "MARK=1.95583 per EUR names EUR, which gets no rate of its own in [defaultV]\n"},
        {"DecimalMark=.\nCrossBase=EUR,CAD',1\n", "DOLLAR=USD,0,1\nYEN=JPY',1,1\n", 5,
         "The number of the base currency DOLLAR (CAD') was not read: no rate can be crossed through it\n"},
    };
    for (const Refused& c : cases) {
        Scratch scratch;
        const Bytes original = Env();
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), original);
        scratch.Write(scratch.CPath("rates.txt"), Ecb);
        scratch.Write(scratch.ConfigPath(), "[default]\nfile=c:rates.txt\n" + c.job + "[defaultV]\n" + c.values);
        std::string none;
        RunResult run = scratch.Run({}, &none);
        EXPECT_EQ(run.status, c.status) << c.job << c.values << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused run must leave the table byte for byte as it was, including the case that
        // fails after the page has been read.
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), std::string(original.begin(), original.end())));
    }
}

}  // namespace
