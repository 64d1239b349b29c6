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
cmake --build build-fuzz --target fuzz_open fuzz_readers fuzz_interchange fuzz_containers fuzz_containers_hdf5 \
  virkodemo virkotool --parallel "$(nproc)"
if [ -z "$demo" ]; then
  demo=build-fuzz/demo
  rm -rf "$demo"
  build-fuzz/virkodemo --out "$demo" --strokes tests/tools/fixtures/demo/strokes \
    --words tests/tools/fixtures/demo/words.txt >/dev/null
fi
python3 tests/fuzz/make_seeds.py "$demo" build-fuzz/seeds
# The containers' seeds: two words of the demo, cut from its export (NumPy and h5py are Debian's).
rm -rf build-fuzz/containers
build-fuzz/virkotool export --format npz --out build-fuzz/containers "$demo/DemoWord.IDX" >/dev/null
build-fuzz/virkotool export --format jsonl --out build-fuzz/containers "$demo/DemoWord.IDX" >/dev/null
/usr/bin/python3 tests/fuzz/make_container_seeds.py build-fuzz/containers/DemoWord.npz \
  build-fuzz/containers/DemoWord.jsonl build-fuzz/seeds-containers
mkdir -p build-fuzz/corpus-open build-fuzz/corpus-readers build-fuzz/corpus-interchange build-fuzz/corpus-containers \
  build-fuzz/corpus-h5 build-fuzz/crashes
# Half of the time for the whole open path, a sixth each for the single
# readers, the readers of the interchange formats (InkML, .pot) and the
# readers of the containers (npz, JSON Lines).
open_time=$(( seconds / 2 ))
readers_time=$(( (seconds - open_time) / 3 ))
containers_time=$readers_time
build-fuzz/fuzz_open -max_total_time="$open_time" -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/ \
  build-fuzz/corpus-open build-fuzz/seeds
build-fuzz/fuzz_readers -max_total_time="$readers_time" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus-readers
build-fuzz/fuzz_interchange -max_total_time=$(( seconds - open_time - readers_time - containers_time )) \
  -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus-interchange
build-fuzz/fuzz_containers -max_total_time="$containers_time" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus-containers build-fuzz/seeds-containers
# HDF5 through libhdf5 in this process, only when asked (VIRKO_FUZZ_HDF5=SECONDS):
# the library has faults of its own on hostile files, which the import keeps
# in a child process, so that a run of the suite would fail on the library's
# faults, not ours. What it leaks on a damaged file, and an allocation it asks
# for and is refused, are its own too.
if [ -n "${VIRKO_FUZZ_HDF5:-}" ]; then
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 build-fuzz/fuzz_containers_hdf5 \
    -max_total_time="$VIRKO_FUZZ_HDF5" -print_final_stats=1 -detect_leaks=0 \
    -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus-h5 build-fuzz/seeds-containers
fi
