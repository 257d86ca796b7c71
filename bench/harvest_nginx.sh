#!/usr/bin/env bash
# kl8-export against a real static web server: nginx serving the local site's pages from files,
# beside the floor (curl over one connection) and the peer a user would write otherwise (a
# short Python requests + re script, bench/harvest_peer.py).
#
#   bench/harvest_nginx.sh [DAYS] [ROUNDS]          (defaults: 600 days, 3 rounds)
#
# 1. installs nginx-light (and python3-requests) when missing; writes DAYS day pages from
#    2024-01-01 with build/drawsite_pages into a folder and serves them on a free loopback port;
# 2. ROUNDS times, alternating: curl fetching the DAYS URLs over one connection into /dev/null,
#    kl8-export harvesting them into an empty record file, the Python peer doing the same;
#    wall, user and system time and peak RSS of each (GNU time);
# 3. peak memory of kl8-export for 100 days and for DAYS days;
# 4. a re-run of kl8-export over the completed DAYS-day file: requests made (nginx's access
#    log) and wall time.
# Needs build/ with kl8-export and drawsite_pages, GNU time (/usr/bin/time), python3.
set -euo pipefail
cd "$(dirname "$0")/.."
days=${1:-600}
rounds=${2:-3}
first=2024-01-01
last=$(date -d "$first + $((days - 1)) days" +%F)
export_bin=${KL8_EXPORT:-build/kl8-export}

if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
    apt-get install -y --no-install-recommends nginx-light >/dev/null
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
if ! python3 -c 'import requests' 2>/dev/null; then
    apt-get install -y --no-install-recommends python3-requests >/dev/null
fi

work=$(mktemp -d)
chmod 755 "$work"
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

build/drawsite_pages "$work/www/days" "$first" "$days"
chmod -R a+rX "$work/www"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/tmp"
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
user root;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
    access_log $work/access.log;
    client_body_temp_path $work/tmp;
    keepalive_requests 1000000;
    sendfile on;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        location = /lottery/draw/list/543 {
            default_type text/html;
            try_files /days/\$arg_d =404;
        }
    }
}
CONF
"$nginx_bin" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
site=127.0.0.1:$port
for _ in $(seq 100); do curl -s -o /dev/null "http://$site/" && break; sleep 0.05; done

python3 - "$first" "$last" "$site" >"$work/curl.cfg" <<'PY'
import datetime, sys
d = datetime.date.fromisoformat(sys.argv[1]); end = datetime.date.fromisoformat(sys.argv[2])
while d <= end:
    print(f'url = "http://{sys.argv[3]}/lottery/draw/list/543?d={d.year}/{d.month}/{d.day}"')
    print('output = "/dev/null"')
    d += datetime.timedelta(days=1)
PY
page_bytes=$(stat -c %s "$work/www/days/$(date -d "$first" +%Y/%-m/%-d)")
echo "days: $days ($first .. $last), page: $page_bytes bytes, nginx $("$nginx_bin" -v 2>&1 | sed 's/.*\///'), site $site"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

fmt='wall %e s, user %U s, sys %S s, max RSS %M KB'
requests_made() { wc -l <"$work/access.log"; }
for r in $(seq "$rounds"); do
    /usr/bin/time -f "round $r curl floor:  $fmt" curl -s -K "$work/curl.cfg"
    rm -f "$work/kl8.txt"
    /usr/bin/time -f "round $r kl8-export:  $fmt" \
        "$export_bin" --from "$first" --to "$last" --site "$site" --out "$work/kl8.txt" \
        >"$work/export.out" 2>"$work/export.err" || { cat "$work/export.err"; exit 1; }
    grep -v '^[0-9]*/[0-9]* days' "$work/export.err" || true
    rm -f "$work/peer.txt"
    /usr/bin/time -f "round $r python peer: $fmt" \
        python3 bench/harvest_peer.py "$site" "$first" "$last" "$work/peer.txt"
    if ! cmp -s "$work/kl8.txt" "$work/peer.txt"; then
        echo "the record files differ: kl8-export $(wc -l <"$work/kl8.txt") lines, peer $(wc -l <"$work/peer.txt") lines"
        exit 1
    fi
done
echo "record file: $(stat -c %s "$work/kl8.txt") bytes, $(wc -l <"$work/kl8.txt") lines (kl8-export and the peer alike)"

for n in 100 "$days"; do
    rm -f "$work/mem.txt"
    /usr/bin/time -o "$work/time.txt" -f "peak memory, $n days: max RSS %M KB (wall %e s)" \
        "$export_bin" --from "$first" --to "$(date -d "$first + $((n - 1)) days" +%F)" \
        --site "$site" --out "$work/mem.txt" >/dev/null 2>&1
    cat "$work/time.txt"
done

before=$(requests_made)
/usr/bin/time -o "$work/time.txt" -f "re-run over the complete file: $fmt" \
    "$export_bin" --from "$first" --to "$last" --site "$site" --out "$work/kl8.txt" \
    >"$work/rerun.out" 2>"$work/rerun.err" || { cat "$work/rerun.err"; exit 1; }
cat "$work/time.txt"
echo "re-run: $(( $(requests_made) - before )) requests; $(tail -n 1 "$work/rerun.out")"
cmp -s "$work/kl8.txt" "$work/peer.txt" && echo "re-run left the file unchanged"
