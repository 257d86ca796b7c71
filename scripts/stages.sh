# The test command's stages, sourced by scripts/test: `stage NAME COMMAND...` runs one stage
# with its output shown and kept in test-logs/NAME.log, and says at its end how long it took
# and how many tests it ran; `stages_finish` prints the table of every stage run so far and a
# closing line with the tests passed. A stage that fails ends the command with its status,
# after the table.
#
# The tests a stage ran are counted from CTest's summary lines ("... tests failed out of N")
# and from the fuzz stage's "== fuzz_TARGET" lines.

stage_names=()
stage_walls=()
stage_tests=()
stage_skipped=()
stages_log_dir="$PWD/test-logs"
mkdir -p "$stages_log_dir"

stage_count_tests() {
    local log=$1
    awk '/tests failed out of [0-9]+/ { n += $NF }
         /^== fuzz_[a-z_]+ for / { n += 1 }
         END { print n + 0 }' "$log"
}

stage_count_skipped() {
    grep -c '(Skipped)$' "$1" || true
}

stages_table() {
    local i
    printf '\n%-14s %8s %7s\n' stage wall tests
    for i in "${!stage_names[@]}"; do
        printf '%-14s %7ss %7s\n' "${stage_names[$i]}" "${stage_walls[$i]}" "${stage_tests[$i]}"
    done
}

stage() {
    local name=$1
    shift
    local log="$stages_log_dir/$name.log" start=$SECONDS status=0
    echo "== stage $name: $*"
    "$@" 2>&1 | tee "$log" || status=$?
    local wall=$((SECONDS - start)) tests
    tests=$(stage_count_tests "$log")
    stage_skipped+=("$(stage_count_skipped "$log")")
    stage_names+=("$name")
    stage_walls+=("$wall")
    stage_tests+=("$tests")
    echo "== stage $name: ${wall} s, ${tests} tests, exit ${status}"
    if ((status != 0)); then
        stages_table
        echo "test: stage $name failed (exit $status); its output is in $log" >&2
        exit "$status"
    fi
}

stages_finish() {
    local total_wall=0 total_tests=0 skipped=0 i
    for i in "${!stage_names[@]}"; do
        ((total_wall += stage_walls[i], total_tests += stage_tests[i],
            skipped += stage_skipped[i])) || true
    done
    stages_table
    printf '%-14s %7ss %7s\n' total "$total_wall" "$total_tests"
    echo "tests: $((total_tests - skipped)) passed, 0 failed, $skipped skipped"
}
