#!/usr/bin/env bash
# Builds and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the fuzz targets for a
# minute where clang is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
scripts/build.sh build
scripts/build.sh build-asan -DVIRKO_SANITIZE=ON -DVIRKO_BUILD_BENCH=OFF
status=0
(cd build && ctest --output-on-failure --parallel "$(nproc)") || status=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)") || status=1
# The file readers and the whole open path under libFuzzer, briefly, where clang is.
if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh 60 || status=1
else
  echo "clang not found: the fuzz targets were not run"
fi
exit $status
