#!/usr/bin/env python3
"""Writes a Calc environment file (CALC.ENV) holding a currency table, with every rate's
decimal digits stored exactly, as Calc keeps them.

Usage: make_calc_env.py OUTPUT [BASE] [TABLE]

TABLE is "factory" (the default: Calc's factory table with a Euro added in a free slot)
or "europe" (a table a user in Europe keeps, with the koruna, the ruble, the forint and
the Colombian peso). The bytes outside the table stand for Calc's other settings.
"""
import sys

CURRENCIES = [
    ("Dollar", "1"), ("Yen", "123"), ("Mark", "1.58"), ("Franc", "5.33"),
    ("Lira", "1450"), ("Pound", "0.642"), ("Canadian $", "1.28"), ("Peseta", "112"),
    ("Escudo", "142"), ("Guilder", "1.77"), ("Swiss Franc", "1.45"),
    ("Belgian Franc", "32.4"), ("Krona", "7.08"), ("Australian $", "1.48"),
    ("Peso", "3.1"), ("Rupee", "28.7"), ("Euro", "0.92"), None, None, None, None,
]

EUROPE = [
    ("Dollar", "1"), ("Euro", "0.96"), ("Koruna", "24"), ("Forint", "395"), ("Zloty", "4.1"),
    ("Pound", "0.79"), ("Swiss Franc", "0.89"), ("Yen", "155"), ("Ruble", "102"), ("Yuan", "7.3"),
    ("Rupee", "85"), ("Rupiah", "16000"), ("Won", "1450"), ("Col. Peso", "4400"), ("Krona", "11"),
    None, None, None, None, None, None,
]



def calc_real(decimal):
    """The 14-byte Calc real of a decimal text, its digits exact; bytes 3 and 13 zero."""
    whole, _, fraction = decimal.partition(".")
    digits = (whole + fraction).lstrip("0")
    exponent = len(whole.lstrip("0")) - 1 if whole.lstrip("0") else -(len(fraction) - len(fraction.lstrip("0")) + 1)
    mantissa = (digits + "0" * 17)[:17]
    field = bytearray(14)
    f = (exponent + 1000000) % 1000000
    for i in range(3):
        field[i] = ((f // 10) % 10) << 4 | (f % 10)
        f //= 100
    field[12] = int(mantissa[0])
    for n in range(1, 17, 2):
        field[11 - (n - 1) // 2] = int(mantissa[n]) << 4 | int(mantissa[n + 1])
    return bytes(field)


def main():
    output = sys.argv[1]
    base = int(sys.argv[2], 0) if len(sys.argv) > 2 else 0x40
    currencies = EUROPE if len(sys.argv) > 3 and sys.argv[3] == "europe" else CURRENCIES
    size = base + 1825 + 96
    data = bytearray(size)
    data[0:6] = b"HPCNF1"
    data[6] = base & 0xFF
    data[7] = base >> 8
    # Calc's other settings: a recognisable pattern that must survive every rewrite.
    for i in range(8, size):
        data[i] = (i * 37 + 11) & 0xFF if i % 5 else 0
    for slot in range(21):
        name_at = base + 1510 + 15 * slot
        data[name_at:name_at + 15] = bytes(15)
        entry = currencies[slot]
        if entry is None:
            continue
        name, rate = entry
        data[name_at:name_at + len(name)] = name.encode("ascii")
        field = calc_real(rate)
        for table in (489, 1217):
            at = base + table + 14 * slot
            for k in range(14):
                if k not in (3, 13):
                    data[at + k] = field[k]
    with open(output, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
