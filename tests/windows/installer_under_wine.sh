#!/usr/bin/env bash
# The Windows installer (scripts/package-windows-installer) used as a user would, under Wine in
# a fresh prefix (a fresh user profile, registry and Task Scheduler), against the Linux
# kl8-drawsite.
#   installer_under_wine.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR WINE_RUN
# - the installer and its .sha256, named with the project's version;
# - /DAILY= with another value than 0 or 1 is refused, exit code 2, nothing installed;
# - a silent install (/S) puts the programs, locale\, the marker and the uninstaller into
#   %LOCALAPPDATA%\Programs\kl8-export, the Start-menu shortcut under the Chinese name and the
#   uninstall entry under HKCU (reg export: every value), and registers no task;
# - installed again over it with /DAILY=1: the task kl8-export-update exists (Wine's Task
#   Scheduler keeps its definition without the command, so the command is read from the
#   definition the installer registered, kept beside the program), and its command line is the
#   one the README gives, and run as the Task Scheduler runs it (against a site whose today is
#   the computer's) it brings a record file that ends two days ago up to tomorrow;
# - the installed kl8-export.com writes its record file into %LOCALAPPDATA%\kl8-export, says
#   so, byte for byte what the Linux kl8-export writes, and nothing beside itself; its --help
#   names that folder;
# - the uninstall entry's QuietUninstallString removes the programs, the folder, the shortcut,
#   the entry and the task, and leaves the record file and a settings file in
#   %APPDATA%\kl8-export as they were.
# Exit 0 when all hold, 1 at the first that does not, 77 when the Linux build or makensis is
# missing.
set -uo pipefail

linux_build="$1"
windows_build="$2"
wine_run="$3"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
site_program="$linux_build/kl8-drawsite"
linux_export="$linux_build/kl8-export"
if [[ ! -x "$site_program" || ! -x "$linux_export" ]]; then
    echo "skipped: no Linux build in $linux_build (kl8-drawsite, kl8-export)"
    exit 77
