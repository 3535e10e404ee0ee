// Calc's 14-byte decimal real: a six-digit decimal exponent and a 17-digit mantissa,
// one digit to a nibble. Bytes 3 and 13 of a field are never read or written.
#ifndef KAMBIO_CALCREAL_H
#define KAMBIO_CALCREAL_H

#include <stdint.h>

const int16_t CalcRealSize = 14;

// Gives the value of the field, zero or more. A field with a nibble above 9 among the
// digits it uses is no Calc number and gives 0; an exponent beyond a double's range gives
// 0 or an infinity, as the exact value would round.
double DecodeCalcReal(const uint8_t* field);

// Writes value into the field in place: bytes 0 to 2 and 4 to 12, byte 12's high nibble 0.
// The digits are the shortest decimal (at most 17 significant digits) that decodes back to
// value, padded with zeros: 12 is stored as 12, not 11.999999999999999. Only a positive
// finite value is written (true); any other value leaves the field as it was (false).
bool EncodeCalcReal(double value, uint8_t* field);

// True when the two fields hold the same bytes where a number's digits stand (0 to 2 and
// 4 to 12), so that they decode to the same value: the two rate tables mostly agree, and
// a number decoded once serves both.
bool SameCalcDigits(const uint8_t* a, const uint8_t* b);

// Writes into to what EncodeCalcReal wrote into from: the bytes of the same number, which
// saves encoding a value twice.
void CopyCalcDigits(const uint8_t* from, uint8_t* to);

#endif
