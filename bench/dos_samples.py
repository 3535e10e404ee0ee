#!/usr/bin/env python3
"""Where a full update's instructions go on the palmtop, by function: names the samples of
PROF /P (SAMPLES.TXT: a 16-byte step of the code and how often the timer found the run
there) from the profile's linker map. A sample stands for some 250 instructions at the
bench's cycle count; a step that holds the end of one function and the start of the next
is filed under the one that begins in it last.

Usage: bench/dos_samples.py SAMPLES.TXT [MAP] [ROWS]   (default map: build-dos/dos/prof.map)
"""
import os
import re
import sys
from collections import Counter

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
samples_path = sys.argv[1]
map_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(top, "build-dos", "dos", "prof.map")
rows = int(sys.argv[3]) if len(sys.argv) > 3 else 40

text = open(map_path, encoding="latin-1").read()
memory_map = text.split("|   Memory Map   |")[1].split("|   Module Segments")[0]
symbols = []
for line in memory_map.splitlines():
    m = re.match(r"0000:([0-9a-f]{4})\S*\s+(.*)", line)
    if m:
        symbols.append((int(m.group(1), 16), re.sub(r"\(.*", "", m.group(2)).strip()))
symbols.sort()


def function_at(address):
    name = "(ahead of the code)"
    for start, symbol in symbols:
        if start > address:
            break
        name = symbol
    return name


by_function = Counter()
total = 0
for line in open(samples_path, encoding="latin-1"):
    key, count = line.split()
    count = int(count)
    total += count
    if key == "elsewhere":
        by_function["(DOS and the BIOS)"] += count
    else:
        by_function[function_at(int(key, 16) + 15)] += count
print("%d samples" % total)
for name, count in by_function.most_common(rows):
    print("%6d %5.1f%%  %s" % (count, 100.0 * count / total, name[:100]))
