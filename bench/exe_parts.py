#!/usr/bin/env python3
"""What each part of KAMBIO.EXE costs, from the Open Watcom linker's map: the code bytes
of each module (from one code symbol to the next, in address order, up to the end of
_TEXT) and its initialized data (CONST, CONST2, _DATA: the same from data symbols), by
module and by folder, largest first. The C runtime's modules are one folder, "clib".
Usage: bench/exe_parts.py [MAP] [--modules]   (default: build-dos/kambio.map)
"""
import os
import re
import sys
from collections import defaultdict

args = [a for a in sys.argv[1:] if not a.startswith("--")]
path = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build-dos", "kambio.map")
text = open(path, encoding="latin-1").read()

segments = {}
for m in re.finditer(r"^(\w+)\s+(\w+)\s+(\w+)\s+([0-9a-f]{4}):([0-9a-f]{4})\s+([0-9a-f]{8})$", text, re.M):
    name, _cls, _grp, seg, off, size = m.groups()
    segments[name] = (int(seg, 16) * 16 + int(off, 16), int(size, 16))

def place(seg, off):
    return int(seg, 16) * 16 + int(off, 16)

# Symbols in order, each with the module it belongs to.
symbols = []
module = "?"
for line in text.splitlines():
    m = re.match(r"^Module: (.*)$", line)
    if m:
        module = m.group(1)
        continue
    m = re.match(r"^([0-9a-f]{4}):([0-9a-f]{4})[*+s]?\s+(.*)$", line)
    if m:
        symbols.append((place(m.group(1), m.group(2)), module, m.group(3)))

def part_of(module):
    m = re.search(r"\((/[^)]*)\)$", module)
    source = m.group(1) if m else module
    if "kambio.dir" in module:
        return "run/main.cpp", "run"
    m = re.search(r"/(calcenv|config|rates|core|run|platform)/([^/]+)$", source)
    if m:
        return m.group(1) + "/" + m.group(2), m.group(1)
    return re.sub(r".*\(", "", module).rstrip(")"), "clib"

def sizes(first, last):
    """Bytes from each symbol in [first, last) to the next, by module."""
    inside = sorted(s for s in symbols if first <= s[0] < last)
    out = defaultdict(int)
    for i, (at, module, _name) in enumerate(inside):
        end = inside[i + 1][0] if i + 1 < len(inside) else last
        out[part_of(module)] += end - at
    return out

code_start, code_size = segments["_TEXT"]
code = sizes(code_start, code_start + code_size)
data = defaultdict(int)
for seg in ("CONST", "CONST2", "_DATA"):
    if seg in segments:
        start, size = segments[seg]
        for k, v in sizes(start, start + size).items():
            data[k] += v

rows = sorted(set(code) | set(data), key=lambda k: -(code[k] + data[k]))
exe = os.path.join(os.path.dirname(path), "kambio.exe")
if os.path.exists(exe):
    print("KAMBIO.EXE: %d bytes" % os.path.getsize(exe))
print("code %d, initialized data %d (CONST, CONST2, _DATA)" % (code_size, sum(segments[s][1] for s in ("CONST", "CONST2", "_DATA") if s in segments)))
folders = defaultdict(lambda: [0, 0])
for k in rows:
    folders[k[1]][0] += code[k]
    folders[k[1]][1] += data[k]
print("%-12s %7s %7s" % ("folder", "code", "data"))
for f, (c, d) in sorted(folders.items(), key=lambda kv: -sum(kv[1])):
    print("%-12s %7d %7d" % (f, c, d))
if "--modules" in sys.argv:
    print("%-34s %7s %7s" % ("module", "code", "data"))
    for k in rows:
        print("%-34s %7d %7d" % (k[0], code[k], data[k]))
