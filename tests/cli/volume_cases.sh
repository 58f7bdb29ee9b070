#!/usr/bin/env bash
# Raw volumes: an archive cut into pieces by split(1) is listed and extracted
# from its .001 part exactly as the archive itself; a missing middle part, an
# empty one and a FIFO are refused with their names. A part of a split set
# (NAME.z01 ...) that is a FIFO or a device is refused by x, t and p at once,
# in English, where opening it would wait for a writer for ever.
# Usage: volume_cases.sh CLI FIXTURES_DIR
set -uo pipefail

cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2/stored.zip" "$2"/split.z0? "$2/split.zip" "$work/" || exit 1
cd "$work" || exit 1
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Pieces of 50000 bytes cut through entries and leave the directory split
# over the last two parts.
split -b 50000 -d -a 3 --numeric-suffixes=1 stored.zip set.zip.
[ -f set.zip.005 ] || fail "split made fewer parts than expected"

"$cli" l stored.zip >whole.list 2>&1
"$cli" l set.zip.001 >set.list 2>&1 || fail "l: exit $?"
diff -u whole.list set.list || fail "l: the listing differs from the archive's"

"$cli" x stored.zip -d whole -q
for jobs in 1 2; do
    "$cli" x set.zip.001 -d "set-$jobs" -q -J "$jobs" || fail "x -J $jobs: exit $?"
    diff -r whole "set-$jobs" || fail "x -J $jobs: the tree differs from the archive's"
done

# expect_refused NAME MESSAGE: l and x exit with 9 and say MESSAGE.
expect_refused() {
    local command code
    for command in "l set.zip.001" "x set.zip.001 -d refused"; do
        # shellcheck disable=SC2086 # the command is meant to be split
        "$cli" $command >out 2>err
        code=$?
        [ "$code" = 9 ] || fail "$1, $command: exit $code, expected 9"
        grep -qxF "tamarack-cli: set.zip.001: $2" err || fail "$1, $command: stderr is '$(cat err)'"
        [ ! -e refused ] || fail "$1, $command: something was extracted"
    done
}
mv set.zip.003 aside
expect_refused "missing part" "Volume set.zip.003 is missing (the set goes on with set.zip.004)"
: >set.zip.003
expect_refused "empty part" "Volume set.zip.003 is empty"
rm set.zip.003
mkfifo set.zip.003
expect_refused "FIFO part" "Volume set.zip.003 is not a regular file"

for part in fifo device; do
    rm -f split.z03
    if [ "$part" = fifo ]; then mkfifo split.z03; else ln -s /dev/zero split.z03; fi
    for command in "x split.zip -d refused" "t split.zip" "p split.zip"; do
        # shellcheck disable=SC2086 # the command is meant to be split
        timeout 10 "$cli" $command >out 2>err
        code=$?
        [ "$code" = 9 ] || fail "split set, $part part, $command: exit $code, expected 9"
        grep -qxF "tamarack-cli: split.zip: Volume split.z03 is not a regular file" err \
            || fail "split set, $part part, $command: stderr is '$(cat err)'"
    done
done

[ "$failed" = 0 ] && echo "all volume cases passed"
exit "$failed"
