// The rate computation: Calc's two rates of every converted currency, relative to the base.
#ifndef KAMBIO_COMPUTE_H
#define KAMBIO_COMPUTE_H

#include "core/records.h"

// Sets rate2 = value x (base rate2 / base factor), or for a reversed record rate2 =
// factor x base factor / value x base rate2, and rate1 = rate2 x (base rate1 / base rate2)
// for every Converted record. With CrossBase (the base's record crossing, read as
// Converted) rate2 = units / base units x base rate2, each number in units per the page's
// base (factor / value for a reversed one), and the base becomes the Base again. A Derived
// record then gets amount x its other currency's new rate2 (the page's base: base rate2 /
// base units) and is Converted; one whose other was not converted is named and stays.
// Ends the run with status 7, before anything is written, when the base's rates or a
// result are not positive finite numbers, and with status 5 when CrossBase's number was
// not read.
void ComputeRates(CurrencyRecord* records);

// After a real run's computation: names every converted currency whose rate2 changes by
// more than a factor of two either way from oldRate2 (its rate2 before), as a trial marks
// it ("YEN: 123 becomes 1.456 (/84.5): check it"), and when there are several, how many.
// The rates are written all the same. A trial names nothing here: its report shows them.
void NameLargeChanges(const CurrencyRecord* records, const double* oldRate2);

#endif
