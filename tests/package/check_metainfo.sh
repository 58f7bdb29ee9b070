#!/usr/bin/env bash
# The AppStream metainfo, written with and without a folder of screenshots,
# passes appstreamcli's validation, and its newest release is this version.
# Usage: check_metainfo.sh CMAKE TEMPLATE WRITER VERSION
set -uo pipefail
cmake=$1 template=$2 writer=$3 version=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for url in "" "https://pictures.example/tamarack/"; do
  metainfo=$work/example.fernwood.tamarack.metainfo.xml
  "$cmake" -DMetainfoTemplate="$template" -DMetainfoFile="$metainfo" -DScreenshotUrl="$url" -P "$writer" ||
    { failures=$((failures + 1)); continue; }
  if [ -n "$url" ] && ! grep -q "<image>${url}main-window.png</image>" "$metainfo"; then
    echo "with '$url' the metainfo lists no screenshot there" >&2
    failures=$((failures + 1))
  fi
  if [ -z "$url" ] && grep -q '<screenshot' "$metainfo"; then
    echo "without a folder the metainfo still lists screenshots" >&2
    failures=$((failures + 1))
  fi
  appstreamcli validate --no-net "$metainfo" || failures=$((failures + 1))
  newest=$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
  if [ "$newest" != "$version" ]; then
    echo "the newest release in the metainfo is '$newest', the project's version $version" >&2
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || exit 1
