#!/usr/bin/env python3
"""What every byte of a DOS program of the build costs, from the linker's map (linked with
option verbose, which lists each module's segments as they were placed, after the
functions nothing calls were left out): the EXE header (with its relocation table), then
each module's code and initialized data (string literals, constants and data alike), and
last the padding the linker put between segments. The parts add up to the file's size,
which the last line shows beside the file's own. By folder (the C runtime's modules are
one, "clib"), with --modules by module too.

Usage: bench/exe_parts.py [MAP] [--modules]   (default: build-dos/kambio.map; the
companion's is build-dos/kambiots.map)
"""
import os
import re
import struct
import sys
from collections import defaultdict

args = [a for a in sys.argv[1:] if not a.startswith("--")]
top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
path = args[0] if args else os.path.join(top, "build-dos", "kambio.map")
text = open(path, encoding="latin-1").read()
exe = os.path.join(os.path.dirname(os.path.abspath(path)),
                   re.search(r"^Executable Image: (\S+)", text, re.M).group(1))

section = text.split("|   Module Segments   |", 1)
if len(section) < 2:
    sys.exit("%s lists no module segments: link with option verbose" % path)


def part_of(module):
    """The module's name as the tables show it, and its folder."""
    m = re.search(r"(calcenv|config|rates|core|run|platform)/(.+?)(\.obj)?$", module)
    if m:
        return m.group(1) + "/" + m.group(2), m.group(1)
    return os.path.basename(module), "clib"


rows = defaultdict(lambda: [0, 0])
folder_of = {}
module = None
for line in section[1].splitlines():
    if line.startswith("+") or line.strip() in ("", "Module          Segment               Class           Address         Size",
                                                "======          =======               =====           =======         ===="):
        continue
    # A module's name on a line of its own (the project's objects), or before its first
    # segment (the runtime's); then a segment a line: its class and size.
    m = re.match(r"^(\S*)\s+(\S+)\s+(\S+)\s+([0-9a-f]{4}):([0-9a-f]{4})\s+([0-9a-f]{8})$", line)
    if not m:
        if not line.startswith(" ") and not line.startswith("!") and not line.startswith("c ="):
            module, folder_of[part_of(line.strip())[0]] = part_of(line.strip())
        continue
    named, _segment, cls, _seg, _off, size = m.groups()
    if named:
        module, folder_of[part_of(named)[0]] = part_of(named)
    if cls == "CODE":
        rows[module][0] += int(size, 16)
    elif cls not in ("BSS", "STACK", "ROWS", "ROWSEND"):   # ROWS: the step rows and records after the stack, not in the file
        rows[module][1] += int(size, 16)

blob = open(exe, "rb").read()
header = struct.unpack_from("<H", blob, 8)[0] * 16
parts = sum(c + d for c, d in rows.values())
size = len(blob)

print("%s: %d bytes" % (os.path.basename(exe).upper(), size))
folders = defaultdict(lambda: [0, 0])
for name, (code, data) in rows.items():
    folders[folder_of[name]][0] += code
    folders[folder_of[name]][1] += data
print("%-12s %7s %7s %7s" % ("folder", "code", "data", "bytes"))
for f, (c, d) in sorted(folders.items(), key=lambda kv: -sum(kv[1])):
    print("%-12s %7d %7d %7d" % (f, c, d, c + d))
print("%-12s %7s %7s %7d" % ("EXE header", "", "", header))
print("%-12s %7s %7s %7d" % ("padding", "", "", size - header - parts))
print("%-12s %7s %7s %7d   (the file: %d)" % ("total", "", "", size, size))
if "--modules" in sys.argv:
    print()
    print("%-36s %7s %7s" % ("module", "code", "data"))
    for name, (code, data) in sorted(rows.items(), key=lambda kv: -sum(kv[1])):
        if code + data > 0:
            print("%-36s %7d %7d" % (name, code, data))
