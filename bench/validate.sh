#!/usr/bin/env bash
# Times `virkotool validate` beside a plain read of the files it checks.
#
# For each collection: the read is `cat` of its IDX, DAT, SDX and SGM files
# into /dev/null with the files in the page cache (read once before timing);
# then validate with --jobs 1 and with one job per core. Every figure is the
# best of five runs (--runs N for another number), and the ratios are to the
# read. Besides the collections given, a collection of --words N words (by
# default 100000) is made in a temporary folder from the first of them, its
# words and segmentation again and again (bench/tile_collection.py), and
# removed afterwards; --words 0 makes none.
#
# usage: bench/validate.sh [--words N] [--runs N] [--tool PATH] [INDEXFILE...]
#        (default INDEXFILE: the demo's 8888-word demo/CompleteWord.IDX)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/timing.sh
timing_arguments '2,13p' "$@"
cores=$(nproc)

for index in "${indexes[@]}"; do
  stem="${index%.*}"
  files=()
  for ext in IDX DAT SDX SGM; do [ -f "$stem.$ext" ] && files+=("$stem.$ext"); done
  bytes=$(cat "${files[@]}" | wc -c)  # also brings them into the page cache
  entries=$("$tool" info "$index" | python3 -c 'import json,sys; print(json.load(sys.stdin)["entryCount"])')
  read_ns=$(best_of cat "${files[@]}")
  one_ns=$(best_of "$tool" validate --jobs 1 "$index")
  all_ns=$(best_of "$tool" validate --jobs "$cores" "$index")
  python3 - "$index" "$entries" "$bytes" "$cores" "$read_ns" "$one_ns" "$all_ns" <<'EOF'
import sys
index, entries, size, cores = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
read, one, all_ = (int(v) for v in sys.argv[5:8])
print("%s: %d words, %.1f MB" % (index, entries, size / 1e6))
print("  read (cat, warm)   %8.1f ms" % (read / 1e6))
for name, ns in (("validate --jobs 1", one), ("validate --jobs %s" % cores, all_)):
    print("  %-18s %8.1f ms  %9.0f words/s  %5.2fx the read" % (name, ns / 1e6, entries * 1e9 / ns, ns / read))
EOF
done
