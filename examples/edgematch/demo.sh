#!/usr/bin/env bash
# Runs edgematch on two sample work zones, one in pass mode and one in contour mode, and prints
# the points written to each border file. Only KVXTMPDIR is set: it names the temporary
# directory ($TMP) where edgematch finds its inputs and writes bordx1, bordx2, bordy1, bordy2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the records of a border file (unformatted sequential: 0x4B, then 14-byte records of a
# count byte, x, y, z as little-endian REALs and the count byte again, then 0x82).
show_borders() {
  python3 - "$1" <<'PY'
import os, struct, sys
d = sys.argv[1]
notes = {"bordx1": "X family, kept start points", "bordx2": "X family, kept end points",
         "bordy1": "Y family, kept start points", "bordy2": "Y family, kept end points"}
for name in ("bordx1", "bordx2", "bordy1", "bordy2"):
    data = open(os.path.join(d, name), "rb").read()
    assert data[0] == 0x4B and data[-1] == 0x82, name + ": not an unformatted sequential file"
    points, i = [], 1
    while i < len(data) - 1:
        n = data[i]
        points.append(struct.unpack("<fff", data[i + 1:i + 1 + n]))
        i += n + 2
    print("%s (%s): %d point%s" % (name, notes[name], len(points), "" if len(points) == 1 else "s"))
    for x, y, z in points:
        print("    x %8.3f   y %8.3f   z %8.3f" % (x, y, z))
PY
}

for mode in pass contour; do
  zone="$work/$mode"
  python3 "$here/make_zone.py" "$mode" "$zone"
  echo "--- $mode mode: inputs $(cd "$zone" && ls | tr '\n' ' ')"
  if [ "$mode" = pass ]; then
    echo "    keeps the ends of the difference sections (diff1.res, diff2.res) that lie within 0.02"
    echo "    of a pass end (usi.x3, usi.y3) in x, y and z"
  else
    echo "    cmp_bor.tmp is present: keeps the pass ends lying near the curves of c1 that run near"
    echo "    the start curve c0 (squared distance below dmax = 0.01, so within 0.1)"
  fi
  set +e
  KVXTMPDIR="$zone" "$KVX_BIN/edgematch"
  rc=$?
  set -e
  echo "exit code $rc; erreur.tmp $([ -e "$zone/erreur.tmp" ] && echo "left behind" || echo "removed")"
  show_borders "$zone"
  echo
done
