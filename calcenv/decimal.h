// The one conversion of decimal text to a double, shared by the Calc codec, the
// configuration and the rate file scanner.
#ifndef KAMBIO_DECIMAL_H
#define KAMBIO_DECIMAL_H

// Converts the longest leading part of text that forms a decimal number: optional white
// space, an optional sign, digits with an optional point, an optional exponent (e or E,
// an optional sign, digits). Gives 0 when there is no number, an infinity when the number
// is too large for a double; digits are converted correctly rounded. When end is given,
// it receives the first character after the number (text itself when there was none).
double ConvertDecimalText(const char* text, const char** end);

// True for the white space of configuration text and number reading: tab, line feed,
// vertical tab, form feed, carriage return and space.
bool IsTextSpace(char c);

// Skips white space and an optional sign at the start of text; gives the first character
// after them, and in negative whether the sign was '-'.
const char* SkipSpaceAndSign(const char* text, bool* negative);

#endif
