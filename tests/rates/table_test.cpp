// Tables (Cells=): small CSV pages in whole runs, each read by a real run (the rates
// decoded from CALC.ENV, the missing values named) and by a trial (the value taken, or
// the mark), and the settings a table refuses.
#include "calcenv/calcreal.h"
#include "core/decimal.h"
#include "platform/limits.h"
#include "support/calcenv_file.h"
#include "support/runner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Calc's table: the Canadian dollar as base at 1, so that a rate with factor 1 is the
// number read.
Bytes Env()
{
    // The order here gives the slots that Slots repeats, from 0 for the Canadian dollar to 4 for
    // POUND. The two must change together, and so must these rates and OldRates.
    return MakeCalcEnv({{"CANADIAN $", "1", "1"}, {"DOLLAR", "0.7", "0.7"}, {"EURO", "0.65", "0.65"},
                        {"YEN", "110", "110"}, {"POUND", "0.55", "0.55"}});
}
const std::map<std::string, int> Slots = {{"DOLLAR", 1}, {"EURO", 2}, {"YEN", 3}, {"POUND", 4}};
const std::map<std::string, std::string> OldRates = {{"DOLLAR", "0.7"}, {"EURO", "0.65"}, {"YEN", "110"},
                                                     {"POUND", "0.55"}};

// The job and values strings are pasted into the cfg file as they stand, so each job line has to
// bring its own line end. A currency left out of expected is not checked.
struct TableCase {
    const char* what;
    std::string job;      // lines of the job section after file=
    std::string values;   // the values section, the base's entry added
    std::string page;
    // By Calc name: the number the currency is converted from, or "!" and the start of
    // the reason its value is named missing (its old rate kept).
    std::map<std::string, std::string> expected;
};

// Three days, oldest first. The first row below the header gives the dollar 1.4356 and the last
// 1.4380; with the last date as end text, the last row before it gives 1.4401.
const std::string Boc = "\"date\",\"FXUSDCAD\",\"FXEURCAD\",\"FXJPYCAD\"\n"
                        "\"2025-01-02\",\"1.4356\",\"1.4839\",\"0.009136\"\n"
                        "\"2025-01-03\",\"1.4401\",\"1.4855\",\"0.009150\"\n"
                        "\"2025-01-06\",\"1.4380\",\"1.4900\",\"0.009160\"\n";
// With the word column, the text names a header cell and the rate comes from below it; with a
// number, the position counts cells from the one that holds the text. The three spellings show
// that case does not matter.
const std::string ByColumn = "DOLLAR=FXUSDCAD,column,1\nEURO=FXEURCAD,Column,1\nYEN=FXJPYCAD,COLUMN,1\n";

