#!/usr/bin/env bash
# The full export by the Windows build under Wine, once with each regular-expression engine,
# next to the Linux build, in the same run, against one kl8-drawsite on loopback:
#
#   bench/windows_export.sh [FIRST_DAY] [LAST_DAY]     (defaults: 2010-09-03 and 2026-12-12)
#   KL8_BENCH_ENGINES="pcre2 regexp"                   (the engines, in this order, by default)
#
# Wall time, CPU and peak memory of each (GNU time; under Wine that is the Windows process,
# the Wine server already running), whether each Windows record file is the Linux one's bytes,
# and the size of kl8-export.exe. Needs build/ (scripts/build), build-windows/ (scripts/build-windows)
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

build-windows/wine-run cmd.exe /c exit 0 || true    # the Wine server and services up first
for engine in ${KL8_BENCH_ENGINES:-pcre2 regexp}; do
    mkdir -p "$work/win-$engine"
    cp build-windows/kl8-export.exe "$work/win-$engine/"
    KL8_REGEX_ENGINE=$engine /usr/bin/time \
        -f "kl8-export.exe under Wine, $engine: wall %e s, user %U s, sys %S s, max RSS %M KB" \
        build-windows/wine-run "$work/win-$engine/kl8-export.exe" --from "$first" --to "$last" \
        --site "$address" >/dev/null
    record="$work/win-$engine/彩票信息.txt"
    if cmp -s "$work/linux.txt" "$record"; then
        echo "record file ($engine): the same $(stat -c %s "$work/linux.txt") bytes," \
            "$(wc -l <"$work/linux.txt") lines"
    else
        echo "record file ($engine) DIFFERS: Linux $(stat -c %s "$work/linux.txt") bytes," \
            "Windows $(stat -c %s "$record") bytes"
    fi
done
echo "kl8-export.exe: $(stat -c %s build-windows/kl8-export.exe) bytes" \
    "($(x86_64-w64-mingw32-strip -o "$work/stripped.exe" build-windows/kl8-export.exe &&
        stat -c %s "$work/stripped.exe") stripped)"
