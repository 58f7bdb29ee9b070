#!/usr/bin/env bash
# Builds the Debian package from a release build:
# build/package/tamarack_VERSION_ARCH.deb. The release tree is the one
# ./run.sh uses, so what it built is not built again.
# TAMARACK_SCREENSHOT_URL, when set, is the web folder holding the pictures
# of docs/, which the package's metainfo then lists as screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

xargs -a "$root/scripts/packages.txt" "$root/scripts/ensure-packages.sh"

build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=OFF \
  -DTAMARACK_SCREENSHOT_URL="${TAMARACK_SCREENSHOT_URL:-}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

out=$root/build/package
rm -f "$out"/tamarack_*.deb
(cd "$build" && cpack -G DEB -B "$out")
ls "$out"/tamarack_*.deb
