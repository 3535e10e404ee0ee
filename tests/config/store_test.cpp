/*
 * Drives a configuration store that is reached through free functions and so is shared by the
 * whole process, and checks it mostly by the bytes that a save writes. The fixture writes text to
 * a scratch file, loads it, saves to a second file and reads that back. Loaded entries stay until
 * FreeConfig, so loops free between cases, and the leak checks count live allocations only after
 * that call. Injected faults stand in for failing reads, writes and allocations. The allocation
 * tests run in a child process, because running out of memory ends the program.
 */
#include "config/store.h"
#include "platform/sim/sim.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

class Store : public ::testing::Test {
protected:
    // The store is not a member of the fixture, so entries left by one test would still be there
    // in the next if they were not freed here.
    void TearDown() override { FreeConfig(); }
    // Loads text as a file, then gives what a save writes.
    std::string LoadAndSave(const std::string& text)
    {
        Load(text);
        return Save();
    }
    // Does not free what an earlier call loaded; a caller that wants a fresh store calls
    // FreeConfig first.
    void Load(const std::string& text)
    {
        scratch.Write(In(), text);
        LoadConfigFile(scratch.Own(In()).c_str());
    }
    // Expects the save to succeed, which it reports as 1. Tests of a failing save call
    // SaveConfigFile themselves and expect 0.
    std::string Save()
    {
        EXPECT_EQ(SaveConfigFile(scratch.Own(Out()).c_str()), 1);
        return scratch.Read(Out());
    }
    std::string In() const { return scratch.root + "/in.cfg"; }
    std::string Out() const { return scratch.root + "/out.cfg"; }
    Scratch scratch;
};

