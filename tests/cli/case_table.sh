# Shared by the console case tables.
#   start_cases FIXTURES_DIR   a scratch folder in $work, counters, into FIXTURES_DIR
#   compare_case NAME EXPECTED_CODE ACTUAL_CODE
#       compares the case's exit code, stdout and stderr ($work/out, $work/err)
#       with expected/NAME.out and NAME.err (a missing file means the stream
#       must stay empty); with BLESS=1 the expectation files are written first
#   finish_cases               the closing count; fails when a case failed
start_cases() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    passed=0
    failed=0
    cd "$1" || exit 1
}

finish_cases() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

compare_case() {
    local name=$1 code=$2 actual=$3 problems="" stream want
    if [ "${BLESS:-}" = 1 ]; then
        cp "$work/out" "$expected/$name.out"
        rm -f "$expected/$name.err"
        [ -s "$work/err" ] && cp "$work/err" "$expected/$name.err"
        [ -s "$work/out" ] || rm -f "$expected/$name.out"
    fi
    [ "$actual" = "$code" ] || problems+=" exit $actual, expected $code;"
    for stream in out err; do
        want="$expected/$name.$stream"
        [ -f "$want" ] || want=/dev/null
        if ! diff -u "$want" "$work/$stream" >"$work/diff"; then
            problems+=" std$stream differs;"
            cat "$work/diff"
        fi
    done
    if [ -z "$problems" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL $name:$problems"
        failed=$((failed + 1))
    fi
}
