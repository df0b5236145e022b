#!/usr/bin/env python3
"""Writes a sample stockenv work zone into a directory.

Usage: make_zone.py DIRECTORY

The job: a ball tool of radius 2 mills a bowl-shaped pocket out of a block 40 x 30 whose top is
at height 0, in passes along x, 1.5 apart, every point 1 apart; the ball's centre runs 2 above
the bowl, whose bottom lies 4 below the top. A second file adds one straight groove across the
block with the ball's centre at height 1 (its bottom at about -1).

volume.tmp (text, list-directed, one group per line): R1 R2 a / p / xmin xmax ymin ymax / H /
mode / sens. Toolpath files are unformatted sequential files: the byte 0x4B, records framed by a
count byte before and after, the end byte 0x82; a header record (REAL, INTEGER), then one record
x, y, z (REALs) per point; a point with x above 90000 lifts the pen.
"""
import math
import os
import struct
import sys

LIFT = (99999.0, 99999.0, 99999.0)


def write_toolpath(path, points):
    out = bytearray(b"\x4b")

    def record(data):
        out.append(len(data))
        out.extend(data)
        out.append(len(data))

    record(struct.pack("<fi", 2.0, 0))
    for p in points:
        record(struct.pack("<fff", *p))
    out.append(0x82)
    with open(path, "wb") as f:
        f.write(out)


def bowl(x, y):
    r2 = ((x - 20.0) / 14.0) ** 2 + ((y - 15.0) / 10.0) ** 2
    return -4.0 * (1.0 - r2) if r2 < 1.0 else 0.0


def main():
    zone = sys.argv[1]
    os.makedirs(zone, exist_ok=True)
    with open(os.path.join(zone, "volume.tmp"), "w", newline="") as f:
        # ball R1 = 2, no torus, no allowance; step 1; window x 0..40, y 0..30; no-material
        # height 0 (the block top); mode -1 (adaptive writer, lower envelope: the surface the
        # tool leaves); sens 1 (lines at constant y)
        f.write(" 2.0 0.0 0.0\r\n 1.0\r\n 0.0 40.0 0.0 30.0\r\n 0.0\r\n -1\r\n 1\r\n")
    passes = []
    y = 0.0
    k = 0
    while y <= 30.0:
        xs = [float(i) for i in range(0, 41)]
        if k % 2:
            xs.reverse()
        passes += [(x, y, bowl(x, y) + 2.0) for x in xs]
        y += 1.5
        k += 1
    write_toolpath(os.path.join(zone, "1.bin"), passes)
    write_toolpath(os.path.join(zone, "2.bin"), [(5.0, 2.0, 1.0), (35.0, 28.0, 1.0)])


main()
