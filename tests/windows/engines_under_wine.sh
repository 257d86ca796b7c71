#!/usr/bin/env bash
# kl8-export.com (the console program) under Wine with each of its two regular-expression
# engines, against the Linux build of kl8-drawsite, next to the Linux kl8-export:
#   engines_under_wine.sh LINUX_BUILD_DIR WINDOWS_EXE WINE_RUN
# - with Wine's VBScript library switched off (WINEDLLOVERRIDES vbscript=d: the RegExp object
#   cannot be made, as on a Windows without VBScript), --version and the run's first line name
#   the built-in PCRE2, and the record file is the Linux build's, byte for byte;
# - with the library, the RegExp object is chosen and named, and the file is the same;
# - KL8_REGEX_ENGINE forces either engine; forcing the object where it cannot be made, or
#   naming no engine, exits 2 with the cause and no request.
# Exit 0 when all hold, 1 at the first that does not, 77 when the Linux build is missing.
set -uo pipefail

linux_build="$1"
exe="$2"
wine_run="$3"
site_program="$linux_build/kl8-drawsite"
linux_export="$linux_build/kl8-export"
if [[ ! -x "$site_program" || ! -x "$linux_export" ]]; then
    echo "skipped: no Linux build in $linux_build (kl8-drawsite, kl8-export)"
    exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kl8-wine-engines-XXXXXX")"
source "$(dirname "$0")/wine_helpers.sh"
trap 'end_started_processes; rm -rf "$work"' EXIT

# The loader's defaults (no Mono or Gecko installer), and the same with VBScript switched off.
with_vbscript="mscoree,mshtml="
without_vbscript="mscoree,mshtml=;vbscript=d"

# run_windows NAME OVERRIDES [VAR=VALUE...] -- ARGS...: exit code in $code, output in
# $work/NAME.{out,err}.
run_windows() {
    local name="$1" overrides="$2"
    shift 2
    local vars=()
    while [[ $1 != -- ]]; do
        vars+=("$1")
        shift
    done
    shift
    env WINEDLLOVERRIDES="$overrides" "${vars[@]}" "$wine_run" "$exe" "$@" \
        >"$work/$name.out" 2>"$work/$name.err"
    code=$?
}

# Days whose rows the pattern must read through variations (CR LF lines, upper-case tags, extra
# spaces) and a day with a row that is not written (a comma in a field).
cat >"$work/faults.json" <<'JSON'
{"2025/1/13": {"mode": "crlf"},
 "2025/1/14": {"mode": "upper_case"},
 "2025/1/15": {"mode": "extra_space"},
 "2025/1/16": {"mode": "comma"}}
JSON
start_site engines --faults "$work/faults.json"
days=(--from 2025-01-12 --to 2025-01-16 --site "$site" --retry-delay 100)
"$linux_export" "${days[@]}" --out "$work/linux.txt" >"$work/linux.out" 2>"$work/linux.err"
linux_code=$?
[[ -s "$work/linux.txt" ]] || fail "the Linux run wrote nothing (exit $linux_code): $(cat "$work/linux.err")"
grep -qx 'regular expressions: built-in PCRE2' <(head -1 "$work/linux.err") ||
    fail "the Linux run's first line: $(head -1 "$work/linux.err")"

# 1. --version names the engine.
run_windows version-off "$without_vbscript" -- --version
[[ $code == 0 ]] || fail "--version without VBScript exited $code"
[[ "$(sed -n 2p "$work/version-off.out" | tr -d '\r')" == "regular expressions: built-in PCRE2" ]] ||
    fail "--version without VBScript: $(cat "$work/version-off.out")"
run_windows version-on "$with_vbscript" -- --version
[[ "$(sed -n 2p "$work/version-on.out" | tr -d '\r')" == "regular expressions: the system's RegExp object" ]] ||
    fail "--version with VBScript: $(cat "$work/version-on.out")"

# 2. Without VBScript: PCRE2, the Linux bytes.
run_windows off "$without_vbscript" -- "${days[@]}" --out "$(wine_path "$work/off.txt")"
[[ $code == "$linux_code" ]] || fail "without VBScript: exit $code, Linux $linux_code: $(cat "$work/off.err")"
[[ "$(head -1 "$work/off.err" | tr -d '\r')" == "regular expressions: built-in PCRE2" ]] ||
    fail "without VBScript, the first line: $(head -1 "$work/off.err")"
cmp "$work/linux.txt" "$work/off.txt" || fail "without VBScript the record file differs from Linux's"

# 3. With VBScript: the RegExp object, the same bytes.
run_windows on "$with_vbscript" -- "${days[@]}" --out "$(wine_path "$work/on.txt")"
[[ $code == "$linux_code" ]] || fail "with VBScript: exit $code, Linux $linux_code: $(cat "$work/on.err")"
[[ "$(head -1 "$work/on.err" | tr -d '\r')" == "regular expressions: the system's RegExp object" ]] ||
    fail "with VBScript, the first line: $(head -1 "$work/on.err")"
cmp "$work/linux.txt" "$work/on.txt" || fail "with the RegExp object the record file differs from Linux's"

# 4. Forced: PCRE2 where the object could be made; the object where it cannot (refused, no
# request); a name of no engine (refused, no request).
run_windows forced "$with_vbscript" KL8_REGEX_ENGINE=pcre2 -- "${days[@]}" --out "$(wine_path "$work/forced.txt")"
[[ "$(head -1 "$work/forced.err" | tr -d '\r')" == "regular expressions: built-in PCRE2" ]] ||
    fail "KL8_REGEX_ENGINE=pcre2, the first line: $(head -1 "$work/forced.err")"
cmp "$work/linux.txt" "$work/forced.txt" || fail "with PCRE2 forced the record file differs from Linux's"
requests=$(wc -l <"$work/engines.log")
run_windows refused "$without_vbscript" KL8_REGEX_ENGINE=regexp -- "${days[@]}" --out "$(wine_path "$work/refused.txt")"
[[ $code == 2 ]] || fail "the object forced without VBScript: exit $code, expected 2"
grep -q 'VBScript.RegExp' "$work/refused.err" || fail "the cause is not named: $(cat "$work/refused.err")"
run_windows unknown "$with_vbscript" KL8_REGEX_ENGINE=perl -- "${days[@]}" --out "$(wine_path "$work/unknown.txt")"
[[ $code == 2 ]] || fail "KL8_REGEX_ENGINE=perl: exit $code, expected 2"
grep -q 'KL8_REGEX_ENGINE=perl names no engine' "$work/unknown.err" ||
    fail "KL8_REGEX_ENGINE=perl: $(cat "$work/unknown.err")"
[[ $(wc -l <"$work/engines.log") == "$requests" ]] || fail "a refused run made requests"
[[ ! -e "$work/refused.txt" && ! -e "$work/unknown.txt" ]] || fail "a refused run made a record file"

echo "ok: --version and the first line name the engine; without VBScript PCRE2 and with it the" \
    "RegExp object write the Linux bytes; forcing either, and refusals with no request"
