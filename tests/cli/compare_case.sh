# Shared by the case tables: compares one case's exit code, stdout and
# stderr ($work/out, $work/err) with expected/NAME.out and NAME.err (a
# missing file means the stream must stay empty) and counts the result in
# $passed / $failed. With BLESS=1 the expectation files are written first.
# Usage: compare_case NAME EXPECTED_CODE ACTUAL_CODE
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
