#!/usr/bin/env bash
# kl8-export convert end to end on a record file that kl8-export wrote from kl8-drawsite:
#   convert_round_trip.sh BUILD_DIR
# - the CSV (each header language), the JSON Lines and the database read back by Python's csv,
#   json and sqlite3 modules (convert_read_back.py) give the record file's fields exactly;
# - a second convert into the database adds no draw; after the export has harvested one more
#   day, a convert adds exactly that day's draws and the database again equals the file.
# Exit 0 when all hold, 1 at the first that does not.
set -uo pipefail

build="$1"
export_program="$build/kl8-export"
here="$(dirname "$0")"
work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-convert-XXXXXX")"
site_pid=""
trap '[[ -n "$site_pid" ]] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null; rm -rf "$work"' EXIT
source "$here/../../scripts/drawsite.sh"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

drawsite_bound=120 drawsite_start "$build/kl8-drawsite" "$work" site --today 2025-01-20 \
    --rows-per-day 30 || fail "the site did not start: $(cat "$work/site.err")"
site_pid=$drawsite_pid
record="$work/彩票信息.txt"
export LANGUAGE= LC_ALL=C.UTF-8
harvest() {
    "$export_program" -q --site "$drawsite_address" --out "$record" --from "$1" --to "$2" \
        >"$work/harvest.out" 2>&1 || fail "the export of $1 to $2: $(cat "$work/harvest.out")"
}
# convert NAME ARGS...: exit code 0 expected; its output in $work/NAME.out
convert() {
    local name="$1"
    shift
    "$export_program" convert "$record" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
        fail "convert $*: exit $?: $(cat "$work/$name.err")"
}
read_back() {
    python3 "$here/convert_read_back.py" "$record" "$@" >"$work/read_back.out" ||
        fail "read back $*: $(cat "$work/read_back.out")"
}

harvest 2025-01-10 2025-01-12
[[ $(wc -l <"$record") -eq 90 ]] || fail "the export wrote $(wc -l <"$record") lines, not 90"

for header in en zh none; do
    convert "csv-$header" --out "$work/draws-$header.csv" --header "$header"
    read_back csv "$work/draws-$header.csv" "$header"
done
convert jsonl --out "$work/draws.jsonl"
read_back jsonl "$work/draws.jsonl"

convert db1 --out "$work/draws.db"
grep -qx "added 90 draws (0 already held) to $work/draws.db" "$work/db1.out" ||
    fail "first convert said: $(cat "$work/db1.out")"
read_back sqlite "$work/draws.db"
convert db2 --out "$work/draws.db"
grep -qx "added 0 draws (90 already held) to $work/draws.db" "$work/db2.out" ||
    fail "second convert said: $(cat "$work/db2.out")"

# One more day harvested: the convert adds its 30 draws, no other.
harvest 2025-01-13 2025-01-13
[[ $(wc -l <"$record") -eq 120 ]] || fail "after one more day: $(wc -l <"$record") lines"
convert db3 --out "$work/draws.db"
grep -qx "added 30 draws (90 already held) to $work/draws.db" "$work/db3.out" ||
    fail "convert after one more day said: $(cat "$work/db3.out")"
read_back sqlite "$work/draws.db"
added_days=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(
    "SELECT count(*) FROM draws WHERE date = ?", ("2025-01-13",)).fetchone()[0])' "$work/draws.db")
[[ "$added_days" == 30 ]] || fail "the database holds $added_days draws of 2025-01-13"
echo "convert round trip: CSV (3 headers), JSON Lines and SQLite agree with the record file"
