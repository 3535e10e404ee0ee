#!/usr/bin/env python3
"""Prints the currency table of a Calc environment file (CALC.ENV): slot, name and the
two rates, as the decimal digits Calc stores.

Usage: show_calc_env.py CALC.ENV
"""
import sys


def calc_real_text(field):
    digits = [field[12] & 0x0F]
    for byte in range(11, 3, -1):
        digits += [field[byte] >> 4, field[byte] & 0x0F]
    exponent_digits = [field[2] >> 4, field[2] & 0x0F, field[1] >> 4, field[1] & 0x0F, field[0] >> 4, field[0] & 0x0F]
    if any(d > 9 for d in digits + exponent_digits):
        return "(not a number)"
    f = int("".join(map(str, exponent_digits)))
    exponent = f - 1000000 if exponent_digits[0] == 9 else f
    mantissa = "".join(map(str, digits)).rstrip("0") or "0"
    if mantissa == "0":
        return "0"
    return "%s.%se%d" % (mantissa[0], mantissa[1:] or "0", exponent) if abs(exponent) > 12 else \
        format_plain(mantissa, exponent)


def format_plain(mantissa, exponent):
    if exponent >= 0:
        whole = (mantissa + "0" * (exponent + 1))[:exponent + 1]
        fraction = mantissa[exponent + 1:]
    else:
        whole = "0"
        fraction = "0" * (-exponent - 1) + mantissa
    return whole + ("." + fraction if fraction else "")


def main():
    data = open(sys.argv[1], "rb").read()
    base = data[6] | data[7] << 8
    print("slot  %-14s  %-20s  %s" % ("name", "rate 1", "rate 2"))
    for slot in range(21):
        name = data[base + 1510 + 15 * slot:base + 1525 + 15 * slot].split(b"\0")[0]
        if not name:
            continue
        rate1 = calc_real_text(data[base + 489 + 14 * slot:base + 503 + 14 * slot])
        rate2 = calc_real_text(data[base + 1217 + 14 * slot:base + 1231 + 14 * slot])
        print("%4d  %-14s  %-20s  %s" % (slot, name.decode("latin-1"), rate1, rate2))


if __name__ == "__main__":
    main()
