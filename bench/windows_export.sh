#!/usr/bin/env bash
# The full export by the Windows build under Wine next to the Linux build, in the same run,
# against one kl8-drawsite on loopback:
#
#   bench/windows_export.sh [FIRST_DAY] [LAST_DAY]     (defaults: 2010-09-03 and 2026-12-12)
#
# Wall time, CPU and peak memory of each (GNU time; under Wine that is the Windows process,
# the Wine server already running), whether the two record files are the same bytes, and the
# size of kl8-export.exe. Needs build/ (scripts/build), build-windows/ (scripts/build-windows)
# and GNU time (/usr/bin/time, package "time").
set -euo pipefail
cd "$(dirname "$0")/.."
first=${1:-2010-09-03}
last=${2:-2026-12-12}
today=${KL8_BENCH_TODAY:-2026-12-11}
work=$(mktemp -d)
source scripts/drawsite.sh
trap 'drawsite_stop; rm -rf "$work"' EXIT

drawsite_start build/kl8-drawsite "$work" site --today "$today" || exit 1
address=$drawsite_address
echo "site: $address  days: $first .. $last"

/usr/bin/time -f "Linux kl8-export: wall %e s, user %U s, sys %S s, max RSS %M KB" \
    build/kl8-export --from "$first" --to "$last" --site "$address" --out "$work/linux.txt" \
    >/dev/null

mkdir -p "$work/win"
cp build-windows/kl8-export.exe "$work/win/"
build-windows/wine-run cmd.exe /c exit 0 || true    # the Wine server and services up first
/usr/bin/time -f "Windows kl8-export.exe under Wine: wall %e s, user %U s, sys %S s, max RSS %M KB" \
    build-windows/wine-run "$work/win/kl8-export.exe" --from "$first" --to "$last" \
    --site "$address" >/dev/null

if cmp -s "$work/linux.txt" "$work/win/彩票信息.txt"; then
    echo "record files: the same $(stat -c %s "$work/linux.txt") bytes," \
        "$(wc -l <"$work/linux.txt") lines"
else
    echo "record files DIFFER: Linux $(stat -c %s "$work/linux.txt") bytes," \
        "Windows $(stat -c %s "$work/win/彩票信息.txt") bytes"
fi
echo "kl8-export.exe: $(stat -c %s build-windows/kl8-export.exe) bytes" \
    "($(x86_64-w64-mingw32-strip -o "$work/stripped.exe" build-windows/kl8-export.exe &&
        stat -c %s "$work/stripped.exe") stripped)"
