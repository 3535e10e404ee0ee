// The text of a trial ("KAMBIO /T"): its report is written in at most 79 columns (a line
// of 80 makes the palmtop's screen skip a line), two lines a currency, so that it reads
// on the palmtop's 80 x 25 DOS screen and in a file alike; numbers are the program's own
// exact decimals.
#include "run/trial.h"

#include "config/settings.h"
#include "core/format.h"
#include "core/real.h"
#include "core/report.h"
#include "core/shown.h"
#include "rates/doubts.h"
#include "rates/scanner.h"
#include "rates/table.h"

#include <string.h>

namespace {

const int16_t NumberRoom = 18;    // characters of a rate on the report
const int16_t ValueRoom = 12;     // characters of the value taken
const char* crossName = "";       // CrossBase's name of the page's base

// The change from before to after in the report's column: in percent with two decimals
// ("+27.09 %"), or "-" without a before; a change by more than a factor of two, either
// way, as that factor ("x13.29", "/6.021"). Gives true for such a change. out has room for
// 24 characters.
bool FormatChange(double before, double after, char* out)
{
    if (!RealIsPositiveFinite(before)) {
        strcpy(out, "-");
        return false;
    }
    if (IsLargeChange(before, after)) {
        FormatFactor(before, after, out);
        return true;
    }
    double ratio = DivideReals(after, before);
    double change = MultiplyReals(SubtractReals(ratio, 1.0), 100.0);
    FormatText(out, 16, "%s%.2f %%", RealIsPositive(change) ? "+" : "", change);
    if (strcmp(out, "-0.00 %") == 0)
        strcpy(out, "0.00 %");
    return false;
}

void PrintFaultLine(const char* fault)
{
    PrintOutput("     ! %.73s\n", fault);
}

// A currency's second entry, which is not used.
void PrintEntryNote(const CurrencyRecord* r)
{
    if (r->laterEntryLine != 0)
        PrintOutput("     * two entries, in lines %d and %d: line %d is used\n", r->entryLine, r->laterEntryLine,
                    r->entryLine);
}

// A doubtful reading's mark: its reason in lines of at most 79 columns, broken at blanks.
void PrintDoubtLines(const CurrencyRecord* records, int16_t slot)
{
    char reason[MessageRoom];
    FormDoubtReason(records, slot, reason, MessageRoom);
    const int16_t Width = 72;
    const char* p = reason;
    const char* lead = "     ! ";
    while (*p != '\0') {
        int16_t length = static_cast<int16_t>(strlen(p));
        int16_t cut = length;
        if (length > Width) {
            cut = Width;
            while (cut > 0 && p[cut] != ' ')
                cut--;
            if (cut == 0)
                cut = Width;
        }
        char piece[Width + 1];
        memcpy(piece, p, static_cast<size_t>(cut));
        piece[cut] = '\0';
        PrintOutput("%s%s\n", lead, piece);
        p += cut;
        while (*p == ' ')
            p++;
        lead = "       ";
    }
}

// The currency's lines; computed: the base gave the converted currencies their new rates.
// Gives true when its rate changes by more than a factor of two.
bool PrintCurrencyLines(const CurrencyRecord* records, int16_t slot, double oldRate2, const char* valuesSection,
                        bool computed)
{
    const CurrencyRecord* r = &records[slot];
    const char* fault = KeptFault(slot);
    bool marked = false;
    char text[24];
    if (r->state == Base && r->crossing && r->foundAt != NoOffset && fault == nullptr) {
        // Its own number read from the page, through which the others are crossed.
        char value[24];
        char at[12];
        FormatNumber(r->value, ValueRoom, value);
        FormatText(at, sizeof at, "%lu", static_cast<unsigned long>(r->foundAt));
        FormatNumber(oldRate2, NumberRoom, text);
        PrintOutput("%4d %-14s %-15.15s %-9s %-18s %s\n", slot, r->name, r->searchText, at, r->pageText, value);
        PrintOutput("     |%.24s| base: rate2 %s anchors the others, crossed through %s\n", r->context, text, crossName);
        return false;
    }
    if (r->state == Base) {
        FormatNumber(oldRate2, NumberRoom, text);
        PrintOutput("%4d %-14s %-15.15s base      rate2 %s anchors the others\n", slot, r->name, r->searchText, text);
        if (fault != nullptr)
            PrintFaultLine(fault);
        return false;
    }
    if (r->perSlot >= 0) {
        // An amount of another currency: its rates follow that one's.
        PrintOutput("%4d %-14s %s\n", slot, r->name, r->searchText);
        if (r->state == Converted && computed) {
            char before[24];
            char after[24];
            char change[24];
            FormatNumber(oldRate2, NumberRoom, before);
            FormatNumber(r->rate2, NumberRoom, after);
            bool large = FormatChange(oldRate2, r->rate2, change);
            PrintOutput("     %-26s %-18s %-18s %s%s\n", "", before, after, change, large ? " !" : "");
            return large;
        }
        PrintOutput("     not converted: %s is not\n",
                    r->perSlot == CalcSlotCount ? crossName : records[r->perSlot].name);
        return false;
    }
    if (r->state == InCalc) {
        if (fault != nullptr) {
            PrintOutput("%4d %-14s its entry is at fault\n", slot, r->name);
            PrintFaultLine(fault);
        } else if (r->placeholder) {
            PrintOutput("%4d %-14s its entry is the placeholder Name,1,1.0: edit it\n", slot, r->name);
        } else {
            PrintOutput("%4d %-14s no entry in [%s]\n", slot, r->name, valuesSection);
        }
        return false;
    }
    if (r->foundAt == NoOffset) {
        PrintOutput("%4d %-14s %-15.15s not found\n", slot, r->name, r->searchText);
        return false;
    }
    char value[24];   // emptied below: an initializer keeps a zeroed image in the file
    value[0] = '\0';
    if (r->state == Converted)
        FormatNumber(r->value, ValueRoom, value);
    char at[12];
    FormatText(at, sizeof at, "%lu", static_cast<unsigned long>(r->foundAt));
    PrintOutput("%4d %-14s %-15.15s %-9s %-18s %s\n", slot, r->name, r->searchText, at, r->pageText, value);
    char context[ContextLength + 3];
    FormatText(context, sizeof context, "|%.24s|", r->context);
    if (r->state == Converted && fault == nullptr) {
        char before[24];
        char after[24] = "-";
        char change[24] = "-";
        FormatNumber(oldRate2, NumberRoom, before);
        if (computed) {
            FormatNumber(r->rate2, NumberRoom, after);
            marked = FormatChange(oldRate2, r->rate2, change);
            if (marked)
                strcat(change, " !");
        }
        PrintOutput("     %-26s %-18s %-18s %s\n", context, before, after, change);
    } else {
        PrintOutput("     %s\n", context);
    }
    if (r->numberContext[0] != '\0')
        PrintOutput("     the number taken: |%.39s|\n", r->numberContext);
    if (fault != nullptr)
        PrintFaultLine(fault);
    else if ((r->state == Converted && r->doubt != NoDoubt) || IsMissingValue(r))
        PrintDoubtLines(records, slot);
    return marked;
}

// computed: as for PrintCurrencyLines. Gives true when the rate changes by more than a
// factor of two.
bool PrintCurrency(const CurrencyRecord* records, int16_t slot, double oldRate2, const char* valuesSection, bool computed)
{
    bool marked = PrintCurrencyLines(records, slot, oldRate2, valuesSection, computed);
    PrintEntryNote(&records[slot]);
    return marked;
}

// Writes the text in lines of at most 78 columns, broken after its commas.
void PrintWrapped(const char* text)
{
    int16_t column = 0;
    for (const char* p = text; *p != '\0';) {
        const char* comma = strchr(p, ',');
        int16_t length = static_cast<int16_t>(comma != nullptr ? comma - p + 1 : strlen(p));
        if (column > 0 && column + length > 78) {
            PrintOutput("\n ");
            column = 1;
        }
        char piece[80];
        int16_t kept = length < static_cast<int16_t>(sizeof piece) ? length : static_cast<int16_t>(sizeof piece - 1);
        memcpy(piece, p, static_cast<size_t>(kept));
        piece[kept] = '\0';
        PrintOutput("%s", piece);
        column = static_cast<int16_t>(column + length);
        p += length;
    }
    PrintOutput("\n");
}

}  // namespace

