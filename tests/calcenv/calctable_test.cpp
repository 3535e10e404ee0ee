/*
 * Checks the loading and storing of Calc's currency table on calc.env images built in memory and
 * written into a Scratch tree. The loader, the store or the whole program runs in a child and is
 * judged from outside, by exit status, printed text and the bytes left on disk. A failed load ends
 * with status 1, a failed store with status 6. Storing works on records that a load has filled, so
 * the store tests load first and then change records. Where a store succeeds, the expected file is
 * the original image with single fields patched.
 */
#include "calcenv/calcreal.h"
#include "calcenv/calctable.h"
#include "platform/sim/sim.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <unistd.h>

namespace {

// The position in the list is the slot: slot 1 is empty, so the names stand in slots 0, 2 and 3,
// and a loader that closed the gap would show other indexes. The byte E9 must pass through
// upper-casing unchanged.
const std::vector<CalcCurrency> ThreeCurrencies = {
    {"Dollar", "1", "1"}, {"", "", ""}, {"yen", "123", "124.5"}, {"Peso\xE9", "3.1", "3.2"},
};

std::string EnvPath(const Scratch& s) { return s.CPath("_dat/calc.env"); }
std::string BakPath(const Scratch& s) { return s.CPath("_dat/calc.bak"); }

// Loads in a child and prints what every slot holds.
RunResult LoadAndShow(const Scratch& scratch)
{
    return scratch.RunChild([] {
        SimSetConsoleInput("");
        CurrencyRecord records[CalcSlotCount];
        int count = LoadCalcCurrencies(records);
        printf("count %d\n", count);
        // An empty slot is printed only if a rate1 or a search text is left in it, so a correctly
        // cleared slot gives no line. The 17 digits tell any two different doubles apart.
        for (int i = 0; i < CalcSlotCount; i++)
            if (records[i].state != Empty || records[i].rate1 != 0 || records[i].searchText != nullptr)
                printf("%d %s %d %.17g %.17g\n", i, records[i].name, records[i].state, records[i].rate1, records[i].rate2);
    });
}

TEST(LoadCalcCurrencies, DecodesNamedSlotsUpperCasedAndWritesAnExactBackup)
{
    Scratch scratch;
    Bytes env = MakeCalcEnv(ThreeCurrencies);
    // An empty slot keeps whatever its rate fields hold, and loads as 0.
    Bytes one = CalcRealOf("5");
    // Puts a 5 into the rate1 field of nameless slot 1. If the loader decoded it, the output would
    // gain a line for slot 1.
    std::copy(one.begin(), one.end(), env.begin() + Rate1At(0x0120, 1));
    scratch.Write(EnvPath(scratch), env);
    RunResult r = LoadAndShow(scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    // The columns are slot, name, state, rate1 and rate2. 3.1 has no exact double, so 17 digits
    // show it as 3.1000000000000001.
    EXPECT_EQ(r.out, "count 3\n"
                     "0 DOLLAR 1 1 1\n"
                     "2 YEN 1 123 124.5\n"
                     "3 PESO\xE9 1 3.1000000000000001 3.2000000000000002\n");
    // The backup is compared with the whole image, so it must also hold the 5 in the empty slot,
    // which the records do not show.
    EXPECT_TRUE(SameBytes(scratch.Read(BakPath(scratch)), std::string(env.begin(), env.end())));
}

// Guards the shortcut of decoding once for both tables: 5 and 50 share their digits and differ
// only in the exponent, so a comparison that skipped that byte would give rate2 as 5.
TEST(LoadCalcCurrencies, EachRateIsItsOwnFieldsNumberWhereTheTwoTablesDifferInOneDigitByte)
{
    // The two tables differ in the exponent (byte 0), the last two digits (byte 4) or
    // the first digit (byte 12), or agree, in which case one decoding serves both.
    const std::vector<CalcCurrency> slots = {
        {"Exponent", "5", "50"}, {"Last", "1.2345678901234567", "1.2345678901234569"},
        {"First", "2.5", "3.5"}, {"Same", "0.642", "0.642"},
    };
    Scratch scratch;
    scratch.Write(EnvPath(scratch), MakeCalcEnv(slots));
    RunResult r = scratch.RunChild([&] {
        CurrencyRecord records[CalcSlotCount];
        LoadCalcCurrencies(records);
        // The comparison has no tolerance: decoding must give the very double that std::stod gives
        // for the same decimal text. Only mismatches are printed, so empty output means success.
        for (size_t i = 0; i < slots.size(); i++)
            if (records[i].rate1 != std::stod(slots[i].rate1) || records[i].rate2 != std::stod(slots[i].rate2))
                printf("%s: %.17g %.17g\n", slots[i].name.c_str(), records[i].rate1, records[i].rate2);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(LoadCalcCurrencies, NameWithoutTerminatorGivesItsFirst14Characters)
{
    Scratch scratch;
    Bytes env = MakeCalcEnv({{"Dollar", "1", "1"}}, 0);
    // Writes the 15 letters a to o, which leaves no zero byte to end the name. The loader must
    // keep a to n and drop the o.
    for (int k = 0; k < 15; k++)
        env[NameAt(0, 4) + k] = static_cast<unsigned char>('a' + k);
    scratch.Write(EnvPath(scratch), env);
    RunResult r = LoadAndShow(scratch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("4 ABCDEFGHIJKLMN 1 "), std::string::npos) << r.out;
}

struct LoadFailure {
    const char* what;
    std::function<void(Bytes&)> damage;   // applied to a good file; an emptied vector means size 0
    const char* message;
    // Whether the load got as far as replacing calc.bak before it refused the file. If so, the
    // backup holds the damaged image.
    bool backupWritten;
};

TEST(LoadCalcCurrencies, RefusesBadFilesWithStatus1AndLeavesThemAsTheyWere)
{
    // The flags show the order of the checks: an empty or 64 KB file is refused before the backup,
    // faulty contents after it. Five bytes cut into the magic, whose byte 5 is checked, so the
    // file counts as invalid; seven keep the magic but cut the two-byte base at offset 6, so it is
    // too short. A base of FFFF is 65535, which no file below 64 KB can reach with its tables.
    const LoadFailure failures[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "Memory allocation error\n", false},
        {"wrong magic", [](Bytes& b) { b[5] = '2'; }, "Invalid Calc Environment file c:\\_dat\\calc.env\n", true},
        {"five bytes", [](Bytes& b) { b.resize(5); }, "Invalid Calc Environment file c:\\_dat\\calc.env\n", true},
        {"seven bytes", [](Bytes& b) { b.resize(7); }, "Calc Environment file c:\\_dat\\calc.env is too short\n", true},
        {"tables past the end", [](Bytes& b) { b.resize(0x0120 + 1824); }, "Calc Environment file c:\\_dat\\calc.env is too short\n", true},
        {"base past the end", [](Bytes& b) { b[6] = 0xFF; b[7] = 0xFF; }, "Calc Environment file c:\\_dat\\calc.env is too short\n", true},
        {"64 KB", [](Bytes& b) { b.resize(65536, 0); }, "Calc Environment file c:\\_dat\\calc.env is too large\n", false},
        {"no currency", [](Bytes& b) { for (int i = 0; i < 21; i++) b[NameAt(0x0120, i)] = 0; },
         "No Currency Conversion data found in Calc.env\n", true},
    };
    for (const LoadFailure& f : failures) {
        Scratch scratch;
        Bytes env = MakeCalcEnv(ThreeCurrencies);
        f.damage(env);
        scratch.Write(EnvPath(scratch), env);
        // A known old backup makes both outcomes visible: it either survives or gives way to the
        // damaged image.
        scratch.Write(BakPath(scratch), std::string("old backup"));
        RunResult r = scratch.Run();
        EXPECT_EQ(r.status, 1) << f.what;
        EXPECT_EQ(r.err, std::string(f.message) + "Press any key to exit...") << f.what;
        EXPECT_TRUE(SameBytes(scratch.Read(EnvPath(scratch)), std::string(env.begin(), env.end()))) << f.what;
        EXPECT_TRUE(SameBytes(scratch.Read(BakPath(scratch)), f.backupWritten ? std::string(env.begin(), env.end()) : "old backup")) << f.what;
    }
}

TEST(LoadCalcCurrencies, ReportsEveryFileFailureWithItsMessage)
{
    struct Fault {
        FaultKind kind;
        const char* file;   // the file of the call that fails, none for an allocation
        // Which matching call fails, counted from 1. The two seek entries for calc.env need it:
        // the first and the second seek must both end in the read message.
        int nth;
        const char* message;
    };
    // The backup is written as calc.$$T and renamed into calc.bak's place: whatever fails
    // on the way, the old backup stays.
    const Fault faults[] = {
        {FaultOpen, "calc.env", 1, "Unable to open c:\\_dat\\calc.env\n"},
        {FaultSeek, "calc.env", 1, "Unable to read c:\\_dat\\calc.env\n"},
        {FaultAlloc, nullptr, 1, "Memory allocation error\n"},
        {FaultSeek, "calc.env", 2, "Unable to read c:\\_dat\\calc.env\n"},
        {FaultRead, "calc.env", 1, "Unable to read c:\\_dat\\calc.env\n"},
        {FaultOpen, "calc.$$T", 1, "Unable to create c:\\_dat\\calc.bak\n"},
        {FaultExists, "calc.bak", 1, "Unable to create c:\\_dat\\calc.bak\n"},
        {FaultWrite, "calc.$$T", 1, "Unable to write to c:\\_dat\\calc.bak\n"},
        {FaultSync, "calc.$$T", 1, "Unable to write to c:\\_dat\\calc.bak\n"},
        {FaultClose, "calc.$$T", 1, "Unable to write to c:\\_dat\\calc.bak\n"},
        {FaultRename, "calc.$$T", 1, "Unable to write to c:\\_dat\\calc.bak\n"},
        {FaultRename, "calc.$$$", 1, "Unable to write to c:\\_dat\\calc.bak\n"},
    };
    for (const Fault& f : faults) {
        Scratch scratch;
        Bytes env = MakeCalcEnv(ThreeCurrencies);
        scratch.Write(EnvPath(scratch), env);
        scratch.Write(BakPath(scratch), std::string("old backup"));
        RunResult r = scratch.RunChild([&] {
            SimSetConsoleInput("");
            // Aimed before the load, so that the count starts with the load's own calls. The
            // parent has already written both files by then.
            SimAimFault(f.kind, f.file, f.nth);
            CurrencyRecord records[CalcSlotCount];
            LoadCalcCurrencies(records);
        });
        EXPECT_EQ(r.status, 1) << f.message;
        EXPECT_EQ(r.err, std::string(f.message) + "Press any key to exit...");
        EXPECT_TRUE(SameBytes(scratch.Read(EnvPath(scratch)), std::string(env.begin(), env.end())));
        EXPECT_EQ(scratch.Read(BakPath(scratch)), "old backup") << f.message;
        // Neither working name may remain, whichever step failed.
        EXPECT_FALSE(scratch.Exists(scratch.CPath("_dat/calc.$$T"))) << f.message;
        EXPECT_FALSE(scratch.Exists(scratch.CPath("_dat/calc.$$$"))) << f.message;
    }
    // Here nothing is simulated: calc.env does not exist, and the whole program must give the same
    // message as the simulated open failure.
    Scratch missing;
    RunResult r = missing.Run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open c:\\_dat\\calc.env\nPress any key to exit...");
}

TEST(StoreCalcCurrencies, ReencodesOnlyConvertedSlotsAndKeepsEveryOtherByte)
{
    Scratch scratch;
    // All 21 slots are laid out so that the last one, slot 20, can be used; its rate field borders
    // on the names.
    std::vector<CalcCurrency> slots(21, CalcCurrency{"", "", ""});
    slots[0] = {"Dollar", "1", "1"};
    slots[5] = {"Pound", "0.642", "0.642"};
    slots[20] = {"Euro", "0.9", "0.9"};
    slots[7] = {"Krona", "7", "7"};
    Bytes env = MakeCalcEnv(slots, 0);
    scratch.Write(EnvPath(scratch), env);
    RunResult r = scratch.RunChild([] {
        CurrencyRecord records[CalcSlotCount];
        LoadCalcCurrencies(records);
        records[5].state = Converted;
        records[5].rate1 = 0.5;
        records[5].rate2 = 2.5;
        records[20].state = Converted;
        records[20].rate1 = 1234.5678;
        records[20].rate2 = 1e20;
        records[7].state = Converted;   // both rates the same: one encoding for both tables
        records[7].rate1 = records[7].rate2 = 0.123456789;
        records[0].rate1 = 99;   // not converted: never written
        StoreCalcCurrencies(records);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected image starts as a copy and gets six fields from decimal text, two for each
    // converted slot. Slot 0 gets none, so its 99 must not reach the file.
    Bytes expected = env;
    PutCalcReal(&expected, Rate1At(0, 5), "0.5");
    PutCalcReal(&expected, Rate2At(0, 5), "2.5");
    PutCalcReal(&expected, Rate1At(0, 20), "1234.5678");
    PutCalcReal(&expected, Rate2At(0, 20), "1e20");
    PutCalcReal(&expected, Rate1At(0, 7), "0.123456789");
    PutCalcReal(&expected, Rate2At(0, 7), "0.123456789");
    std::string written = scratch.Read(EnvPath(scratch));
    // The loop below indexes both images by the old size, so a shorter file has to stop the test
    // here.
    ASSERT_EQ(written.size(), env.size());
    size_t changed = 0;
    for (size_t i = 0; i < env.size(); i++) {
        EXPECT_EQ(static_cast<unsigned char>(written[i]), expected[i]) << "offset " << i;
        changed += written[i] != static_cast<char>(env[i]);
    }
    // Ensures that the store really altered the file: without it, the comparison would also pass
    // if neither the store nor PutCalcReal changed anything.
    EXPECT_GE(changed, 8u);
    EXPECT_EQ(written[NameAt(0, 0)], 'D');   // slot 20's byte 13 is the first byte of name 0
}

TEST(StoreCalcCurrencies, FailsWithStatus6AndLeavesTheFileAsItWas)
{
    struct Case {
        const char* what;
        // Runs in the child after the load and before the store; null for the cases that rely on a
        // simulated fault.
        std::function<void(const Scratch&)> between;
        // FaultKindCount means that no fault is simulated, since the case damages the real file
        // instead.
        FaultKind kind;
        const char* file;   // the file of the call that fails
        const char* message;
    };
    // A calc.env that cannot be opened and a new image that cannot be created share the open
    // message; every later step gives the write message.
    const Case cases[] = {
        {"deleted", [](const Scratch& s) { unlink(EnvPath(s).c_str()); }, FaultKindCount, nullptr, "Unable to open c:\\_dat\\calc.env\n"},
        {"made read-only", [](const Scratch& s) { chmod(EnvPath(s).c_str(), 0444); }, FaultKindCount, nullptr,
         "Unable to open c:\\_dat\\calc.env\n"},
        {"the new image cannot be created", nullptr, FaultOpen, "calc.$$T", "Unable to open c:\\_dat\\calc.env\n"},
        {"write fails", nullptr, FaultWrite, "calc.$$T", "Unable to write to c:\\_dat\\calc.env\n"},
        {"the flush to the disk fails", nullptr, FaultSync, "calc.$$T", "Unable to write to c:\\_dat\\calc.env\n"},
        {"close fails", nullptr, FaultClose, "calc.$$T", "Unable to write to c:\\_dat\\calc.env\n"},
        {"the whole image's rename fails", nullptr, FaultRename, "calc.$$T", "Unable to write to c:\\_dat\\calc.env\n"},
        {"the old permission bits cannot be given", nullptr, FaultChmod, "calc.$$$", "Unable to write to c:\\_dat\\calc.env\n"},
        {"the replacement fails", nullptr, FaultRename, "calc.$$$", "Unable to write to c:\\_dat\\calc.env\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.Write(EnvPath(scratch), MakeCalcEnv(ThreeCurrencies));
        RunResult r = scratch.RunChild([&] {
            SimSetConsoleInput("");
            CurrencyRecord records[CalcSlotCount];
            LoadCalcCurrencies(records);
            records[0].state = Converted;   // a rewrite that would change the file
            records[0].rate1 = records[0].rate2 = 4.5;
            if (c.between)
                c.between(scratch);
            // Must come after the load: the load writes its backup through calc.$$T too, so a
            // fault aimed earlier would strike there and end the child with status 1 instead of 6.
            if (c.kind != FaultKindCount)
                SimAimFault(c.kind, c.file, 1);
            StoreCalcCurrencies(records);
        });
        EXPECT_EQ(r.status, 6) << c.what;
        EXPECT_EQ(r.err, std::string(c.message) + "Press any key to exit...") << c.what;
        // The case is recognised by its label, so changing the text "deleted" in the table means
        // changing it here too. The read-only case also has a between function but must keep its
        // file.
        if (c.between && std::string(c.what) == "deleted") {
            EXPECT_FALSE(scratch.Exists(EnvPath(scratch))) << "no new file may be created";
        } else {
            // Building the image again from the same currencies gives the bytes written before the
            // load.
            Bytes env = MakeCalcEnv(ThreeCurrencies);
            EXPECT_TRUE(SameBytes(scratch.Read(EnvPath(scratch)), std::string(env.begin(), env.end())))
                << c.what << ": Calc's file stays as it was";
        }
        EXPECT_FALSE(scratch.Exists(scratch.CPath("_dat/calc.$$$"))) << c.what;
        EXPECT_FALSE(scratch.Exists(scratch.CPath("_dat/calc.$$T"))) << c.what;
    }
}

}  // namespace
