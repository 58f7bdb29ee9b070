#!/usr/bin/env bash
# Builds tamarack-cli (release), generates the corpora once and times every
# extractor on them side by side, and on the old methods' archives in
# ../shared/bench when present. Usage: bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

xargs -a scripts/packages.txt scripts/ensure-packages.sh
scripts/ensure-packages.sh unzip libarchive-tools 7zip time python3

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

corpus=bench/generated/corpus
if [ ! -f "$corpus/large-aes256.zip" ]; then
  echo "Generating the corpora in $corpus ..." >&2
  python3 bench/make_corpus.py "$corpus"
fi

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "Peers: bsdtar $(bsdtar --version | cut -d' ' -f2), unzip $(unzip -v | head -1 | cut -d' ' -f2), 7zz $(7zz | sed -n 2p | cut -d' ' -f3), python $(python3 -c 'import platform; print(platform.python_version())')"
# Extracted files go to memory, so that the disk's speed is not measured.
out=$(mktemp -d /dev/shm/tamarack-bench.XXXXXX)
trap 'rm -rf "$out"' EXIT
# The old methods' archives live beside the repository, when it is there.
legacy=()
[ -d ../shared/bench ] && legacy=(--legacy "$(cd ../shared/bench && pwd)")
python3 bench/run_bench.py "$build/cli/tamarack-cli" --out "$out" --corpus "$corpus" --runs "${1:-5}" "${legacy[@]}"
