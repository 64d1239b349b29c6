#!/usr/bin/env bash
# Times `virkotool validate` on a collection, on one core and on all of them,
# and prints words per second for each (the best of five runs).
# usage: bench/validate.sh [INDEXFILE] (default: the demo's 8888-word set)
set -euo pipefail
cd "$(dirname "$0")/.."
index="${1:-demo/CompleteWord.IDX}"
tool=build/virkotool
[ -x "$tool" ] || cmake --build build --target virkotool >/dev/null
[ -f "$index" ] || { echo "no $index: run scripts/run.sh once to generate the demo" >&2; exit 2; }
entries=$("$tool" info "$index" | python3 -c 'import json,sys; print(json.load(sys.stdin)["entryCount"])')
cores=$(nproc)
for jobs in 1 "$cores"; do
  best=""
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$tool" validate --jobs "$jobs" "$index" >/dev/null || true
    ns=$(( $(date +%s%N) - start ))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  python3 -c 'import sys; j, n, ns = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]); \
print("jobs=%-4s %6d words in %7.1f ms: %9.0f words/s" % (j, n, ns / 1e6, n * 1e9 / ns))' "$jobs" "$entries" "$best"
done
