#!/usr/bin/env bash
# Lists every archive below DIR that has a NAME.EXPECTED beside it and checks
# that the listed names and sizes give the tree EXPECTED describes. Skipped
# (exit 77) when DIR does not exist.
# Usage: check_listing.sh CLI DIR
set -uo pipefail

cli=$1
dir=$2
if [ ! -d "$dir" ]; then
    echo "skipped: $dir not present"
    exit 77
fi

# Folder lines "D path/" for every ancestor of the path in $1.
ancestors() {
    local path=$1
    while [[ $path == */* ]]; do
        path=${path%/*}
        echo "D $path/"
    done
}

# Extraction drops "." and ".." components and puts absolute paths below the
# destination; EXPECTED describes that tree, so listed names get the same.
normalized() {
    local part out=""
    local IFS=/
    for part in $1; do
        case $part in ""|.|..) ;; *) out+="$part/" ;; esac
    done
    [[ $1 == */ ]] && echo "$out" || echo "${out%/}"
}

# EXPECTED lines: "SHA  SIZE  PATH" or "dir  -  PATH/".
expected_tree() {
    local line size path
    while IFS= read -r line; do
        size=${line#*  }; size=${size%%  *}
        path=${line#*  *  }
        if [ "$size" = "-" ]; then echo "D $path"; else echo "F $size $path"; ancestors "$path"; fi
    done <"$1"
}

# Entry lines sit between the two rules; the name starts at column 60.
listed_tree() {
    local line rules=0 size path
    while IFS= read -r line; do
        if [[ $line == ----------* ]]; then rules=$((rules + 1)); continue; fi
        [ "$rules" -eq 1 ] || continue
        size=${line:0:10}; size=${size// /}
        path=$(normalized "${line:59}")
        [ -n "$path" ] || continue
        if [[ $path == */ ]]; then echo "D $path"; else echo "F $size $path"; fi
        ancestors "${path%/}"
    done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
fail() {
    echo "FAIL $1: $2"
    failed=$((failed + 1))
}

while IFS= read -r -d '' expectation; do
    archive=${expectation%.EXPECTED}
    name=${archive##*/}
    options=()
    expected_extra=""
    case $name in
    no-trailer.zip)
        # Without its trailer the archive is refused; repaired it lists in full.
        "$cli" l "$archive" >/dev/null 2>"$work/err" </dev/null
        code=$?
        if [ "$code" -ne 9 ] || ! grep -q ': Incomplete Zip File$' "$work/err"; then
            fail "$name" "exit $code without --repair: $(cat "$work/err")"
            continue
        fi
        options=(--repair) ;;
    crc-bad.zip)
        # Extraction deletes the entry that fails its check; the listing shows it.
        expected_extra="F 3000 readme.txt" ;;
    esac

    "$cli" l "$archive" "${options[@]}" >"$work/out" 2>"$work/err" </dev/null
    code=$?
    # A rebuilt directory may miss entries: a warning at best.
    clean_exit=0
    grep -q 'rebuilt from the local headers' "$work/err" && clean_exit=1
    if [ "$code" -ne "$clean_exit" ]; then
        fail "$name" "exit $code: $(cat "$work/err")"
        continue
    fi
    { expected_tree "$expectation"; [ -z "$expected_extra" ] || echo "$expected_extra"; } \
        | sort -u >"$work/want"
    listed_tree <"$work/out" | sort -u >"$work/got"
    if diff -u "$work/want" "$work/got" >"$work/diff"; then
        passed=$((passed + 1))
    else
        fail "$name" "listing differs from EXPECTED"
        cat "$work/diff"
    fi
done < <(find "$dir" -name '*.EXPECTED' -print0 | sort -z)

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