fi
command -v makensis >/dev/null || { echo "skipped: makensis (Debian's nsis) is missing"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-installer-XXXXXX")"
source "$(dirname "$0")/wine_helpers.sh"
export KL8_WINEPREFIX="$work/prefix"
# No Mono or Gecko installer, and no menu entries of the desktop made from the shortcut
# (winemenubuilder would write them into the real home).
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
cleanup() {
    end_started_processes
    WINEPREFIX="$KL8_WINEPREFIX" /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
started=$SECONDS

installer=$("$source_dir/scripts/package-windows-installer" --no-build \
    --build-dir "$windows_build" --out "$work/dist" 2>"$work/makensis.err") ||
    fail "scripts/package-windows-installer failed: $(cat "$work/makensis.err")"
version=$(sed -n 's/^#define KL8_VERSION "\(.*\)"$/\1/p' "$windows_build/generated/kl8_version.h")
[[ "$(basename "$installer")" == "kl8-export-$version-setup.exe" ]] ||
    fail "unexpected installer name: $installer"
(cd "$work/dist" && sha256sum --quiet -c "$(basename "$installer").sha256") ||
    fail "the installer does not match its .sha256"
echo "installer: $(stat -c %s "$installer") bytes, made in $((SECONDS - started)) s"

# A refused option installs nothing (this also makes the prefix, with its user folders).
"$wine_run" "$installer" /S /DAILY=yes >/dev/null 2>&1
code=$?
[[ $code == 2 ]] || fail "/DAILY=yes: exit code $code, expected 2"

users=("$KL8_WINEPREFIX"/drive_c/users/*)
profile=""
for candidate in "${users[@]}"; do
    [[ "$(basename "$candidate")" != Public ]] && profile="$candidate"
done
[[ -d "$profile/AppData/Local" ]] || fail "no user profile in the prefix: ${users[*]}"
user=$(basename "$profile")
local_app_data="$profile/AppData/Local"
program="$local_app_data/Programs/kl8-export"
program_win="C:\\users\\$user\\AppData\\Local\\Programs\\kl8-export"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/北京快乐8 彩票数据.lnk"
tasks="$KL8_WINEPREFIX/drive_c/windows/system32/tasks"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\kl8-export'
[[ ! -e "$program" ]] || fail "/DAILY=yes installed the program"

"$wine_run" "$installer" /S >"$work/install.out" 2>&1
code=$?
[[ $code == 0 ]] || fail "the silent install: exit code $code: $(cat "$work/install.out")"
for file in kl8-export.exe kl8-export.com kl8-export.installed uninstall.exe \
    locale/zh_CN/LC_MESSAGES/kl8-export.mo; do
    [[ -s "$program/$file" ]] || fail "the install lacks $file"
done
[[ -s "$shortcut" ]] || fail "no Start-menu shortcut: $(ls "$(dirname "$shortcut")")"
[[ ! -e "$tasks/kl8-export-update" && ! -e "$program/kl8-export-update.xml" ]] ||
    fail "a task was registered without /DAILY=1"

# Over the first install, with the daily update.
"$wine_run" "$installer" /S /DAILY=1 >"$work/install2.out" 2>&1
code=$?
[[ $code == 0 ]] || fail "the install with /DAILY=1: exit code $code: $(cat "$work/install2.out")"
[[ -f "$tasks/kl8-export-update" ]] || fail "no task kl8-export-update after /DAILY=1"
iconv -f UTF-16 -t UTF-8 "$program/kl8-export-update.xml" | tr -d '\r' >"$work/task.xml" ||
    fail "the task's definition is not UTF-16"
command=$(sed -n 's:.*<Command>\(.*\)</Command>.*:\1:p' "$work/task.xml")
arguments=$(sed -n 's:.*<Arguments>\(.*\)</Arguments>.*:\1:p' "$work/task.xml")
# The README's command, with %LOCALAPPDATA% as this profile has it.
readme_command=$(grep -o '"%LOCALAPPDATA%\\Programs\\kl8-export\\kl8-export.exe" -q' \
    "$source_dir/README.md" | head -n 1)
[[ -n "$readme_command" ]] || fail "the README does not give the daily command"
expected=${readme_command//%LOCALAPPDATA%/C:\\users\\$user\\AppData\\Local}
[[ "$command $arguments" == "$expected" ]] ||
    fail "the task runs: $command $arguments; the README says: $expected"
grep -q '<StartBoundary>[0-9-]*T00:30:00+08:00</StartBoundary>' "$work/task.xml" &&
    grep -q '<DaysInterval>1</DaysInterval>' "$work/task.xml" &&
    grep -q '<StartWhenAvailable>true</StartWhenAvailable>' "$work/task.xml" ||
    fail "the task is not daily at 00:30 Beijing time with a missed run caught up: $(cat "$work/task.xml")"

"$wine_run" reg export "$key" "$(wine_path "$work/entry.reg")" /y >/dev/null 2>&1 ||
    fail "no uninstall entry $key"
iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r' >"$work/entry.txt"
quoted_uninstaller="\\\"${program_win//\\/\\\\}\\\\uninstall.exe\\\""
for line in \
    '"DisplayName"="北京快乐8 彩票数据"' \
    "\"DisplayVersion\"=\"$version\"" \
    '"Publisher"="kl8-export developers"' \
    "\"InstallLocation\"=\"${program_win//\\/\\\\}\"" \
    "\"UninstallString\"=\"$quoted_uninstaller\"" \
    "\"QuietUninstallString\"=\"$quoted_uninstaller /S\"" \
    '"NoModify"=dword:00000001' '"NoRepair"=dword:00000001' '"DailyUpdate"=dword:00000001'; do
    grep -qxF "$line" "$work/entry.txt" || fail "the uninstall entry lacks $line: $(cat "$work/entry.txt")"
done
size=$(sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p' "$work/entry.txt")
kib=$(du -sk "$program" | cut -f1)
[[ -n "$size" ]] && ((16#$size > kib / 2 && 16#$size < kib * 2)) ||
    fail "EstimatedSize ${size:-missing} (KiB, hex) for a folder of $kib KiB"

# The task's command line, run as the Task Scheduler runs it (kl8-export.exe, no console),
# against a site whose today is the computer's: a record file in %LOCALAPPDATA%\kl8-export
# that ends two days ago is brought up to tomorrow, and the Linux check finds it clean.
drawsite_bound=$bound drawsite_start "$site_program" "$work" today --rows-per-day 20 ||
    fail "the site of today did not start: $(cat "$work/today.err")"
cleanup_pids+=("$drawsite_pid")
mkdir -p "$local_app_data/kl8-export"
record="$local_app_data/kl8-export/彩票信息.txt"
"$linux_export" --from "$(date -u -d '4 days ago' +%F)" --to "$(date -u -d '2 days ago' +%F)" \
    --site "$drawsite_address" --out "$record" >/dev/null 2>&1 || fail "the Linux run of past days failed"
before=$(wc -l <"$record")
# shellcheck disable=SC2086  # the task's arguments, as the Task Scheduler splits them
KL8_SITE="$drawsite_address" "$wine_run" "${command//\"/}" $arguments >"$work/task.out" 2>&1
code=$?
[[ $code == 0 ]] || fail "the task's command: exit code $code: $(cat "$work/task.out")"
after=$(wc -l <"$record")
((after > before)) || fail "the task's command added no lines ($before before, $after after)"
"$linux_export" check "$record" >"$work/task-check.out" 2>&1 ||
    fail "check after the task's command: $(cat "$work/task-check.out")"
drawsite_stop "$drawsite_pid"
rm "$record"

# The installed program: its record file in %LOCALAPPDATA%\kl8-export, the Linux bytes.
start_site site
"$linux_export" --from 2025-01-06 --to 2025-01-08 --site "$site" --out "$work/linux.txt" \
    --retry-delay 100 >/dev/null 2>&1 || fail "the Linux run failed"
"$wine_run" "$program/kl8-export.com" --from 2025-01-06 --to 2025-01-08 --site "$site" \
    --retry-delay 100 >"$work/com.out" 2>"$work/com.err"
code=$?
[[ $code == 0 ]] || fail "the installed kl8-export.com: exit code $code: $(cat "$work/com.err")"
cmp "$work/linux.txt" "$record" || fail "the record file in %LOCALAPPDATA%\\kl8-export differs"
tr -d '\r' <"$work/com.err" |
    grep -qxF "kl8-export: record file C:\\users\\$user\\AppData\\Local\\kl8-export\\彩票信息.txt" ||
    fail "the installed program did not say where its record file is: $(cat "$work/com.err")"
[[ ! -e "$program/彩票信息.txt" ]] || fail "the installed program wrote beside itself"
# Its help names the Windows folder, not Linux's.
"$wine_run" "$program/kl8-export.com" --help >"$work/help.out" 2>&1
grep -qF 'in %LOCALAPPDATA%\kl8-export)' "$work/help.out" && ! grep -q '\.local' "$work/help.out" ||
    fail "--help does not name %LOCALAPPDATA%\kl8-export: $(grep -n installed "$work/help.out")"

# A settings file of the user's, which the uninstall must leave.
mkdir -p "$profile/AppData/Roaming/kl8-export"
printf '[export]\r\nsite = 127.0.0.1:8543\r\n' >"$profile/AppData/Roaming/kl8-export/kl8-export.ini"
cp "$profile/AppData/Roaming/kl8-export/kl8-export.ini" "$work/settings.ini"

# The uninstall, as Windows' list of programs runs it quietly. The uninstaller copies itself
# into the temporary folder and returns; the copy removes the folder last.
quiet=$(sed -n 's/^"QuietUninstallString"="\(.*\)"$/\1/p' "$work/entry.txt" | sed 's/\\\(.\)/\1/g')
[[ "$quiet" == "\"$program_win\\uninstall.exe\" /S" ]] || fail "QuietUninstallString: $quiet"
"$wine_run" "$program_win\\uninstall.exe" /S >"$work/uninstall.out" 2>&1 ||
    fail "the uninstaller: exit code $?: $(cat "$work/uninstall.out")"
program_gone() { [[ ! -e "$program" ]]; }
until_true "the uninstall did not remove $program" program_gone
[[ ! -e "$shortcut" ]] || fail "the shortcut stayed"
[[ ! -e "$tasks/kl8-export-update" ]] || fail "the task stayed"
"$wine_run" reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry stayed"
cmp "$work/linux.txt" "$record" || fail "the uninstall changed or removed the record file"
cmp "$work/settings.ini" "$profile/AppData/Roaming/kl8-export/kl8-export.ini" ||
    fail "the uninstall changed or removed the settings file"

echo "ok: $(basename "$installer") installed, run and uninstalled under Wine in $((SECONDS - started)) s"
