#!/usr/bin/env bash
# The directory cases: archives with one fault or quirk each, written by
# write_damaged_archives, and what l, t and x make of them. Each command's
# exit code is compared; the cause must appear in what every command that
# did not succeed printed (stdout or stderr), or, where all succeed, in
# what l printed.
# Usage: damaged_cases.sh CLI WRITER
set -uo pipefail

cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$2" "$work" || exit 1
cd "$work" || exit 1

# archive | l | t | x | cause
cases=$(cat <<'TABLE'
count-below-directory.zip    | 1  | 1  | 1  | the end record counts 2 entries, the directory holds 3
count-above-directory.zip    | 1  | 1  | 1  | the end record counts 9 entries, the directory holds 3
local-signature.zip          | 0  | 2  | 2  | b.txt: its local header is missing or damaged
stub-in-front.zip            | 0  | 0  | 0  | 200 bytes precede the archive
stub-in-front-zip64.zip      | 0  | 0  | 0  | 200 bytes precede the archive
zip64-archive-in-comment.zip | 0  | 0  | 0  | c.txt
folders-by-attributes.zip    | 0  | 0  | 0  | unixdir/b.txt
offset-past-end.zip          | 1  | 2  | 2  | b.txt: its data would lie past the end of the archive
size-past-end.zip            | 1  | 2  | 2  | b.txt: its data would lie past the end of the archive
zip64-size-all-ones.zip      | 1  | 2  | 2  | b.txt: its Zip64 sizes or offset cannot be
aes-strength-0.zip           | 1  | 2  | 2  | b.txt: AES key strength 0 does not exist
aes-strength-9.zip           | 1  | 2  | 2  | b.txt: AES key strength 9 does not exist
empty-file.zip               | 9  | 9  | 9  | empty file, not a ZIP archive
zip64-record-impossible.zip  | 3  | 3  | 3  | Not a valid zip file! (the Zip64 end record names a directory that cannot be)
shared-data.zip              | 12 | 12 | 12 | possible zip bomb (a.txt: its data reaches into b.txt)
central-header-missing.zip   | 3  | 3  | 3  | Not a valid zip file! (central header 2 of 3 cannot be read)
backup.001                   | 0  | 0  | 0  | c.txt
TABLE
)

trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    echo "${s%"${s##*[![:space:]]}"}"
}

passed=0
failed=0
while IFS='|' read -r archive l t x cause; do
    archive=$(trim "$archive")
    cause=$(trim "$cause")
    all_succeed=$([ "$(trim "$l")$(trim "$t")$(trim "$x")" = 000 ] && echo yes)
    for run in "l:$l" "t:$t" "x:$x"; do
        command=${run%%:*}
        want=$(trim "${run#*:}")
        args=("$command" "$archive")
        [ "$command" = x ] && args+=(-d "$work/out-$archive" -q)
        "$cli" "${args[@]}" >"$work/out" 2>&1 </dev/null
        code=$?
        problems=""
        [ "$code" = "$want" ] || problems+=" exit $code, expected $want;"
        if [ "$code" != 0 ] || { [ -n "$all_succeed" ] && [ "$command" = l ]; }; then
            grep -qF -- "$cause" "$work/out" || problems+=" no \"$cause\";"
        fi
        if [ -z "$problems" ]; then
            passed=$((passed + 1))
        else
            echo "FAIL $command $archive:$problems"
            sed 's/^/    /' "$work/out"
            failed=$((failed + 1))
        fi
    done
done <<<"$cases"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
