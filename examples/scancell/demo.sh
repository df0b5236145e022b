#!/usr/bin/env bash
# Builds the cell model of a small section net: a plateau at z = 0 for x <= 2 and a slope
# rising 0.5 mm per mm beyond, sections every 1 mm over [0, 4] x [0, 3]; patches of 4 mm in x
# and 2 mm in y (lines 9 and 10 of skinenv.par).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/x.opt" "$here/y.opt" "$here/skinenv.par" "$work/"
cd "$work"

echo "--- scancell's console"
"$KVX_BIN/scancell" | tr -d '\a'
echo
echo "--- facet.kvx, the cell model written (one polygon per grid cell, not closed)"
tr -d '\r' <facet.kvx | awk '
  NF == 4 && $3 == 41 { printf "patch %d\n", ++patch; next }
  NF == 1 && $1 == 0 { print "  end of patch"; next }
  NF == 1 { printf "  cell of %d points:", $1; next }
  NF == 3 { printf " (%s, %s, %s)", $1, $2, $3; if (++n % 4 == 0) printf "\n" }'
