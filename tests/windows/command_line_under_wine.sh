#!/usr/bin/env bash
# kl8-export.exe's command line under Wine, next to the Linux kl8-export of the same tree:
#   command_line_under_wine.sh LINUX_BUILD_DIR WINDOWS_EXE WINE_RUN DAMAGED_CATALOGS_EXE
# - --version, --help under C and under zh_CN.UTF-8 (the catalog beside the program, read
#   without libintl), and the refusal of a repeated option: the same bytes as on Linux (the
#   help naming %LOCALAPPDATA%\kl8-export where Linux's names ~/.local/share/kl8-export);
# - --proxy HOST:PORT and http_proxy through a real forward proxy (tinyproxy) on loopback to
#   the Linux kl8-drawsite: the proxy's log shows the absolute URL (WinInet names the port);
#   no_proxy naming the site and --proxy '' go direct;
# - a damaged Chinese catalog beside the program (each of the damaged copies that
#   DAMAGED_CATALOGS_EXE makes, the Linux build's test's cases): --help, --version, check and
#   a bad argument run in English under zh_CN.UTF-8 with one line naming the catalog first,
#   the same exit codes and output as under C.
# Exit 0 when all hold, 1 at the first that does not, 77 when the Linux build or tinyproxy is
# missing.
set -uo pipefail

linux_build="$1"
exe="$2"
wine_run="$3"
damaged_catalogs="$4"
site_program="$linux_build/kl8-drawsite"
linux_export="$linux_build/kl8-export"
if [[ ! -x "$site_program" || ! -x "$linux_export" || ! -x /usr/bin/tinyproxy ]]; then
    echo "skipped: no Linux build in $linux_build, or no /usr/bin/tinyproxy"
    exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-cli-XXXXXX")"
source "$(dirname "$0")/wine_helpers.sh"
trap 'end_started_processes; rm -rf "$work"' EXIT

# The program with its catalogs, as a user's folder holds them.
win_dir="$work/win"
mkdir -p "$win_dir"
cp "$exe" "$win_dir/kl8-export.exe"
cp -r "$(dirname "$exe")/locale" "$win_dir/locale" || fail "no compiled catalogs beside $exe"

clear_env=(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u http_proxy -u HTTP_PROXY -u https_proxy
    -u HTTPS_PROXY -u all_proxy -u ALL_PROXY -u no_proxy -u NO_PROXY)
# run NAME PLATFORM [VAR=VALUE...] -- ARGS...: exit code in $code, output in $work/NAME.*
run() {
    local name="$1" platform="$2"
    shift 2
    local vars=()
    while [[ "$1" != "--" ]]; do
        vars+=("$1")
        shift
    done
    shift
    if [[ "$platform" == windows ]]; then
        "${clear_env[@]}" "${vars[@]}" "$wine_run" "$win_dir/kl8-export.exe" "$@" \
            >"$work/$name.out" 2>"$work/$name.err"
    else
        "${clear_env[@]}" "${vars[@]}" "$linux_export" "$@" >"$work/$name.out" 2>"$work/$name.err"
    fi
    code=$?
}

# The Linux side needs the zh_CN.UTF-8 locale: made here, in the work folder.
mkdir -p "$work/locales"
localedef -i zh_CN -f UTF-8 "$work/locales/zh_CN.UTF-8" >/dev/null 2>&1 ||
    fail "localedef could not make zh_CN.UTF-8"

# 1. --version and --help, the same bytes on both platforms.
# The engine named on its second line: PCRE2 forced, the one the Linux build has.
run version windows LANG=C KL8_REGEX_ENGINE=pcre2 -- --version
[[ $code == 0 && "$(head -1 "$work/version.out")" == "kl8-export 1.0.0" ]] ||
    fail "--version: $code $(cat "$work/version.out")"
run version-linux linux LANG=C -- --version
cmp -s "$work/version.out" "$work/version-linux.out" ||
    fail "--version differs: $(diff "$work/version.out" "$work/version-linux.out" | head -5)"
