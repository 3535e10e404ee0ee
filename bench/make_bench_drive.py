#!/usr/bin/env python3
"""Writes a palmtop drive for the scan benchmark: a CALC.ENV with 21 currencies, a
configuration with the first as base, and a rate page of at least SIZE megabytes of
HTML table rows and comments, with the 21 currencies' table near its end (the day's
rates near Calc's). With --table
the page is a CSV history instead, a day a row, oldest first, a currency a column under
a header row, read as a table by column with the last row (Cells=, Row=last); the page
is still named BIG.HTM, so that the benchmarks find it.

Usage: make_bench_drive.py FOLDER [SIZE_MB] [--table]   (SIZE_MB may be a fraction: 0.1 is about 100 KB)   (FOLDER/c is drive C:, FOLDER/kambio.cfg)
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "examples", "tools"))
import make_calc_env  # noqa: E402

CODES = ["USD", "JPY", "BGN", "CZK", "DKK", "GBP", "HUF", "PLN", "RON", "SEK", "CHF",
         "ISK", "NOK", "TRY", "AUD", "BRL", "CAD", "CNY", "HKD", "IDR", "ILS"]


def write_table(folder, megabytes):
    with open(os.path.join(folder, "kambio.cfg"), "w", newline="\r\n") as cfg:
        cfg.write("[default]\nfile=c:\\rates\\big.htm\nCells=,\nDecimalMark=.\nRow=last\n\n[defaultV]\n")
        cfg.write("USD=USD,0,1\n")
        for code in CODES[1:]:
            cfg.write("%s=FX%sUSD,column,1\n" % (code, code))
    rng = random.Random(2026)
    target = int(megabytes * 1024 * 1024)
    with open(os.path.join(folder, "c", "RATES", "BIG.HTM"), "w", newline="\r\n") as page:
        page.write("date," + ",".join("FX%sUSD" % code for code in CODES[1:]) + "\n")
        written = 0
        day = 0
        while written < target:
            row = "2%03d-%02d-%02d," % (day // 365, day % 12 + 1, day % 28 + 1)
            row += ",".join("" if rng.random() < 0.02 else "%.4f" % (0.5 + rng.random() * 100) for _ in CODES[1:])
            page.write(row + "\n")
            written += len(row) + 2
            day += 1
        page.write("2999-12-31," + ",".join("%.4f" % (1.2 + rng.random() * 0.6) for _ in CODES[1:]) + "\n")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    folder = args[0]
    megabytes = float(args[1]) if len(args) > 1 else 32
    table = "--table" in sys.argv
    os.makedirs(os.path.join(folder, "c", "_DAT"), exist_ok=True)
    os.makedirs(os.path.join(folder, "c", "RATES"), exist_ok=True)
    make_calc_env.CURRENCIES = [(code, "1.5") for code in CODES]
    make_calc_env.sys.argv = ["make_calc_env.py", os.path.join(folder, "c", "_DAT", "CALC.ENV")]
    make_calc_env.main()
    if table:
        write_table(folder, megabytes)
        return

    with open(os.path.join(folder, "kambio.cfg"), "w", newline="\r\n") as cfg:
        cfg.write("[default]\nfile=c:\\rates\\big.htm\nstart=0\nSkipHtmlComments=1\n\n[defaultV]\n")
        cfg.write("USD=USD,0,1\n")
        for code in CODES[1:]:
            cfg.write("%s=%s,1,1\n" % (code, code))

    rng = random.Random(2026)
    target = int(megabytes * 1024 * 1024)
    with open(os.path.join(folder, "c", "RATES", "BIG.HTM"), "w", newline="\r\n") as page:
        page.write("<html><head><title>Exchange rate archive</title></head><body>\n")
        written = 0
        day = 0
        while written < target:
            if day % 25 == 0:
                block = "<!-- archive page %d, kept for reference -->\n<table class=\"archive\">\n" % (day // 25)
            else:
                block = ""
            cells = "".join("<td class=\"r\">%.4f</td>" % (rng.random() * 200) for _ in range(6))
            block += "<tr><td>2%03d-%02d-%02d</td>%s</tr>\n" % (day // 365, day % 12 + 1, day % 28 + 1, cells)
            if day % 25 == 24:
                block += "</table>\n"
            page.write(block)
            written += len(block) + block.count("\n")
            day += 1
        page.write("</table>\n<h2>Today</h2>\n<table class=\"today\">\n")
        # The day's rates lie near Calc's 1.5, as a morning's update finds them: no rate
        # changes by a factor of two.
        for code in CODES:
            page.write("<tr><td>%s</td><td>%.4f</td></tr>\n" % (code, 1.2 + rng.random() * 0.6))
        page.write("</table>\n</body></html>\n")


if __name__ == "__main__":
    main()
