#!/usr/bin/env python3
"""Writes a skinenv job into the directory given: a scanned surface as point chains (total.bin),
a limit contour (limit.bin, in the same directory, which serves as $TMP) and skinenv.par.

The surface is the one of the scantri sample: a plateau at z = 0 for x <= 2 and a slope rising
0.5 mm per mm beyond, scanned along x every 0.1 mm on rows 0.25 mm apart over [0, 4] x [0, 3].
The limit contour is the square [0.5, 3.5] x [0.5, 2.5]."""
import os
import struct
import sys


def record(data):
    return bytes([len(data)]) + data + bytes([len(data)])


def sequential(records):
    return b"\x4b" + b"".join(record(r) for r in records) + b"\x82"


def height(x):
    return 0.0 if x <= 2.0 else 0.5 * (x - 2.0)


def main(zone):
    os.makedirs(zone, exist_ok=True)
    cloud = [struct.pack("<fi", 0.0, 0)]
    for row in range(13):
        y = 0.25 * row
        for i in range(41):
            x = 0.1 * i
            cloud.append(struct.pack("<fff", x, y, height(x)))
        cloud.append(struct.pack("<fff", 99999.0, 0.0, 0.0))  # pen lift between rows
    with open(os.path.join(zone, "total.bin"), "wb") as f:
        f.write(sequential(cloud))
    contour = [struct.pack("<fi", 0.0, 0)]
    for x, y in [(0.5, 0.5), (3.5, 0.5), (3.5, 2.5), (0.5, 2.5), (0.5, 0.5)]:
        contour.append(struct.pack("<ff", x, y))
    with open(os.path.join(zone, "limit.bin"), "wb") as f:
        f.write(sequential(contour))
    # xmin, ymin, xmax, ymax, section step, (unused), limit height, ball radius
    with open(os.path.join(zone, "skinenv.par"), "w") as f:
        f.write("0\n0\n4\n3\n0.5\n0.02\n-2\n0.5\n")


if __name__ == "__main__":
    main(sys.argv[1])
