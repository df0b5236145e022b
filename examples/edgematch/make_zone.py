#!/usr/bin/env python3
"""Writes a sample edgematch work zone into a directory, in pass mode or in contour mode.

Usage: make_zone.py pass|contour DIRECTORY

Curve files are unformatted sequential files: the byte 0x4B, then records framed by a count
byte before and after (records here are all shorter than 128 bytes), then the end byte 0x82.
Each input curve file starts with a header record (REAL 2.0, INTEGER 0), then one record of
three REALs per point, each section closed by an end marker (99999, 99999, 99999).
"""
import os
import struct
import sys

MARKER = (99999.0, 99999.0, 99999.0)


def write_curve_file(path, sections):
    out = bytearray(b"\x4b")

    def record(data):
        out.append(len(data))
        out.extend(data)
        out.append(len(data))

    record(struct.pack("<fi", 2.0, 0))
    for section in sections:
        for p in list(section) + [MARKER]:
            record(struct.pack("<fff", *p))
    out.append(0x82)
    with open(path, "wb") as f:
        f.write(out)


def write_value(path, value):
    # A list-directed line: a blank, then the REAL in 15 columns.
    with open(path, "wb") as f:
        f.write((" %14.6f\r\n" % value).encode())


def line(fixed_x, y0, y1, z=0.0):
    """A pass along a line of constant x, from y0 to y1, with a point in the middle."""
    return [(fixed_x, y0, z), (fixed_x, (y0 + y1) / 2, z), (fixed_x, y1, z)]


def line_y(fixed_y, x0, x1, z=0.0):
    return [(x0, fixed_y, z), ((x0 + x1) / 2, fixed_y, z), (x1, fixed_y, z)]


def pass_zone(d):
    write_value(os.path.join(d, "opt01"), 1.0)
    # X family: lines x = 0..4 across a pocket 0 <= y <= 3; line 2 is cut by an island.
    write_curve_file(os.path.join(d, "usi.x3"), [
        line(0.0, 0.0, 3.0), line(1.0, 0.0, 3.0), line(2.0, 0.0, 1.0), line(2.0, 2.0, 3.0),
        line(3.0, 0.0, 3.0), line(4.0, 0.0, 3.0)])
    write_curve_file(os.path.join(d, "diff1.res"), [
        line(1.0, 0.01, 1.5),          # starts 0.01 from a pass start: kept in bordx1
        line(2.0, 0.0, 1.0),           # the island pass: both ends kept
        line(3.0, 1.0, 3.0),           # only its end meets a pass end: kept in bordx2
        line(4.0, 0.0, 3.0, z=0.03)])  # 0.03 above the passes: nothing kept
    # Y family: lines y = 0..3 across 0 <= x <= 4.
    write_curve_file(os.path.join(d, "usi.y3"), [
        line_y(0.0, 0.0, 4.0), line_y(1.0, 0.0, 4.0), line_y(2.0, 0.0, 4.0),
        line_y(3.0, 0.0, 4.0)])
    write_curve_file(os.path.join(d, "diff2.res"), [
        line_y(1.0, 0.0, 1.8),         # start kept
        line_y(2.0, 2.2, 4.0)])        # end kept


def contour_zone(d):
    write_value(os.path.join(d, "opt01"), 1.0)
    write_value(os.path.join(d, "dmax.dat"), 0.01)  # a squared distance: 0.1 units
    open(os.path.join(d, "cmp_bor.tmp"), "wb").close()
    # Start curve: the square 0..4 x 0..4, a point every 0.5 (its points, not its segments, are
    # tested against the first-pass curves).
    steps = [i * 0.5 for i in range(8)]
    square = ([(s, 0.0, 0.0) for s in steps] + [(4.0, s, 0.0) for s in steps] +
              [(4.0 - s, 4.0, 0.0) for s in steps] + [(0.0, 4.0 - s, 0.0) for s in steps] +
              [(0.0, 0.0, 0.0)])
    write_curve_file(os.path.join(d, "c0"), [square])
    # First-pass curves: one along the bottom edge 0.05 inside the square, one far away.
    write_curve_file(os.path.join(d, "c1"), [
        [(10.0, 10.0, 0.0), (12.0, 10.0, 0.0)],
        [(0.5, 0.05, 0.0), (3.5, 0.05, 0.0)]])
    # Passes: X family lines x = 1..3 from y = 0 to 4; their starts lie 0.05 from the selected
    # curve (kept), their ends far from it.
    write_curve_file(os.path.join(d, "usi.x3"), [line(x, 0.0, 4.0) for x in (1.0, 2.0, 3.0)])
    # Y family: the line y = 0.12 passes 0.07 from the curve (kept), y = 0.2 0.15 (not kept).
    write_curve_file(os.path.join(d, "usi.y3"), [line_y(0.12, 1.0, 3.0), line_y(0.2, 1.0, 3.0)])


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("pass", "contour"):
        sys.exit(__doc__)
    os.makedirs(sys.argv[2], exist_ok=True)
    (pass_zone if sys.argv[1] == "pass" else contour_zone)(sys.argv[2])
