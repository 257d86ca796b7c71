#!/usr/bin/env bash
# kl8-export.com convert under Wine next to the Linux kl8-export of the same tree, on a record
# file the Linux export wrote from the Linux kl8-drawsite, with a line that is not a draw:
#   convert_under_wine.sh LINUX_BUILD_DIR WINDOWS_EXE WINE_RUN
# - CSV with the same explicit --bom --crlf --header en, over an older file (--force): the same
#   bytes, the same summary on standard output and the same bad line named on standard error,
#   exit code 1 on both;
# - SQLite (the statically linked library, into a database with a Chinese name): the same
#   schema, user_version and rows as the Linux build's database, the same summary.
# One Wine process per format. Exit 0 when all hold, 1 at the first that does not, 77 when the
# Linux build or the sqlite3 program is missing.
set -uo pipefail

linux_build="$1"
exe="$2"
wine_run="$3"
site_program="$linux_build/kl8-drawsite"
linux_export="$linux_build/kl8-export"
if [[ ! -x "$site_program" || ! -x "$linux_export" || ! -x /usr/bin/sqlite3 ]]; then
    echo "skipped: no Linux build in $linux_build (kl8-drawsite, kl8-export), or no /usr/bin/sqlite3"
    exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-convert-XXXXXX")"
source "$(dirname "$0")/wine_helpers.sh"
trap 'end_started_processes; rm -rf "$work"' EXIT

# Each program runs in a folder of its own, on the same relative names, so that their messages
# compare byte for byte.
win_dir="$work/win"
linux_dir="$work/linux"
mkdir -p "$win_dir" "$linux_dir"
cp "$exe" "$win_dir/kl8-export.com"

start_site site
"$linux_export" -q --from 2025-01-10 --to 2025-01-12 --site "$site" --out "$work/record.txt" \
    >"$work/harvest.out" 2>&1 || fail "the Linux export: $(cat "$work/harvest.out")"
[[ $(wc -l <"$work/record.txt") == 60 ]] || fail "the export wrote $(wc -l <"$work/record.txt") lines"
printf '1,2025-01-12 23:55,81\r\n' >>"$work/record.txt"
cp "$work/record.txt" "$win_dir/record.txt"
cp "$work/record.txt" "$linux_dir/record.txt"

# convert NAME windows|linux ARGS...: exit code in $code, output in $work/NAME.{out,err}
convert() {
    local name="$1" platform="$2"
    shift 2
    if [[ $platform == windows ]]; then
        (cd "$win_dir" && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
            "$wine_run" kl8-export.com convert record.txt "$@") >"$work/$name.out" 2>"$work/$name.err"
    else
        (cd "$linux_dir" && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
            "$linux_export" convert record.txt "$@") >"$work/$name.out" 2>"$work/$name.err"
    fi
    code=$?
}
same() { cmp -s "$work/$1" "$work/$2" || fail "$1 and $2 differ: $(diff "$work/$1" "$work/$2")"; }

# Over an older file, which --force replaces (a rename over an existing file on Windows).
csv=(--out 开奖.csv --bom --crlf --header en --force)
echo old >"$linux_dir/开奖.csv"
echo old >"$win_dir/开奖.csv"
convert csv-linux linux "${csv[@]}"
[[ $code == 1 ]] || fail "Linux CSV: exit code $code: $(cat "$work/csv-linux.err")"
convert csv-win windows "${csv[@]}"
[[ $code == 1 ]] || fail "Windows CSV: exit code $code: $(cat "$work/csv-win.err")"
cmp "$linux_dir/开奖.csv" "$win_dir/开奖.csv" || fail "the CSV files differ"
same csv-linux.out csv-win.out
same csv-linux.err csv-win.err
grep -qx "60 draws written to 开奖.csv" "$work/csv-win.out" || fail "CSV: $(cat "$work/csv-win.out")"
grep -qx "  line 61: has 3 fields, not 23" "$work/csv-win.err" || fail "CSV: $(cat "$work/csv-win.err")"
[[ $(head -c 3 "$win_dir/开奖.csv" | od -An -tx1 | tr -d ' ') == efbbbf ]] || fail "no byte order mark"

convert db-linux linux --out 开奖.db
[[ $code == 1 ]] || fail "Linux SQLite: exit code $code: $(cat "$work/db-linux.err")"
convert db-win windows --out 开奖.db
[[ $code == 1 ]] || fail "Windows SQLite: exit code $code: $(cat "$work/db-win.err")"
same db-linux.out db-win.out
grep -qx "added 60 draws (0 already held) to 开奖.db" "$work/db-win.out" ||
    fail "SQLite: $(cat "$work/db-win.out")"
for platform in linux win; do
    dir=$linux_dir
    [[ $platform == win ]] && dir=$win_dir
    sqlite3 "$dir/开奖.db" 'PRAGMA user_version' '.schema' \
        'SELECT * FROM draws ORDER BY draw_number' >"$work/rows-$platform.txt" ||
        fail "sqlite3 cannot read the $platform database"
done
same rows-linux.txt rows-win.txt
[[ $(wc -l <"$work/rows-win.txt") -ge 62 ]] || fail "the database holds: $(head "$work/rows-win.txt")"
echo "convert under Wine: the same CSV bytes and the same database rows as on Linux"
