/*
 * Turns decimal text into the number fields of a Calc environment image and lays out a whole image
 * around them. CalcRealOf builds a 14-byte field by itself; MakeCalcEnv and PutCalcReal copy it in
 * but skip bytes 3 and 13, so what the image held there survives. MakeCalcEnv lays the pattern
 * over the whole image first and writes the known parts on top, so its steps must keep their
 * order.
 */
#include "support/calcenv_file.h"

#include <stdexcept>

Bytes CalcRealOf(const std::string& decimal, unsigned char filler)
{
    // Split into digits and a decimal exponent of the first significant digit.
    std::string digits;
    int pointAt = -1;
    int exponentPart = 0;
    size_t i = 0;
    for (; i < decimal.size() && decimal[i] != 'e'; i++) {
        if (decimal[i] == '.')
            pointAt = static_cast<int>(digits.size());
        else
            digits += decimal[i];
    }
    if (i < decimal.size())
        exponentPart = std::stoi(decimal.substr(i + 1));
    if (pointAt < 0)
        pointAt = static_cast<int>(digits.size());
    size_t first = digits.find_first_not_of('0');
    Bytes field(14, 0);
    field[3] = filler;
    field[13] = filler;
    if (first == std::string::npos)
        return field;
    // For "0.642" the digits are 0642, pointAt is 1 and first is 1, so the exponent is -1; "123"
    // gives 2.
    int exponent = pointAt - 1 - static_cast<int>(first) + exponentPart;
    std::string mantissa = digits.substr(first);
    if (mantissa.size() > 17)
        throw std::invalid_argument("more than 17 digits");
    mantissa.resize(17, '0');
    // A negative exponent becomes its complement to 1000000: -1 turns into 999999, which makes
    // bytes 0 to 2 all 99h.
    int f = (exponent + 1000000) % 1000000;
    for (int b = 0; b < 3; b++) {
        field[b] = static_cast<unsigned char>(((f / 10) % 10) << 4 | (f % 10));
        f /= 100;
    }
    field[12] = static_cast<unsigned char>(mantissa[0] - '0');
    // The digit pairs run downwards from byte 11 to byte 4: "123" puts 1 in byte 12 and 23h in
    // byte 11.
    for (int n = 1; n < 17; n += 2)
        field[11 - (n - 1) / 2] = static_cast<unsigned char>((mantissa[n] - '0') << 4 | (mantissa[n + 1] - '0'));
    return field;
}

Bytes MakeCalcEnv(const std::vector<CalcCurrency>& slots, uint16_t base, size_t size)
{
    // 1825 is the end of the name table: 1510 + 15 * 21 slots.
    if (size == 0)
        size = base + 1825 + 64;
    Bytes file(size);
    for (size_t i = 0; i < size; i++)
        file[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
    const char magic[] = "HPCNF1";
    for (int i = 0; i < 6 && i < static_cast<int>(size); i++)
        file[i] = static_cast<unsigned char>(magic[i]);
    if (size > 7) {
        file[6] = static_cast<unsigned char>(base & 0xFF);
        file[7] = static_cast<unsigned char>(base >> 8);
    }
    // Too short for the tables: the image keeps just the header bytes that fit and the pattern.
    if (base + 1825u > size)
        return file;
    for (int slot = 0; slot < 21; slot++) {
        const CalcCurrency empty;
        const CalcCurrency& c = slot < static_cast<int>(slots.size()) ? slots[slot] : empty;
        size_t name = NameAt(base, slot);
        for (int k = 0; k < 15; k++)
            file[name + k] = 0;
        for (size_t k = 0; k < c.name.size() && k < 15; k++)
            file[name + k] = static_cast<unsigned char>(c.name[k]);
        // An empty slot has its name zeroed, but its rate fields keep the pattern.
        if (c.name.empty())
            continue;
        Bytes r1 = CalcRealOf(c.rate1, 0x5A);
        Bytes r2 = CalcRealOf(c.rate2, 0xA5);
        for (int k = 0; k < 14; k++) {
            if (k == 3 || k == 13)
                continue;   // keep the pattern there: those bytes are never touched
            file[Rate1At(base, slot) + k] = r1[k];
            file[Rate2At(base, slot) + k] = r2[k];
        }
    }
    return file;
}

void PutCalcReal(Bytes* image, size_t at, const std::string& decimal)
{
    Bytes field = CalcRealOf(decimal);
    for (size_t i = 0; i < field.size(); i++)
        if (i != 3 && i != 13)
            (*image)[at + i] = field[i];
}
