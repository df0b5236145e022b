#!/usr/bin/env bash
# Builds the face model of a small section net: a plateau at z = 0 for x <= 2 and a slope
# rising 0.5 mm per mm beyond, sections every 1 mm over [0, 4] x [0, 3]; patches of 4 mm (line 9 of skinenv.par).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/x.opt" "$here/y.opt" "$here/skinenv.par" "$work/"
cd "$work"

echo "--- scantri's console"
"$KVX_BIN/scantri" | tr -d '\a'
echo
echo "--- section caches built on this first run (12-byte records)"
for f in x.bin y.bin; do echo "$f: $(($(stat -c %s "$f") / 12)) records"; done
echo
echo "--- facet.kvx, the face model written"
tr -d '\r' <facet.kvx | awk '
  NF == 4 && $3 == 40 { printf "patch %d\n", ++patch; next }
  NF == 4 && $3 == 10 { getline; printf "  face, normal (%s, %s, %s)\n", $1, $2, $3; next }
  NF == 4 && $3 == 22 { printf "    polygon of %d points, the last repeating the first\n", $1; next }
  NF == 3 { printf "      %10s %10s %10s\n", $1, $2, $3 }'
