#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) in build/fuzz and runs
# each in turn, one job at a time, on a corpus seeded from tests/fixtures.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]     (default: 60, all targets)
# Findings land in build/fuzz/artifacts/, the corpus grows in build/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(FuzzDirectory FuzzExtract FuzzSet FuzzShrink FuzzReduce FuzzImplode FuzzDeflate64 FuzzPpmd FuzzBzip2 FuzzLzma)

xargs -a scripts/packages.txt scripts/ensure-packages.sh
# clang, and the compiler-rt archives that hold libFuzzer.
scripts/ensure-packages.sh clang libclang-rt-dev

build="$PWD/build/fuzz"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTAMARACK_FUZZ=ON -DTAMARACK_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/artifacts"
repo="$PWD"
fixtures="$repo/tests/fixtures"
# No input of at most 64 KiB needs a single allocation of 256 MiB: a larger
# one means a size taken from the file on trust.
# -jobs=1 runs one worker that starts again after a finding; its log is
# build/fuzz/fuzz-0.log.
cd "$build"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  case "$target" in
    FuzzShrink|FuzzReduce|FuzzImplode|FuzzDeflate64|FuzzPpmd|FuzzBzip2|FuzzLzma)
      # The decoders take entry data, not archives.
      python3 "$repo/fuzz/seed_decoders.py" "$target" "$corpus" "$fixtures"/*.zip
      if [ "$target" = FuzzBzip2 ]; then cp "$fixtures"/*.bz2 "$corpus"/; fi ;;
    FuzzSet)
      # Sets of disks cut from the single archives.
      python3 "$repo/fuzz/seed_sets.py" "$corpus" "$fixtures"/*.zip ;;
    *)
      cp -n "$fixtures"/*.zip "$corpus"/ 2>/dev/null || true ;;  # keeps what grew
  esac
  "$build/fuzz/$target" "$corpus" -jobs=1 -workers=1 -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len=65536 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1
done