TEST_F(Store, SavesEveryLineNormalised)
{
    struct Case {
        const char* what;
        std::string in;
        std::string saved;
    };
    const std::string long300(300, 'L');
    // The first '=' splits a line and an empty key is dropped on saving, so "=only value" comes
    // out as "only value". "==D" has the value "=D" and must keep both signs: saved as "=D" it
    // would read back as plain "D". Quotes follow the same rule: 'v' loses them, while '  v  '
    // keeps them because its spaces would be trimmed at the next load.
    const Case cases[] = {
        {"white space at the ends and around '='", " \tkey  =  some value \t\n  plain  line \n", "key=some value\r\nplain  line\r\n"},
        {"quotes", "a='v'\nb='\nc=''\nd='x\ne=\"q\"\n", "a=v\r\nb='\r\nc=\r\nd='x\r\ne=\"q\"\r\n"},
        {"quotes that carry meaning are kept", "a='  v  '\nb=''q''\n'  p  '\n'[x]'\n",
         "a='  v  '\r\nb=''q''\r\n'  p  '\r\n'[x]'\r\n"},
        {"further '=' stay in the value", "k=a=b\n=only value\n", "k=a=b\r\nonly value\r\n"},
        {"a line beginning with '=' keeps the '=' of its value", "==D\n=a=b\n=' x=y '\n", "==D\r\n=a=b\r\n=' x=y '\r\n"},
        {"no comment syntax", ";CalcName=FileName,numbers,factor\n; note\n# x\nk=v ; tail\n",
         ";CalcName=FileName,numbers,factor\r\n; note\r\n# x\r\nk=v ; tail\r\n"},
        {"headers", "[]\n[\n[a] x\n  [ sp ]  \n['q']\n[a=b]\n[x]\n", "[]\r\n[\r\n[a] x\r\n[ sp ]\r\n['q']\r\n[a=b]\r\n[x]\r\n"},
        {"a plain line naming its section is a header", "[S]\nS\nk=1\n", "[S]\r\n[S]\r\nk=1\r\n"},
        {"a key line that would read back as a header keeps its quotes", "[a='[x]'\n[b=x]y\n", "[a='[x]'\r\n[b=x]y\r\n"},
        {"300 characters are two lines", long300 + "\nnext\n", long300.substr(0, 255) + "\r\n" + long300.substr(255) + "\r\nnext\r\n"},
        {"a line of exactly 255 characters is one line", long300.substr(0, 255) + "\nnext\n",
         long300.substr(0, 255) + "\r\nnext\r\n"},
        {"CR dropped, Ctrl-Z ends the lines, and it and what follows it are kept as they stand",
         "a\r\r\nb\r\nc\x1a" "EURO=EUR,1,1\r\n", "a\r\nb\r\nc\r\n\x1a" "EURO=EUR,1,1\r\n"},
        {"a Ctrl-Z at the very end is kept", "a\n\x1a", "a\r\n\x1a"},
        {"the bytes after a NUL in a line are kept, after the line's normalised text",
         std::string(" k = v \0 x\0y \nnext\n", 19), std::string("k=v\0 x\0y \r\nnext\r\n", 17)},
        {"no final line end", "a\nb", "a\r\nb\r\n"},
        {"empty file", "", ""},
        {"blank lines", "\n\n[s]\n\n", "\r\n\r\n[s]\r\n\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadAndSave(c.in), c.saved) << c.what;
        // Freed ahead of the count below, which would otherwise see the entries still in use as
        // well as leaked ones.
        FreeConfig();
        EXPECT_EQ(SimLiveAllocations(), 0) << c.what;
        // The saved form must be a fixed point: if a second pass changed it, a file would drift a
        // little with every load and save.
        EXPECT_EQ(LoadAndSave(c.saved), c.saved) << c.what << ": a saved file saves the same again";
        FreeConfig();
    }
}

// A plain line equal to its section's text is normally saved in brackets, as "[S]" followed by "S"
// shows in the cases above. Here the first line equals the path, which is the section text of the
// lines ahead of the first header, and it must still come out bare.
TEST_F(Store, ALineAheadOfTheFirstHeaderIsNeverWrittenAsAHeader)
{
    // Those lines belong to the file's own entry, whose section text is the file's path.
    const std::string text = In() + "\n[a]\nk=1\n";
    EXPECT_EQ(LoadAndSave(text), In() + "\r\n[a]\r\nk=1\r\n");
}

TEST_F(Store, LooksUpByExactSectionAndKeyFirstMatchWinning)
{
    Load("top=1\n[a]\nfile=x ; kept\nfile=second\nFile=upper\n[ sp ]\nk=blank\n[a]\nlate=2\n[b]\nk='q'\n[ h = 'v' ]\n");
    struct Case {
        const char* section;
        const char* key;
        const char* found;
    };
    // Names match by case and by blanks: "A" does not find [a], and "sp" does not find [ sp ]. The
    // key "late" stands only in the second [a], so a search must go on past the first run of a
    // section. "top" precedes the first header and belongs to no bracketed section.
    const Case cases[] = {
        {"a", "file", "x ; kept"}, {"a", "File", "upper"}, {"A", "file", nullptr}, {"a", "top", nullptr},
        {"sp", "k", nullptr},      {" sp ", "k", "blank"}, {"a", "late", "2"},     {"b", "k", "q"},
        {"b", "missing", nullptr}, {" h = 'v' ", "h", "v"},   // a header reads as a line of its own section
    };
    for (const Case& c : cases) {
        // A null default makes a missing key distinguishable from any value that the file could
        // hold.
        const char* value = LookupConfigString(c.section, c.key, nullptr);
        if (c.found == nullptr)
            EXPECT_EQ(value, nullptr) << c.section << "/" << c.key;
        else
            EXPECT_STREQ(value, c.found) << c.section << "/" << c.key;
    }
    EXPECT_STREQ(LookupConfigString("a", "missing", "fallback"), "fallback");
}

TEST_F(Store, FindsManyKeysInOneWalkAsOneLookupEachFindsThem)
{
    // Keys of one first letter, a key asked twice, a key thrice in the section (two runs
    // of it, another section between) and keys only elsewhere.
    Load("top=1\n[v]\nCAD=1\nCHF=2\nCAD=3\n[w]\nCNY=9\nCHF=8\n[v]\nCNY=4\nCAD=5\n=plain\n");
    // "C" is only the beginning of other keys and must not match them. "EUR" is nowhere in the
    // file, and "top" lies outside the three sections asked for.
    const char* const keys[] = {"CAD", "CHF", "CNY", "CHF", "top", "EUR", "C"};
    const int count = sizeof keys / sizeof keys[0];
    for (const char* section : {"v", "w", "x"}) {
        ConfigKeyFinding found[count];
        FindConfigKeys(section, keys, count, found);
        for (int k = 0; k < count; k++) {
            const char* value;
            int16_t line, laterLine;
            // The outputs start unset, so comparing them for an absent key relies on the search
            // filling them in even when it finds nothing.
            int16_t entries = FindConfigKey(section, keys[k], 2, &value, &line, &laterLine);
            EXPECT_EQ(found[k].count, entries) << section << "/" << keys[k];
            // Both are character pointers, so this compares addresses: the two searches must give
            // the same stored text, not merely equal text.
            EXPECT_EQ(found[k].value, value) << section << "/" << keys[k];
            EXPECT_EQ(found[k].line, line) << section << "/" << keys[k];
            EXPECT_EQ(found[k].laterLine, laterLine) << section << "/" << keys[k];
        }
        // A lookup after the walk still sees the section from its first entry, the header.
        EXPECT_STREQ(LookupConfigString(section, "", "none"), std::string(section) == "x" ? "none" : section);
        // Entry 0 is the file's own, "top" is 1 and the first [v] is 2, which puts the CAD lines
        // at 3, 5 and 11. The count is nevertheless 2, and laterLine names the second of them. CNY
        // must give 4 from the later run of v, not the 9 under w.
        if (std::string(section) == "v") {
            EXPECT_EQ(found[0].count, 2);
            EXPECT_EQ(found[0].line, 3);
            EXPECT_EQ(found[0].laterLine, 5);
            EXPECT_STREQ(found[2].value, "4");
        }
    }
}

TEST_F(Store, ReadsIntegersInTheirPrefixBaseAndKeepsTheLow16Bits)
{
    Load("[n]\nempty=\nsp=12 text\ntab=12\ttext\nsemi=12;text\npoint=1.5\nword=abc\nhex=0x10\noct=010\n"
         "bad8=09\nbig=65537\nneg16=40000\nneg=-5\nwrap=4294967297\nlead=;x\nhexonly=0x\nplus=+7\n");
    struct Case {
        const char* key;
        int16_t value;
    };
    // A number may be followed by a blank, a tab or ';', but "1.5" and "09" stop at another
    // character and give the default. An empty value, or one starting with ';', gives 0 and not
    // the default. Only the low 16 bits stay, read as signed: 65537 is 65536 + 1 and gives 1, and
    // 40000 - 65536 gives -25536.
    const Case cases[] = {
        {"empty", 0}, {"sp", 12},     {"tab", 12},  {"semi", 12},     {"point", -99},   {"word", -99},
        {"hex", 16},  {"oct", 8},     {"bad8", -99}, {"big", 1},      {"neg16", -25536}, {"neg", -5},
        {"wrap", 1},  {"lead", 0},    {"hexonly", -99}, {"plus", 7},  {"missing", -99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupConfigInt("n", c.key, -99), c.value) << c.key;
}

TEST_F(Store, AddsKeysAfterTheLastKeyLineOfTheSectionsFirstRun)
{
    struct Case {
        const char* what;
        std::string in;
        const char* section;
        const char* key;
        // 1 replaces the first entry with this key, or adds one if there is none; 2 adds in either
        // case.
        int16_t mode;
        std::string saved;
        const char* found = "v";   // what a lookup of the key gives afterwards
    };
    // In the first case "n" goes right after "k=1", so the comment and blank line that lead up to
    // [b] stay next to it. With no key line in the section it goes right after the header. A
    // header that holds '=', such as [b=c], must not be taken for a key line, or the new key would
    // land beyond it. In the last case the lookup still gives "1", since the older entry comes
    // first.
    const Case cases[] = {
        {"ahead of the closing comment and blank line", "[a]\nk=1\n;c\n\n[b]\nx=2\n", "a", "n", 2,
         "[a]\r\nk=1\r\nn=v\r\n;c\r\n\r\n[b]\r\nx=2\r\n"},
        {"at the end of the last section", "[a]\nk=1\n;c\n", "a", "n", 2, "[a]\r\nk=1\r\nn=v\r\n;c\r\n"},
        {"a new section at the end", "[a]\nk=1\n", "z", "n", 2, "[a]\r\nk=1\r\n[z]\r\nn=v\r\n"},
        {"the first run of a section that occurs twice", "[a]\nk=1\n[b]\n[a]\nm=2\n", "a", "n", 2,
         "[a]\r\nk=1\r\nn=v\r\n[b]\r\n[a]\r\nm=2\r\n"},
        {"a section without key lines", "[p]\nq=1\n[a]\n;only comments\n\n[b]\nx=2\n", "a", "n", 2,
         "[p]\r\nq=1\r\n[a]\r\nn=v\r\n;only comments\r\n\r\n[b]\r\nx=2\r\n"},
        {"the next header holds '='", "[a]\nk=1\n[b=c]\nx=2\n", "a", "n", 2, "[a]\r\nk=1\r\nn=v\r\n[b=c]\r\nx=2\r\n"},
        {"the section's header holds '='", "[a=b]\n;c\n[z]\n", "a=b", "n", 2, "[a=b]\r\nn=v\r\n;c\r\n[z]\r\n"},
        {"replace changes only the first", "[a]\nk=1\nk=2\n", "a", "k", 1, "[a]\r\nk=v\r\nk=2\r\n"},
        {"replace of a missing key adds it", "[a]\nk=1\n", "a", "n", 1, "[a]\r\nk=1\r\nn=v\r\n"},
        {"add mode adds even when the key exists", "[a]\nk=1\n", "a", "k", 2, "[a]\r\nk=1\r\nk=v\r\n", "1"},
    };
    for (const Case& c : cases) {
        Load(c.in);
        LookupConfigString(c.section, "k", nullptr);   // a lookup of the section ahead of the change
        SetConfigEntry(c.section, c.key, "v", c.mode);
        EXPECT_STREQ(LookupConfigString(c.section, c.key, nullptr), c.found) << c.what;
        EXPECT_EQ(Save(), c.saved) << c.what;
        // Entries are numbered from 0 without gaps, so an insertion has to renumber those behind
        // it, and it must set the links in both directions.
        int16_t expected = 0;
        for (ConfigEntry* e = FirstConfigEntry(); e != nullptr; e = e->next) {
            EXPECT_EQ(e->line, expected++) << c.what;
            if (e->next != nullptr)
                EXPECT_EQ(e->next->prev, e) << c.what;
        }
        // The saved file reads back with the new key inside its own section.
        FreeConfig();
        Load(c.saved);
        EXPECT_STREQ(LookupConfigString(c.section, c.key, nullptr), c.found) << c.what;
        FreeConfig();
        EXPECT_EQ(SimLiveAllocations(), 0) << c.what;
    }
}

TEST_F(Store, AnEmptyStoreTakesANewSectionAndSavesAnEmptyFileOtherwise)
{
    EXPECT_EQ(Save(), "");
    SetConfigEntry("s", "k", "v", 2);
    EXPECT_EQ(Save(), "[s]\r\nk=v\r\n");
    // The store already holds [s] at this point, so a failed load that cleared it or added an
    // entry would show in the next save.
    LoadConfigFile(scratch.Own(scratch.root + "/absent.cfg").c_str());
    EXPECT_EQ(Save(), "[s]\r\nk=v\r\n") << "a file that cannot be opened leaves the store as it was";
    EXPECT_EQ(SaveConfigFile(scratch.Own(scratch.root + "/no/such/folder.cfg").c_str()), 0);
}

TEST_F(Store, NeverSavesAFileWhoseLoadWasCutShortAndKeepsTheOldFileWhenASaveFails)
{
    // Section b stands past the first blocks the file is read in, and its read fails.
    const std::string text = "[a]\nk=1\n" + std::string(2000, ';') + "\n[b]\nx=2\n";
    // Section b starts at byte 2009, after 8 bytes of [a] and its key, 2000 semicolons and a line
    // end, so the part read before the error holds section a but not b.
    scratch.Write(In(), text);
    SimClearFaults();
    SimAimFault(FaultRead, "in.cfg", 1, true, 1024);
    LoadConfigFile(scratch.Own(In()).c_str());
    // Cleared before the save, so that its refusal can only come from the incomplete load and not
    // from a fault that is still armed.
    SimClearFaults();
    EXPECT_STREQ(LookupConfigString("a", "k", nullptr), "1");
    EXPECT_EQ(LookupConfigString("b", "x", nullptr), nullptr) << "the load stopped at the read error";
    SetConfigEntry("a", "n", "v", 2);
    // Saving over the source file here would lose section b for good, so the call must return 0
    // and leave every byte as it was.
    EXPECT_EQ(SaveConfigFile(scratch.Own(In()).c_str()), 0);
    EXPECT_EQ(scratch.Read(In()), text);
    FreeConfig();

    // Fails a save at opening, writing, closing and renaming in turn. The original has bare line
    // feeds and no "n=v", so even a partly replaced file would differ from the text.
    for (FaultKind kind : {FaultOpen, FaultWrite, FaultClose, FaultRename}) {
        LoadConfigFile(scratch.Own(In()).c_str());
        SetConfigEntry("a", "n", "v", 2);
        SimFailNth(kind, 1, true);
        EXPECT_EQ(SaveConfigFile(scratch.Own(In()).c_str()), 0) << kind;
        SimClearFaults();
        EXPECT_EQ(scratch.Read(In()), text) << kind;
        // Neither of these working names may be left beside the configuration file after a failed
        // save.
        EXPECT_FALSE(scratch.Exists(scratch.root + "/in.$$$")) << kind;
        EXPECT_FALSE(scratch.Exists(scratch.root + "/in.$$T")) << kind;
        FreeConfig();
    }
}

// Runs a load, an insertion and a save in a child with the nth allocation failing.
RunResult RunWithAllocationFailing(const Scratch& scratch, int nth, bool giveUp)
{
    return scratch.RunChild([&] {
        // Static because the callback below captures nothing and can therefore name only variables
        // of static duration.
        static std::string savedAt;
        savedAt = scratch.Own(scratch.root + "/atexit.cfg");
        SimSetConsoleInput("");
        if (giveUp) {
            // A handler that returns 0 declines to help, so the failed allocation comes back to
            // the store's own code, which then ends the run with its own message. Without a
            // handler the run ends with status 99.
            InstallMemFailHandler([](uint16_t) -> int16_t { return 0; });
            // Whatever the end, the store is whole and frees to nothing.
            AtPartEnd([] {
                SaveConfigFile(savedAt.c_str());
                FreeConfig();
                printf("live %d\n", static_cast<int>(SimLiveAllocations()));
            });
        }
        // Armed after the setup above, so that the setup's allocations do not use up the count and
        // n = 1 means the first one from the load onward.
        SimFailNth(FaultAlloc, nth, false);
        LoadConfigFile(scratch.Own(scratch.root + "/in.cfg").c_str());
        SetConfigEntry("a", "n", "v", 2);
        SetConfigEntry("new", "k", "v", 2);
        SaveConfigFile(scratch.Own(scratch.root + "/out.cfg").c_str());
        // Reached only if no failure ended the run. "injected 0" then tells the parent that n is
        // larger than the number of allocations made, which is where its loop stops.
        printf("injected %d\n", static_cast<int>(SimInjectedCount()));
        EndPart(0);
    });
}

TEST(StoreMemory, RunningOutEndsWithStatus99AtEveryAllocation)
{
    Scratch scratch;
    scratch.Write(scratch.root + "/in.cfg", std::string("[a]\nk=1\n[b]\nx=2\n"));
    int n = 1;
    for (;; n++) {
        RunResult r = RunWithAllocationFailing(scratch, n, false);
        if (r.status == 0) {
            EXPECT_EQ(r.out, "injected 0\n");
            break;
        }
        EXPECT_EQ(r.status, 99) << "allocation " << n;
        EXPECT_EQ(r.err, "Fatal error: PalMemFail: Out of memory !\n") << "allocation " << n;
        // Bounds the loop in case the child never reaches a run without a failure.
        ASSERT_LT(n, 100);
    }
}

TEST(StoreMemory, AHandlerThatGivesUpEndsTheRunWithNothingLeakedOrHalfLinked)
{
    Scratch scratch;
    scratch.Write(scratch.root + "/in.cfg", std::string("[a]\nk=1\n[b]\nx=2\n"));
    std::set<std::string> seen;
    for (int n = 1;; n++) {
        RunResult r = RunWithAllocationFailing(scratch, n, true);
        ASSERT_LT(n, 100);
        if (r.status == 0) {
            EXPECT_EQ(r.out, "injected 0\nlive 0\n");
            break;
        }
        // Only the end callback has printed: the "injected" line is missing because the run ended
        // before it, and the store freed down to nothing.
        EXPECT_EQ(r.out, "live 0\n") << "allocation " << n;
        // An insertion that runs out ends with status 255, while the load and the append end with
        // 1, each with its own message.
        if (r.status == 255)
            EXPECT_EQ(r.err, "out of mem in InsertConfigEntry\n") << "allocation " << n;
        else if (r.err.find("AddConfigEntry") != std::string::npos)
            EXPECT_EQ(r.err, "Fatal error: Out of mem in AddConfigEntry\n\n") << "allocation " << n;
        else
            EXPECT_EQ(r.err, "Fatal error: Out of mem in LoadConfigFile\n\n") << "allocation " << n;
        if (r.status != 255)
            EXPECT_EQ(r.status, 1) << "allocation " << n;
        // Collects the distinct messages, so that the final check can prove that the sweep over n
        // failed in all three places and not just in one.
        seen.insert(r.err);
        // What the store held when the run ended is a whole file of whole lines.
        std::string saved = scratch.Read(scratch.root + "/atexit.cfg");
        // The input has no blank lines, so an empty line in the saved file would mean an entry
        // that was linked in before its text was set.
        EXPECT_EQ(saved.find("\r\n\r\n"), std::string::npos) << saved;
    }
    EXPECT_EQ(seen.size(), 3u) << "the load, the append and the insertion ends were all reached";
}

}  // namespace
