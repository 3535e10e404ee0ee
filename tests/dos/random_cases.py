#!/usr/bin/env python3
"""Random full updates for comparing the MS-DOS program with the host build.

Writes COUNT cases under OUT, each a folder Cnnn holding a Calc file (CALC.ENV: the demo
file with random rates in both tables and random names in some free slots), a
configuration (KAMBIO.CFG: a random base, random currencies, positions, factors and
options) and a rate page (PAGE.TXT: rows of random numbers in the page's decimal mark,
with comments, blanks and texts that are not currencies between them). The page's path in
the configuration is C:\\CASES\\Cnnn\\PAGE.TXT, so that the host build (with the drive
as KAMBIO_DRIVE_C) and the DOS program read the same file.

Usage: random_cases.py DEMO_CALC_ENV OUT COUNT SEED
"""
import os
import random
import sys

BASE_OFFSET = 6
RATE1_AT, RATE2_AT, NAMES_AT = 489, 1217, 1510
FIELD, NAME = 14, 15


def calc_field(rng, old):
    """A 14-byte Calc real of a random positive value; bytes 3 and 13 as they were."""
    digits = [rng.randint(1, 9)] + [rng.randint(0, 9) for _ in range(16)]
    if rng.random() < 0.5:   # a short value, padded with zeros, as Calc writes most
        keep = rng.randint(1, 6)
        digits = digits[:keep] + [0] * (17 - keep)
    exponent = rng.randint(-6, 6)
    field = bytearray(old)
    if exponent >= 0:
        pairs = [exponent % 100, exponent // 100, 0]
        field[0:3] = bytes(((p // 10) << 4) | (p % 10) for p in pairs)
    else:
        magnitude = -exponent - 1   # stored as the nines' complement of |e| - 1
        pairs = [magnitude % 100, magnitude // 100, 0]
        field[0:3] = bytes(((9 - p // 10) << 4) | (9 - p % 10) for p in pairs)
    field[12] = digits[0]
    for i in range(8):
        field[11 - i] = (digits[1 + 2 * i] << 4) | digits[2 + 2 * i]
    return bytes(field)


def number_text(rng, mark):
    """A rate as pages write it: random digits, sometimes grouped in thousands."""
    whole = str(rng.randint(0, 10 ** rng.randint(1, 7)))
    fraction = "".join(str(rng.randint(0, 9)) for _ in range(rng.choice([0, 2, 4, 4, 6, 9, 15])))
    if whole == "0" and fraction.strip("0") == "":
        whole = str(rng.randint(1, 99))
    if len(whole) > 3 and rng.random() < 0.3:
        group = "," if mark == "." else "."
        groups = []
        while len(whole) > 3:
            groups.insert(0, whole[-3:])
            whole = whole[:-3]
        whole = group.join([whole] + groups)
    return whole + (mark + fraction if fraction else "")


def make_case(rng, demo, folder, index):
    data = bytearray(demo)
    base = data[BASE_OFFSET] | (data[BASE_OFFSET + 1] << 8)
    names = []
    for slot in range(21):
        at = base + NAMES_AT + slot * NAME
        name = bytes(data[at:at + NAME]).split(b"\0")[0].decode("latin-1")
        if not name and rng.random() < 0.5:
            name = "Cur%d" % (slot + rng.randint(10, 99))
            data[at:at + NAME] = name.encode("latin-1").ljust(NAME, b"\0")
        names.append(name)
        for table in (RATE1_AT, RATE2_AT):
            field_at = base + table + slot * FIELD
            data[field_at:field_at + FIELD] = calc_field(rng, data[field_at:field_at + FIELD])
    with open(os.path.join(folder, "CALC.ENV"), "wb") as f:
        f.write(data)

    named = [n for n in names if n]
    chosen = rng.sample(named, rng.randint(2, len(named)))
    mark = rng.choice([".", ".", ","])
    codes = {}
    for name in chosen:
        while True:
            code = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(3))
            if code not in codes.values():
                break
        codes[name] = code
    columns = rng.randint(1, 3)

    lines = [";random case %d" % index, "[default]", "file=c:\\cases\\c%03d\\page.txt" % index]
    skip = rng.random() < 0.5
    lines.append("start=0,<table" if rng.random() < 0.7 else "start=%d" % rng.randint(0, 40))
    lines.append("SkipHtmlComments=%d" % (1 if skip else 0))
    if mark == ",":
        lines.append("DecimalMark=,")
    if rng.random() < 0.3:
        lines.append("WholeWords=1")
    lines += ["", "[defaultV]"]
    for k, name in enumerate(chosen):
        position = 0 if k == 0 else rng.randint(1, columns)
        factor = rng.choice(["1", "1", "100", "1000", "0.01", number_text(rng, ".").replace(",", "")])
        lines.append("%s=%s,%d,%s" % (name.upper(), codes[name], position, factor))
    with open(os.path.join(folder, "KAMBIO.CFG"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")

    page = ["<html><head><title>Rates %d</title></head><body>" % index, "<p>Rates of the day</p>", "<table>"]
    rows = list(chosen)
    rng.shuffle(rows)
    for name in rows:
        if skip and rng.random() < 0.3:
            page.append("<!-- %s %s -->" % (codes[name], number_text(rng, mark)))
        if rng.random() < 0.2:
            page.append("<tr><td>%s</td><td>n/a</td></tr>" % "".join(rng.choice("QXZ") for _ in range(3)))
        cells = "".join("<td>%s</td>" % number_text(rng, mark) for _ in range(columns))
        page.append("<tr><td>%s</td>%s</tr>" % (codes[name], cells))
    page.append("</table></body></html>")
    with open(os.path.join(folder, "PAGE.TXT"), "w", newline="\r\n") as f:
        f.write("\n".join(page) + "\n")


def main():
    demo_path, out, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    demo = open(demo_path, "rb").read()
    rng = random.Random(seed)
    for index in range(count):
        folder = os.path.join(out, "C%03d" % index)
        os.makedirs(folder, exist_ok=True)
        make_case(rng, demo, folder, index)


if __name__ == "__main__":
    main()
