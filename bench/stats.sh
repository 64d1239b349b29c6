#!/usr/bin/env bash
# Times `virkotool stats` beside `virkotool validate` on the same collection:
# without label (and without the model) against validate --jobs 1, on one
# core and with every core, and with label against validate --recognize.
# Every figure is the best of five runs (--runs N for another number).
# Besides the collections given, a collection of --words N words (by default
# 100000) is made in a temporary folder from the first of them
# (bench/tile_collection.py) and removed afterwards; --words 0 makes none.
#
# usage: bench/stats.sh [--words N] [--runs N] [--tool PATH] [INDEXFILE...]
#        (default INDEXFILE: the demo's 8888-word demo/CompleteWord.IDX)
set -euo pipefail
cd "$(dirname "$0")/.."
words=100000
runs=5
tool=build/virkotool
indexes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --words) words="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --tool) tool="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) indexes+=("$1"); shift ;;
  esac
done
[ ${#indexes[@]} -gt 0 ] || indexes=(demo/CompleteWord.IDX)
[ -x "$tool" ] || cmake --build build --target virkotool >/dev/null
for index in "${indexes[@]}"; do
  [ -f "$index" ] || { echo "no $index: run scripts/run.sh once to generate the demo" >&2; exit 2; }
done
tmp=""
trap '[ -z "$tmp" ] || rm -rf "$tmp"' EXIT
if [ "$words" -gt 0 ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/virko-bench.XXXXXX")
  echo "making a collection of $words words from ${indexes[0]} in $tmp" >&2
  indexes+=("$(python3 bench/tile_collection.py "${indexes[0]}" "$tmp" "$words")")
fi

# The best time of `runs` runs of a command, in nanoseconds.
best_of() {
  local best="" start ns
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    ns=$(( $(date +%s%N) - start ))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  echo "$best"
}
# "NAME: A ms, B ms, A/B"
line() {
  awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "  %-46s %9.1f ms %9.1f ms %6.2fx\n", n, a / 1e6, b / 1e6, a / b }'
}

for index in "${indexes[@]}"; do
  echo "$index:   stats, validate, ratio"
  v1=$(best_of "$tool" validate --jobs 1 "$index")
  vn=$(best_of "$tool" validate "$index")
  line "stats --no-label --jobs 1 / validate --jobs 1" "$(best_of "$tool" stats --no-label --jobs 1 "$index")" "$v1"
  line "stats --no-model --jobs 1 / validate --jobs 1" "$(best_of "$tool" stats --no-model --jobs 1 "$index")" "$v1"
  line "stats --no-label / validate (every core)" "$(best_of "$tool" stats --no-label "$index")" "$vn"
  line "stats --no-model / validate (every core)" "$(best_of "$tool" stats --no-model "$index")" "$vn"
  # With label every character is classified: one run is enough to compare.
  if [ "$index" = "${indexes[0]}" ]; then
    vr=$(runs=1 best_of "$tool" validate --jobs 1 --recognize "$index")
    line "stats --jobs 1 / validate --jobs 1 --recognize" "$(runs=1 best_of "$tool" stats --jobs 1 "$index")" "$vr"
  fi
done