// TheTrialSaysHowTheFileIsRead picks cases 2 and 10 by index, so new ones belong at the end. In
// the first case EURO's cell is empty but keeps its place, which leaves 4.7120 at position 3 for
// YEN. An unusable cell in the chosen row costs just that one rate: the currency keeps its old
// one, and the reason names the row by its first cell and the column counted from 1, one more than
// the position.
const TableCase Cases[] = {
    {"an empty cell is a cell: the positions after it count it", "Cells=,\nDecimalMark=.\n",
     "DOLLAR=2025-01-02,1,1\nEURO=2025-01-02,2,1\nYEN=2025-01-02,3,1\n", "date,USD,EUR,JPY\n2025-01-02,0.6828,,4.7120\n",
     {{"DOLLAR", "0.6828"}, {"EURO", "!the cell in column 3 of the row that begins 2025-01-02 is empty"},
      {"YEN", "4.7120"}}},
    {"columns named by their header, the first row below it", "Cells=,\nDecimalMark=.\n", ByColumn, Boc,
     {{"DOLLAR", "1.4356"}, {"EURO", "1.4839"}, {"YEN", "0.009136"}}},
    {"the last row: a history written oldest first gives its newest day", "Cells=,\nDecimalMark=.\nRow=last\n",
     ByColumn, Boc, {{"DOLLAR", "1.4380"}, {"EURO", "1.4900"}, {"YEN", "0.009160"}}},
    {"the last row before the end text, after the start text", "Cells=,\nDecimalMark=.\nRow=last\nstart=,OBS\nend=\"2025-01-06\"\n",
     ByColumn, "\"date\",\"FXUSDCAD\"\n\"2024-01-02\",\"9\"\nOBS\n" + Boc,
     {{"DOLLAR", "1.4401"}, {"EURO", "1.4855"}, {"YEN", "0.009150"}}},
    {"the last row: a row of words after the numbers is no row of numbers", "Cells=,\nDecimalMark=.\nRow=last\n",
     ByColumn, Boc + "\"Source\",\"Bank of Canada\",\"n/a\",\"2025-01-07\"\n",
     {{"DOLLAR", "1.4380"}, {"EURO", "1.4900"}, {"YEN", "0.009160"}}},
    {"the last row: a header repeated further down gives the columns below it", "Cells=,\nDecimalMark=.\nRow=last\n",
     ByColumn, Boc + "date,FXJPYCAD,FXUSDCAD,FXEURCAD\n2025-02-03,0.0092,1.45,1.50\n",
     {{"DOLLAR", "1.45"}, {"EURO", "1.50"}, {"YEN", "0.0092"}}},
    {"the last row: an entry by position counts from the row's first cell", "Cells=,\nDecimalMark=.\nRow=last\n",
     "DOLLAR=2025-01-02,1,1\nEURO=2025-01-02,2,1\n", Boc, {{"DOLLAR", "1.4380"}, {"EURO", "1.4900"}}},
    {"the last row holds an empty cell: the day's rate is missing, never an older day's",
     "Cells=,\nDecimalMark=.\nRow=last\n", ByColumn, Boc + "\"2025-01-07\",\"1.4390\",\"\",\"0.009170\"\n",
     {{"DOLLAR", "1.4390"}, {"EURO", "!the cell in column 3 of the row that begins 2025-01-07 is empty"},
      {"YEN", "0.009170"}}},
    {"a row shorter than the header", "Cells=,\nDecimalMark=.\n", ByColumn,
     "date,FXUSDCAD,FXEURCAD,FXJPYCAD\n2025-01-02,1.4356,1.4839\n",
     {{"DOLLAR", "1.4356"}, {"EURO", "1.4839"}, {"YEN", "!the row that begins 2025-01-02 ends before column 4"}}},
    {"quoted cells with ';', a decimal comma, a quote and a separator inside a cell", "Cells=;\nDecimalMark=,\n",
     "DOLLAR=USD,column,1\nEURO=\"EUR\",column,1\nPOUND=GBP,column,1\n",
     "\"Datum\";\"Note \"\"a;b\"\"\";\"USD\";\"\"\"EUR\"\"\"; GBP \n\"02.01.2025\";\"x;y\";\"0,6954\";\"0,6720\"; 0,5537 \n",
     {{"DOLLAR", "0.6954"}, {"EURO", "0.6720"}, {"POUND", "0.5537"}}},
    {"tabs, and a typographic apostrophe grouping digits", "Cells=tab\nDecimalMark=.\n",
     "YEN=JPY,column,1\nDOLLAR=USD,column,1\n", "Date\tUSD\tJPY\n2025-01-02\t0.6954\t1\xE2\x80\x99" "090.5\n",
     {{"DOLLAR", "0.6954"}, {"YEN", "1090.5"}}},
    {"'|' with blanks around the cells, positions before and after the text", "Cells=|\nDecimalMark=.\n",
     "DOLLAR=USD,-1,1\nEURO=USD,2,1\n", "| 0.6954 | USD | x | 0.6720 |\n", {{"DOLLAR", "0.6954"}, {"EURO", "0.6720"}}},
    {"a CRLF file without a final line end", "Cells=,\nDecimalMark=.\nRow=last\n", ByColumn,
     "date,FXUSDCAD,FXEURCAD,FXJPYCAD\r\n2025-01-02,1.4356,1.4839,0.009136\r\n2025-01-03,1.4401,1.4855,0.009150",
     {{"DOLLAR", "1.4401"}, {"EURO", "1.4855"}, {"YEN", "0.009150"}}},
    {"an RBA-shaped table: a row of dates under the header is no row of numbers", "Cells=,\nDecimalMark=.\n",
     "DOLLAR=USD,column,1\nYEN=FXRJY,column,1\n",
     "Units,USD,Index,JPY\n,,,\nPublication date,03-Jan-2023,03-Jan-2023,03-Jan-2023\n"
     "Series ID,FXRUSD,FXRTWI,FXRJY\n03-Jan-2023,0.6828,61.20,89.70\n04-Jan-2023,0.6770,,88.90\n",
     {{"DOLLAR", "0.6828"}, {"YEN", "89.70"}}},
    {"a cell that is not one number, and a comma the plain reading cannot read", "Cells=;\n",
     "DOLLAR=USD,1,1\nEURO=EUR,1,1\nYEN=JPY,1,1\n", "USD;N/A\nEUR;0,6720\nJPY;1,090.5\n",
     {{"DOLLAR", "!the cell in column 2 of the row that begins USD holds N/A, which is not one number"},
      {"EURO", "!the cell in column 2 of the row that begins EUR holds 0,6720, whose comma groups no three digits"},
      {"YEN", "1090.5"}}},
    {"a quoted cell with more after its closing quote is no number", "Cells=,\nDecimalMark=.\n",
     "DOLLAR=USD,1,1\nEURO=USD,2,1\n", "USD,\"1.4356\"14,\"0.6720\" \n",
     {{"DOLLAR", "!the cell in column 2 of the row that begins USD holds \"1.4356\"14, which is not one number"},
      {"EURO", "0.6720"}}},
    {"a cell that holds the text and a NUL after it is no header", "Cells=,\nDecimalMark=.\n",
     "DOLLAR=FXUSDCAD,column,1\n", std::string("date,FXUSDCAD") + '\0' + "\n2025-01-02,9\ndate,FXUSDCAD\n2025-01-03,1.5\n",
     {{"DOLLAR", "1.5"}}},
    {"a header with no row of numbers below it", "Cells=,\nDecimalMark=.\n", "DOLLAR=FXUSDCAD,column,1\n",
     "date,FXUSDCAD\n2025-01-02,n/a\n", {{"DOLLAR", "!no row below its header holds a number in column 2"}}},
    {"the rest of the line the start text stands in is no row: its cells cannot be counted",
     "Cells=,\nDecimalMark=.\nstart=,x\n", "DOLLAR=USD,1,1\nEURO=EUR,1,1\n", "head x,USD,1.5\nEUR,0.6720\nUSD,0.6954\n",
     {{"DOLLAR", "0.6954"}, {"EURO", "0.6720"}}},
    {"a start text that begins a line: its line is the table's first row", "Cells=,\nDecimalMark=.\nstart=,Series\n",
     "DOLLAR=FXRUSD,column,1\n", "FXRUSD,9\nSeries ID,FXRUSD\n03-Jan-2023,0.6828\n", {{"DOLLAR", "0.6828"}}},
};

