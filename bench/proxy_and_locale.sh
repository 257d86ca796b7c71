#!/usr/bin/env bash
# The cost of a forward proxy and of the message catalog, with hyperfine:
#   bench/proxy_and_locale.sh [BUILD_DIR]       (build/ by default)
# - a year of days (2024, 366 pages of 179 rows) exported direct and through tinyproxy on
#   loopback, each into a fresh record file;
# - kl8-export --version and --help under C and under zh_CN.UTF-8 (the locale made with
#   localedef in a temporary folder, the catalog beside the program).
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-bench-proxy-XXXXXX")"
source "$(dirname "$0")/../scripts/drawsite.sh"
proxy_pid=""
cleanup() {
    drawsite_stop
    [[ -n "$proxy_pid" ]] && kill "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

drawsite_start "$build/kl8-drawsite" "$work" site --today 2025-01-10 || exit 1
site=$drawsite_address

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nLogLevel Warning\nLogFile "%s"\nAllow 127.0.0.1\n' \
    "$port" "$work/proxy.log" >"$work/proxy.conf"
/usr/bin/tinyproxy -d -c "$work/proxy.conf" &
proxy_pid=$!
sleep 0.5

run=("$build/kl8-export" -q --from 2024-01-01 --to 2024-12-31 --site "$site" --out "$work/r.txt")
hyperfine --warmup 1 --runs 5 --prepare "rm -f $work/r.txt" \
    -n direct "env -u http_proxy ${run[*]}" \
    -n "through tinyproxy" "${run[*]} --proxy 127.0.0.1:$port"

mkdir -p "$work/locales"
localedef -i zh_CN -f UTF-8 "$work/locales/zh_CN.UTF-8"
hyperfine --warmup 3 --runs 50 -N \
    -n "version, C" "env LANG=C $build/kl8-export --version" \
    -n "version, zh_CN.UTF-8" "env LOCPATH=$work/locales LANG=zh_CN.UTF-8 $build/kl8-export --version" \
    -n "help, zh_CN.UTF-8" "env LOCPATH=$work/locales LANG=zh_CN.UTF-8 $build/kl8-export --help"
