#!/usr/bin/env bash
# kl8-export.exe's main window under Wine on a private virtual display (Xvfb with openbox),
# driven from outside by window_driver.exe in the same Wine prefix, against the Linux build of
# kl8-drawsite on loopback:
#   window_under_wine.sh LINUX_BUILD_DIR WINDOWS_EXE DRIVER_EXE WINE_RUN ARTEFACTS_DIR
# - the window: title, outer size 362 x 133 centred, fixed border, the five controls at their
#   places with their texts, the date box at 2010-09-03, the icon; the note's lines all shown
#   (its height measured in the window's font); the note drawn in red and the labels in black;
#   every day of a year shown whole in the date box;
# - a harvest from the window: a day a few days back in the date box, 开始, the notice "获取结束"
#   naming the day the site fails, while 开始 is disabled, the record file beside the program byte for byte what the Linux
#   kl8-export writes for the same days, 开始 enabled again after the notice, close: exit 0;
# - a close in the middle of a harvest: exit code 0, whole lines, a start of the full file;
# - a record file another program holds open without sharing: a note at start; 开始 while it is
#   held: refused with the cause, no request; let go, 开始 again: the Linux bytes; a start after
#   tomorrow: its note, no harvest;
# - the program in a folder it cannot write: the folder and what to do, at start and at 开始,
#   no request;
# - at 120 and 144 dots per inch the window and its controls are 1.25 and 1.5 times as large,
#   still centred, the note's lines all shown; with a message font of far taller lines the
#   window grows until the note's two lines show.
# Screenshots of the screen at start, during and after a harvest go to ARTEFACTS_DIR.
# Chinese text needs a Chinese locale for Wine (then it finds fonts-wqy-zenhei): the script
# makes zh_CN.UTF-8 in a private folder (LOCPATH) and runs Wine under it, in a prefix of its own.
# Exit 0 when all hold, 1 at the first that does not, 77 when something it needs is missing.
set -uo pipefail

linux_build="$1"
exe="$2"
driver="$3"
wine_run="$4"
artefacts="$5"
site_program="$linux_build/kl8-drawsite"
linux_export="$linux_build/kl8-export"
if [[ ! -x "$site_program" || ! -x "$linux_export" ]]; then
    echo "skipped: no Linux build in $linux_build (kl8-drawsite, kl8-export)"
    exit 77
