#!/usr/bin/env bash
# The archives of today's methods, made by other tools (and, for XZ and
# Zstandard, by write_method_archives here), each hold the files of
# fixtures/methods-content: `tamarack-cli l` must name their method and
# `tamarack-cli x` must give back exactly that tree.
# Usage: check_method_fixtures.sh CLI WRITE_METHOD_ARCHIVES FIXTURES_DIR
set -uo pipefail

cli=$1
writer=$2
fixtures=$3
content="$fixtures/methods-content"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$writer" "$content" "$work" || { echo "FAIL write_method_archives"; exit 1; }

failed=0
# archive | method as listed
while read -r archive method; do
  out="$work/out-$(basename "$archive" .zip)"
  listing=$("$cli" l "$archive" 2>&1)
  if ! grep -q " $method " <<<"$listing"; then
    echo "FAIL $archive: listing does not name $method"
    echo "$listing"
    failed=1
  fi
  errors=$("$cli" x "$archive" -d "$out" -q 2>&1)
  code=$?
  if [ $code -ne 0 ]; then
    echo "FAIL $archive: exit $code: $errors"
    failed=1
  elif ! diff -r "$content" "$out"; then
    echo "FAIL $archive: extracted tree differs"
    failed=1
  else
    echo "ok   $archive"
  fi
done <<EOF_TABLE
$fixtures/bzip2-infozip.zip        BZ2
$fixtures/bzip2-7zip.zip           BZ2
$fixtures/bzip2-python.zip         BZ2
$fixtures/lzma-7zip.zip            LZMA
$fixtures/lzma-7zip-no-marker.zip  LZMA
$fixtures/lzma-python.zip          LZMA
$work/xz.zip                       XZ
$work/zstd.zip                     ZSTD
EOF_TABLE
exit $failed
