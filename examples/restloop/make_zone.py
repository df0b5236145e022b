#!/usr/bin/env python3
"""Writes a sample work zone for edgematch followed by restloop in border mode.

Usage: make_zone.py DIRECTORY

edgematch (pass mode) keeps the ends of the difference sections that meet pass ends and writes
them as the border files; restloop, with bord.tmp present, builds its curves from those border
files. The tile grid is empty (no tile in either family), so nibbling leaves nothing.

Curve files are unformatted sequential files: the byte 0x4B, then records framed by a count byte
before and after, then the end byte 0x82; a header record (REAL 2.0, INTEGER 0), then one record
of three REALs per point, each section closed by an end marker (99999, 99999, 99999).
Tile files are direct record files: a 160-byte header ("KRVX", -1, end offset, first record
offset, record count, 0, a 128-byte text, flags 1 1, kind 0, typed 1, 0 and three zero bytes),
the type descriptor and a NUL, a 128-byte block, then the records (none here).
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


def write_text(path, text):
    with open(path, "wb") as f:
        f.write(text.encode())


def write_empty_direct_file(path, descriptor):
    first = 160 + len(descriptor) + 1
    head = b"KRVX" + struct.pack("<iiiii", -1, first + 128, first, 0, 0) + bytes(128)
    head += bytes([1, 1, 0, 1, 0, 0, 0, 0])
    with open(path, "wb") as f:
        f.write(head + descriptor.encode() + b"\0" + bytes(128))


def line(fixed_x, y0, y1):
    return [(fixed_x, y0, 0.0), (fixed_x, (y0 + y1) / 2, 0.0), (fixed_x, y1, 0.0)]


def line_y(fixed_y, x0, x1):
    return [(x0, fixed_y, 0.0), ((x0 + x1) / 2, fixed_y, 0.0), (x1, fixed_y, 0.0)]


def main(d):
    os.makedirs(d, exist_ok=True)
    p = lambda name: os.path.join(d, name)
    # edgematch: passes x = 0..4 across 0 <= y <= 3 and y = 0..3 across 0 <= x <= 4; the
    # difference sections are the whole passes, so every pass start and end is a border point.
    write_text(p("opt01"), " 1.0\r\n")
    xs = [line(float(x), 0.0, 3.0) for x in range(5)]
    ys = [line_y(float(y), 0.0, 4.0) for y in range(4)]
    write_curve_file(p("usi.x3"), xs)
    write_curve_file(p("diff1.res"), xs)
    write_curve_file(p("usi.y3"), ys)
    write_curve_file(p("diff2.res"), ys)
    # restloop: an empty 4 x 1 tile grid of side 10, R = 1, one pass, border mode.
    for fam in ("x", "y"):
        write_empty_direct_file(p("rec%s.res" % fam), "003R ")
        write_empty_direct_file(p("base%s.res" % fam), "005I ")
        write_empty_direct_file(p("bcar%s.rec" % fam), "001I ")
        write_empty_direct_file(p("carreau%s.rec" % fam), "002I ")
    write_text(p("decoupe.dat"), " 2.5 4\n")
    write_text(p("matrice.dat"), " 0.0 0.0 4 1 0 0\n")
    write_text(p("surf"), " 0.5 1.0 0.1\n")
    write_text(p("nb_c.tmp"), " 2\n")
    write_text(p("bord.tmp"), "")
    write_curve_file(p("c0"), [[(12.0, 5.0, 0.0), (18.0, 5.0, 0.0)]])
    write_curve_file(p("residu.tmp"), [])


if __name__ == "__main__":
    main(sys.argv[1])
