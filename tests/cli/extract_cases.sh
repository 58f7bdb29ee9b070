#!/usr/bin/env bash
# Runs `tamarack-cli x` over a table of cases from inside the fixtures folder,
# each into a fresh folder (@OUT in the arguments). Compares the exit code,
# stderr (the scratch folder shown as @WORK, the fixtures folder as @FIXTURES) with expected/NAME.err and stdout, followed by "--- tree" and every
# path in the case's folder, with expected/NAME.out (a missing file means
# stderr must stay empty). The tree shows anything written outside @OUT.
# With BLESS=1 the expectation files are written from the actual output.
# Usage: extract_cases.sh CLI FIXTURES_DIR
set -uo pipefail

cli=$1
fixtures=$2
expected=$(cd "$(dirname "$0")/expected" && pwd)
# shellcheck source=case_table.sh
source "$(dirname "$0")/case_table.sh"

# name | exit code | arguments run first, output ignored | arguments
cases=$(cat <<'TABLE'
x-stored              | 0  |                      | x stored.zip -d @OUT
x-junk-paths-quiet    | 0  |                      | x stored.zip -d @OUT -j -q
x-masks               | 0  |                      | x stored.zip docs/* *.CSV -d @OUT
x-no-match            | 11 |                      | x stored.zip nothing.txt -d @OUT
x-existing-kept       | 1  | x stored.zip -d @OUT | x stored.zip docs/* -d @OUT
x-existing-never      | 1  | x stored.zip -d @OUT | x stored.zip docs/* -d @OUT -n -q
x-existing-overwrite  | 0  | x stored.zip -d @OUT | x stored.zip docs/* -d @OUT -o
x-existing-newer      | 1  | x stored.zip -d @OUT | x stored.zip docs/* -d @OUT --newer -q
x-bad-crc             | 2  |                      | x bad-crc.zip -d @OUT
x-unknown-method      | 81 |                      | x unknown-method.zip -d @OUT
x-unknown-no-crc      | 81 |                      | x unknown-method-no-crc.zip -d @OUT
x-encrypted           | 82 |                      | x zipcrypto.zip -d @OUT -q
x-zipcrypto           | 0  |                      | x zipcrypto.zip -d @OUT -P Geheim!
x-zipcrypto-descriptor | 0 |                      | x zipcrypto-descriptor.zip -d @OUT -P Geheim! -q
x-aes128              | 0  |                      | x aes128.zip -d @OUT -P Geheim! -q
x-aes-wrong-password  | 82 |                      | x aes128.zip -d @OUT -P falsch
x-wrong-password-kept | 82 | x zipcrypto.zip -d @OUT -P Geheim! | x zipcrypto.zip -d @OUT -P falsch -o -q
x-mixed-one-password  | 1  |                      | x mixed-passwords.zip -d @OUT -P Geheim!
x-mixed-no-password   | 82 |                      | x mixed-passwords.zip -d @OUT -q
x-traversal           | 0  |                      | x traversal.zip -d @OUT
x-traversal-junk      | 0  |                      | x traversal.zip -d @OUT -j -q
x-control-names       | 0  |                      | x control-names.zip -d @OUT
x-empty               | 0  |                      | x empty.zip -d @OUT
x-split-set-missing-part | 9 |                      | x split-set-last-part.zip -d @OUT
x-no-trailer          | 9  |                      | x no-trailer.zip -d @OUT
x-no-trailer-repair   | 1  |                      | x no-trailer.zip -d @OUT --repair -q
x-overlap-bomb        | 12 |                      | x overlap-bomb.zip -d @OUT
x-corrupt-deflate     | 2  |                      | x corrupt-deflate.zip -d @OUT
x-fifo                | 9  |                      | x @FIFO -d @OUT
x-symlinks            | 1  |                      | x symlinks.zip -d @OUT
x-missing             | 9  |                      | x missing.zip -d @OUT
x-not-a-zip           | 9  |                      | x not-a-zip.txt -d @OUT
x-without-archive     | 10 |                      | x
x-two-rules           | 10 |                      | x stored.zip -o --older
x-one-worker          | 0  |                      | x stored.zip -d @OUT -q --jobs 1
x-jobs-not-a-number   | 10 |                      | x stored.zip -J two
x-jobs-zero           | 10 |                      | x stored.zip --jobs 0
x-jobs-twice          | 10 |                      | x stored.zip -J 2 --jobs 2
x-memory-zero         | 10 |                      | x stored.zip --memory 0
x-memory-fraction     | 10 |                      | x stored.zip --memory 1.5
TABLE
)

start_cases "$fixtures"
# A pipe would block a reader for ever: it must be refused before reading.
mkfifo "$work/fifo"
while IFS='|' read -r name code before args; do
    name=$(echo "$name" | xargs)
    code=$(echo "$code" | xargs)
    case_dir="$work/$name"
    mkdir -p "$case_dir"
    before=${before//@OUT/$case_dir/out}
    args=${args//@OUT/$case_dir/out}
    args=${args//@FIFO/$work/fifo}
    # Globs are masks for the program, not for the shell.
    set -f
    # shellcheck disable=SC2086 # the arguments are meant to be split
    [ -n "$(echo "$before" | xargs)" ] && "$cli" $before >/dev/null 2>&1 </dev/null
    # shellcheck disable=SC2086
    "$cli" $args >"$work/out" 2>"$work/err" </dev/null
    actual=$?
    set +f
    sed -i -e "s|$work|@WORK|g" -e "s|$PWD/|@FIXTURES/|g" "$work/err"
    # Names from the archive may hold line breaks: one name per line all the same.
    { echo "--- tree"; (cd "$case_dir" && find . -mindepth 1 -print0 | LC_ALL=C sort -z | tr '\n\0' '?\n'); } >>"$work/out"
    compare_case "$name" "$code" "$actual"
done <<<"$cases"

finish_cases
