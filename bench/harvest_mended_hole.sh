#!/usr/bin/env bash
# The daily plain run after a hole was mended: a complete record file (build/彩票信息.txt, made
# by scripts/run) loses the lines of 2015-03-10; a plain run fetches that day again and appends
# its lines after the later days; the next two plain runs show what a mended file costs.
# Usage: bench/harvest_mended_hole.sh [EXPORT] [DRAWSITE]   (default: build/kl8-export, build/kl8-drawsite)
set -euo pipefail
cd "$(dirname "$0")/.."
exp=${1:-build/kl8-export}; site=${2:-build/kl8-drawsite}
d=$(mktemp -d)
grep -av ',2015-03-10 ' build/彩票信息.txt > "$d/rec.txt"
source scripts/drawsite.sh
trap 'drawsite_stop; rm -rf "$d"' EXIT
drawsite_start "$site" "$d" site --host 127.0.0.1 || exit 1
addr=$drawsite_address
for n in mend next next2; do
    /usr/bin/time -f "$n: wall %e s, max RSS %M KB" "$exp" -q --site "$addr" --out "$d/rec.txt" 2>&1 |
        grep -E "^days|wall" || true
done
