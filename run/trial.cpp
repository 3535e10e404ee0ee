// The text of a trial ("KAMBIO /T"): its report is written in at most 79 columns (a line
// of 80 makes the palmtop's screen skip a line), two lines a currency, so that it reads
// on the palmtop's 80 x 25 DOS screen and in a file alike; numbers are the program's own
// exact decimals.
#include "run/trial.h"

#include "config/settings.h"
#include "core/shortest.h"
#include "core/format.h"
#include "core/real.h"
#include "core/report.h"
#include "rates/scanner.h"

#include <string.h>

namespace {

const int16_t NumberRoom = 18;    // characters of a rate on the report
const int16_t ValueRoom = 12;     // characters of the value taken
const int16_t MaxDigits = 17;

// The characters of a decimal in plain form: n significant digits, the first of them at
// the power of ten exponent.
int16_t PlainLength(int16_t n, int16_t exponent)
{
    if (exponent < 0)
        return static_cast<int16_t>(n - exponent + 1);
    int16_t fraction = n > exponent + 1 ? static_cast<int16_t>(n - exponent - 1) : 0;
    return static_cast<int16_t>(exponent + 1 + (fraction > 0 ? fraction + 1 : 0));
}

// Writes n significant digits of mantissa (17 digits) in plain form, or with a power of
// ten when scientific.
void WriteDigits(uint64_t mantissa, int16_t n, int16_t exponent, bool scientific, char* out)
{
    char digits[MaxDigits + 1];
    for (int16_t i = MaxDigits - 1; i >= 0; i--) {
        digits[i] = static_cast<char>('0' + mantissa % 10);
        mantissa /= 10;
    }
    int16_t length = 0;
    if (scientific) {
        out[length++] = digits[0];
        if (n > 1)
            out[length++] = '.';
        for (int16_t i = 1; i < n; i++)
            out[length++] = digits[i];
        FormatText(out + length, 8, "e%d", exponent);
        return;
    }
    if (exponent < 0) {
        out[length++] = '0';
        out[length++] = '.';
        for (int16_t i = 0; i < -exponent - 1; i++)
            out[length++] = '0';
    }
    for (int16_t i = 0; i < n || i <= exponent; i++) {
        out[length++] = i < n ? digits[i] : '0';
        if (i == exponent && i + 1 < n)
            out[length++] = '.';
    }
    out[length] = '\0';
}

// The value in at most room characters: the shortest decimal that reads back as it when
// that fits, else rounded to as many digits as fit, else with a power of ten.
void FormatNumber(double value, int16_t room, char* out)
{
    if (!RealIsPositiveFinite(value)) {
        FormatText(out, static_cast<int16_t>(room + 1), "%.0f", value);
        return;
    }
    uint64_t mantissa;
    int16_t exponent;
    FormShortestDecimal(value, &mantissa, &exponent);
    int16_t n = MaxDigits;
    for (uint64_t m = mantissa; n > 1 && m % 10 == 0; m /= 10)
        n--;
    bool scientific = false;
    while (PlainLength(n, exponent) > room) {
        int16_t fewer = exponent >= 0 ? static_cast<int16_t>(room - 1) : static_cast<int16_t>(room - 1 + exponent);
        if (exponent >= 0 && fewer <= exponent)
            fewer = static_cast<int16_t>(exponent + 1);   // a whole number
        if (fewer >= n)
            fewer = static_cast<int16_t>(n - 1);
        if (fewer < 1 || (exponent >= 0 && exponent + 1 > room)) {
            scientific = true;
            n = static_cast<int16_t>(room - 6 > 1 ? room - 6 : 1);
            if (n > MaxDigits)
                n = MaxDigits;
            RoundDecimal(value, n, &mantissa, &exponent);
            break;
        }
        n = fewer;
        RoundDecimal(value, n, &mantissa, &exponent);
    }
    WriteDigits(mantissa, n, exponent, scientific, out);
}

const int16_t FactorRoom = 5;   // characters of a factor of change on the report

// The change from before to after, in percent with two decimals, or "-" without a before;
// a change by more than a factor of two, either way, as that factor ("x13.29", "/6.021")
// marked with "!". Gives true for such a change.
bool FormatChange(double before, double after, char* out)
{
    if (!RealIsPositiveFinite(before)) {
        strcpy(out, "-");
        return false;
    }
    double ratio = DivideReals(after, before);
    bool up = RealBelow(2.0, ratio);
    if (up || RealBelow(ratio, 0.5)) {
        out[0] = up ? 'x' : '/';
        FormatNumber(up ? ratio : DivideReals(1.0, ratio), FactorRoom, out + 1);
        if (strchr(out, '.') != 0 && strchr(out, 'e') == 0) {
            size_t length = strlen(out);   // the zeros a rounding left at the end
            while (out[length - 1] == '0')
                out[--length] = '\0';
            if (out[length - 1] == '.')
                out[--length] = '\0';
        }
        strcat(out, " !");
        return true;
    }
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

// The currency's lines; computed: the base gave the converted currencies their new rates.
// Gives true when its rate changes by more than a factor of two.
bool PrintCurrencyLines(const CurrencyRecord* r, int16_t slot, double oldRate2, const char* valuesSection, bool computed)
{
    const char* fault = KeptFault(slot);
    bool marked = false;
    char text[24];
    if (r->state == Base) {
        FormatNumber(oldRate2, NumberRoom, text);
        PrintOutput("%4d %-14s %-15.15s base      rate2 %s anchors the others\n", slot, r->name, r->searchText, text);
        if (fault != nullptr)
            PrintFaultLine(fault);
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
    char value[24] = "";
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
        }
        PrintOutput("     %-26s %-18s %-18s %s\n", context, before, after, change);
    } else {
        PrintOutput("     %s\n", context);
    }
    if (fault != nullptr)
        PrintFaultLine(fault);
    return marked;
}

// computed: as for PrintCurrencyLines. Gives true when the rate changes by more than a
// factor of two.
bool PrintCurrency(const CurrencyRecord* r, int16_t slot, double oldRate2, const char* valuesSection, bool computed)
{
    bool marked = PrintCurrencyLines(r, slot, oldRate2, valuesSection, computed);
    PrintEntryNote(r);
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
    PrintOutput("\nReading        HTML comments %s", job->skipComments != 0 ? "skipped" : "read");
    if (job->decimalMark != 0)
        PrintOutput(", decimal mark '%c'", job->decimalMark);
    else
        PrintOutput(", commas dropped from numbers");
    if (job->wholeWords != 0)
        PrintOutput(", whole words");
    PrintOutput("\n\nSlot Calc name      Search text     Found at  Page text          Value taken\n"
                "     Page around the text       Old rate2          New rate2          Change\n");
    int16_t base = 0;
    while (base < CalcSlotCount && records[base].state != Base)
        base++;
    bool computed = base < CalcSlotCount && KeptFault(base) == nullptr;   // the base's rates served
    int16_t configured = 0;
    int16_t found = 0;
    int16_t updated = 0;
    int16_t marked = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        const CurrencyRecord* r = &records[slot];
        if (r->state == Empty)
            continue;
        if (PrintCurrency(r, slot, oldRate2[slot], valuesSection, computed))
            marked++;
        if (r->state == Configured || r->state == Converted) {
            configured++;
            if (r->foundAt != NoOffset)
                found++;
            if (r->state == Converted && KeptFault(slot) == nullptr)
                updated++;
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
    if (FirstFaultStatus() == 0) {
        PrintOutput("A real run would end with status 0 and update %d currencies.\n", updated);
        return;
    }
    PrintOutput("A real run would stop with status %d at its first fault:\n%s\n", FirstFaultStatus(), FirstFaultMessage());
}
