/*
 * Checks the palmtop guard on a simulated machine: the model told from the BIOS answer, the search
 * for a running Calc, the injected keys, and the whole check with its messages and exit status.
 * The helpers poke interrupt vectors and task entries into simulated memory, and the functions
 * under test then find them there. This state outlives a single call, so the fixture resets it
 * before and after a test. CheckPalmtop can end the process, so its tests run it in a child and
 * compare status and output.
 */
#include "platform/sim/sim.h"
#include "platform/platform.h"
#include "run/guard.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Codes = std::vector<uint8_t>;

const uint16_t TaskSegment = 0x1000;
const uint16_t TaskOffset = 0x0100;

// A System Manager: both vectors set, handlers that do not begin with IRET.
void InstallSystemManager()
{
    // A real-mode vector n lies at 0000:4n, offset word first and segment word after it, so 7Eh
    // leads to 0800:0010 and 7Fh to 0800:0020. The byte poked at each target is the handler's
    // first opcode.
    SimPokeWord(0, 0x7E * 4, 0x0010);
    SimPokeWord(0, 0x7E * 4 + 2, 0x0800);
    SimPokeByte(0x0800, 0x0010, 0x55);
    SimPokeWord(0, 0x7F * 4, 0x0020);
    SimPokeWord(0, 0x7F * 4 + 2, 0x0800);
    SimPokeByte(0x0800, 0x0020, 0x1E);
}

// Task entries of 62 bytes: (application id, active byte) each.
void InstallTasks(const std::vector<std::pair<uint16_t, uint8_t>>& tasks)
{
    for (size_t i = 0; i < tasks.size(); i++) {
        // The second entry starts at 0100h + 62 = 013Eh, which puts its id at 014Ah and its active
        // byte at 015Ah. RunGuard uses the same offset 28 to find the byte of entry 0.
        uint16_t at = static_cast<uint16_t>(TaskOffset + 62 * i);
        SimPokeWord(TaskSegment, static_cast<uint16_t>(at + 12), tasks[i].first);
        SimPokeByte(TaskSegment, static_cast<uint16_t>(at + 28), tasks[i].second);
    }
    SimSetTaskTable(TaskSegment, TaskOffset, static_cast<uint16_t>(tasks.size()));
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override { SimResetPalmtop(); }
    void TearDown() override { SimResetPalmtop(); }
    static Codes Sent() { return Codes(SimScanCodes(), SimScanCodes() + SimScanCodeCount()); }
};

TEST_F(Guard, KnowsTheModelFromTheBiosAnswer)
{
    struct Case {
        uint16_t bx, cx;
        uint8_t dh;
        int16_t model;
    };
    // All three registers count: 4850h with 0102h is a 100 when dh is 0 and a 200 for the other dh
    // values tried, 1 and 80h. A wrong bx or an unlisted cx gives 0.
    const Case cases[] = {
        {0x4850, 0x0102, 0, 100}, {0x4850, 0x0102, 1, 200}, {0x4850, 0x0102, 0x80, 200},
        {0x4850, 0x0101, 1, 95},  {0x4850, 0x0103, 1, 0},   {0x0000, 0x0102, 1, 0},
        {0x4851, 0x0102, 1, 0},
    };
    for (const Case& c : cases) {
        SimSetMachineId(c.bx, c.cx, c.dh);
        EXPECT_EQ(GetPalmtopModel(), c.model) << std::hex << c.bx << " " << c.cx << " " << int(c.dh);
    }
}

TEST_F(Guard, WithoutASystemManagerCalcIsNotRunningAndNothingIsCalled)
{
    // Calc is listed as active from the start, so a false answer below can come only from the
    // vectors and handlers, not from an empty table.
    InstallTasks({{CalcAppId, 1}});
    EXPECT_FALSE(SystemManagerPresent()) << "null vectors";
    EXPECT_FALSE(IsAppActive(CalcAppId));
    InstallSystemManager();
    SimPokeByte(0x0800, 0x0020, 0xCF);   // the 7Fh handler is an IRET
    EXPECT_FALSE(SystemManagerPresent());
    EXPECT_FALSE(IsAppActive(CalcAppId));
    // Puts the 7Fh handler back first, so that the null 7Eh vector is the one thing wrong in the
    // next check.
    SimPokeByte(0x0800, 0x0020, 0x1E);
    SimPokeWord(0, 0x7E * 4, 0);
    SimPokeWord(0, 0x7E * 4 + 2, 0);
    EXPECT_FALSE(IsAppActive(CalcAppId)) << "vector 7Eh null";
    EXPECT_FALSE(SimPalmtopCrashed()) << "no call went to a System Manager that is not there";
    InstallSystemManager();
    EXPECT_TRUE(SystemManagerPresent());
    EXPECT_TRUE(IsAppActive(CalcAppId));
    EXPECT_FALSE(SimPalmtopCrashed()) << "only the functions a System Manager answers";
}

