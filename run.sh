#!/usr/bin/env bash
# Installs what is missing, builds Tamarack (release) and runs it.
# Arguments go to the console program, with paths relative to where you are:
#   ./run.sh l archive.zip
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

xargs -a "$root/scripts/packages.txt" "$root/scripts/ensure-packages.sh"

build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=OFF >/dev/null
# Build progress goes to stderr: stdout belongs to the program.
cmake --build "$build" --parallel "$(nproc)" >&2

cli=$build/cli/tamarack-cli
if [ $# -eq 0 ]; then
  echo "Built: $cli" >&2
  exec "$cli" --help
fi
exec "$cli" "$@"