// Writes the environment anew along with the page and cfg file, so a call also undoes what an
// earlier run changed.
void Set(const Scratch& scratch, const TableCase& c)
{
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), Env());
    scratch.Write(scratch.CPath("rates.csv"), c.page);
    scratch.Write(scratch.ConfigPath(), "[default]\nfile=c:rates.csv\n" + c.job + "[defaultV]\nCANADIAN $=CAD,0,1\n" + c.values);
}

double Rate2(const std::string& env, int slot)
{
    return DecodeCalcReal(reinterpret_cast<const uint8_t*>(env.data()) + Rate2At(0x0120, slot));
}

// True when the trial's line for the slot ends with the value taken: the number, as the
// report writes it, without the zeros that end its fraction.
bool TrialTakes(const std::string& out, int slot, const std::string& name, std::string number)
{
    // Zeros are cut just when there is a point, or 110 would become 11. 4.7120 becomes 4.712, and
    // a fraction of zeros goes with its point, so 2.00 becomes 2.
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.')
            number.pop_back();
    }
    char lead[32];
    // The slot, right-aligned in four places, and the name, padded to 14, find the line together;
    // with their blanks they make 20 characters.
    snprintf(lead, sizeof lead, "%4d %-14s ", slot, name.c_str());
    size_t at = out.find(lead);
    if (at == std::string::npos)
        return false;
    // Without a line end find gives npos, and substr then takes the rest of the output.
    const std::string line = out.substr(at, out.find('\n', at) - at);
    // The blank in front keeps 0.7 from matching the end of 10.7.
    const std::string end = " " + number;
    // The sizes are compared first because the subtraction would wrap around on a line shorter
    // than the number.
    return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
}