fi
for tool in Xvfb openbox import localedef xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is missing (scripts/build-windows installs it)"
        exit 77
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-window-XXXXXX")"
# bound, until_true; fail and start_site are this script's own, below.
source "$(dirname "$0")/wine_helpers.sh"
pids=()
cleanup() {
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null
    local run
    for run in 120dpi 144dpi tall_font; do
        WINEPREFIX="$work/prefix-$run" /usr/lib/wine/wineserver -k 2>/dev/null
    done
    [[ -d "$work/read-only" ]] && chattr -i "$work/read-only" 2>/dev/null
    chmod 755 "$work/read-only" 2>/dev/null
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# Where the time goes, in the test's output.
step() { echo "[${SECONDS} s] $*"; }
# A failure also leaves a screenshot of the screen.
fail() {
    echo "FAILED: $*" >&2
    [[ -n "${DISPLAY:-}" ]] && import -window root "$artefacts/window_failed.png" 2>/dev/null
    exit 1
}
mkdir -p "$artefacts"
rm -f "$artefacts"/window_*.png

# The Chinese locale, in a private folder.
mkdir -p "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" >/dev/null 2>&1 ||
    fail "localedef could not make zh_CN.UTF-8"
wine_locale=(env LOCPATH="$work/locale" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8)

# The display: Xvfb picks a free number itself (-displayfd), and openbox frames the windows.
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
until_true "Xvfb did not start" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
until_true "openbox did not start" wm_running

export KL8_WINEPREFIX="$work/prefix"
drive() { "${wine_locale[@]}" "$wine_run" "$driver" "$@"; }
shot() { import -window root "$artefacts/$1.png" || fail "no screenshot $1"; }

# The site on a free port; sets site and site_pid.
start_site() {
    local name="$1"
    shift
    drawsite_bound=$bound drawsite_start "$site_program" "$work" "$name" --rows-per-day 20 "$@"
    local started=$?
    site_pid=$drawsite_pid
    pids+=("$site_pid")
    ((started == 0)) || fail "the site did not start: $(cat "$work/$name.err")"
    site=$drawsite_address
}

# The program in a folder of its own, its record file beside it.
win_dir="$work/win"
mkdir -p "$win_dir"
cp "$exe" "$win_dir/kl8-export.exe"
record="$win_dir/彩票信息.txt"
# start_window [DIR]: the copy in DIR, win_dir by default, the site given by KL8_SITE; with
# site_by_file=1, by the settings file beside the program instead.
start_window() {
    local dir="${1:-$win_dir}" site_variable="KL8_SITE=$site"
    if [[ ${site_by_file:-0} == 1 ]]; then
        printf '[kl8-export]\r\nsite = %s\r\n' "$site" >"$dir/kl8-export.ini"
        site_variable="KL8_SITE="
    fi
    (cd "$dir" && env "$site_variable" KL8_SETTINGS= "${wine_locale[@]}" "$wine_run" \
        "$dir/kl8-export.exe") >"$work/window.out" 2>"$work/window.err" &
    window_pid=$!
    pids+=("$window_pid")
}
# wait_window_exit: the program's exit code in $code. Under Wine a close in the middle of a
# request ends when the request's idle time-out (60 s) does: the bound is above that.
wait_window_exit() {
    local deadline=$((SECONDS + 60 + bound))
    while kill -0 "$window_pid" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "the program did not end within $((60 + bound)) s of the close"
        sleep 0.1
    done
    wait "$window_pid"
    code=$?
}

# The days: from a few days back up to and including tomorrow, as the window harvests.
start_day=$(date -d "-3 days" +%Y-%m-%d)
tomorrow=$(date -d "+1 day" +%Y-%m-%d)
read -r year month day <<<"$(date -d "$start_day" '+%Y %-m %-d')"

step "the window as it opens"
# 1. The window as it opens. The site fails one day of the harvest below for good.
failed_day=$(date -d "-2 days" +%Y/%-m/%-d)
printf '{"%s": {"mode": "status", "status": 500}}\n' "$failed_day" >"$work/faults.json"
start_site plain --faults "$work/faults.json"
# The harvest below reaches the site named by the settings file beside the program.
site_by_file=1 start_window
drive layout 'Z:'"${win_dir//\//\\}"'\kl8-export.exe' >"$work/layout.txt" 2>&1 ||
    fail "layout: $(cat "$work/layout.txt")"
grep '^note needs' "$work/layout.txt"
# Colours, read from the screenshot: the note's box holds pure red, the label's black, and the
# client area's corner is the button face.
drive geometry >"$work/geometry.txt" || fail "no geometry"
box_colours() {
    # box_colours NAME: the colours in the control's box on the screen, one per line.
    local left top width height
    read -r _ left top width height < <(grep "^$1 " "$work/geometry.txt")
    convert "$artefacts/window_start.png" -crop "${width}x${height}+${left}+${top}" +repage \
        -format %c histogram:info:- | sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p'
}
read -r _ client_x client_y < <(grep "^client " "$work/geometry.txt")
face_colour() {
    convert "$artefacts/window_start.png" -crop "1x1+$((client_x + 2))+$((client_y + 60))" \
        +repage -format %c histogram:info:- | sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p'
}
# The window paints itself after it is shown, when its turn comes: screenshots until the
# colours are all there (or the bound has passed), then the checks.
painted() {
    shot window_start
    grep -qx "face $(face_colour)" "$work/geometry.txt" &&
        box_colours 标签2 | grep -qx '#FF0000' && box_colours 标签1 | grep -qx '#000000'
}
paint_deadline=$((SECONDS + bound))
until painted || ((SECONDS >= paint_deadline)); do sleep 0.1; done
face=$(face_colour)
grep -qx "face $face" "$work/geometry.txt" || fail "the background $face is not the button face"
box_colours 标签2 | grep -qx '#FF0000' || fail "the note is not drawn in red"
box_colours 标签1 | grep -qx '#000000' || fail "the label is not drawn in black"
drive date-widths "$year" >"$work/widths.txt" 2>&1 || fail "date box: $(cat "$work/widths.txt")"

step "a harvest from the window"
# 2. A harvest from the window.
"$linux_export" --from "$start_day" --to "$tomorrow" --site "$site" --out "$work/linux.txt" \
    --retry-delay 100 >"$work/linux.out" 2>"$work/linux.err"
[[ $? == 3 ]] || fail "the Linux run did not fail one day: $(cat "$work/linux.err")"
drive set-date "$year" "$month" "$day" || fail "the date box did not take $start_day"
drive click || fail "no click"
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no finish notice"
head -n1 "$work/notice.txt" | grep -qx '获取结束' || fail "the notice says: $(cat "$work/notice.txt")"
# Under it, the day that failed.
tail -n +2 "$work/notice.txt" | grep -qF "$failed_day" ||
    fail "the notice does not name the failed day $failed_day: $(cat "$work/notice.txt")"
shot window_after_harvest
drive state >"$work/state.txt"
grep -qx 'button disabled' "$work/state.txt" || fail "开始 is enabled while the notice is open"
# The notice has no owner: the main window stays usable (enabled, and it answers: the date box
# takes another day and gives it back).
grep -qx 'window enabled' "$work/state.txt" || fail "the main window is disabled by the notice"
drive set-date 2012 2 29 || fail "the date box does not work while the notice is open"
drive set-date "$year" "$month" "$day" || fail "the date box did not take $start_day again"
# The last progress is today's: tomorrow, the last day, is not reported.
grep -qx "label3 当前导出数据：$(date +%Y年%-m月%-d日)" "$work/state.txt" ||
    fail "the progress label says: $(cat "$work/state.txt")"
cmp "$work/linux.txt" "$record" || fail "the record file differs from the Linux build's"
drive close-notice || fail "the notice did not close"
drive state >"$work/state.txt"
grep -qx 'button enabled' "$work/state.txt" || fail "开始 stays disabled after the notice"
drive close || fail "no close"
wait_window_exit
[[ $code == 0 ]] || fail "exit code $code after a close, expected 0: $(cat "$work/window.err")"
cmp "$work/linux.txt" "$record" || fail "the record file changed at the close"
# The settings file goes once the window that read it has ended; the later windows get KL8_SITE.
rm -f "$win_dir/kl8-export.ini"

step "a close in the middle of a harvest"
# 3. A close in the middle of a harvest: one day's page is held back for an hour, and the close
# lands while the harvest waits for it, whatever the machine's speed. The full file for the
# same days comes from the Linux program and a site without the delay.
kill "$site_pid" 2>/dev/null
start_site reference
"$linux_export" --from "$(date -d '-8 days' +%Y-%m-%d)" --to "$tomorrow" --site "$site" \
    --out "$work/linux-slow.txt" --retry-delay 100 >/dev/null 2>&1 || fail "the Linux reference run failed"
kill "$site_pid" 2>/dev/null
slow_day=$(date -d "-5 days" +%Y/%-m/%-d)
printf '{"%s": {"mode": "delay", "ms": 3600000}}\n' "$slow_day" >"$work/slow.json"
start_site slow --faults "$work/slow.json" --log "$work/slow.log"
rm -f "$record"
start_window
read -r year month day <<<"$(date -d '-8 days' '+%Y %-m %-d')"
drive set-date "$year" "$month" "$day" || fail "the date box did not take the day"
drive click || fail "no click"
# The three days before the held one are written, and the held day is asked for.
slow_day_asked() { grep -qF "d=$slow_day " "$work/slow.log" 2>/dev/null; }
three_days_written() { [[ -f "$record" && $(wc -l <"$record") -ge 60 ]]; }
until_true "the harvest did not ask for $slow_day" slow_day_asked
until_true "the harvest did not write the 3 days before $slow_day" three_days_written
shot window_during_harvest
drive close || fail "no close"
wait_window_exit
[[ $code == 0 ]] || fail "exit code $code after a close mid-harvest, expected 0"
size=$(stat -c %s "$record")
[[ $size -lt $(stat -c %s "$work/linux-slow.txt") ]] || fail "the harvest was not stopped early"
cmp -s <(head -c "$size" "$work/linux-slow.txt") "$record" ||
    fail "after the close the record file is not a whole-line start of the full file"
[[ $(tail -c 2 "$record" | od -An -c | tr -d ' ') == '\r\n' ]] ||
    fail "after the close the last line is not whole"

step "a record file held by another program"
# 4. A record file that another program holds open without sharing: said at start; 开始 while it
# is held is refused with the cause and asks the site for nothing; once it is let go, 开始 opens
# it and the harvest writes what the Linux kl8-export writes. A start after tomorrow is refused
# with its note.
kill "$site_pid" 2>/dev/null
start_site held --faults "$work/faults.json" --log "$work/held.log"
rm -f "$record"
: >"$record"
# The holder keeps the file for an hour: until it is ended below, whatever the machine's speed.
# (exec: the pid is the holder's own, which the kill below ends.)
(exec "${wine_locale[@]}" "$wine_run" "$driver" hold-file 'Z:'"${record//\//\\}" 3600000) \
    >"$work/hold.out" 2>"$work/hold.err" &
holder_pid=$!
pids+=("$holder_pid")
file_held() { grep -q held "$work/hold.out" 2>/dev/null || ! kill -0 "$holder_pid" 2>/dev/null; }
until_true "the record file was not held" file_held
grep -q held "$work/hold.out" || fail "the record file could not be held: $(cat "$work/hold.err")"
start_window
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no note about the record file"
head -n1 "$work/notice.txt" | grep -qx '记录文件无法打开，没有写入任何数据：' ||
    fail "the start-up note says: $(cat "$work/notice.txt")"
drive close-notice || fail "the note did not close"
read -r year month day <<<"$(date -d "$start_day" '+%Y %-m %-d')"
drive set-date "$year" "$month" "$day" || fail "the date box did not take $start_day"
drive click || fail "no click"
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no note for 开始 with the file held"
head -n1 "$work/notice.txt" | grep -qx '记录文件无法打开，没有发出任何请求：' ||
    fail "开始 with the file held says: $(cat "$work/notice.txt")"
grep -qF '彩票信息.txt' "$work/notice.txt" || fail "the note does not name the file: $(cat "$work/notice.txt")"
# The refusal comes before any harvest: nothing can be in flight once it shows.
[[ ! -s "$work/held.log" ]] || fail "a request was made with the file held: $(cat "$work/held.log")"
drive close-notice || fail "the note did not close"
drive state >"$work/state.txt"
grep -qx 'button enabled' "$work/state.txt" || fail "开始 is disabled after a refused start"
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
drive click || fail "no click"
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no finish notice once the file was let go"
head -n1 "$work/notice.txt" | grep -qx '获取结束' || fail "the notice says: $(cat "$work/notice.txt")"
tail -n +2 "$work/notice.txt" | grep -qF "$failed_day" ||
    fail "the notice does not name the failed day $failed_day: $(cat "$work/notice.txt")"
cmp "$work/linux.txt" "$record" || fail "the record file let go differs from the Linux build's"
drive close-notice || fail "the notice did not close"
read -r year month day <<<"$(date -d '+2 days' '+%Y %-m %-d')"
drive set-date "$year" "$month" "$day" || fail "the date box did not take the day after tomorrow"
drive click || fail "no click"
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no note for a start after tomorrow"
grep -qx '开始日期不能晚于明天' "$work/notice.txt" || fail "the note says: $(cat "$work/notice.txt")"
drive close-notice || fail "the note did not close"
drive state >"$work/state.txt"
grep -qx 'button enabled' "$work/state.txt" || fail "开始 is disabled after a refused start"
drive close || fail "no close"
wait_window_exit
[[ $code == 0 ]] || fail "exit code $code, expected 0"
cmp "$work/linux.txt" "$record" || fail "the record file changed after the harvest"

step "without VBScript"
# 5a. Wine's VBScript library switched off (a Windows without VBScript): the window matches with
# the built-in PCRE2 and writes what the Linux kl8-export writes. With the RegExp object forced
# there, no engine can be made: said at start, and 开始 is refused without a request.
kill "$site_pid" 2>/dev/null
start_site novbs --faults "$work/faults.json" --log "$work/novbs.log"
rm -f "$record"
WINEDLLOVERRIDES="mscoree,mshtml=;vbscript=d" start_window
read -r year month day <<<"$(date -d "$start_day" '+%Y %-m %-d')"
drive set-date "$year" "$month" "$day" || fail "the date box did not take $start_day"
drive click || fail "no click"
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no finish notice without VBScript"
head -n1 "$work/notice.txt" | grep -qx '获取结束' || fail "without VBScript the notice says: $(cat "$work/notice.txt")"
cmp "$work/linux.txt" "$record" || fail "without VBScript the record file differs from the Linux build's"
drive close-notice || fail "the notice did not close"
drive close || fail "no close"
wait_window_exit
[[ $code == 0 ]] || fail "exit code $code without VBScript, expected 0"
requests=$(wc -l <"$work/novbs.log")
rm -f "$record"
WINEDLLOVERRIDES="mscoree,mshtml=;vbscript=d" KL8_REGEX_ENGINE=regexp start_window
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no note about the engine at start"
head -n1 "$work/notice.txt" | grep -qx '正则表达式引擎无法使用，没有发出任何请求：' ||
    fail "the start-up note without an engine says: $(cat "$work/notice.txt")"
grep -qF 'VBScript.RegExp' "$work/notice.txt" || fail "the note does not name the object: $(cat "$work/notice.txt")"
drive close-notice || fail "the note did not close"
drive set-date "$year" "$month" "$day" || fail "the date box did not take $start_day"
drive click || fail "no click"
drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no note for 开始 without an engine"
head -n1 "$work/notice.txt" | grep -qx '正则表达式引擎无法使用，没有发出任何请求：' ||
    fail "开始 without an engine says: $(cat "$work/notice.txt")"
[[ $(wc -l <"$work/novbs.log") == "$requests" ]] || fail "a request was made without an engine"
drive close-notice || fail "the note did not close"
drive close || fail "no close"
wait_window_exit
[[ $code == 0 ]] || fail "exit code $code after a refused start, expected 0"

step "a folder the program cannot write"
# 5. The program in a folder it cannot write (as Program Files, or a read-only medium): the
# note names the folder and what to do, at start and at 开始, which makes no request. Mode 0555
# stops an ordinary user; Wine run by root writes there anyway, so for root the folder is also
# made immutable (chattr +i), which needs CAP_LINUX_IMMUTABLE and a file system that keeps the
# flag; without either, this step is left out and said so.
ro_dir="$work/read-only"
mkdir -p "$ro_dir"
cp "$exe" "$ro_dir/kl8-export.exe"
# The catalogs, for the command line's Chinese words below.
[[ -d "$(dirname "$exe")/locale" ]] && cp -r "$(dirname "$exe")/locale" "$ro_dir/"
chmod 555 "$ro_dir"
if ! touch "$ro_dir/probe" 2>/dev/null || { rm -f "$ro_dir/probe" && chattr +i "$ro_dir" 2>/dev/null; }; then
    requests_before=$(wc -l <"$work/held.log")
    start_window "$ro_dir"
    drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no note about the folder"
    ro_windows='Z:'"${ro_dir//\//\\}"
    check_folder_note() {
        head -n1 "$work/notice.txt" | grep -qx '程序所在的文件夹不能写入，无法在那里创建记录文件：' &&
            sed -n 2p "$work/notice.txt" | grep -qxF "$ro_windows" &&
            sed -n 3p "$work/notice.txt" | grep -q '^请把程序移到您自己的文件夹' &&
            tail -n1 "$work/notice.txt" | grep -qF "$ro_windows"'\彩票信息.txt: ' &&
            ! grep -q 'Success' "$work/notice.txt"
    }
    check_folder_note || fail "the note about the folder says: $(cat "$work/notice.txt")"
    drive close-notice || fail "the note did not close"
    drive click || fail "no click"
    drive wait-notice $((bound * 1000)) >"$work/notice.txt" || fail "no note for 开始 in the folder"
    check_folder_note || fail "开始 in the folder says: $(cat "$work/notice.txt")"
    [[ $(wc -l <"$work/held.log") == "$requests_before" ]] || fail "a request was made from the folder"
    [[ ! -e "$ro_dir/彩票信息.txt" ]] || fail "a record file was made in the folder"
    drive close-notice || fail "the note did not close"
    drive close || fail "no close"
    wait_window_exit
    [[ $code == 0 ]] || fail "exit code $code from the folder, expected 0"
    # The command line from the same folder (kl8-export.exe given arguments runs it): exit 2
    # before any request, the folder and what to do in Chinese.
    "${wine_locale[@]}" "$wine_run" "$ro_dir/kl8-export.exe" --from "$start_day" --to "$start_day" \
        --site "$site" >"$work/ro-cli.out" 2>"$work/ro-cli.err"
    code=$?
    [[ $code == 2 ]] || fail "the command line from the folder exits $code: $(cat "$work/ro-cli.err")"
    grep -qF "程序无法在它所在的文件夹 $ro_windows 中创建文件：请把程序移到" "$work/ro-cli.err" ||
        fail "the command line from the folder says: $(cat "$work/ro-cli.err")"
    [[ $(wc -l <"$work/held.log") == "$requests_before" ]] || fail "the command line made a request"
    chattr -i "$ro_dir" 2>/dev/null
else
    rm -f "$ro_dir/probe"
    echo "left out: no folder refuses this user (root without CAP_LINUX_IMMUTABLE)"
fi

# 6. At 120 and 144 dots per inch (125 % and 150 %): the program is DPI-aware (its manifest) and
# scales its layout itself, the note's lines all shown. Wine reads the density from the prefix's
# registry when its server starts: a prefix of its own for each. Then, at 96 dpi, a message font
# whose lines are far taller than Wine's (a LOGFONTW for DejaVu Math TeX Gyre, 12 pixels, as the
# MessageFont of WindowMetrics): the window grows until the note's two lines show, still centred.
tall_font=f4ffffff000000000000000000000000900100000000000100000000440065006a0061005600750020004d00610074006800200054006500580020004700790072006500000000000000000000000000000000000000000000000000
for run in 120dpi 144dpi tall_font; do
    step "$run"
    export KL8_WINEPREFIX="$work/prefix-$run"
    dpi=${run%dpi}
    if [[ $run == tall_font ]]; then
        dpi=96
        "$wine_run" reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v MessageFont \
            /t REG_BINARY /d "$tall_font" /f >/dev/null 2>&1 || fail "the message font could not be set"
    fi
    "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1 || fail "the density $dpi could not be set"
    WINEPREFIX="$KL8_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null
    WINEPREFIX="$KL8_WINEPREFIX" /usr/lib/wine/wineserver -w 2>/dev/null
    start_window
    drive layout 'Z:'"${win_dir//\//\\}"'\kl8-export.exe' "$dpi" >"$work/layout-$run.txt" 2>&1 ||
        fail "layout, $run: $(cat "$work/layout-$run.txt")"
    grep '^note needs' "$work/layout-$run.txt"
    if [[ $run == tall_font ]]; then
        grep -q '^note needs.*window grown by [1-9]' "$work/layout-$run.txt" ||
            fail "the window did not grow for the tall font: $(cat "$work/layout-$run.txt")"
    fi
    # Nothing is read from this screenshot: it is for the record, a moment after the layout held.
    sleep 1
    shot "window_$run"
    drive close || fail "no close"
    wait_window_exit
    [[ $code == 0 ]] || fail "exit code $code, $run, expected 0"
done

echo "ok: layout, colours, date widths ($(cat "$work/widths.txt")), harvest, notice, close," \
    "close mid-harvest, a held record file refused at 开始 then written, a folder it cannot" \
    "write, start-after-tomorrow note, 120 and 144 dpi, a tall font; screenshots in $artefacts"
