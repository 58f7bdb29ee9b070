#!/usr/bin/env bash
# Takes the pictures of the desktop program's windows in docs/ under a
# virtual X server with a window manager, in a German locale. Run once
# after the windows change; the pictures are committed, so neither the
# tests nor the build need the X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

xargs -a "$root/scripts/packages.txt" "$root/scripts/ensure-packages.sh"
"$root/scripts/ensure-packages.sh" xvfb xauth openbox locales

build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=ON >/dev/null
cmake --build "$build" --target app_screenshots >/dev/null

mkdir -p "$root/docs"
# The window manager draws no frames into the pictures (they are taken of
# the windows themselves), but places and activates windows as a desktop does.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox & manager=$!
  sleep 1
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 QT_QPA_PLATFORM=xcb "$@"
  status=$?
  kill "$manager"
  exit "$status"
' screenshots "$build/tests/app/app_screenshots" "$root/tests/fixtures/stored.zip" "$root/docs"
ls -l "$root/docs"/*.png
