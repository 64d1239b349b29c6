#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them for a bounded time:
# fuzz.sh [SECONDS] [DEMO_DIR]. The open path is seeded with the collections of
# a demo folder (by default one generated from the test fixtures).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
demo="${2:-}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRKO_FUZZ=ON \
  -DVIRKO_BUILD_TESTS=OFF -DVIRKO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_open fuzz_readers fuzz_interchange virkodemo --parallel "$(nproc)"
if [ -z "$demo" ]; then
  demo=build-fuzz/demo
  rm -rf "$demo"
  build-fuzz/virkodemo --out "$demo" --strokes tests/tools/fixtures/demo/strokes \
    --words tests/tools/fixtures/demo/words.txt >/dev/null
fi
python3 tests/fuzz/make_seeds.py "$demo" build-fuzz/seeds
mkdir -p build-fuzz/corpus-open build-fuzz/corpus-readers build-fuzz/corpus-interchange build-fuzz/crashes
# Half of the time for the whole open path, a quarter each for the single
# readers and the readers of the interchange formats (InkML, .pot).
open_time=$(( seconds / 2 ))
readers_time=$(( (seconds - open_time) / 2 ))
build-fuzz/fuzz_open -max_total_time="$open_time" -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/ \
  build-fuzz/corpus-open build-fuzz/seeds
build-fuzz/fuzz_readers -max_total_time="$readers_time" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus-readers
build-fuzz/fuzz_interchange -max_total_time=$(( seconds - open_time - readers_time )) -print_final_stats=1 \
  -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus-interchange
