#!/usr/bin/env bash
# kl8-export.com (the console program) under Wine against the Linux build of kl8-drawsite on loopback, next to the
# Linux kl8-export over the same days:
#   export_under_wine.sh LINUX_BUILD_DIR WINDOWS_EXE WINE_RUN
# - a range across a year end with faults (a day that recovers after a retry, two days that
#   never do, a day that sets cookies): the same record file byte for byte, the failed days
#   named, exit code 3;
# - a clean range: exit code 0 and the same file; bad arguments and a record file that cannot
#   be opened: exit code 2 and no request;
# - the request: the lines the program asks for (request line, Host, User-Agent and its own
#   four-line header block), byte for byte as the Linux build sends them;
# - SIGKILL of the Wine process in the middle of a run, then a re-run: the exact file;
# - Ctrl-C (SIGINT, which Wine turns into CTRL_C_EVENT): exit code 130, whole lines.
# Exit 0 when all hold, 1 at the first that does not, 77 when the Linux build is missing.
set -uo pipefail

linux_build="$1"
exe="$2"
wine_run="$3"
site_program="$linux_build/kl8-drawsite"
linux_export="$linux_build/kl8-export"
if [[ ! -x "$site_program" || ! -x "$linux_export" ]]; then
    echo "skipped: no Linux build in $linux_build (kl8-drawsite, kl8-export)"
    exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-e2e-XXXXXX")"
source "$(dirname "$0")/wine_helpers.sh"
# start_site (wine_helpers.sh) adds each site to cleanup_pids: a site stays up until the end.
trap 'end_started_processes; rm -rf "$work"' EXIT

# The Windows program runs from a folder of its own, so that its default record file
# (彩票信息.txt beside the executable) is used as on a user's machine.
win_dir="$work/win"
mkdir -p "$win_dir"
# The console program, under its own name (kl8-export.com).
win_exe="$win_dir/$(basename "$exe")"
cp "$exe" "$win_exe"
win_record="$win_dir/彩票信息.txt"

# run_windows NAME ARGS...: exit code in $code, stdout/stderr in $work/NAME.win.{out,err}
run_windows() {
    local name="$1"
    shift
    "$wine_run" "$win_exe" "$@" >"$work/$name.win.out" 2>"$work/$name.win.err"
    code=$?
}
run_linux() {
    local name="$1"
    shift
    "$linux_export" "$@" >"$work/$name.linux.out" 2>"$work/$name.linux.err"
    code=$?
}

# No run waits for the idle time-out except those of 5. and 6., which set their own: a minute,
# which no slow machine comes near.
fast=(--retry-delay 100 --timeout 60000)

# 1. Across a year end, with faults.
cat >"$work/faults.json" <<'JSON'
{"2024/12/30": {"mode": "fail_first", "count": 1, "status": 503, "retry_after": 1},
 "2024/12/31": {"mode": "status", "status": 500},
 "2025/1/1": {"mode": "set_cookie"},
 "2025/1/2": {"mode": "truncated"}}
JSON
start_site faults --faults "$work/faults.json"
run_linux faults --from 2024-12-29 --to 2025-01-03 --site "$site" --out "$work/linux.txt" "${fast[@]}"
[[ $code == 3 ]] || fail "Linux run with faults: exit code $code, expected 3: $(cat "$work/faults.linux.err")"
linux_requests=$(wc -l <"$work/faults.log")
run_windows faults --from 2024-12-29 --to 2025-01-03 --site "$site" "${fast[@]}"
[[ $code == 3 ]] || fail "Windows run with faults: exit code $code, expected 3: $(cat "$work/faults.win.err")"
cmp "$work/linux.txt" "$win_record" || fail "the record files differ after the run with faults"
[[ $(wc -l <"$win_record") == 80 ]] || fail "expected 4 days of 20 lines, got $(wc -l <"$win_record")"
for day in 2024/12/31 2025/1/2; do
    grep -q "days failed: .*$day" "$work/faults.win.err" ||
        fail "the failed day $day is not named: $(cat "$work/faults.win.err")"
done
grep -q "2024/12/30" <(grep "days failed" "$work/faults.win.err") &&
    fail "2024/12/30 recovered after a retry but is named as failed"
cmp "$work/faults.linux.out" "$work/faults.win.out" || fail "the summary lines differ"

