#!/usr/bin/env bash
# Builds and runs every test: once in a normal build with g++, once under
# AddressSanitizer and UndefinedBehaviorSanitizer built with clang (so that the
# suite is compiled by both compilers; with g++ where clang is missing); then
# the fuzz targets for a minute where clang is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
have_clang=false
if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then have_clang=true; fi
CXX=g++ scripts/build.sh build
# A build folder keeps the compiler it was first configured with: each has its own.
if $have_clang; then
  asan=build-asan-clang
  CC=clang CXX=clang++ scripts/build.sh "$asan" -DVIRKO_SANITIZE=ON -DVIRKO_BUILD_BENCH=OFF
else
  echo "clang not found: the sanitizer build uses g++"
  asan=build-asan
  CXX=g++ scripts/build.sh "$asan" -DVIRKO_SANITIZE=ON -DVIRKO_BUILD_BENCH=OFF
fi
status=0
(cd build && ctest --output-on-failure --parallel "$(nproc)") || status=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$asan" && ctest --output-on-failure --parallel "$(nproc)") || status=1
# The file readers and the whole open path under libFuzzer, briefly, where clang is.
if $have_clang; then
  scripts/fuzz.sh 60 || status=1
else
  echo "clang not found: the fuzz targets were not run"
fi
exit $status
