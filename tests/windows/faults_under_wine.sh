#!/usr/bin/env bash
# kl8-export.com (the console program) under Wine against peers that misbehave, and with
# surroundings that are not a user's usual ones:
#   faults_under_wine.sh LINUX_BUILD_DIR WINDOWS_EXE DRIVER_EXE WINE_RUN
# - days whose answers come compressed, labelled with an unknown coding, cut short of their
#   Content-Length or of </html>, or dribbled a byte at a time inside the idle time-out: the
#   compressed ones are written as a healthy site's, every other day fails named with its cause
#   (the dribbled one at the whole-request deadline), exit code 3; a second run against the
#   healthy site completes the file (the Linux build's check agrees); a chunked page cut before
#   its last chunk fails on the Linux build too;
# - the site at an IPv6 address ([::1]:PORT, [0:0:0:0:0:0:0:1]:PORT, [::ffff:127.0.0.1]:PORT):
#   both builds fetch the days, sending the address in brackets with its port as the Host;
# - a site that reads requests and never answers: three such days in a row end the run early,
#   exit code 3, naming the site and a time-out;
# - a proxy that wants Basic credentials: given in --proxy, the export goes through it; the
#   password is never printed, a wrong one fails the days;
# - standard handles null or NUL (DRIVER_EXE starts the program so): the record file is
#   exactly the healthy one, none of the progress in it;
# - a device (CON, NUL, COM1, CON.txt, ...) as --out: exit code 2 before any request, the
#   message naming a device, in English and in Chinese.
# Exit 0 when all hold, 1 at the first that does not, 77 when the Linux build or tinyproxy is
# missing.
set -uo pipefail

linux_build="$1"
exe="$2"
driver="$3"
wine_run="$4"
site_program="$linux_build/kl8-drawsite"
linux_export="$linux_build/kl8-export"
if [[ ! -x "$site_program" || ! -x "$linux_export" || ! -x /usr/bin/tinyproxy ]]; then
    echo "skipped: no Linux build in $linux_build, or no /usr/bin/tinyproxy"
    exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-faults-XXXXXX")"
source "$(dirname "$0")/wine_helpers.sh"
trap 'end_started_processes; rm -rf "$work"' EXIT

# The programs with the catalogs, as a user's folder holds them; the record file beside them.
win_dir="$work/win"
mkdir -p "$win_dir"
cp "$exe" "$win_dir/kl8-export.com"
cp "$driver" "$win_dir/window_driver.exe"
cp -r "$(dirname "$exe")/locale" "$win_dir/locale" || fail "no compiled catalogs beside $exe"
win_record="$win_dir/彩票信息.txt"

clear_env=(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u http_proxy -u HTTP_PROXY -u no_proxy
    -u NO_PROXY)
# run_windows NAME ARGS...: exit code in $code, output in $work/NAME.win.{out,err}. C.UTF-8: under
# plain C, Wine cannot name the Chinese record file on the Unix side.
run_windows() {
    local name="$1"
    shift
    "${clear_env[@]}" LANG=C.UTF-8 "$wine_run" "$win_dir/kl8-export.com" "$@" \
        >"$work/$name.win.out" 2>"$work/$name.win.err"
    code=$?
}
requests() { grep -c '^GET ' "$1" 2>/dev/null; }
# without_days FILE DAY...: FILE's lines less those of the days (YYYY-MM-DD).
without_days() {
    local file="$1"
    shift
    local pattern
    pattern=$(printf ',%s |' "$@")
    grep -avE "${pattern%|}" "$file"
}

# The healthy site and the file it gives, from the Linux build (the other Wine tests hold the
# two builds to the same bytes).
start_site healthy
healthy="$site"
"$linux_export" --from 2025-01-01 --to 2025-01-08 --site "$healthy" --out "$work/reference.txt" \
    --retry-delay 100 --timeout 60000 >/dev/null 2>"$work/reference.err" ||
    fail "the Linux reference run failed: $(cat "$work/reference.err")"
