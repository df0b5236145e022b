#!/usr/bin/env bash
# Runs edgematch, then restloop in border mode on the border files it wrote, in one sample work
# zone, and prints the border files, the chained curves c1 and the residue file. Only KVXTMPDIR
# is set: it names the temporary directory ($TMP) of both programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zone="$work/zone"
python3 "$here/make_zone.py" "$zone"

# Prints the point records of an unformatted sequential file (0x4B, records framed by their
# byte count, 0x82); the first record is the header, then points; an x of 99999 is an end
# marker.
show() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[0] == 0x4B and data[-1] == 0x82
print(sys.argv[2])
i, first = 1, True
while i < len(data) - 1:
    n = data[i]
    rec = data[i + 1:i + 1 + n]
    if first:
        print("    header record of %d bytes" % n)
    elif n == 12:
        x, y, z = struct.unpack("<fff", rec)
        if x > 99998:
            print("    end marker, third value %g" % z)
        else:
            print("    x %8.3f   y %8.3f   z %8.3f" % (x, y, z))
    else:
        print("    header record of %d bytes" % n)
    i += n + 2
    first = False
PY
}

echo "--- edgematch: border points of the passes x = 0..4 and y = 0..3"
KVXTMPDIR="$zone" "$KVX_BIN/edgematch"
for f in bordx1 bordx2 bordy1 bordy2; do show "$zone/$f" "$f"; done
echo
echo "--- restloop: one pass (nb_c.tmp 2), curves built from the border files (bord.tmp)"
set +e
KVXTMPDIR="$zone" "$KVX_BIN/restloop"
rc=$?
set -e
echo
echo "exit code $rc; erreur.tmp $([ -e "$zone/erreur.tmp" ] && echo "left behind" || echo "removed");" \
  "indice.dat: $(tr -d '\r\n ' < "$zone/indice.dat")"
show "$zone/c1" "c1 (chained curves, each closed by a marker carrying its orientation)"
show "$zone/residu.tmp" "residu.tmp (border points no curve took)"
