#!/usr/bin/env bash
# Installs what is missing, builds Tamarack (release) and runs it.
# With a display it starts the desktop program (./run.sh [ARCHIVE [DEST]]);
# console commands, and everything without a display, go to tamarack-cli,
# with paths relative to where you are:
#   ./run.sh l archive.zip
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

xargs -a "$root/scripts/packages.txt" "$root/scripts/ensure-packages.sh"

build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=OFF >/dev/null
# Build progress goes to stderr: stdout belongs to the program.
cmake --build "$build" --parallel "$(nproc)" >&2

# With a display the desktop program starts, unless the arguments are a
# console command (l, x or an option).
case "${1:-}" in
  l|x|-*) ;;
  *)
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec "$build/app/tamarack" "$@"
    fi
    ;;
esac

cli=$build/cli/tamarack-cli
if [ $# -eq 0 ]; then
  echo "Built: $cli" >&2
  exec "$cli" --help
fi
exec "$cli" "$@"