[[ $(wc -l <"$work/reference.txt") == 160 ]] || fail "the reference file is not 8 days of 20 lines"

# 1. One day for each fault: DAY MODE FIELDS, then what the run must say of the day, or "kept"
# when its rows must be written as the healthy site's. The dribble (a byte every 100 ms, the
# idle time-out 1 s) runs into the deadline of 10 idle time-outs long before the page's end.
fault_table=(
    "2025-01-02|gzip|{}|kept"
    "2025-01-03|deflate|{}|kept"
    "2025-01-04|encoded|{}|content encoding \"br\" cannot be decoded"
    "2025-01-05|truncated|{}|body ended after "
    "2025-01-06|unframed|{}|the connection closed before the page's closing </html>"
    "2025-01-07|dribble|{\"bytes\": 1, \"ms\": 100}|not done within the request's deadline of 10000 ms"
    "2025-01-08|chunk_cut|{}|a chunked page without its closing </html>"
)
entries=()
failed_days=()
for row in "${fault_table[@]}"; do
    IFS='|' read -r day mode fields expect <<<"$row"
    fields="${fields:1:-1}"
    entries+=("\"$day\": {\"mode\": \"$mode\"${fields:+, $fields}}")
    [[ "$expect" == kept ]] || failed_days+=("$day")
done
(
    IFS=,
    printf '{%s}\n' "${entries[*]}"
) >"$work/faults.json"
start_site faults --faults "$work/faults.json"
rm -f "$win_record"
run_windows faults --from 2025-01-01 --to 2025-01-08 --site "$site" --retry-delay 100 --timeout 1000
[[ $code == 3 ]] || fail "the run with faults: exit code $code, expected 3: $(cat "$work/faults.win.err")"
for row in "${fault_table[@]}"; do
    IFS='|' read -r day mode fields expect <<<"$row"
    slash_day=$(date -d "$day" +%Y/%-m/%-d)
    if [[ "$expect" == kept ]]; then
        grep -q "^day $slash_day failed" "$work/faults.win.err" &&
            fail "$mode: the day failed: $(grep "^day $slash_day" "$work/faults.win.err")"
    else
        grep -qF "day $slash_day failed after 3 tries: " <(grep -F "$expect" "$work/faults.win.err") ||
            fail "$mode: the day does not fail with \"$expect\": $(cat "$work/faults.win.err")"
        grep -q "days failed: .*$slash_day" "$work/faults.win.err" || fail "$mode: the day is not named"
    fi
done
cmp "$win_record" <(without_days "$work/reference.txt" "${failed_days[@]}") ||
    fail "the record file after the faults is not the healthy days' lines"
# The Linux build fails the chunked page cut before its last chunk too.
"$linux_export" --from 2025-01-08 --to 2025-01-08 --site "$site" --out "$work/linux-cut.txt" \
    --retry-delay 100 --timeout 1000 >/dev/null 2>"$work/linux-cut.err"
code=$?
[[ $code == 3 ]] || fail "Linux, a chunked page cut short: exit code $code: $(cat "$work/linux-cut.err")"
grep -q "^day 2025/1/8 failed after 3 tries: " "$work/linux-cut.err" ||
    fail "Linux, a chunked page cut short: $(cat "$work/linux-cut.err")"
[[ ! -s "$work/linux-cut.txt" ]] || fail "Linux wrote rows of a chunked page cut short"
run_windows faults-again --from 2025-01-01 --to 2025-01-08 --site "$healthy" --retry-delay 100 \
    --timeout 60000
[[ $code == 0 ]] || fail "the second run: exit code $code: $(cat "$work/faults-again.win.err")"
# The days fetched again come after those already held: the same lines in another order.
cmp <(sort "$win_record") <(sort "$work/reference.txt") || fail "the second run did not complete the file"
"$linux_export" check "$win_record" >"$work/check.out" 2>&1 ||
    fail "kl8-export check after the second run: $(cat "$work/check.out")"

