#!/usr/bin/env bash
# The Debian package from end to end: builds it with scripts/package-deb, reads its contents
# and control fields, unpacks it into a temporary root (dpkg-deb -x, which leaves the machine
# as it was) and runs the unpacked programs from there: --version, --help in Chinese, an
# export against the local site on loopback into a temporary data directory, check, the
# daily update's systemd units (systemd-analyze verify, the timer's time, the service's command
# run by hand), the window on a virtual display.
# Then the manual pages, the desktop entry and lintian.
#
#   check_package.sh SOURCE_DIR BUILD_DIR VERSION ARTEFACT_DIR
#
# BUILD_DIR is the ordinary build whose kl8-drawsite serves the pages and whose kl8-export
# writes the same days for comparison.
set -euo pipefail
source_dir=$1
build_dir=$2
version=$3
artefacts=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "--- $*"; }

source "$source_dir/scripts/drawsite.sh"
work=$(mktemp -d /tmp/kl8-package.XXXXXX)
cleanup() {
    drawsite_stop
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$artefacts"
# UTF-8 messages and file names, whatever the test runner's locale.
export LC_ALL=C.UTF-8

step "build the package"
start=$(date +%s)
deb=$("$source_dir/scripts/package-deb" | tail -n 1)
deb="$source_dir/$deb"
echo "package-deb: $(($(date +%s) - start)) s, $(stat -c %s "$deb") bytes: $deb"
arch=$(dpkg --print-architecture)
[[ "$(basename "$deb")" == "kl8-export_${version}_${arch}.deb" ]] ||
    fail "the package's name $(basename "$deb") does not carry the project's version $version"

step "contents"
dpkg-deb -c "$deb" >"$artefacts/contents.txt"
expected=(
    ./usr/bin/kl8-export
    ./usr/bin/kl8-drawsite
    ./usr/lib/kl8-export/kl8-export-window.so
    ./usr/share/kl8-export/installed
    ./usr/share/applications/kl8-export.desktop
    ./usr/share/icons/hicolor/48x48/apps/kl8-export.png
    ./usr/share/icons/hicolor/256x256/apps/kl8-export.png
    ./usr/share/icons/hicolor/scalable/apps/kl8-export.svg
    ./usr/share/man/man1/kl8-export.1.gz
    ./usr/share/man/man1/kl8-drawsite.1.gz
    ./usr/share/doc/kl8-export/copyright
    ./usr/share/doc/kl8-export/changelog.gz
    ./usr/share/locale/zh_CN/LC_MESSAGES/kl8-export.mo
    ./usr/lib/systemd/user/kl8-export-update.service
    ./usr/lib/systemd/user/kl8-export-update.timer
)
for path in "${expected[@]}"; do
    grep -q " $path\$" "$artefacts/contents.txt" || fail "the package lacks $path"
done
# Owned by root, directories 755, nothing outside /usr.
awk '$2 != "root/root" { print "owner: " $0 }
     $6 !~ /^\.\/usr\// && $6 != "./usr/" { print "place: " $0 }
     /^d/ && $1 != "drwxr-xr-x" { print "mode: " $0 }' "$artefacts/contents.txt" >"$work/odd"
[[ ! -s "$work/odd" ]] || fail "odd entries: $(cat "$work/odd")"

step "control fields"
dpkg-deb -I "$deb" >"$artefacts/control.txt"
[[ "$(dpkg-deb -f "$deb" Package)" == kl8-export ]] || fail "Package"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "Version"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$arch" ]] || fail "Architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Filled by dpkg-shlibdeps from the programs and the window's module.
tr ',' '\n' <<<"$depends" | awk '{ print $1 }' >"$work/depends"
for library in libc6 libstdc++6 libcurl4 libpcre2-16-0 libsqlite3-0 libwxgtk3.2-1; do
    grep -qxF "$library" "$work/depends" || fail "Depends lacks $library: $depends"
done

step "unpack"
root="$work/root"
dpkg-deb -x "$deb" "$root"
snapshot() { (cd "$root" && find . -printf '%p %s %T@\n' | sort); }
snapshot >"$work/root-before"

step "--version, and --help in Chinese from the unpacked catalog"
"$root/usr/bin/kl8-export" --version >"$work/version" || fail "--version exited $?"
[[ "$(head -n 1 "$work/version")" == "kl8-export $version" ]] ||
    fail "--version said: $(cat "$work/version")"
if locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    LC_ALL=zh_CN.UTF-8 "$root/usr/bin/kl8-export" --help >"$work/help" || fail "--help exited $?"
    grep -q "^用法：kl8-export" "$work/help" ||
        fail "the catalog in usr/share/locale was not used: $(head -n 3 "$work/help")"
else
    echo "(no zh_CN.UTF-8 locale: the Chinese --help is not tried)"
fi

step "an export into the user's data directory"
drawsite_start "$build_dir/kl8-drawsite" "$work" site --host 127.0.0.1 ||
    fail "the site did not start: $(cat "$work/site.err")"
site=$drawsite_address
days=(--from 2024-12-30 --to 2025-01-02 --site "$site")
data="$work/data home"
set +e
XDG_DATA_HOME="$data" HOME="$work/unused-home" "$root/usr/bin/kl8-export" "${days[@]}" \
    >"$work/export.out" 2>"$work/export.err"
rc=$?
set -e
cat "$work/export.out" "$work/export.err" >"$artefacts/export.txt"
[[ $rc == 0 ]] || fail "the export exited $rc: $(cat "$work/export.err")"
record="$data/kl8-export/彩票信息.txt"
[[ -s "$record" ]] || fail "no record file at $record"
[[ "$(stat -c %a "$data/kl8-export")" == 700 ]] ||
    fail "the data directory was made with mode $(stat -c %a "$data/kl8-export")"
grep -qxF "kl8-export: record file $record" "$work/export.err" ||
    fail "the export did not say where the record file is: $(cat "$work/export.err")"
[[ ! -e "$work/unused-home" ]] || fail "XDG_DATA_HOME was set, yet HOME was written to"
# The same days by the program of the ordinary build, written beside itself or to --out.
"$build_dir/kl8-export" "${days[@]}" --out "$work/reference.txt" >/dev/null 2>&1 ||
    fail "the build's kl8-export failed for the same days"
cmp "$record" "$work/reference.txt" || fail "the installed program wrote other bytes"
snapshot >"$work/root-after"
diff "$work/root-before" "$work/root-after" >"$work/root-diff" ||
    fail "the export wrote into the unpacked tree: $(cat "$work/root-diff")"

XDG_DATA_HOME="$work/unused-data" "$root/usr/bin/kl8-export" "${days[@]}" \
    --out "$work/named.txt" >/dev/null 2>"$work/named.err" || fail "the export with --out exited $?"
cmp "$work/named.txt" "$work/reference.txt" || fail "--out: other bytes"
! grep -q "record file" "$work/named.err" || fail "--out, yet the data directory was named"
[[ ! -e "$work/unused-data" ]] || fail "--out, yet the data directory was made"

step "check and convert read the same place; without XDG_DATA_HOME the home directory's default"
XDG_DATA_HOME="$data" "$root/usr/bin/kl8-export" check >"$work/check.out" 2>&1 ||
    fail "check of the data directory's file exited $?: $(cat "$work/check.out")"
# convert reads it too, into a database through the system's SQLite.
XDG_DATA_HOME="$data" "$root/usr/bin/kl8-export" convert --out "$work/draws.db" \
    >"$work/convert.out" 2>&1 || fail "convert exited $?: $(cat "$work/convert.out")"
grep -qx "added $(wc -l <"$record") draws (0 already held) to $work/draws.db" "$work/convert.out" ||
    fail "convert said: $(cat "$work/convert.out")"
env -u XDG_DATA_HOME HOME="$work/home" "$root/usr/bin/kl8-export" "${days[@]}" \
    >/dev/null 2>"$work/export2.err" || fail "the export under HOME exited $?"
cmp "$work/home/.local/share/kl8-export/彩票信息.txt" "$work/reference.txt" ||
    fail "the export under HOME did not land in ~/.local/share/kl8-export"

step "the daily update: the systemd user units"
units="$root/usr/lib/systemd/user"
# systemd-analyze verify checks that ExecStart's program exists: in a mount namespace of its
# own, the unpacked usr/bin lies over /usr/bin, so the units are verified as shipped. Without
# a system manager the user manager it starts needs a runtime directory.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
verify=(systemd-analyze verify --user --man=no "$units/kl8-export-update.timer"
    "$units/kl8-export-update.service")
start_ns=$(date +%s%N)
if unshare -m true 2>/dev/null; then
    unshare -m sh -c 'mount -t overlay overlay -o lowerdir="$1/usr/bin:/usr/bin" /usr/bin &&
        shift && exec "$@"' sh "$root" "${verify[@]}" >"$work/verify.out" 2>&1 ||
        fail "systemd-analyze verify: $(cat "$work/verify.out")"
else
    # No mount namespace (a container that forbids it): ExecStart's path is the one thing
    # changed, to the unpacked program.
    echo "(no mount namespace: the units are verified with ExecStart in the unpacked tree)"
    mkdir "$work/units"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$units/kl8-export-update.service" \
        >"$work/units/kl8-export-update.service"
    cp "$units/kl8-export-update.timer" "$work/units/"
    systemd-analyze verify --user --man=no "$work/units/kl8-export-update.timer" \
        "$work/units/kl8-export-update.service" >"$work/verify.out" 2>&1 ||
        fail "systemd-analyze verify: $(cat "$work/verify.out")"
fi
# A warning (a setting ignored) is a fault too.
[[ ! -s "$work/verify.out" ]] || fail "systemd-analyze verify: $(cat "$work/verify.out")"
# The manual page that Documentation= names is the package's.
MANPATH="$root/usr/share/man" man -w kl8-export >/dev/null || fail "no manual page for Documentation="
echo "systemd-analyze verify: $((($(date +%s%N) - start_ns) / 1000000)) ms"
grep -qx 'Persistent=true' "$units/kl8-export-update.timer" || fail "the timer does not catch up"
grep -qx 'WantedBy=timers.target' "$units/kl8-export-update.timer" || fail "the timer's [Install]"
! grep -q '^WantedBy' "$units/kl8-export-update.service" || fail "the service installs itself"
# Once a day at 00:30 Beijing time (UTC+8, no summer time): 16:30 UTC.
calendar=$(sed -n 's/^OnCalendar=//p' "$units/kl8-export-update.timer")
TZ=UTC systemd-analyze calendar --iterations=2 "$calendar" >"$work/calendar.out" ||
    fail "OnCalendar=$calendar: $(cat "$work/calendar.out")"
[[ $(grep -cE '(Next elapse|Iter\. #2): .* 16:30:00 UTC$' "$work/calendar.out") == 2 ]] ||
    fail "OnCalendar=$calendar elapses at: $(cat "$work/calendar.out")"
# The service's command as the user manager runs it, from the unpacked tree: a record file
# that ends two days ago is brought up to tomorrow, quietly (only the summary line).
exec_start=$(sed -n 's/^ExecStart=//p' "$units/kl8-export-update.service")
[[ "$exec_start" == "/usr/bin/kl8-export -q" ]] || fail "ExecStart=$exec_start"
daily="$work/daily data"
XDG_DATA_HOME="$daily" "$root/usr/bin/kl8-export" --from "$(date -u -d '4 days ago' +%F)" \
    --to "$(date -u -d '2 days ago' +%F)" --site "$site" >/dev/null 2>&1 ||
    fail "the export before the update exited $?"
before=$(wc -l <"$daily/kl8-export/彩票信息.txt")
set +e
# shellcheck disable=SC2086  # ExecStart's words, as systemd splits them
env -i HOME="$work/unused-home" XDG_DATA_HOME="$daily" KL8_SITE="$site" \
    "$root"${exec_start%% *} ${exec_start#* } >"$work/daily.out" 2>&1
rc=$?
set -e
[[ $rc == 0 ]] || fail "ExecStart exited $rc: $(cat "$work/daily.out")"
[[ $(wc -l <"$work/daily.out") == 1 ]] && grep -q '^days [0-9]' "$work/daily.out" ||
    fail "ExecStart is not quiet: $(cat "$work/daily.out")"
after=$(wc -l <"$daily/kl8-export/彩票信息.txt")
((after > before)) || fail "ExecStart added no lines ($before before, $after after)"
"$root/usr/bin/kl8-export" check "$daily/kl8-export/彩票信息.txt" >"$work/daily-check.out" 2>&1 ||
    fail "check after the update: $(cat "$work/daily-check.out")"
echo "ExecStart: $(cat "$work/daily.out")"

step "the window from the unpacked tree, on a virtual display"
cat >"$work/window.sh" <<'WINDOW'
"$1" &
pid=$!
found=
# The window, 2 minutes at most (against a hang); the script fails without it.
deadline=$(($(date +%s) + 120))
while [ "$(date +%s)" -lt "$deadline" ]; do
    found=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$found" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$found" ] && xdotool getwindowname "$found" > "$2"
[ -n "$found" ] && import -window root "$3" 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -n "$found" ]
WINDOW
env -u XDG_DATA_HOME HOME="$work/home" "$source_dir/tests/window/desktop_run.sh" sh "$work/window.sh" \
    "$root/usr/bin/kl8-export" "$work/window-title" "$artefacts/installed_window.png" \
    >"$work/window.log" 2>&1 || fail "no window from the unpacked program: $(cat "$work/window.log")"