TEST(Tables, EachCaseReadsItsRatesOrNamesTheValueMissingInARunAndInATrial)
{
    // Each case is read twice from the same starting files, once by a run that rewrites CALC.ENV
    // and once by a trial, /T, whose report is checked.
    for (const TableCase& c : Cases) {
        Scratch scratch;
        Set(scratch, c);
        std::string none;
        RunResult run = scratch.Run({}, &none);
        // A missing value is reported but does not fail the run, so the status is 0 for those
        // cases too.
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        // Read before the next Set, which puts the old environment back.
        const std::string env = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
        Set(scratch, c);
        RunResult trial = scratch.Run({"/T"});
        EXPECT_EQ(trial.status, 0) << c.what << "\n" << trial.out;
        for (const auto& [name, expected] : c.expected) {
            const int slot = Slots.at(name);
            if (expected[0] == '!') {
                const std::string reason = expected.substr(1);
                // The message has the form "EURO (USD): reason". The entry's text in the brackets
                // is not compared, so name and reason are looked for separately.
                EXPECT_NE(run.err.find(name + " ("), std::string::npos) << c.what << "\n" << run.err;
                EXPECT_NE(run.err.find("): " + reason), std::string::npos) << c.what << ": " << name << "\n" << run.err;
                // Compared for exact equality: the old rate has to come through unchanged, as a
                // new one has to be the very number read, base and factor being 1.
                EXPECT_EQ(Rate2(env, slot), ConvertDecimalText(OldRates.at(name).c_str(), nullptr))
                    << c.what << ": " << name << " keeps its old rate";
                // The trial is held to the first 40 characters of the reason, for example "the
                // cell in column 3 of the row that beg".
                EXPECT_NE(trial.out.find("     ! " + reason.substr(0, 40)), std::string::npos) << c.what << "\n" << trial.out;
            } else {
                EXPECT_EQ(Rate2(env, slot), ConvertDecimalText(expected.c_str(), nullptr)) << c.what << ": " << name
                                                                                           << "\n" << run.err;
                EXPECT_TRUE(TrialTakes(trial.out, slot, name, expected)) << c.what << ": " << name << "\n" << trial.out;
            }
        }
        // The texts of these cases are on their pages, so a value that is missing must not be
        // reported as a text not found.
        EXPECT_EQ(run.err.find("not found"), std::string::npos) << c.what << "\n" << run.err;
    }
}

TEST(Tables, TheTrialSaysHowTheFileIsRead)
{
    Scratch scratch;
    // Byte 124 is where the last row of Boc starts: the header line has 40 bytes and the two rows
    // after it have 42 each.
    Set(scratch, Cases[2]);
    RunResult trial = scratch.Run({"/T"});
    EXPECT_NE(trial.out.find("Reading        a table, cells split at ',', decimal mark '.'\n"
                             "Rows           the last row of numbers, at byte 124: 2025-01-06\n"),
              std::string::npos)
        << trial.out;
    // This case sets no Row, so the report must speak of the first row below each header. Set
    // replaces the page and cfg file of the case before.
    Set(scratch, Cases[10]);
    trial = scratch.Run({"/T"});
    EXPECT_NE(trial.out.find("Reading        a table, cells split at tabs, decimal mark '.'\n"
                             "Rows           the first row of numbers below each header, or after each text\n"),
              std::string::npos)
        << trial.out;
}

TEST(Tables, SettingsATableNeedsAreRefusedWithoutIt)
{
    struct Refused {
        std::string job;
        std::string values;
        std::string message;
    };
    // The first two need Cells= and lack it, the next two give a separator or a word that is not
    // accepted, and the last counts backwards, which a row counted from its first cell does not
    // allow.
    const Refused cases[] = {
        {"", "DOLLAR=FXUSDCAD,column,1\n",
         "Position column needs Cells= in the job section, which reads the file as a table: cfg entry "
         "FXUSDCAD\n"},
        {"Row=last\n", "DOLLAR=USD,1,1\n", "Row=last in section default reads a table: set Cells= too\n"},
        {"Cells=:\n", "DOLLAR=USD,1,1\n", "Bad Cells entry in section default: :\n"},
        {"Cells=,\nRow=newest\n", "DOLLAR=USD,1,1\n", "Bad Row entry in section default: newest\n"},
        {"Cells=,\nRow=last\n", "DOLLAR=USD,-1,1\n",
         "With Row=last a position counts the row's cells from its first: it must be above 0 in cfg entry USD\n"},
    };
    for (const Refused& c : cases) {
        Scratch scratch;
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), Env());
        // The page has a number after USD, so the refusals come from the settings and not from a
        // missing rate.
        scratch.Write(scratch.CPath("rates.csv"), "USD,1.5\n");
        scratch.Write(scratch.ConfigPath(), "[default]\nfile=c:rates.csv\n" + c.job + "[defaultV]\nCANADIAN $=CAD,0,1\n" +
                                                c.values);
        std::string none;
        RunResult run = scratch.Run({}, &none);
        EXPECT_EQ(run.status, 3) << c.job << c.values << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        const Bytes env = Env();
        EXPECT_TRUE(SameBytes(scratch.Read(scratch.CPath("_DAT/CALC.ENV")), std::string(env.begin(), env.end())));
    }
}

