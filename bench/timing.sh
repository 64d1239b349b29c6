# Sourced by the timing scripts of bench/: reads their common arguments,
# makes the large collection they time beside the given ones, and times a
# command. Sets `runs`, `tool` and `indexes` (the collections given, or the
# demo's CompleteWord, and the made one last).
#
#   timing_arguments HELP_LINES "$@"
timing_arguments() {
  local help="$1"
  shift
  words=100000
  runs=5
  tool=build/virkotool
  indexes=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --words) words="$2"; shift 2 ;;
      --runs) runs="$2"; shift 2 ;;
      --tool) tool="$2"; shift 2 ;;
      -h|--help) sed -n "$help" "$0"; exit 0 ;;
      *) indexes+=("$1"); shift ;;
    esac
  done
  [ ${#indexes[@]} -gt 0 ] || indexes=(demo/CompleteWord.IDX)
  [ -x "$tool" ] || cmake --build build --target virkotool >/dev/null
  for index in "${indexes[@]}"; do
    [ -f "$index" ] || { echo "no $index: run scripts/run.sh once to generate the demo" >&2; exit 2; }
  done
  timing_tmp=""
  trap '[ -z "$timing_tmp" ] || rm -rf "$timing_tmp"' EXIT
  if [ "$words" -gt 0 ]; then
    timing_tmp=$(mktemp -d "${TMPDIR:-/tmp}/virko-bench.XXXXXX")
    echo "making a collection of $words words from ${indexes[0]} in $timing_tmp" >&2
    indexes+=("$(python3 bench/tile_collection.py "${indexes[0]}" "$timing_tmp" "$words")")
  fi
}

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
