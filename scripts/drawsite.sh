# The local draw-list site for the scripts that need one (scripts/run, bench/*.sh, the Wine and
# package tests), sourced by them.
#
# drawsite_start PROGRAM DIR NAME [ARGS...]: starts PROGRAM (a kl8-drawsite) on a free loopback
# port (--port 0) with ARGS, its standard output into DIR/NAME.out (a FIFO) and its standard
# error into DIR/NAME.err, and waits for its "listening on HOST:PORT" line, at most
# ${drawsite_bound:-120} seconds (a guard against a hang only). Sets drawsite_address
# (HOST:PORT) and drawsite_pid. Returns 1, the site's error output on standard error, when the
# site ended or did not say it listens in time.
drawsite_start() {
    local program="$1" dir="$2" name="$3"
    shift 3
    rm -f "$dir/$name.out"
    mkfifo "$dir/$name.out"
    "$program" --port 0 "$@" >"$dir/$name.out" 2>"$dir/$name.err" &
    drawsite_pid=$!
    local line=""
    read -r -t "${drawsite_bound:-120}" line <"$dir/$name.out"
    drawsite_address="${line#listening on }"
    if [[ "$line" != "listening on "* ]]; then
        echo "the draw-list site did not start: $(cat "$dir/$name.err")" >&2
        return 1
    fi
}

# drawsite_stop [PID]: ends the site (PID, else $drawsite_pid) and waits for it.
drawsite_stop() {
    local pid="${1:-${drawsite_pid:-}}"
    [[ -n "$pid" ]] || return 0
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    return 0
}
