#!/usr/bin/env bash
# Times `virkotool segment` beside the split alone, in one run: the split's
# time per word on one core (bench_proposals, without the "found"
# classification) times the words, then segment with --jobs 1 and with one
# job per core, with and without --report. Every segment figure is the best
# of three runs (one with --report, which takes far longer); the ratios are
# to the split alone.
# usage: bench/segment.sh [DEMO_DIR] (default: demo, whose CompleteWord set is used)
set -euo pipefail
cd "$(dirname "$0")/.."
demo="${1:-demo}"
index="$demo/CompleteWord.IDX"
tool=build/virkotool
bench=build/bench/bench_proposals
[ -x "$tool" ] && [ -x "$bench" ] || cmake --build build --target virkotool bench_proposals >/dev/null
[ -f "$index" ] || { echo "no $index: run scripts/run.sh once to generate the demo" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

split_ms=$(VIRKO_DEMO="$demo" "$bench" --benchmark_format=json \
  --benchmark_filter='BM_ProposalsOnCompleteSet/geometry:1/pruned:1/recogniser:1/found:0' 2>/dev/null |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["ms_per_word"] * b["words"])')
printf '%-28s %9.1f ms\n' "split alone (one core)" "$split_ms"
for jobs in 1 "$(nproc)"; do
  for report in "" --report; do
    best=""
    runs=3
    [ -z "$report" ] || runs=1
    for _ in $(seq "$runs"); do
      rm -rf "$out/s"
      start=$(date +%s%N)
      "$tool" segment --jobs "$jobs" $report --out "$out/s" "$index" >/dev/null
      ns=$(( $(date +%s%N) - start ))
      if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
    done
    python3 -c 'import sys; what, ns, split = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]); \
print("%-28s %9.1f ms  %5.2f x the split alone" % (what, ns / 1e6, ns / 1e6 / split))' \
      "segment --jobs $jobs $report" "$best" "$split_ms"
  done
done
