// Reads random values sections against a Calc table with a currency named twice, and
// checks each run against a plain model of the settings: the fields, the position, the
// factor and its "/N" form, the base rules. A run that the model says is faulty ends with
// status 3 and the model's message on the error stream; any other run returns with each
// slot in the model's state, search text, position and factor, and the model's base.
#include "calcenv/calctable.h"
#include "config/settings.h"
#include "config/store.h"
#include "core/records.h"
#include "fuzz/fuzz_support.h"
#include "support/calcenv_file.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Calc's table: DOLLAR twice (both can be the base), an empty slot between.
const char* const CalcNames[] = {"DOLLAR", "EURO", "YEN", "", "POUND", "DOLLAR", "FRANC"};
const int CalcSlots = sizeof CalcNames / sizeof CalcNames[0];
// The keys a line of the input can have: Calc's names, one in lower case (never read)
// and one Calc lacks.
const char* const Keys[] = {"DOLLAR", "EURO", "YEN", "POUND", "FRANC", "euro", "RUBLE", "DOLLAR"};

// Where a decimal number as the settings read one ends, from p: a sign, digits with one
// point, an exponent; the longest part that forms one. npos when it holds no digit.
size_t DecimalEnd(const std::string& text, size_t p)
{
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        p++;
    size_t digits = 0;
    while (p < text.size() && isdigit(static_cast<unsigned char>(text[p])))
        p++, digits++;
    if (p < text.size() && text[p] == '.')
        for (p++; p < text.size() && isdigit(static_cast<unsigned char>(text[p])); p++)
            digits++;
    if (digits == 0)
        return std::string::npos;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        size_t q = p + 1;
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            q++;
        if (q < text.size() && isdigit(static_cast<unsigned char>(text[q]))) {
            while (q < text.size() && isdigit(static_cast<unsigned char>(text[q])))
                q++;
            p = q;
        }
    }
    return p;
}

// A decimal number as the settings read one, after white space; 0 without one.
double ReadReal(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && IsSpace(text[p]))
        p++;
    size_t end = DecimalEnd(text, p);
    return end == std::string::npos ? 0.0 : strtod(text.substr(p, end - p).c_str(), nullptr);
}

// The position field as a 32-bit number (the settings' reading, modulo 2^32).
int32_t ReadWidePosition(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && IsSpace(text[p]))
        p++;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    uint32_t number = 0;
    for (; p < text.size() && isdigit(static_cast<unsigned char>(text[p])); p++)
        number = number * 10 + static_cast<uint32_t>(text[p] - '0');
    return static_cast<int32_t>(negative ? 0u - number : number);
}

// The position field as the settings keep it: the low 16 bits of the 32-bit reading.
int16_t ReadPosition(const std::string& text)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ReadWidePosition(text)) & 0xFFFF));
}

struct ModelSlot {
    bool entry = false;
    std::string search;
    int16_t position = 0;
    double factor = 0;
    bool reversed = false;
    bool derived = false;   // "N per OTHER"
    std::string other;
    double amount = 0;
};

// An entry "N per OTHER" (no comma; N a number above 0; "per" in any case, then white
// space): gives OTHER and N.
bool ReadPerForm(const std::string& value, std::string* other, double* amount)
{
    if (value.find(',') != std::string::npos)
        return false;
    size_t p = 0;
    while (p < value.size() && IsSpace(value[p]))
        p++;
    p = DecimalEnd(value, p);
    if (p == std::string::npos)
        return false;
    *amount = ReadReal(value.substr(0, p));
    if (!(*amount > 0) || std::isinf(*amount))
        return false;
    while (p < value.size() && IsSpace(value[p]))
        p++;
    if (p + 3 >= value.size() || tolower(static_cast<unsigned char>(value[p])) != 'p' ||
        tolower(static_cast<unsigned char>(value[p + 1])) != 'e' || tolower(static_cast<unsigned char>(value[p + 2])) != 'r' ||
        !IsSpace(value[p + 3]))
        return false;
    p += 3;
    while (p < value.size() && IsSpace(value[p]))
        p++;
    *other = value.substr(p);
    return !other->empty();
}

