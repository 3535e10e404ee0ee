// The rate computation. The base record's factor scales the numbers read from the rate
// file; a reversed record's own factor is the amount its number prices. With CrossBase the
// numbers are crossed through the base's own number on the page. An amount of another
// currency follows that one's new rates. Every converted currency keeps the base's ratio
// of rate1 to rate2.
#include "rates/compute.h"

#include "core/real.h"
#include "core/report.h"
#include "core/shown.h"
#include "core/status.h"

namespace {

// Given in two places, stored once.
const char OutOfRangeText[] = "Rate of %s relative to base currency %s is out of range\n";

// True for a value that Calc's number format can hold: greater than 0 and finite.
bool IsEncodable(double value)
{
    return RealIsPositiveFinite(value);
}

}  // namespace

void ComputeRates(CurrencyRecord* records)
{
    int16_t base = FindBase(records);
    if (base < 0)
        return;
    CurrencyRecord* anchor = &records[base];
    if (!IsEncodable(anchor->rate1) || !IsEncodable(anchor->rate2)) {
        ReportFault(base, ExitBaseRates, "Base currency %s has no usable rates in Calc.env (%lf, %lf)\n", anchor->name,
                    anchor->rate1, anchor->rate2);
        return;   // a trial goes on without new rates
    }
    // With CrossBase, the base's own number on the page: its units per the page's base.
    double crossUnits = 0.0;
    if (anchor->crossing) {
        if (anchor->state != Converted) {
            ReportFault(base, ExitRateNumber, "The number of the base currency %s (%s) was not read: no rate can "
                                              "be crossed through it\n", anchor->name, anchor->searchText);
            anchor->state = Base;
            return;
        }
        crossUnits = anchor->reversed ? DivideReals(anchor->perAmount, anchor->value) : anchor->value;
        anchor->state = Base;
    }
    double rate2PerUnit = DivideReals(anchor->rate2, anchor->factor);
    double rate1PerRate2 = DivideReals(anchor->rate1, anchor->rate2);
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* record = &records[slot];
        if (record->state != Converted)
            continue;
        double rate2;
        if (anchor->crossing) {
            // The number in units per the page's base, crossed through the base's own.
            double units = record->reversed ? DivideReals(record->factor, record->value) : record->value;
            rate2 = MultiplyReals(DivideReals(units, crossUnits), anchor->rate2);
        } else if (record->reversed) {
            // A reversed rate is the base's price of factor units of this currency.
            rate2 = MultiplyReals(DivideReals(MultiplyReals(record->factor, anchor->factor), record->value), anchor->rate2);
        } else {
            rate2 = MultiplyReals(record->value, rate2PerUnit);
        }
        double rate1 = MultiplyReals(rate2, rate1PerRate2);
        if (!IsEncodable(rate1) || !IsEncodable(rate2)) {
            ReportFault(slot, ExitBaseRates, OutOfRangeText, record->name,
                        anchor->name);
            continue;   // a trial goes on with the others
        }
        record->rate2 = rate2;
        record->rate1 = rate1;
    }
    // The amounts of others: the other's new rates (the base's, or the page's own base's
    // with CrossBase) times the amount; none when the other was not converted.
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        CurrencyRecord* record = &records[slot];
        if (record->state != Derived)
            continue;
        double otherRate2;
        if (record->perSlot == CalcSlotCount)
            otherRate2 = DivideReals(anchor->rate2, crossUnits);
        else if (record->perSlot == base || records[record->perSlot].state == Converted)
            otherRate2 = records[record->perSlot].rate2;
        else {
            ReportWarning(EntryNotConvertedText, record->name);
            continue;
        }
        double rate2 = MultiplyReals(record->perAmount, otherRate2);
        double rate1 = MultiplyReals(rate2, rate1PerRate2);
        if (!IsEncodable(rate1) || !IsEncodable(rate2)) {
            ReportFault(slot, ExitBaseRates, OutOfRangeText, record->name,
                        anchor->name);
            continue;
        }
        record->rate2 = rate2;
        record->rate1 = rate1;
        record->value = record->perAmount;
        record->state = Converted;
    }
}

void NameLargeChanges(const CurrencyRecord* records, const double* oldRate2)
{
    if (InTrial())
        return;
    const int16_t Room = 18;   // characters of a rate, as the trial's columns give them
    int16_t count = 0;
    for (int16_t slot = 0; slot < CalcSlotCount; slot++) {
        const CurrencyRecord* r = &records[slot];
        char change[24];
        if (r->state != Converted || !IsLargeChange(oldRate2[slot], r->rate2))
            continue;
        FormatFactor(oldRate2[slot], r->rate2, change);
        char before[Room + 1];
        char after[Room + 1];
        FormatNumber(oldRate2[slot], Room, before);
        FormatNumber(r->rate2, Room, after);
        ReportWarning("%s: %s becomes %s (%s): check it\n", r->name, before, after, change);
        count++;
    }
    if (count > 1)
        ReportWarning("%d rates change by more than a factor of two: check them with KAMBIO /T\n", count);
}
