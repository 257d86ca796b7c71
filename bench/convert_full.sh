#!/usr/bin/env bash
# kl8-export convert over a full history, beside the conversion a user would write in Python.
#
#   bench/convert_full.sh [DAYS]      (default 5945 days of 179 draws: 1,064,155 lines, 94 MB)
#
# The history comes from the local site's generator (build/quality_cli make-history, as the
# quality benchmarks make theirs). For each format (csv, jsonl, sqlite, each into a new file):
# kl8-export convert, then bench/convert_peer.py with pandas (Debian's python3-pandas, run by
# /usr/bin/python3; left out when it is not installed) and with Python's csv, json and sqlite3
# modules. Prints one line a run: wall time, user and system CPU, peak RSS (GNU time), and
# checks that every CSV body is the same bytes. Needs build/ (scripts/build; the target
# quality_cli) and /usr/bin/time (package "time").
set -euo pipefail
cd "$(dirname "$0")/.."
days=${1:-5945}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build build --target kl8-export quality_cli >/dev/null
build/quality_cli make-history "$work/history.txt" "$days"
echo "history: $(wc -l <"$work/history.txt") lines, $(stat -c %s "$work/history.txt") bytes"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

peers=(stdlib)
/usr/bin/python3 -c 'import pandas' 2>/dev/null && peers=(pandas stdlib)
measure() {
    local label=$1
    shift
    /usr/bin/time -f "$label: wall %e s, user %U s, sys %S s, max RSS %M KB" "$@" >/dev/null 2>"$work/time" ||
        { cat "$work/time" >&2; exit 1; }
    tail -n 1 "$work/time"
}
for format in csv jsonl sqlite; do
    options=()
    [[ $format == csv ]] && options=(--header en --lf --no-bom)
    measure "kl8-export convert --format $format" build/kl8-export convert "$work/history.txt" \
        --out "$work/kl8.$format" --format "$format" "${options[@]}"
    for peer in "${peers[@]}"; do
        measure "python3 convert_peer.py $peer $format" \
            /usr/bin/python3 bench/convert_peer.py "$peer" "$format" "$work/history.txt" \
            "$work/$peer.$format"
    done
    if [[ $format != sqlite ]]; then
        for peer in "${peers[@]}"; do
            cmp -s "$work/kl8.$format" "$work/$peer.$format" ||
                echo "note: $peer's $format differs from kl8-export's"
        done
    fi
    rm -f "$work"/*."$format"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
