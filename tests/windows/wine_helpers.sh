# Shell helpers of the Wine end-to-end scripts, sourced by them. The sourcing script sets
# `work` (its scratch folder) and `site_program` (the Linux kl8-drawsite) first; the helpers
# add to `cleanup_pids`, whose processes the script's cleanup ends.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/drawsite.sh"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# How long a script waits for anything it waits for (a line, a log entry, a process's end)
# before it fails: a guard against a hang only, far beyond what a loaded machine needs.
bound=120
# until_true WHAT COMMAND...: runs COMMAND every 0.05 s until it succeeds; fails naming WHAT
# when it has not within $bound seconds.
until_true() {
    local what="$1"
    shift
    local deadline=$((SECONDS + bound))
    until "$@"; do
        ((SECONDS < deadline)) || fail "$what within $bound s"
        sleep 0.05
    done
}

cleanup_pids=()
end_started_processes() {
    local pid
    for pid in "${cleanup_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    return 0
}

# start_site NAME [ARGS...]: kl8-drawsite on a free port with 20 rows a day, its request log in
# $work/NAME.log (and NAME.out, NAME.err its output: a FIFO and a file); sets site (HOST:PORT)
# and site_pid.
start_site() {
    local name="$1"
    shift
    drawsite_bound=$bound drawsite_start "$site_program" "$work" "$name" --today 2025-01-20 \
        --rows-per-day 20 --log "$work/$name.log" "$@"
    local started=$?
    site_pid=$drawsite_pid
    cleanup_pids+=("$site_pid")
    ((started == 0)) || fail "the site did not start: $(cat "$work/$name.err")"
    site=$drawsite_address
    [[ "$site" == 127.0.0.1:* ]] || fail "unexpected first line of the site: listening on $site"
}

# start_tinyproxy NAME [CONFIG LINES...]: tinyproxy on a free loopback port with the extra
# configuration lines, its log in $work/NAME.log; sets proxy_port. A port taken between
# choosing it and binding it is chosen again.
start_tinyproxy() {
    local name="$1"
    shift
    local attempt port pid
    for attempt in 1 2 3 4 5; do
        port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
        {
            printf '%s\n' "Port $port" "Listen 127.0.0.1" "Timeout 30" "MaxClients 20" \
                "LogLevel Info" "LogFile \"$work/$name.log\"" "Allow 127.0.0.1" "$@"
        } >"$work/$name.conf"
        rm -f "$work/$name.log"
        /usr/bin/tinyproxy -d -c "$work/$name.conf" >/dev/null 2>"$work/$name.err" &
        pid=$!
        # Until it accepts, or ends (its port was taken meanwhile); a hang fails.
        proxy_up() {
            grep -q "Accepting connections" "$work/$name.log" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null
        }
        until_true "tinyproxy neither started nor ended" proxy_up
        if grep -q "Accepting connections" "$work/$name.log" 2>/dev/null; then
            cleanup_pids+=("$pid")
            proxy_port=$port
            return 0
        fi
        wait "$pid" 2>/dev/null
    done
    fail "tinyproxy did not start: $(cat "$work/$name.err")"
}

# wine_path PATH: PATH as a Windows program names it (Z:\...).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }
