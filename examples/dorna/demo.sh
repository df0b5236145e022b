#!/usr/bin/env bash
# Converts the sample Dorna mesh/strip dump (in inches) into a text point-record file.
# dorna asks for its input and output names; the answers are given on a pipe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/stem12.dmp" "$work/"
cd "$work"

echo "--- dorna's console (answers: stem12.dmp, then an empty reply for the default stem12.res)"
printf 'stem12.dmp\n\n' | "$KVX_BIN/dorna" | tr '\r\a' '\n ' | grep -v '^$' || true
echo
echo "--- stem12.res, the text point-record file written (coordinates now in millimetres)"
tr -d '\r' <stem12.res | awk '
  NR == 1 { printf "header line        : %s\n", $0; next }
  $4 == 9999 { run++; printf "separator (run %d) : %s\n", run, $0; next }
  { printf "  point, code %s : x %10s  y %10s  z %10s\n", $4, $1, $2, $3 }'
echo
echo "--- raw bytes of the first three lines (lines end with CR LF)"
head -c 114 stem12.res | od -c | head -8