// What the settings make of the values (each key's lines, the first the one that counts);
// gives the message a run must end with, or an empty text when it goes on, and in warned
// what it says on the error stream before that.
std::string Model(const std::vector<std::string>& values, const std::vector<std::vector<int>>& lines, ModelSlot* slots,
                  int* base, std::string* warned)
{
    *base = -1;
    for (int slot = 0; slot < CalcSlots; slot++) {
        if (CalcNames[slot][0] == '\0' || lines[slot].empty())
            continue;
        const std::string& value = values[slot];
        if (lines[slot].size() > 1)
            *warned += std::string(CalcNames[slot]) + " has two entries in [defaultV], in lines " +
                       std::to_string(lines[slot][0]) + " and " + std::to_string(lines[slot][1]) + ": line " +
                       std::to_string(lines[slot][0]) + " is used\n";
        if (value == "Name,1,1.0") {
            *warned += std::string(CalcNames[slot]) + "=Name,1,1.0 in [defaultV] is a placeholder to edit: " +
                       CalcNames[slot] + " is not converted\n";
            continue;   // the questions' placeholder is not used
        }
        ModelSlot& m = slots[slot];
        if (ReadPerForm(value, &m.other, &m.amount)) {
            m.entry = true;
            m.derived = true;
            m.search = value;
            continue;
        }
        std::vector<std::string> fields;
        size_t p = 0, entryEnd = value.size();
        while (p < value.size() && fields.size() < 3) {
            while (p < value.size() && value[p] == ',')
                p++;
            if (p == value.size())
                break;
            size_t end = value.find(',', p);
            if (end == std::string::npos)
                end = value.size();
            fields.push_back(value.substr(p, end - p));
            if (fields.size() == 1)
                entryEnd = end;
            p = end;
        }
        const std::string entry = value.substr(0, entryEnd);
        m.entry = true;
        if (fields.size() < 2)
            return "Badly formed cfg entry: " + entry + "\n";
        for (char c : fields[0])
            m.search += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        // -1 to -8 written with a minus: a number before the text.
        int32_t wide = ReadWidePosition(fields[1]);
        size_t q = 0;
        while (q < fields[1].size() && IsSpace(fields[1][q]))
            q++;
        bool minus = q < fields[1].size() && fields[1][q] == '-';
        if (q < fields[1].size() && (fields[1][q] == '+' || fields[1][q] == '-'))
            q++;
        bool digits = q < fields[1].size() && isdigit(static_cast<unsigned char>(fields[1][q]));
        m.position = ReadPosition(fields[1]);
        if (minus && wide < -8)
            return "Position value must be from -8 to -1 for a number before the text in cfg entry " + entry + "\n";
        if (m.position < 0 && !(minus && digits && wide >= -8 && wide < 0))
            return "Postion value must be > 0 for cfg entry " + entry + "\n";
        if (fields.size() < 3)
            return "Missing multiplication factor in cfg entry " + entry + "\n";
        std::string factor = fields[2];
        q = 0;
        while (q < factor.size() && IsSpace(factor[q]))
            q++;
        m.reversed = q < factor.size() && factor[q] == '/';
        if (m.reversed) {
            for (q++; q < factor.size() && IsSpace(factor[q]);)
                q++;
            m.factor = q == factor.size() ? 1.0 : ReadReal(factor.substr(q));
        } else {
            m.factor = ReadReal(factor);
        }
        if (m.reversed && m.position == 0)
            return "The base currency cannot have a /N factor in cfg entry " + entry + "\n";
        if (!(m.factor > 0))
            return " Multiplication Factor must be greater than 0.0 in cfg entry " + entry + "\n";
        if (std::isinf(m.factor))
            return "Multiplication Factor too large in cfg entry " + entry + "\n";
        if (m.position == 0) {
            if (*base >= 0 && strcmp(CalcNames[*base], CalcNames[slot]) != 0)
                return "More than one base currency defined: " + entry + "\n";
            if (*base < 0)
                *base = slot;
        }
    }
    // An amount names a currency of the section with a rate of its own.
    for (int slot = 0; slot < CalcSlots; slot++) {
        if (!slots[slot].derived)
            continue;
        std::string other;
        for (char c : slots[slot].other)
            other += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        bool found = false;
        for (int o = 0; o < CalcSlots; o++)
            found = found || (CalcNames[o] == other && slots[o].entry && !slots[o].derived);
        if (!found)
            return std::string(CalcNames[slot]) + "=" + values[slot] + " names " + slots[slot].other +
                   ", which gets no rate of its own in [defaultV]\n";
    }
    if (*base < 0)
        return "No base currency found in section default of cfg file\n";
    return "";
}

