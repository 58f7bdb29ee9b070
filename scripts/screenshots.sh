#!/usr/bin/env bash
# Takes the pictures of the desktop program's three windows in docs/ under a
# virtual X server. Run once after the windows change; the pictures are
# committed, so neither the tests nor the build need the X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

xargs -a "$root/scripts/packages.txt" "$root/scripts/ensure-packages.sh"
"$root/scripts/ensure-packages.sh" xvfb xauth

build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=ON >/dev/null
cmake --build "$build" --target app_screenshots >/dev/null

mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 1024x768x24" \
  env QT_QPA_PLATFORM=xcb "$build/tests/app/app_screenshots" \
  "$root/tests/fixtures/stored.zip" "$root/docs"
ls -l "$root/docs"/*.png
