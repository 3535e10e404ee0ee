// The table of Calc's currency names and the codes they may mean (see names.h).
#include "calcenv/names.h"

#include <string.h>

namespace {

// A name, then its codes separated by spaces, the likeliest first.
const char* const Names[] = {
    // Calc's factory table
    "DOLLAR USD CAD AUD NZD HKD SGD TWD",
    "YEN JPY",
    "MARK DEM",
    "FRANC FRF CHF BEF LUF XOF",
    "LIRA ITL TRY",
    "POUND GBP EGP",
    "CANADIAN $ CAD",
    "PESETA ESP",
    "ESCUDO PTE",
    "GUILDER NLG",
    "SWISS FRANC CHF",
    "BELGIAN FRANC BEF",
    "KRONA SEK ISK",
    "AUSTRALIAN $ AUD",
    "PESO MXN ARS CLP COP PHP UYU",
    "RUPEE INR PKR LKR NPR",
    // the currencies central banks list
    "EURO EUR", "ECU EUR", "KORUNA CZK", "ZLOTY PLN", "FORINT HUF", "RAND ZAR", "REAL BRL", "WON KRW",
    "YUAN CNY", "RENMINBI CNY", "RMB CNY", "KRONE DKK NOK", "DANISH KRONE DKK", "NORWEGIAN KRONE NOK",
    "SWEDISH KRONA SEK", "ICELANDIC KRONA ISK", "RUBLE RUB", "ROUBLE RUB", "LEU RON", "LEV BGN", "KUNA HRK",
    "HRYVNIA UAH", "SHEKEL ILS", "RINGGIT MYR", "BAHT THB", "RUPIAH IDR", "DINAR RSD KWD", "LEK ALL",
    "DIRHAM AED MAD", "RIYAL SAR", "NAIRA NGN", "SCHILLING ATS", "MARKKA FIM", "PUNT IEP", "DRACHMA GRD",
    "US DOLLAR USD", "US $ USD", "NZ $ NZD", "NZ DOLLAR NZD", "HK $ HKD", "HK DOLLAR HKD", "SINGAPORE $ SGD",
    "CANADIAN DOLLAR CAD", "AUSTRALIAN DOLLAR AUD", "MEXICAN PESO MXN", "INDIAN RUPEE INR", "STERLING GBP",
    "BRITISH POUND GBP", "JAPANESE YEN JPY", "TURKISH LIRA TRY", "SOUTH AFRICAN RAND ZAR", "NEW SHEKEL ILS",
    "COL. PESO COP", "COLOMBIAN PESO COP", "CHILEAN PESO CLP", "ARGENTINE PESO ARS", "PHILIPPINE PESO PHP",
    0};

// The euro's predecessors and their fixed rates, per euro.
const char* const Predecessors[] = {"DEM 1.95583", "FRF 6.55957", "ITL 1936.27", "ESP 166.386", "PTE 200.482",
                                    "NLG 2.20371", "BEF 40.3399", "ATS 13.7603", "FIM 5.94573", "IEP 0.787564",
                                    "LUF 40.3399", "GRD 340.750", 0};

inline bool IsCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

}  // namespace

int16_t FindNameCodes(const char* name, char codes[NameCodesLimit][4])
{
    size_t length = strlen(name);
    for (int16_t i = 0; Names[i] != 0; i++) {
        // The table's name is everything before its first code: the last run of words
        // that are each three capitals.
        const char* entry = Names[i];
        const char* first = entry;
        for (const char* p = entry; *p != '\0'; p++)
            if ((p == entry || p[-1] == ' ') && IsCapital(p[0]) && IsCapital(p[1]) && IsCapital(p[2]) &&
                (p[3] == ' ' || p[3] == '\0') && p > entry) {
                first = p;
                break;
            }
        size_t nameLength = static_cast<size_t>(first - entry - 1);
        if (first == entry || nameLength != length || memcmp(entry, name, length) != 0)
            continue;
        int16_t count = 0;
        for (const char* p = first; *p != '\0' && count < NameCodesLimit; p += 4) {
            memcpy(codes[count], p, 3);
            codes[count++][3] = '\0';
            if (p[3] == '\0')
                break;
        }
        return count;
    }
    // A name that is itself a code.
    if (length == 3 && IsCapital(name[0]) && IsCapital(name[1]) && IsCapital(name[2])) {
        memcpy(codes[0], name, 4);
        return 1;
    }
    return 0;
}

const char* EuroPredecessorRate(const char* code)
{
    for (int16_t i = 0; Predecessors[i] != 0; i++)
        if (memcmp(Predecessors[i], code, 3) == 0 && code[3] == '\0')
            return Predecessors[i] + 4;
    return 0;
}