# 2. The request: the lines asked for, as the Linux build sends them. The site's log holds one
# line per request with \r \n escaped; the Linux run's requests come first.
host_lines() {
    # The request line, Host, User-Agent and the program's own block of one request.
    local request="$1"
    local line
    while IFS= read -r line; do
        case "$line" in
            "GET "* | "Host: "* | "User-Agent: "* | "Accept: "* | "Referer: "* | \
                "Accept-Language: "* | "Content-Type: "*) printf '%s\r\n' "$line" ;;
        esac
    done < <(printf '%b' "$request" | tr -d '\r')
}
first_linux=$(sed -n 1p "$work/faults.log")
first_windows=$(sed -n "$((linux_requests + 1))p" "$work/faults.log")
[[ -n "$first_windows" ]] || fail "no request of the Windows program in the site's log"
want=$(host_lines "$first_linux")$'\n'
got=$(host_lines "$first_windows")$'\n'
[[ "$want" == "$got" ]] || fail "request lines differ: Linux <<$want>> Windows <<$got>>"
# The program's own block: 146 bytes for the URL http://example.com/...?d=2014/9/9, 95 bytes
# and the URL in general.
url="http://$site/lottery/draw/list/543?d=2024/12/29"
block=$'Accept: */*\r\nReferer: '"$url"$'\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded'
expected_block="$block"$'\r\n'
[[ "$got" == *"$expected_block"* ]] || fail "the program's header block is not in the request: <<$got>>"
[[ "$got" == "GET /lottery/draw/list/543?d=2024/12/29 HTTP/1.1"$'\r\n'* ]] ||
    fail "unexpected request line: <<$got>>"
[[ "$got" == *$'\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n'* ]] ||
    fail "unexpected user agent: <<$got>>"

# 3. A clean range: exit code 0, the same file as Linux's for the same days.
start_site clean
rm -f "$win_record"
run_linux clean --from 2025-01-03 --to 2025-01-05 --site "$site" --out "$work/linux-clean.txt" "${fast[@]}"
[[ $code == 0 ]] || fail "Linux clean run: exit code $code: $(cat "$work/clean.linux.err")"
run_windows clean --from 2025-01-03 --to 2025-01-05 --site "$site" "${fast[@]}"
[[ $code == 0 ]] || fail "Windows clean run: exit code $code: $(cat "$work/clean.win.err")"
cmp "$work/linux-clean.txt" "$win_record" || fail "the record files differ after the clean run"

# 4. Exit code 2 and no request: bad arguments, a record file that cannot be opened.
requests_before=$(wc -l <"$work/clean.log")
run_windows bad-day --from not-a-day --site "$site"
[[ $code == 2 ]] || fail "a bad --from: exit code $code, expected 2"
mkdir -p "$work/a-directory"
run_windows no-file --from 2025-01-03 --to 2025-01-03 --site "$site" --out 'Z:'"${work//\//\\}"'\a-directory'
[[ $code == 2 ]] || fail "a directory as the record file: exit code $code, expected 2"
[[ $(wc -l <"$work/clean.log") == "$requests_before" ]] || fail "a request was made before exit code 2"

# 5. SIGKILL in the middle of a run, then a re-run: the exact file. The run's site holds one
# day's page back for an hour, so the kill lands while the run is under way, after the days
# before it are written, whatever the machine's speed. The full file and the re-run come from a
# site without the delay.
start_site reference
run_linux slow --from 2025-01-06 --to 2025-01-12 --site "$site" --out "$work/linux-slow.txt" "${fast[@]}"
[[ $code == 0 ]] || fail "Linux reference run: exit code $code"
reference_site="$site"
reference_pid="$site_pid"
site_pid=""
cat >"$work/slow.json" <<'JSON'
{"2025/1/9": {"mode": "delay", "ms": 3600000}}
JSON
start_site slow --faults "$work/slow.json"
# Under Wine a stop in the middle of a request ends when the request's idle time-out does
# (WinInet's blocked call does not return at the cancel): 20 s keeps 6. short, and a held
# request is tried again twice before the day would be given up, a minute later.
held=(--retry-delay 100 --timeout 20000)
# wait_for_held_day LOG: waits until the run has written the 3 days before 2025/1/9 and the
# site's LOG shows that it asked for 2025/1/9.
wait_for_held_day() {
    local log="$1"
    held_day_asked() { grep -qF 'd=2025/1/9 ' "$log"; }
    three_days_written() { [[ -f "$win_record" && $(wc -l <"$win_record") -ge 60 ]]; }
    until_true "the run did not ask for 2025/1/9" held_day_asked
    until_true "the run did not write the 3 days before 2025/1/9" three_days_written
}
rm -f "$win_record"
"$wine_run" "$win_exe" --from 2025-01-06 --to 2025-01-12 --site "$site" "${held[@]}" \
    >"$work/killed.win.out" 2>"$work/killed.win.err" &
