#!/usr/bin/env bash
# Builds tamarack-cli and the window's driver (release), generates the
# corpora once and times every extractor on them side by side, the desktop
# program's window (offscreen) against tamarack-cli, and the old methods'
# archives in ../shared/bench when present; first into a tmpfs folder (the
# VM's disk is not ours to measure), then into the working folder.
# Usage: bench/run.sh [RUNS [--only ARCHIVE...]]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
shift || true

xargs -a scripts/packages.txt scripts/ensure-packages.sh
scripts/ensure-packages.sh unzip libarchive-tools 7zip time python3

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMARACK_TESTS=OFF >/dev/null
cmake --build "$build" --target tamarack-cli window_bench --parallel "$(nproc)" >/dev/null

corpus=bench/generated/corpus
# The archives --only names, or all; each made once.
only=()
for ((i = 1; i <= $#; i++)); do
  if [ "${!i}" = --only ] && [ "$i" -lt $# ]; then j=$((i + 1)); only+=("${!j}"); fi
done
python3 bench/make_corpus.py "$corpus" "${only[@]}"

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
# Workers keep a share of the open-file limit as folder handles.
echo "Open-file limit: $(ulimit -n)"
echo "Peers: bsdtar $(bsdtar --version | cut -d' ' -f2), unzip $(unzip -v | head -1 | cut -d' ' -f2), 7zz $(7zz | sed -n 2p | cut -d' ' -f3), python $(python3 -c 'import platform; print(platform.python_version())')"
tmpfs_out=$(mktemp -d /dev/shm/tamarack-bench.XXXXXX)
disk_out=$(mktemp -d bench/generated/out.XXXXXX)
trap 'rm -rf "$tmpfs_out" "$disk_out"' EXIT
# The old methods' archives live beside the repository, when it is there.
legacy=()
[ -d ../shared/bench ] && legacy=(--legacy "$(cd ../shared/bench && pwd)")
echo; echo "## Into a tmpfs folder"
python3 bench/run_bench.py "$build/cli/tamarack-cli" --out "$tmpfs_out" --corpus "$corpus" --runs "$runs" "${legacy[@]}" \
  --window "$build/bench/window_bench" "$@"
echo; echo "## Into the working folder ($(df --output=fstype bench/generated | tail -1))"
python3 bench/run_bench.py "$build/cli/tamarack-cli" --out "$disk_out" --corpus "$corpus" --runs "$runs" "${legacy[@]}" \
  --window "$build/bench/window_bench" "$@"
