#!/usr/bin/env bash
# Runs skinenv on a small scanned surface (the plateau and slope of the scantri sample, as point
# chains in total.bin) under a square limit contour, lines at constant y (no sens.x), and prints
# the profiles written to brut.usi: inside the contour they follow the surface lowered by the
# ball radius 0.5 and 0.03 (ball centres on the points, lower envelope), outside it the limit
# height -2. Line 0.5 runs along the contour's lower edge: its vertices count as lying just above
# the line, no edge crosses it, and the whole line is outside; line 2.5, along the upper edge, is
# crossed by the two side edges and lies inside.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_zone.py" "$work"
cd "$work"

echo "--- skinenv's console"
KVXTMPDIR="$work" KVXZONE="$work" KVXUNITS=mm "$KVX_BIN/skinenv" </dev/null | tr -d '\r'
echo
echo "--- brut.usi"
python3 - brut.usi <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[0] == 0x4B and data[-1] == 0x82, "not an unformatted sequential file"
records, i = [], 1
while i < len(data) - 1:
    n = data[i]
    records.append(data[i + 1:i + 1 + n])
    i += n + 2
r, sens = struct.unpack("<fi", records[0])
print("ball radius %g, sens %d (lines at constant %s)" % (r, sens, "x" if sens == 0 else "y"))
points = None
for rec in records[1:]:
    if len(rec) == 4:
        t = struct.unpack("<f", rec)[0]
        points = []
    elif len(rec) == 8:
        points.append(struct.unpack("<ff", rec))
    else:
        shown = "  ".join("(%.2f, %.3f)" % p for p in points[:: max(1, len(points) // 6)])
        print("line %.2f: %3d points  %s" % (t, len(points), shown))
PY
