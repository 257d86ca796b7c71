#!/bin/sh
# Runs a command on a private virtual X display (xvfb-run, 1280 x 1024, 24-bit) with the
# openbox window manager, which draws title bars and frames and closes windows on alt+F4.
# A test listing (--gtest_list_tests) needs no display and runs directly.
case " $* " in
*" --gtest_list_tests"*) exec "$@" ;;
esac
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c '
    wm_log=$(mktemp)
    openbox --sm-disable >/dev/null 2>"$wm_log" &
    wm=$!
    # The tests need the window manager: wait until it announces itself on the root window
    # (2 minutes at most, a guard against a hang), and fail when it does not. An openbox that
    # ended before it did (seen once, at its start, with another display starting beside it)
    # is started again.
    deadline=$(($(date +%s) + 120))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        if [ "$(date +%s)" -ge "$deadline" ]; then
            echo "desktop_run: openbox did not start: $(cat "$wm_log")" >&2
            exit 1
        fi
        if ! kill -0 "$wm" 2>/dev/null; then
            openbox --sm-disable >/dev/null 2>"$wm_log" &
            wm=$!
        fi
        sleep 0.1
    done
    rm -f "$wm_log"
    "$@"
    rc=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit "$rc"
' desktop_run "$@"