// Says what the run did against the model, and stops.
[[noreturn]] void Fail(const char* what, const std::string& wanted, const std::string& got)
{
    fprintf(stderr, "%s: the model says\n%s\nthe run said\n%s\n", what, wanted.c_str(), got.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool prepared = false;
    const std::string folder = ScratchDrive();
    if (!prepared) {
        std::vector<CalcCurrency> slots;
        for (const char* name : CalcNames)
            slots.push_back({name, "1.5", "2.5"});
        Bytes env = MakeCalcEnv(slots);
        WriteBytes(folder + "/_dat/calc.env", env.data(), env.size());
        SimSetProgramPath((folder + "/kambio").c_str());
        prepared = true;
    }
    // The input's lines, each a key chosen by its first byte and the rest as its value.
    std::string config = "[default]\r\nfile=c:rates.txt\r\n[defaultV]\r\n";
    std::vector<std::string> values(CalcSlots);
    std::vector<std::vector<int>> lines(CalcSlots);
    int line = 3;   // the lines of the job section and the values section's header
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            end++;
        if (end > at) {
            const char* key = Keys[data[at] % 8];
            std::string value;
            for (size_t i = at + 1; i < end && value.size() < 200; i++)
                value += (data[i] == '\r' || data[i] == 0 || data[i] == 0x1A || data[i] == '\'') ? 'x' : static_cast<char>(data[i]);
            value = Trim(value);
            config += std::string(key) + "=" + value + "\r\n";
            line++;
            for (int slot = 0; slot < CalcSlots; slot++)
                if (strcmp(CalcNames[slot], key) == 0) {
                    if (lines[slot].empty())
                        values[slot] = value;   // the first line of the key counts
                    lines[slot].push_back(line);
                }
        }
        at = end + 1;
    }
    WriteBytes(folder + "/kambio.cfg", reinterpret_cast<const uint8_t*>(config.data()), config.size());

    ModelSlot model[CalcSlots];
    int modelBase = -1;
    std::string warned;
    std::string fault = Model(values, lines, model, &modelBase, &warned);

    static CurrencyRecord records[CalcSlotCount];
    static JobSettings job;
    SimSetConsoleInput("");   // no answers, and the questions' text of the last run let go
    if (!RunTrapped([] { LoadCalcCurrencies(records); }))
        abort();
    InitJobSettings(&job);
    // The error stream goes to a file for the length of the run.
    const std::string errPath = folder + "/err.txt";
    fflush(stderr);
    int savedErr = dup(2);
    int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errFile, 2);
    close(errFile);
    bool returned = RunTrapped([] { ReadConversionSettings(records, &job); });
    fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    const std::string err = ReadBytes(errPath);

    if (!fault.empty()) {
        if (returned || SimTrappedStatus() != 3 || err != warned + fault + "Press any key to exit...")
            Fail("a faulty values section", warned + fault, err);
    } else {
        if (!returned || err != warned)
            Fail("a values section without fault", warned, err);
        for (int slot = 0; slot < CalcSlots; slot++) {
            const CurrencyRecord& r = records[slot];
            const ModelSlot& m = model[slot];
            if (CalcNames[slot][0] == '\0' || !m.entry) {
                if (r.state != (CalcNames[slot][0] == '\0' ? Empty : InCalc) || r.searchText != nullptr)
                    abort();
                continue;
            }
            if (m.derived) {
                if (r.state != Derived || r.searchText == nullptr || m.search != r.searchText ||
                    memcmp(&r.perAmount, &m.amount, sizeof r.perAmount) != 0)
                    abort();
                continue;
            }
            int16_t want = m.position == 0 ? Base : Configured;
            if (r.state != want || r.position != m.position || r.reversed != m.reversed || r.searchText == nullptr ||
                m.search != r.searchText || memcmp(&r.factor, &m.factor, sizeof r.factor) != 0)
                abort();
            if (r.state == Base && strcmp(r.name, CalcNames[modelBase]) != 0)
                abort();   // a wrong base
        }
    }
    FreeConfig();   // a run that ended left the configuration in the store
    ReleaseCurrencies(records);
    ReleaseSettings(&job);
    ReleaseCalcImage();
    return 0;
}
