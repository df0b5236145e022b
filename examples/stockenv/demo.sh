#!/usr/bin/env bash
# Runs stockenv on a sample work zone (a ball tool milling a bowl-shaped pocket in level passes,
# and one straight groove) and shows the profile file brut.usi it writes: a few lines of heights,
# then the whole stock as a small picture in characters (deeper is darker). A PGM height map of
# the same profiles is left as stock.pgm when KVX_DEMO_KEEP names a directory.
# KVXTMPDIR and KVXZONE name the zone; KVXUNITS gives the length unit (millimetres).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zone="$work/zone"
python3 "$here/make_zone.py" "$zone"
echo "--- inputs $(cd "$zone" && ls | tr '\n' ' ')"
echo "    ball R1 = 2, lines at constant y every 1.0 over y 0..30; the adaptive writer samples"
echo "    each line along x 0..40 where the profile bends and thins the straight stretches"
set +e
KVXTMPDIR="$zone" KVXZONE="$zone" KVXUNITS=mm "$KVX_BIN/stockenv" >"$work/console.txt"
rc=$?
set -e
echo "exit code $rc; erreur.tmp $([ -e "$zone/erreur.tmp" ] && echo "left behind" || echo "removed")"

# brut.usi: 0x4B, records (count byte, data, count byte), 0x82. Header (REAL radius, INTEGER
# sens); per line (REAL t), points (REAL x, REAL height), end (99999.0, 99999.0, INTEGER 99999).
python3 - "$zone/brut.usi" "${KVX_DEMO_KEEP:-}" <<'PY'
import os, struct, sys
data = open(sys.argv[1], "rb").read()
assert data[0] == 0x4B and data[-1] == 0x82, "brut.usi: not an unformatted sequential file"
records, i = [], 1
while i < len(data) - 1:
    n = data[i]
    records.append(data[i + 1:i + 1 + n])
    i += n + 2
radius, sens = struct.unpack("<fi", records[0])
lines, cur = [], None
for r in records[1:]:
    if len(r) == 4:
        cur = (struct.unpack("<f", r)[0], [])
        lines.append(cur)
    elif len(r) == 8:
        cur[1].append(struct.unpack("<ff", r))
print("brut.usi: %d bytes, tool radius %.2f, sens %d (%s), %d lines"
      % (len(data), radius, sens, "lines at constant y" if sens else "lines at constant x",
         len(lines)))


def at(pts, x):
    """The height of a profile at x, straight between its points."""
    for (x0, h0), (x1, h1) in zip(pts, pts[1:]):
        if x0 <= x <= x1:
            return h0 if x1 == x0 else h0 + (x - x0) / (x1 - x0) * (h1 - h0)
    return 0.0


for t, pts in lines[14:16]:
    print("  line y = %4.1f, %d points:" % (t, len(pts)),
          " ".join("(%.2f, %.2f)" % p for p in pts[:4]), "...")
    print("      height at x = 8, 12, ..., 32:", " ".join("%5.2f" % at(pts, x) for x in range(8, 33, 4)))
shades = " .:-=+*#%@"
grid = [[min(0.0, at(pts, float(x))) for x in range(0, 41)] for t, pts in lines]
print("stock seen from above (block top ' ', 4 deep '@'):")
for row in reversed(grid):
    print("  |" + "".join(shades[max(0, min(9, int(round(-h / 4.0 * 9))))] for h in row) + "|")
keep = sys.argv[2]
if keep:
    with open(os.path.join(keep, "stock.pgm"), "w") as f:
        f.write("P2\n41 %d\n255\n" % len(grid))
        for row in reversed(grid):
            f.write(" ".join(str(int(max(0, min(255, 255 + h * 60)))) for h in row) + "\n")
    print("height map written to", os.path.join(keep, "stock.pgm"))
PY