win_pid=$!
wait_for_held_day "$work/slow.log"
# The Linux build, meanwhile, is kept out of the file the Windows program holds (Wine's lock
# is a POSIX record lock, which the Linux build takes too), and writes nothing.
held_size=$(stat -c %s "$win_record")
"$linux_export" --from 2025-01-06 --to 2025-01-12 --site "$reference_site" --out "$win_record" \
    "${fast[@]}" >"$work/both.linux.out" 2>"$work/both.linux.err" && code=0 || code=$?
[[ $code == 2 ]] || fail "a Linux run on the file a Windows run holds: exit code $code, expected 2"
grep -q 'in use by another program' "$work/both.linux.err" ||
    fail "the Linux run does not say the file is in use: $(cat "$work/both.linux.err")"
[[ $(stat -c %s "$win_record") == "$held_size" ]] || fail "the Linux run wrote into the held file"
kill -KILL "$win_pid"
wait "$win_pid" 2>/dev/null
killed_lines=$(wc -l <"$win_record")
[[ $killed_lines -lt 140 ]] || fail "the run was not killed before its end ($killed_lines lines)"
run_windows rerun --from 2025-01-06 --to 2025-01-12 --site "$reference_site" "${fast[@]}"
[[ $code == 0 ]] || fail "the re-run after SIGKILL: exit code $code: $(cat "$work/rerun.win.err")"
cmp "$work/linux-slow.txt" "$win_record" || fail "the record file after SIGKILL and a re-run differs"

# 6. Ctrl-C: Wine turns SIGINT into the console's CTRL_C_EVENT, which the program takes as a
# clean stop: exit code 130, every line written whole. (A background job of a script has
# SIGINT ignored; perl puts the default back before starting Wine.) The signal comes while the
# run waits for the held day.
start_site slow-ctrl-c --faults "$work/slow.json"
rm -f "$win_record"
perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' "$wine_run" "$win_exe" \
    --from 2025-01-06 --to 2025-01-12 --site "$site" "${held[@]}" \
    >"$work/ctrl-c.win.out" 2>"$work/ctrl-c.win.err" &
win_pid=$!
wait_for_held_day "$work/slow-ctrl-c.log"
kill -INT "$win_pid"
wait "$win_pid"
code=$?
[[ $code == 130 ]] || fail "Ctrl-C: exit code $code, expected 130: $(cat "$work/ctrl-c.win.err")"
stopped_size=$(stat -c %s "$win_record")
[[ $stopped_size -lt $(stat -c %s "$work/linux-slow.txt") ]] || fail "Ctrl-C did not stop the run early"
cmp -s <(head -c "$stopped_size" "$work/linux-slow.txt") "$win_record" ||
    fail "after Ctrl-C the record file is not a whole-line start of the full file"
[[ $(tail -c 2 "$win_record" | od -An -c | tr -d ' ') == '\r\n' ]] ||
    fail "after Ctrl-C the last line is not whole"
# 7. The other way round: a Windows run is kept out of the file a Linux run holds.
start_site slow-linux --faults "$work/slow.json"
rm -f "$work/held-by-linux.txt"
"$linux_export" --from 2025-01-06 --to 2025-01-12 --site "$site" --out "$work/held-by-linux.txt" \
    "${held[@]}" >"$work/held.linux.out" 2>"$work/held.linux.err" &
linux_pid=$!
linux_asked() { grep -qF 'd=2025/1/9 ' "$work/slow-linux.log"; }
until_true "the Linux run did not ask for 2025/1/9" linux_asked
# The Windows program names the file by its Wine path.
held_by_linux="Z:$(echo "$work/held-by-linux.txt" | tr / '\\')"
run_windows other-way --from 2025-01-06 --to 2025-01-12 --site "$reference_site" \
    --out "$held_by_linux" "${fast[@]}"
kill -KILL "$linux_pid"
wait "$linux_pid" 2>/dev/null || true
[[ $code == 2 ]] || fail "a Windows run on the file a Linux run holds: exit code $code, expected 2"
grep -q 'in use by another program' "$work/other-way.win.err" ||
    fail "the Windows run does not say the file is in use: $(cat "$work/other-way.win.err")"
echo "ok: faults, request lines, clean range, exit code 2, SIGKILL and re-run, Ctrl-C, one file for both builds"
