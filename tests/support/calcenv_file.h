// Test support: Calc environment files built byte by byte, with exact decimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The 14-byte Calc real of a decimal text such as "123" or "0.642" or "1e20", with its
// digits stored exactly; bytes 3 and 13 get filler.
Bytes CalcRealOf(const std::string& decimal, unsigned char filler = 0);
// The decimal put in the 14-byte field at at of image, whose bytes 3 and 13 (no part of
// the number) stay as they are.
void PutCalcReal(Bytes* image, size_t at, const std::string& decimal);

struct CalcCurrency {
    std::string name;    // empty: an empty slot
    std::string rate1;   // decimal text
    std::string rate2;
};

// A file with the magic, base B, the given currencies in slots 0.., every other byte a
// recognisable pattern, and size bytes in all (0: just past the name table plus 64).
Bytes MakeCalcEnv(const std::vector<CalcCurrency>& slots, uint16_t base = 0x0120, size_t size = 0);

// Offsets of slot i's fields in a file with base B.
inline size_t Rate1At(uint16_t base, int slot) { return base + 489 + 14 * slot; }
inline size_t Rate2At(uint16_t base, int slot) { return base + 1217 + 14 * slot; }
inline size_t NameAt(uint16_t base, int slot) { return base + 1510 + 15 * slot; }