void PrintTrialReport(const CurrencyRecord* records, const double* oldRate2, const JobSettings* job, int16_t scanned)
{
    char path[KAMBIO_MAX_PATH];
    FormConfigPath(path);
    char valuesSection[TextLineLimit + 2];
    FormatText(valuesSection, sizeof valuesSection, "%sV", job->section);
    PrintOutput("Trial run: nothing is written, and Calc is not closed.\n");
    PrintOutput("Configuration  %s\nSections       [%s] and [%s]\n", ShownPath(path), job->section, valuesSection);
    PrintOutput("Rate file      %s%s, from byte %ld", job->dataFile,
                RateFileEncoding() == StreamBytes ? "" : (RateFileEncoding() == StreamUtf16Little ? " (UTF-16 LE)" : " (UTF-16 BE)"),
                static_cast<long>(job->startOffset));
    if (job->startText != nullptr)
        PrintOutput(", after \"%s\"", job->startText);
    if (job->endText != nullptr)
        PrintOutput(", up to \"%s\"", job->endText);
    if (job->cellSeparator != 0) {
        if (job->cellSeparator == '\t')
            PrintOutput("\nReading        a table, cells split at tabs");
        else
            PrintOutput("\nReading        a table, cells split at '%c'", job->cellSeparator);
    } else {
        PrintOutput("\nReading        HTML comments %s", job->skipComments != 0 ? "skipped" : "read");
    }
    if (job->lastStart != 0 && job->startText != nullptr)
        PrintOutput(", from the start text's last occurrence");
    if (job->decimalMark != 0)
        PrintOutput(", decimal mark '%c'", job->decimalMark);
    else
        PrintOutput(", commas dropped from numbers");
    if (job->wholeWords != 0)
        PrintOutput(", whole words");
    if (job->cellSeparator != 0) {
        // The row a table's entries read.
        uint32_t rowAt;
        char label[DoubtWordLength + 1];
        if (job->lastRow == 0)
            PrintOutput("\nRows           the first row of numbers below each header, or after each text");
        else if (!TableChosenRow(&rowAt, label))
            PrintOutput("\nRows           the last row of numbers: none");
        else if (label[0] != '\0')
            PrintOutput("\nRows           the last row of numbers, at byte %lu: %s", static_cast<unsigned long>(rowAt), label);
        else
            PrintOutput("\nRows           the last row of numbers, at byte %lu", static_cast<unsigned long>(rowAt));
    }
    PrintOutput("\n\nSlot Calc name      Search text     Found at  Page text          Value taken\n"
                "     Page around the text       Old rate2          New rate2          Change\n");
    crossName = job->crossName != nullptr ? job->crossName : "";
    int16_t base = FindBase(records);
    bool computed = base >= 0 && KeptFault(base) == nullptr;   // the base's rates served
    int16_t configured = 0;
    int16_t found = 0;
    int16_t updated = 0;
    int16_t marked = 0;
    int16_t doubtful = 0;
    int16_t missing = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        const CurrencyRecord* r = &records[slot];
        if (r->state == Empty)
            continue;
        if (PrintCurrency(records, slot, oldRate2[slot], valuesSection, computed))
            marked++;
        if ((r->state == Configured || r->state == Converted) && r->perSlot < 0) {
            configured++;
            if (r->foundAt != NoOffset)
                found++;
            bool doubted = r->state == Converted && KeptFault(slot) == nullptr && r->doubt != NoDoubt;
            if (doubted)
                doubtful++;
            if (IsMissingValue(r))
                missing++;
            if (r->state == Converted && KeptFault(slot) == nullptr && (!doubted || job->acceptDoubtful != 0))
                updated++;
        } else if (r->perSlot >= 0 && r->state == Converted && KeptFault(slot) == nullptr) {
            updated++;   // an amount of another currency
        }
    }
    if (KeptFault(-1) != nullptr) {
        PrintOutput("\n");
        PrintFaultLine(KeptFault(-1));
    }
    if (NamesCalcLacks()[0] != '\0') {
        PrintOutput("\nIn [%s] but not in Calc: ", valuesSection);
        PrintWrapped(NamesCalcLacks());
    }
    PrintOutput("\n%d of %d search texts found", found, configured);
    PrintOutput(scanned == 0 ? ", every currency in Calc configured.\n" : ".\n");
    if (marked == 1)
        PrintOutput("1 rate changes by more than a factor of two: check it.\n");
    else if (marked > 1)
        PrintOutput("%d rates change by more than a factor of two: check them.\n", marked);
    if (doubtful > 0)
        PrintOutput("%d %s doubtful (!): a real run %s.\n", doubtful, doubtful == 1 ? "reading is" : "readings are",
                    job->acceptDoubtful != 0 ? "converts them all the same, as AcceptDoubtful=1 asks"
                                             : (doubtful == 1 ? "keeps its old rate" : "keeps their old rates"));
    if (missing > 0)
        PrintOutput("%d %s missing in the table (!): a real run keeps %s.\n", missing,
                    missing == 1 ? "value is" : "values are", missing == 1 ? "its old rate" : "their old rates");
    if (FirstFaultStatus() == 0) {
        PrintOutput("A real run would end with status 0 and update %d currencies.\n", updated);
        return;
    }
    PrintOutput("A real run would stop with status %d at its first fault:\n%s\n", FirstFaultStatus(), FirstFaultMessage());
}
