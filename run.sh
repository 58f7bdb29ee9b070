#!/usr/bin/env bash
# Installs what is missing, builds Tamarack (release) and runs it.
# Arguments go to the console program: ./run.sh l archive.zip
set -euo pipefail
cd "$(dirname "$0")"

xargs -a scripts/packages.txt scripts/ensure-packages.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

if [ -x "$build/cli/tamarack-cli" ]; then
  if [ $# -eq 0 ]; then
    echo "Built: $build/cli/tamarack-cli" >&2
    exec "$build/cli/tamarack-cli" --help
  fi
  exec "$build/cli/tamarack-cli" "$@"
fi
echo "Built the engine library: $build/libtamarack_engine.a"
