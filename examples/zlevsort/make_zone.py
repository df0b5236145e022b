"""Writes a sample zlevsort work zone: a pocket machined in two Z levels, handed over already
split per level (fermcont.tmp), every sub-level taking part in the regions (nocentre.tmp).

Level 1 (z = 0) and level 2 (z = -5) each hold two sub-levels: an outer square 0..40, then,
inside it, two squares that the outer one splits into. A separate small pocket at x = 100 is
a region of its own on each level."""
import os
import struct
import sys

zone = sys.argv[1]
os.makedirs(zone, exist_ok=True)


def square(x, y, z, side):
    return [(x, y, z), (x + side, y, z), (x + side, y + side, z), (x, y + side, z), (x, y, z)]


def tab_line(*values):
    return " " + " ".join("%11d" % v for v in values) + "\r\n"


points, tab = [], ""
for level, z in ((1, 0.0), (2, -5.0)):
    base = 100000 * (level - 1)
    sublevels = [
        [square(0, 0, z, 40), square(100, 0, z, 10)],
        [square(2, 2, z, 16), square(22, 2, z, 16), square(102, 2, z, 6)],
    ]
    for key, contours in enumerate(sublevels, start=1):
        for c in contours:
            first = len(points) + 2
            points += c
            tab += tab_line(first, len(points) + 1, base + key)
    if level == 1:  # the last level runs to the end of the index
        tab += tab_line(0, 0, 100000 * level)

with open(os.path.join(zone, "kvxcon.res"), "wb") as f:
    f.write(struct.pack("<f3i", 2.0, 0, 0, 0))
    for x, y, z in points:
        f.write(struct.pack("<3fi", x, y, z, 0))
with open(os.path.join(zone, "kvxcon.tab"), "w", newline="") as f:
    f.write(tab)
for name, text in (("niveau.dat", " 3.0\r\n"), ("indice.dat", " 1\r\n"),
                   ("fermcont.tmp", ""), ("nocentre.tmp", "")):
    with open(os.path.join(zone, name), "w", newline="") as f:
        f.write(text)