# 2. The site at an IPv6 address, in brackets as --site takes it: both builds fetch the days,
# WinInet given the address without its brackets, and the Host line names the address in
# brackets with its port, in inet_ntop's form, as libcurl's does. An IPv4-mapped address reaches
# the IPv4 site.
if drawsite_bound=$bound drawsite_start "$site_program" "$work" ipv6 --host ::1 --today 2025-01-20 \
    --rows-per-day 20 --log "$work/ipv6.log"; then
    cleanup_pids+=("$drawsite_pid")
    port6="${drawsite_address##*:}"
    # ADDRESS|the Host line's value (the address in inet_ntop's form, as libcurl sends it)
    for row in "[::1]:$port6|[::1]:$port6" "[0:0:0:0:0:0:0:1]:$port6|[::1]:$port6" \
        "[::ffff:127.0.0.1]:${healthy##*:}|[::ffff:127.0.0.1]:${healthy##*:}"; do
        IFS='|' read -r address host <<<"$row"
        log="$work/ipv6.log"
        [[ "$address" == "[::ffff:"* ]] && log="$work/healthy.log"
        hosts_before=$(grep -cF "Host: $host\r\n" "$log")
        rm -f "$win_record"
        run_windows ipv6 --from 2025-01-01 --to 2025-01-02 --site "$address" --retry-delay 100 \
            --timeout 60000
        [[ $code == 0 ]] || fail "--site $address: exit code $code: $(cat "$work/ipv6.win.err")"
        cmp "$win_record" <(head -n 40 "$work/reference.txt") || fail "--site $address: the file differs"
        "$linux_export" --from 2025-01-01 --to 2025-01-02 --site "$address" --out "$work/linux6.txt" \
            --retry-delay 100 --timeout 60000 >/dev/null 2>"$work/linux6.err" ||
            fail "Linux, --site $address: $(cat "$work/linux6.err")"
        cmp "$work/linux6.txt" <(head -n 40 "$work/reference.txt") ||
            fail "Linux, --site $address: the file differs"
        rm -f "$work/linux6.txt"
        [[ $(grep -cF "Host: $host\r\n" "$log") == $((hosts_before + 4)) ]] ||
            fail "--site $address: not 4 requests with the Host line \"$host\": $(tail -n 4 "$log")"
    done
else
    echo "no IPv6 loopback here: the IPv6 cases are left out"
fi

# 3. A site that never answers: three days in a row, then the run stops, naming the site and a
# time-out (never a broken connection or a success).
printf '{"2025/1/2": {"mode": "silent"}, "2025/1/3": {"mode": "silent"}, "2025/1/4": {"mode": "silent"}}\n' \
    >"$work/silent.json"
start_site silent --faults "$work/silent.json"
rm -f "$win_record"
run_windows silent --from 2025-01-01 --to 2025-01-08 --site "$site" --retry-delay 100 --timeout 500
[[ $code == 3 ]] || fail "a silent site: exit code $code, expected 3: $(cat "$work/silent.win.err")"
grep -qF "the draw-list site $site did not answer on 3 days in a row" "$work/silent.win.err" ||
    fail "the silent site is not named: $(cat "$work/silent.win.err")"
grep -q "days failed: 2025/1/2 2025/1/3 2025/1/4$" "$work/silent.win.err" ||
    fail "the silent days are not named: $(cat "$work/silent.win.err")"
for day in 2025/1/2 2025/1/3 2025/1/4; do
    grep -qF "day $day failed after 3 tries: the site did not answer in time: no data for 500 ms" \
        "$work/silent.win.err" || fail "$day does not fail with a time-out: $(cat "$work/silent.win.err")"
done
grep -qiE "terminated|success|aborted" "$work/silent.win.err" &&
    fail "a time-out is called something else: $(cat "$work/silent.win.err")"
grep -qF 'd=2025/1/8 ' "$work/silent.log" && fail "the run went on to the last day"
[[ $(wc -l <"$win_record") == 20 ]] || fail "the run with a silent site did not keep the first day"