for lang in C zh_CN.UTF-8; do
    run "help-$lang-win" windows "LANG=$lang" -- --help
    [[ $code == 0 ]] || fail "--help under $lang exits $code"
    run "help-$lang-linux" linux "LANG=$lang" "LOCPATH=$work/locales" -- --help
    # The one difference: an installed program's data folder, Windows' where Linux's stands.
    sed 's|~/\.local/share/kl8-export|%LOCALAPPDATA%\\kl8-export|g' "$work/help-$lang-linux.out" \
        >"$work/help-$lang-linux-as-win.out"
    cmp -s "$work/help-$lang-win.out" "$work/help-$lang-linux-as-win.out" ||
        fail "--help under $lang differs: $(diff "$work/help-$lang-win.out" "$work/help-$lang-linux-as-win.out" | head -5)"
done
grep -q '^用法：kl8-export \[选项\]\.\.\.' "$work/help-zh_CN.UTF-8-win.out" ||
    fail "--help under zh_CN.UTF-8 is not Chinese: $(head -2 "$work/help-zh_CN.UTF-8-win.out")"
grep -q '^Usage: kl8-export \[OPTION\]\.\.\.' "$work/help-C-win.out" ||
    fail "--help under C is not English"

# 2. A repeated option: exit 2, the same message.
for lang in C zh_CN.UTF-8; do
    run "twice-$lang-win" windows "LANG=$lang" -- --from 2025-01-01 --from 2025-01-02
    [[ $code == 2 ]] || fail "a repeated option under $lang exits $code"
    run "twice-$lang-linux" linux "LANG=$lang" "LOCPATH=$work/locales" -- --from 2025-01-01 --from 2025-01-02
    cmp -s "$work/twice-$lang-win.err" "$work/twice-$lang-linux.err" ||
        fail "a repeated option under $lang: $(cat "$work/twice-$lang-win.err") / $(cat "$work/twice-$lang-linux.err")"
done

# 3. Through a forward proxy.
drawsite_bound=$bound drawsite_start "$site_program" "$work" site --today 2025-01-20 \
    --rows-per-day 5 --log "$work/site.log"
started=$?
cleanup_pids+=("$drawsite_pid")
((started == 0)) || fail "the site did not start: $(cat "$work/site.err")"
site=$drawsite_address
site_port="${site##*:}"

start_tinyproxy proxy

proxied_requests() { grep -c "Request (file descriptor [0-9]*): GET http://127.0.0.1:$site_port/lottery/draw/list/543?d=2025/1/" "$work/proxy.log"; }
direct_requests() { grep -c '^GET /lottery' "$work/site.log"; }
# The site's requests after the first N that came through tinyproxy, which adds a Via header.
via_requests_after() { tail -n +"$(($1 + 1))" "$work/site.log" | grep -c 'Via: '; }
# No run waits for the idle time-out: a minute, which no slow machine comes near.
export_args=(--from 2025-01-01 --to 2025-01-02 --site "$site" --retry-delay 100 --timeout 60000)

# proxy_case NAME EXPECTED_PROXIED EXPECTED_DIRECT [VAR=VALUE...] -- ARGS...
proxy_case() {
    local name="$1" want_proxied="$2" want_direct="$3"
    shift 3
    local before_proxied before_direct
    before_proxied=$(proxied_requests)
    before_direct=$(direct_requests)
    rm -f "$win_dir/彩票信息.txt"
    # C.UTF-8: under plain C, Wine cannot name the Chinese record file on the Unix side.
    run "$name" windows LANG=C.UTF-8 "$@" "${export_args[@]}"
    [[ $code == 0 ]] || fail "$name: exit $code: $(cat "$work/$name.err")"
    # The site logs a request before it answers: its log is whole once the program has ended.
    # The proxy's threads may write their log lines a little after the answer: waited for.
    # Whether a request passed the proxy shows in the site's log as well, at once: its Via.
    local via
    via=$(via_requests_after "$before_direct")
    proxy_logged() { (($(proxied_requests) - before_proxied >= want_proxied)); }
    until_true "$name: the proxy did not log $want_proxied requests" proxy_logged
    local proxied=$(($(proxied_requests) - before_proxied))
    local direct=$(($(direct_requests) - before_direct))
    [[ $proxied == "$want_proxied" ]] || fail "$name: $proxied requests through the proxy, not $want_proxied"
    [[ $direct == "$want_direct" ]] || fail "$name: $direct direct requests at the site, not $want_direct"
    if ((want_proxied > 0)); then
        [[ $via == "$want_direct" ]] || fail "$name: $via of the site's requests came through the proxy"
    else
        [[ $via == 0 ]] || fail "$name: $via requests came through the proxy"
    fi
    [[ $(wc -l <"$win_dir/彩票信息.txt") == 10 ]] || fail "$name: the record file is not whole"
}
# Through the proxy, the site sees the proxy's request (in the origin form) too.
proxy_case by-option 2 2 -- --proxy "127.0.0.1:$proxy_port"
proxy_case by-environment 2 2 "http_proxy=http://127.0.0.1:$proxy_port/" --
proxy_case no-proxy 0 2 "http_proxy=127.0.0.1:$proxy_port" "no_proxy=127.0.0.1" --
proxy_case empty-option 0 2 "http_proxy=127.0.0.1:$proxy_port" -- --proxy ''
grep -q "through the proxy 127.0.0.1:$proxy_port (http_proxy)" "$work/by-environment.err" ||
    fail "the proxy is not named: $(cat "$work/by-environment.err")"