TEST(Tables, ALineLongerThanARowIsReadAsFarAsItHoldsAndNamed)
{
    Scratch scratch;
    scratch.Write(scratch.CPath("_DAT/CALC.ENV"), Env());
    // The third cell alone fills the row's room, so 0.6954 in column 2 is read while 0.6720 in
    // column 4 lies past it. EURO's position 3 counts from USD in column 1, hence column 4.
    scratch.Write(scratch.CPath("rates.csv"), "USD,0.6954," + std::string(RowRoom, 'x') + ",0.6720\n");
    scratch.Write(scratch.ConfigPath(), "[default]\nfile=c:rates.csv\nCells=,\nDecimalMark=.\n[defaultV]\n"
                                        "CANADIAN $=CAD,0,1\nDOLLAR=USD,1,1\nEURO=USD,3,1\n");
    std::string none;
    RunResult run = scratch.Run({}, &none);
    // The line is cut, not refused: DOLLAR is converted, EURO keeps 0.65, and one message names
    // the line and another the currency.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("The line at byte 0 of c:rates.csv is longer than " + std::to_string(RowRoom) +
                           " characters or 256 cells: the cells past them are not read\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("EURO (USD): the row that begins USD is longer than " + std::to_string(RowRoom) +
                           " characters, and column 4 lies past them. Not converted.\n"),
              std::string::npos)
        << run.err;
    const std::string env = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
    EXPECT_EQ(Rate2(env, Slots.at("DOLLAR")), 0.6954);
    EXPECT_EQ(Rate2(env, Slots.at("EURO")), 0.65);
}

// A history that is no table, a day a block, oldest first: LastStart takes the start
// text's last occurrence.
TEST(Tables, LastStartReadsAfterTheStartTextsLastOccurrence)
{
    // The start text includes time= because the inner elements begin with the same word. The dates
    // stand before USD', so position 1 after it is the rate.
    const std::string page = "<Cube time='2025-01-02'><Cube currency='USD' rate='1.0321'/></Cube>\n"
                             "<Cube time='2025-01-03'><Cube currency='USD' rate='1.0299'/></Cube>\n"
                             "<Cube time='2025-01-06'><Cube currency='USD' rate='1.0426'/></Cube>\n";
    // Page and entries are the same in both rounds, so LastStart alone makes the difference: the
    // first day's 1.0321 without it, the last day's 1.0426 with it.
    for (bool last : {false, true}) {
        Scratch scratch;
        // The euro is the base in slot 0 here, at 1, so the dollar is slot 1 and its rate is the
        // number read.
        scratch.Write(scratch.CPath("_DAT/CALC.ENV"), MakeCalcEnv({{"EURO", "1", "1"}, {"DOLLAR", "1.1", "1.1"}}));
        scratch.Write(scratch.CPath("rates.xml"), page);
        scratch.Write(scratch.ConfigPath(), std::string("[default]\nfile=c:rates.xml\nstart=,<Cube time=\n") +
                                                (last ? "LastStart=1\n" : "") +
                                                "DecimalMark=.\n[defaultV]\nEURO=EUR,0,1\nDOLLAR=USD',1,1\n");
        std::string none;
        RunResult run = scratch.Run({}, &none);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string env = scratch.Read(scratch.CPath("_DAT/CALC.ENV"));
        EXPECT_EQ(Rate2(env, 1), last ? 1.0426 : 1.0321) << run.err;
    }
}

}  // namespace
