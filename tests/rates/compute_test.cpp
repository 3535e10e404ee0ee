/*
 * Checks how ComputeRates turns the numbers read from a page into the two rates of each converted
 * currency, working in place on an array of CalcSlotCount records. The first record in the Base
 * state supplies the rates and the factor that the Converted ones are computed from, and the other
 * records must come out unchanged. Bad base rates or results end the process, so those cases run
 * in a child whose status and error text are compared.
 */
#include "platform/sim/sim.h"
#include "rates/compute.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

CurrencyRecord Record(int16_t state, double rate1, double rate2, double factor = 1, double value = 0)
{
    CurrencyRecord r;
    // Clears the fields that have no parameter here, among them reversed, so a record is read the
    // usual way unless a test says otherwise.
    memset(&r, 0, sizeof r);
    strcpy(r.name, "X");
    r.state = state;
    r.rate1 = rate1;
    r.rate2 = rate2;
    r.factor = factor;
    r.value = value;
    return r;
}

TEST(ComputeRates, SetsConvertedRatesRelativeToTheFirstBase)
{
    CurrencyRecord records[CalcSlotCount];
    for (CurrencyRecord& r : records)
        r = Record(Empty, 0, 0);
    records[0] = Record(Configured, 7, 8);            // text not found: unchanged
    // This record stands before the base, so the base has to be found before any rate is set. With
    // value 1.5 and base factor 1 it gets 1.5 * 4 = 6 as rate2 and 1.5 * 2 = 3 as rate1, the same
    // as slot 4.
    records[1] = Record(Converted, 9, 9, 5, 1.5);     // its own factor takes no part
    records[2] = Record(Base, 2, 4, 1, 123);          // the base's own value takes no part
    records[3] = Record(Base, 3, 3, 7);               // a further base: unchanged
    records[4] = Record(Converted, 0, 0, 1, 1.5);
    records[5] = Record(InCalc, 6, 6);
    records[6] = Record(Converted, 0, 0, 1, 1.0);     // value equal to the base factor
    ComputeRates(records);
    EXPECT_EQ(records[0].rate1, 7);
    EXPECT_EQ(records[0].rate2, 8);
    EXPECT_EQ(records[1].rate2, 6);
    EXPECT_EQ(records[1].rate1, 3);
    EXPECT_EQ(records[4].rate2, 6);
    EXPECT_EQ(records[4].rate1, 3);
    EXPECT_EQ(records[2].rate1, 2);
    EXPECT_EQ(records[3].rate1, 3);
    EXPECT_EQ(records[5].rate1, 6);
    EXPECT_EQ(records[6].rate2, 4);
    EXPECT_EQ(records[6].rate1, 2);

    // The value is divided by the base's factor first: 1.5 / 2 * 4 = 3 and 1.5 / 2 * 2 = 1.5.
    // These numbers are exact in binary, so plain equality will do.
    records[2].factor = 2;
    records[4] = Record(Converted, 0, 0, 1, 1.5);
    ComputeRates(records);
    EXPECT_EQ(records[4].rate2, 3);
    EXPECT_EQ(records[4].rate1, 1.5);
}

TEST(ComputeRates, AReversedRateIsTheBasesPriceOfItsAmount)
{
    CurrencyRecord records[CalcSlotCount];
    for (CurrencyRecord& r : records)
        r = Record(Empty, 0, 0);
    records[0] = Record(Base, 2, 4, 1);
    records[1] = Record(Converted, 0, 0, 100, 25);   // 25 base units buy 100 of it: 4 per base unit
    records[1].reversed = true;
    records[2] = Record(Converted, 0, 0, 1, 25);     // the same number read the usual way
    // One divided by 0.5 gives 2 per base unit, hence 2 * 4 = 8 and 2 * 2 = 4.
    records[3] = Record(Converted, 0, 0, 1, 0.5);    // and reversed with an amount of 1
    records[3].reversed = true;
    ComputeRates(records);
    EXPECT_EQ(records[1].rate2, 16);   // 4 per base unit, times the base's rate2
    EXPECT_EQ(records[1].rate1, 8);
    EXPECT_EQ(records[2].rate2, 100);
    EXPECT_EQ(records[3].rate2, 8);
    EXPECT_EQ(records[3].rate1, 4);

    records[0].factor = 2;   // the base's factor still scales the number read
    records[1] = Record(Converted, 0, 0, 100, 25);
    records[1].reversed = true;
    ComputeRates(records);
    // The number read becomes 25 / 2 = 12.5, and 100 / 12.5 = 8 per base unit, times 4 is 32. A
    // larger base factor thus raises a reversed rate, where it lowers an ordinary one.
    EXPECT_EQ(records[1].rate2, 32);
}

TEST(ComputeRates, RefusesBaseRatesOrResultsThatCalcCannotHold)
{
    struct Case {
        double rate1, rate2, factor, value;
        const char* message;
    };
    // The first three fail on the base itself: a zero or infinite rate. In the fourth, 1e300 *
    // 1e10 overflows a double; in the fifth, 1e-300 * 1e-30 falls below the smallest one and
    // becomes zero, while rate2 would still be usable.
    const Case cases[] = {
        {0, 4, 1, 1, "Base currency USD has no usable rates in Calc.env (0.000000, 4.000000)\n"},
        {2, 0, 1, 1, "Base currency USD has no usable rates in Calc.env (2.000000, 0.000000)\n"},
        {HUGE_VAL, 1, 1, 1, "Base currency USD has no usable rates in Calc.env (inf, 1.000000)\n"},
        {1, 1e300, 1, 1e10, "Rate of EUR relative to base currency USD is out of range\n"},
        {1e-300, 1, 1, 1e-30, "Rate of EUR relative to base currency USD is out of range\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        RunResult r = scratch.RunChild([&] {
            // With no keys to read, the wait after the message returns at once and the child can
            // end.
            SimSetConsoleInput("");
            CurrencyRecord records[CalcSlotCount];
            for (CurrencyRecord& rec : records)
                rec = Record(Empty, 0, 0);
            records[0] = Record(Base, c.rate1, c.rate2, c.factor);
            strcpy(records[0].name, "USD");
            records[1] = Record(Converted, 0, 0, 1, c.value);
            strcpy(records[1].name, "EUR");
            ComputeRates(records);
        });
        EXPECT_EQ(r.status, 7) << c.message;
        EXPECT_EQ(r.err, std::string(c.message) + "Press any key to exit...");
    }
}

}  // namespace
