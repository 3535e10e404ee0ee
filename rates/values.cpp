// Taking a number read from the rate file as a currency's value.
#include "rates/values.h"

#include "core/decimal.h"
#include "core/real.h"
#include "core/report.h"
#include "core/status.h"

#include <string.h>

bool TakeValue(CurrencyRecord* record, int16_t slot, const char* text, const char* page, const char* valuesSection)
{
    strcpy(record->pageText, page);
    record->value = ConvertDecimalText(text, 0);
    if (!RealIsPositive(record->value)) {
        // A message about an entry's reading is followed by a line naming its Calc currency
        // and where its entry stands: "  (DOLLAR in [defaultV])".
        ReportFault(slot, ExitRateNumber, "Illegal Numeric value (%lf) while reading value for %s\n  (%s in [%s])\n",
                    record->value, record->searchText, record->name, valuesSection);
        return false;
    }
    record->state = Converted;
    return true;
}