# 4. A proxy that wants Basic credentials. The password is never printed; a wrong one fails
# the days (exit code 3), and is not printed either.
password='pass-Wd-7s3'
start_tinyproxy auth-proxy "BasicAuth kl8 $password"
through_proxy() { grep -c "Request (file descriptor [0-9]*): GET http://$1/lottery/" "$work/auth-proxy.log"; }
rm -f "$win_record"
run_windows proxied --from 2025-01-01 --to 2025-01-02 --site "$healthy" \
    --proxy "kl8:$password@127.0.0.1:$proxy_port" --retry-delay 100 --timeout 60000
[[ $code == 0 ]] || fail "through the proxy with credentials: exit code $code: $(cat "$work/proxied.win.err")"
cmp "$win_record" <(head -n 40 "$work/reference.txt") || fail "the file through the proxy differs"
proxied_logged() { (($(through_proxy "$healthy") >= 2)); }
until_true "the proxy did not log the 2 requests" proxied_logged
run_windows refused --from 2025-01-03 --to 2025-01-03 --site "$healthy" \
    --proxy "kl8:wrong-$password@127.0.0.1:$proxy_port" --retry-delay 100 --timeout 60000
[[ $code == 3 ]] || fail "a wrong proxy password: exit code $code, expected 3"
grep -qF "kl8:***@127.0.0.1:$proxy_port" "$work/proxied.win.err" ||
    fail "the proxy is not named: $(cat "$work/proxied.win.err")"
cat "$work/proxied.win.out" "$work/proxied.win.err" "$work/refused.win.out" "$work/refused.win.err" |
    grep -qF "$password" && fail "the proxy's password was printed"

# 5. Standard handles null or the NUL device: the program writes its progress nowhere, and
# the record file holds exactly the days' lines.
for how in closed nul; do
    rm -f "$win_record"
    "${clear_env[@]}" LANG=C.UTF-8 "$wine_run" "$win_dir/window_driver.exe" run-without-output "$how" \
        "$(wine_path "$win_dir/kl8-export.com")" --from 2025-01-01 --to 2025-01-03 \
        --site "$healthy" --retry-delay 100 --timeout 60000 >"$work/$how.out" 2>"$work/$how.err"
    [[ $(cat "$work/$how.out") == "exit 0" ]] ||
        fail "standard handles $how: $(cat "$work/$how.out" "$work/$how.err")"
    cmp "$win_record" <(head -n 60 "$work/reference.txt") ||
        fail "standard handles $how: the record file is not the days' lines"
done

# 6. A device as the record file: exit code 2 before any request, the message naming a device.
before=$(requests "$work/healthy.log")
for name in CON NUL COM1 con.txt 'LPT3 .log' "$(wine_path "$work")\\aux"; do
    run_windows device --from 2025-01-01 --to 2025-01-01 --site "$healthy" --out "$name"
    [[ $code == 2 ]] || fail "--out $name: exit code $code, expected 2: $(cat "$work/device.win.err")"
    grep -qxF "kl8-export: cannot open the record file $name: it is a device, not a file" \
        "$work/device.win.err" || fail "--out $name: $(cat "$work/device.win.err")"
done
"${clear_env[@]}" LANG=zh_CN.UTF-8 "$wine_run" "$win_dir/kl8-export.com" --from 2025-01-01 \
    --to 2025-01-01 --site "$healthy" --out CON >"$work/device-zh.out" 2>"$work/device-zh.err"
code=$?
[[ $code == 2 ]] || fail "--out CON under zh_CN: exit code $code"
grep -qF "无法打开记录文件 CON：它是设备，不是文件" "$work/device-zh.err" ||
    fail "--out CON under zh_CN: $(cat "$work/device-zh.err")"
[[ $(requests "$work/healthy.log") == "$before" ]] || fail "a request was made for a device"

echo "faults under Wine: all cases hold"