[[ "$(cat "$work/window-title")" == "北京快乐8 彩票数据——Zarnovel" ]] ||
    fail "the window's title: $(cat "$work/window-title")"

step "manual pages"
for page in kl8-export kl8-drawsite; do
    MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" >"$artefacts/$page.1.txt" \
        2>"$work/man.err" || fail "man -l $page exited $?"
    [[ ! -s "$work/man.err" ]] || fail "man -l $page: $(cat "$work/man.err")"
    grep -q '^NAME' "$artefacts/$page.1.txt" || fail "$page.1 has no NAME section"
    grep -Eq "^ +$page +- " "$artefacts/$page.1.txt" || fail "$page.1 names another program"
done
grep -q "kl8-export/彩票信息.txt" "$artefacts/kl8-export.1.txt" ||
    fail "kl8-export.1 lost the record file's Chinese name"

step "desktop entry and icons"
desktop-file-validate "$root/usr/share/applications/kl8-export.desktop" ||
    fail "desktop-file-validate"
for size in 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/kl8-export.png" |
        grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon"
done

step "lintian"
lintian --fail-on error --display-info "$deb" >"$artefacts/lintian.txt" 2>&1 ||
    fail "lintian: $(cat "$artefacts/lintian.txt")"
cat "$artefacts/lintian.txt"
echo "PASS"