# 4. A damaged catalog: every command runs in English, one line naming the catalog before its
# own output, the same exit code and output as under C.
catalog="$win_dir/locale/zh_CN/LC_MESSAGES/kl8-export.mo"
cp "$catalog" "$work/intact.mo"
"$linux_export" --from 2025-01-01 --to 2025-01-02 --site "$site" --out "$work/record.txt" \
    --retry-delay 100 --timeout 60000 >/dev/null 2>&1 || fail "the Linux run for a record file failed"
mkdir -p "$work/damaged"
cp "$damaged_catalogs" "$win_dir/damaged_catalogs.exe"
"$wine_run" "$win_dir/damaged_catalogs.exe" "Z:${catalog//\//\\}" "Z:${work//\//\\}\\damaged" ||
    fail "damaged_catalogs.exe failed"
[[ -s "$work/damaged/1.mo" ]] || fail "no damaged catalogs"
commands=(--help --version "check Z:${work//\//\\}\\record.txt" "--from 2014-13-01")
for i in "${!commands[@]}"; do
    read -ra args <<<"${commands[$i]}"
    run "plain-$i" windows LANG=C -- "${args[@]}"
    echo "$code" >"$work/plain-$i.code"
done
grep -q '^Usage: kl8-export' "$work/plain-0.out" || fail "--help under C is not English"
warning="kl8-export: the message catalog Z:${catalog//\//\\} is damaged; messages stay in English"
for damaged in "$work"/damaged/*.mo; do
    why=$(cat "${damaged%.mo}.why")
    cp "$damaged" "$catalog"
    for i in "${!commands[@]}"; do
        read -ra args <<<"${commands[$i]}"
        run "damaged-$i" windows LANG=zh_CN.UTF-8 -- "${args[@]}"
        [[ $code == $(cat "$work/plain-$i.code") ]] ||
            fail "$why: ${args[0]} exits $code: $(cat "$work/damaged-$i.err")"
        cmp -s "$work/damaged-$i.out" "$work/plain-$i.out" || fail "$why: ${args[0]}'s output differs"
        cmp -s "$work/damaged-$i.err" <(printf '%s\n' "$warning"; cat "$work/plain-$i.err") ||
            fail "$why: ${args[0]}: $(cat "$work/damaged-$i.err")"
    done
done
cp "$work/intact.mo" "$catalog"

# 5. The settings file, named by KL8_SETTINGS (a Windows path): the file's site is the one
# shown and the one the export asks.
settings_file="$work/kl8-export.ini"
printf '\xEF\xBB\xBF[kl8-export]\r\n# the test'"'"'s\r\nsite = %s\r\n' "$site" >"$settings_file"
windows_settings="Z:${settings_file//\//\\}"
run settings windows LANG=C.UTF-8 "KL8_SETTINGS=$windows_settings" -- settings
[[ $code == 0 ]] || fail "settings exits $code: $(cat "$work/settings.err")"
grep -q "^site = $site  *(file .*kl8-export.ini:3)" "$work/settings.out" ||
    fail "settings does not show the file's site: $(cat "$work/settings.out")"
before=$(direct_requests)
rm -f "$win_dir/彩票信息.txt"
run settings-export windows LANG=C.UTF-8 "KL8_SETTINGS=$windows_settings" -- \
    --from 2025-01-01 --to 2025-01-01 --retry-delay 100
[[ $code == 0 ]] || fail "an export with the file's site exits $code: $(cat "$work/settings-export.err")"
(($(direct_requests) == before + 1)) || fail "the export did not ask the file's site"
echo "command line under Wine: all cases hold"
