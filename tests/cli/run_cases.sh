#!/usr/bin/env bash
# Runs tamarack-cli over a table of cases from inside the fixtures folder and
# compares exit code, stdout and stderr (the fixtures folder shown as
# @FIXTURES) with expected/NAME.out and
# expected/NAME.err (a missing file means the stream must stay empty).
# Usage: run_cases.sh CLI FIXTURES_DIR
set -uo pipefail

cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$2
expected=$(cd "$(dirname "$0")/expected" && pwd)
# shellcheck source=case_table.sh
source "$(dirname "$0")/case_table.sh"

# name | exit code | arguments (split on spaces)
cases=$(cat <<'TABLE'
help                  | 0  | --help
version               | 0  | --version
no-arguments          | 10 |
unknown-command       | 10 | q stored.zip
unknown-option        | 10 | l --fast stored.zip
list-without-archive  | 10 | l
list-two-archives     | 10 | l stored.zip empty.zip
option-given-twice    | 10 | l --repair --repair empty.zip
after-double-dash     | 9  | l -- --repair
list-stored           | 0  | l stored.zip
list-empty            | 0  | l empty.zip
list-comments         | 0  | l comments.zip
list-utf8-names       | 0  | l utf8-names.zip
list-zipcrypto        | 0  | l zipcrypto.zip
list-aes128           | 0  | l aes128.zip
list-control-names    | 0  | l control-names.zip
list-option-first     | 0  | l --repair empty.zip
list-no-trailer       | 9  | l no-trailer.zip
list-no-trailer-repair| 1  | l no-trailer.zip --repair
list-missing          | 9  | l missing.zip
list-not-a-zip        | 9  | l not-a-zip.txt
list-not-a-zip-repair | 3  | l not-a-zip.txt --repair
list-bad-directory    | 3  | l bad-directory.zip
list-device           | 9  | l /dev/null
list-overlap-bomb     | 12 | l overlap-bomb.zip
list-false-end-record | 0  | l false-end-record.zip
list-zip64-impossible | 3  | l zip64-impossible.zip
list-zip64-impossible-repair | 1 | l zip64-impossible.zip --repair
list-split-set        | 0  | l split.zip
test-stored           | 0  | t stored.zip
test-split-set        | 0  | t split.zip
test-bad-crc          | 2  | t bad-crc.zip
test-corrupt-deflate  | 2  | t corrupt-deflate.zip
test-unknown-method   | 81 | t unknown-method.zip
test-no-password      | 82 | t zipcrypto.zip
test-zipcrypto        | 0  | t zipcrypto.zip -P Geheim!
test-empty            | 0  | t empty.zip
test-two-archives     | 10 | t stored.zip empty.zip
test-no-trailer       | 9  | t no-trailer.zip
test-unsafe-links     | 1  | t symlinks.zip
print-entries-once    | 0  | p corrupt-deflate.zip last.txt *s*.txt
print-bad-crc         | 2  | p bad-crc.zip
print-zipcrypto       | 0  | p zipcrypto.zip empty.txt -P Geheim!
print-without-archive | 10 | p
print-no-match        | 11 | p stored.zip nothing.txt
TABLE
)

start_cases "$fixtures"
while IFS='|' read -r name code args; do
    name=$(echo "$name" | xargs)
    code=$(echo "$code" | xargs)
    # shellcheck disable=SC2086 # the arguments are meant to be split
    "$cli" $args >"$work/out" 2>"$work/err" </dev/null
    actual=$?
    sed -i "s|$PWD/|@FIXTURES/|g" "$work/err"
    compare_case "$name" "$code" "$actual"
done <<<"$cases"

finish_cases