TEST_F(Guard, SearchesTheWholeTaskTableForARunningCalc)
{
    InstallSystemManager();
    struct Case {
        std::vector<std::pair<uint16_t, uint8_t>> tasks;
        bool running;
    };
    // The first case has an inactive Calc entry ahead of an active one, so a search that stops at
    // the first matching id would fail. The 7 shows that an active byte need not be 1.
    const Case cases[] = {
        {{{CalcAppId, 0}, {CalcAppId, 1}}, true},
        {{{0x1234, 1}, {0xC001, 1}, {CalcAppId, 0}}, false},
        {{{0x1234, 1}, {0x1235, 0}, {0x1236, 1}, {CalcAppId, 7}}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        SimResetPalmtop();
        InstallSystemManager();
        InstallTasks(c.tasks);
        EXPECT_EQ(IsAppActive(CalcAppId), c.running) << c.tasks.size();
    }
    // Entries beyond the count are not looked at.
    SimResetPalmtop();
    InstallSystemManager();
    InstallTasks({{0x1111, 1}, {CalcAppId, 1}});
    // Only the count shrinks; the active Calc entry stays in memory just behind the one entry
    // still counted.
    SimSetTaskTable(TaskSegment, TaskOffset, 1);
    EXPECT_FALSE(IsAppActive(CalcAppId));
}

TEST_F(Guard, InjectsKeysWithShiftCtrlAndAlt)
{
    struct Case {
        uint8_t shiftFlags;
        uint16_t key, flags;
        Codes sent;
    };
    // A release code is the press code plus 80h: 78h, then F8h. Bit 7 of the key asks for shift,
    // so 90h is key 10h shifted. When the shift state differs from the one wanted, AAh or 2Ah goes
    // before the key and its opposite after it; with flags 03h and key 90h it already fits and
    // nothing is added.
    const Case cases[] = {
        {0x00, 0x78, 0, {0x78, 0xF8}},
        {0x02, 0x78, 0, {0xAA, 0x78, 0xF8, 0x2A}},
        {0x01, 0x10, 0, {0xAA, 0x10, 0x90, 0x2A}},
        {0x00, 0x90, InjectCtrl | InjectAlt, {0x2A, 0x1D, 0x38, 0x10, 0x90, 0xAA, 0xB8, 0x9D}},
        {0x03, 0x90, 0, {0x10, 0x90}},
        {0x00, 0x90, InjectKeepShift, {0x10, 0x90}},
        {0x02, 0x10, InjectKeepShift | InjectCtrl, {0x1D, 0x10, 0x90, 0x9D}},
        {0x00, 0x1F10, 0, {0x10, 0x90}},   // only the low byte is a key
    };
    for (const Case& c : cases) {
        SimResetPalmtop();
        SimSetShiftFlags(c.shiftFlags);
        InjectKey(c.key, c.flags);
        EXPECT_EQ(Sent(), c.sent) << std::hex << c.key << " " << c.flags << " " << int(c.shiftFlags);
    }
}

// Runs the guard in a child with Calc listed in the task table.
RunResult RunGuard(const Scratch& scratch, uint8_t shiftFlags, bool closes)
{
    return scratch.RunChild([=] {
        SimResetPalmtop();
        InstallSystemManager();
        InstallTasks({{CalcAppId, 1}});
        SimSetShiftFlags(shiftFlags);
        SimSetConsoleInput("typed ahead");
        // Offset 28 is the active byte of the first and only entry. Without this call Calc stays
        // active whatever keys arrive, which is the case of the "Please close it" message.
        if (closes)
            SimCloseCalcOnKeys(TaskSegment, TaskOffset + 28, "\x1b" "q");
        CheckPalmtop();
        printf("waiting %d sent", KeyWaiting());
        for (int i = 0; i < SimScanCodeCount(); i++)
            printf(" %02X", SimScanCodes()[i]);
        printf("\n");
    });
}

TEST_F(Guard, ClosesARunningCalcWithTheClosingKeysAndSaysHowItWent)
{
    Scratch scratch;
    RunResult closed = RunGuard(scratch, 0, true);
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.err, "Calc is running - closed\n");
    EXPECT_EQ(closed.out, "waiting 0 sent 78 F8 01 81 01 81 01 81 7A FA 10 90\n")
        << "keys typed before and keys left behind are both discarded";

    RunResult stays = RunGuard(scratch, 0, false);
    EXPECT_EQ(stays.status, 0);
    EXPECT_EQ(stays.err, "Calc is running - Please close it\n");

    // With a shift flag set, each of the six keys is wrapped in AA and 2A of its own, so the 12
    // codes of the first run become 24.
    RunResult shifted = RunGuard(scratch, 0x02, true);
    EXPECT_EQ(shifted.err, "Calc is running - closed\n");
    EXPECT_EQ(shifted.out, "waiting 0 sent AA 78 F8 2A AA 01 81 2A AA 01 81 2A AA 01 81 2A AA 7A FA 2A AA 10 90 2A\n");
}

TEST_F(Guard, TheWrongMachineEndsTheRunWithStatus1)
{
    // 0101h with dh 1 is the model 95 of the first test, so a recognised model is refused here as
    // well as an unknown one.
    for (uint16_t cx : {0x0101, 0x0000}) {
        Scratch scratch;
        RunResult r = scratch.RunChild([=] {
            SimSetMachineId(0x4850, cx, 1);
            // Gives the "Press any key" prompt a key to read, so the child does not wait for one.
            SimSetConsoleInput("k");
            CheckPalmtop();
            printf("went on\n");
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "This program will only work on an HPLX palmtop!Press any key to exit...");
    }
}

TEST_F(Guard, APcPassesQuietly)
{
    Scratch scratch;
    // No id, vectors or tasks are set, so this is the simulator's state after a reset: it answers
    // as a 200 and has no System Manager to call.
    RunResult r = scratch.RunChild([] {
        CheckPalmtop();
        printf("model %d crashed %d\n", GetPalmtopModel(), SimPalmtopCrashed());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "model 200 crashed 0\n");
}

}  // namespace
