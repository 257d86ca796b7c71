#!/usr/bin/env bash
# The Windows release archive (scripts/package-windows) used as a user would: unzipped into an
# empty folder, the programs run from there under Wine against the Linux kl8-drawsite.
#   package_under_wine.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR WINE_RUN
# - the archive and its .sha256 (sha256sum -c), holding kl8-export.exe, kl8-export.com,
#   README.txt and the Chinese messages, the read-me naming the version; a second archive of
#   the same build is the same; --version, and --help in Chinese under zh_CN from the
#   unzipped locale/;
# - kl8-export.com run from the unzipped folder writes 彩票信息.txt beside itself, byte for byte
#   what the Linux kl8-export writes for the same days, exit code 0;
# - kl8-export.exe (the GUI program) given arguments runs the command line: exit code 0 with
#   the file already complete, 2 for a bad argument.
# Exit 0 when all hold, 1 at the first that does not, 77 when the Linux build is missing.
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
command -v unzip >/dev/null || { echo "skipped: unzip is missing"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-package-XXXXXX")"
source "$(dirname "$0")/../../scripts/drawsite.sh"
cleanup() {
    drawsite_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

archive=$("$source_dir/scripts/package-windows" --no-build --build-dir "$windows_build" \
    --out "$work/dist") || fail "scripts/package-windows failed"
version=$(sed -n 's/^#define KL8_VERSION "\(.*\)"$/\1/p' "$windows_build/generated/kl8_version.h")
[[ "$(basename "$archive")" == "kl8-export-$version-windows-x64.zip" ]] ||
    fail "unexpected archive name: $archive"
# The same programs and commit give the same archive, byte for byte.
again=$("$source_dir/scripts/package-windows" --no-build --build-dir "$windows_build" \
    --out "$work/dist-again") || fail "scripts/package-windows failed the second time"
cmp "$archive" "$again" || fail "a second archive of the same build differs"
(cd "$work/dist" && sha256sum --quiet -c "$(basename "$archive").sha256") ||
    fail "the archive does not match its .sha256"
[[ "$(unzip -Z1 "$archive" | LC_ALL=C sort | tr '\n' ' ')" == \
    "README.txt kl8-export.com kl8-export.exe locale/zh_CN/LC_MESSAGES/kl8-export.mo " ]] ||
    fail "unexpected entries: $(unzip -Z1 "$archive")"

mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$archive") || fail "unzip failed"
grep -q "kl8-export $version" "$work/unzipped/README.txt" || fail "the read-me does not name $version"

drawsite_start "$site_program" "$work" site --today 2025-01-20 --rows-per-day 20 ||
    fail "the site did not start: $(cat "$work/site.err")"
site=$drawsite_address

"$linux_export" --from 2025-01-06 --to 2025-01-08 --site "$site" --out "$work/linux.txt" \
    --retry-delay 100 >/dev/null 2>&1 || fail "the Linux run failed"
"$wine_run" "$work/unzipped/kl8-export.com" --from 2025-01-06 --to 2025-01-08 --site "$site" \
    --retry-delay 100 >"$work/com.out" 2>"$work/com.err"
code=$?
[[ $code == 0 ]] || fail "kl8-export.com from the unzipped folder: exit code $code: $(cat "$work/com.err")"
cmp "$work/linux.txt" "$work/unzipped/彩票信息.txt" ||
    fail "彩票信息.txt beside the unzipped program differs from the Linux build's"

# The version, and the Chinese messages from the unzipped locale/ folder.
"$wine_run" "$work/unzipped/kl8-export.com" --version >"$work/version.out" 2>&1
[[ "$(head -1 "$work/version.out" | tr -d '\r')" == "kl8-export $version" ]] ||
    fail "--version says: $(cat "$work/version.out")"
LANG=C "$wine_run" "$work/unzipped/kl8-export.com" --help >"$work/help-en.out" 2>&1
LANG=zh_CN.UTF-8 "$wine_run" "$work/unzipped/kl8-export.com" --help >"$work/help-zh.out" 2>&1
grep -q '^Options:' "$work/help-en.out" || fail "the English help lacks its options"
grep -q '^Options:' "$work/help-zh.out" && fail "the help under zh_CN is not translated"
grep -q '^选项：' "$work/help-zh.out" || fail "the help under zh_CN: $(head -n3 "$work/help-zh.out")"

"$wine_run" "$work/unzipped/kl8-export.exe" --from 2025-01-06 --to 2025-01-08 --site "$site" \
    --retry-delay 100 >"$work/exe.out" 2>"$work/exe.err"
code=$?
[[ $code == 0 ]] || fail "kl8-export.exe with arguments: exit code $code: $(cat "$work/exe.err")"
"$wine_run" "$work/unzipped/kl8-export.exe" --from not-a-day >/dev/null 2>&1
code=$?
[[ $code == 2 ]] || fail "kl8-export.exe with a bad argument: exit code $code, expected 2"
cmp "$work/linux.txt" "$work/unzipped/彩票信息.txt" || fail "the record file changed"

echo "ok: $(basename "$archive") ($(stat -c %s "$archive") bytes), unzipped and run under Wine"
