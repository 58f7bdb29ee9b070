#!/usr/bin/env bash
# Interrupts `tamarack-cli x -o` in the middle of a large entry with SIGINT,
# SIGTERM and SIGHUP, and lets a write fail at a file-size limit as on a full
# disk: each must end with its exit code (80, or 50 naming the entry and the
# reason), leave the file it was replacing exactly as it was and no
# temporary file behind. A new file interrupted the same way is removed.
# Usage: interrupt_cases.sh CLI PYTHON
set -uo pipefail

cli=$1
python=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 256 MiB of zeros: a small archive that takes a while to write out.
"$python" - "$work/big.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    with archive.open("big.bin", "w", force_zip64=True) as entry:
        for _ in range(256):
            entry.write(bytes(1 << 20))
PY

failed=0
# wait_until_writing PID FOLDER: until PID holds the entry's file open in
# FOLDER without its final name: unnamed, or under a temporary name where
# the file system has no unnamed files (at most 10 s).
wait_until_writing() {
    local folder
    folder=$(realpath "$2")
    for _ in $(seq 1 400); do
        ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -e "-> $folder/#" -e "-> $folder/.tamarack-" && return
        sleep 0.025
    done
}
# check NAME EXPECTED_CODE ACTUAL_CODE OUT_FOLDER
check() {
    local problems=""
    [ "$3" = "$2" ] || problems+=" exit $3, expected $2 ($(cat "$work/err"));"
    [ "$(cat "$4/big.bin")" = "old contents" ] || problems+=" the old file changed;"
    compgen -G "$4/.tamarack-*" >/dev/null && problems+=" a temporary file is left;"
    if [ -n "$problems" ]; then
        echo "FAIL $1:$problems"
        failed=$((failed + 1))
    else
        echo "ok   $1"
    fi
}

out="$work/out-full"
mkdir -p "$out"
printf 'old contents' >"$out/big.bin"
(ulimit -f 1024 && exec "$cli" x "$work/big.zip" -d "$out" -o -q </dev/null 2>"$work/err")
check "write failure" 50 $? "$out"
grep -q ': big.bin: .*: File too large$' "$work/err" || {
    echo "FAIL write failure: entry or reason missing: $(cat "$work/err")"
    failed=$((failed + 1))
}

for signal in INT TERM HUP; do
    out="$work/out-$signal"
    mkdir -p "$out"
    printf 'old contents' >"$out/big.bin"
    "$cli" x "$work/big.zip" -d "$out" -o -q </dev/null 2>"$work/err" &
    pid=$!
    wait_until_writing "$pid" "$out"
    kill "-$signal" "$pid"
    wait "$pid"
    check "SIG$signal" 80 $? "$out"
done
# Nothing stood there: the file is dropped unnamed.
out="$work/out-new"
mkdir -p "$out"
"$cli" x "$work/big.zip" -d "$out" -q </dev/null 2>"$work/err" &
pid=$!
wait_until_writing "$pid" "$out"
kill -INT "$pid"
wait "$pid"
code=$?
if [ "$code" = 80 ] && [ -z "$(ls -A "$out")" ]; then
    echo "ok   new file interrupted"
else
    echo "FAIL new file interrupted: exit $code, left: $(ls -A "$out")"
    failed=$((failed + 1))
fi
[ "$failed" -eq 0 ]
