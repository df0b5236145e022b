#!/usr/bin/env bash
# Runs zlevsort on a sample work zone (a pocket in two Z levels, already split per level) and
# prints the levels, regions and pieces in the order written to kvxt1.res / kvxt1.tab.
# KVXTMPDIR names the temporary directory ($TMP); the zone and the configuration are the same
# directory, lengths in mm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zone="$work/zone"
python3 "$here/make_zone.py" "$zone"
echo "--- inputs: $(cd "$zone" && ls | tr '\n' ' ')"
echo "--- console of zlevsort:"
set +e
env KVXTMPDIR="$zone" CFGPATH="$zone" KVXZONE="$zone" KVXUNITS=mm "$KVX_BIN/zlevsort" </dev/null
rc=$?
set -e
echo "--- exit code $rc; erreur.tmp $([ -e "$zone/erreur.tmp" ] && echo "left behind" || echo "removed")"
python3 - "$zone" <<'PY'
import os, struct, sys
d = sys.argv[1]
res = open(os.path.join(d, "kvxt1.res"), "rb").read()
lines = [l.split() for l in open(os.path.join(d, "kvxt1.tab"), newline="").read().splitlines()]
level, started = 1, False
for first, last, n, region in ((int(a), int(b), int(c), int(e)) for a, b, c, e in lines):
    if first == 0 and last == 0:
        print("  end of level %d (n = %d)" % (level, n))
        level, started = level + 1, False
        continue
    if not started:
        print("level %d" % level)
        started = True
    pts = [struct.unpack("<3f", res[16 * (r - 1):16 * (r - 1) + 12]) for r in range(first, last + 1)]
    what = "region %d" % region if region else "centre"
    print("  %s, piece n = %d: records %d-%d, %d points, from (%g, %g, %g) to (%g, %g, %g)"
          % ((what, n, first, last, len(pts)) + pts[0] + pts[-1]))
PY
