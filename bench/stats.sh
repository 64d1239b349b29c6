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
. bench/timing.sh
timing_arguments '2,11p' "$@"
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
