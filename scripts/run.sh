#!/usr/bin/env bash
# Builds the program, generates the demo collection and starts ReadVIRKO in it,
# on CompleteWord.IDX unless another collection (or "--" for none) is named.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --demo
scripts/build.sh build
# The generator writes the sample-words list last, so its presence means a whole demo;
# recorded segmentation in an existing demo is kept.
if [ ! -f demo/VIRKO2008-SampleWords.OSW ]; then
  # The published package keeps one JSON file per character at its top level.
  strokes=.cache/npm/node_modules/hanzi-writer-data
  [ -d "$strokes/data" ] && strokes="$strokes/data"
  build/virkodemo --out demo --strokes "$strokes" \
    --words /usr/lib/python3/dist-packages/jieba/dict.txt
fi
cd demo
# With no argument the demo's complete set: ink and its boxes at once.
# `scripts/run.sh --` starts with no collection open.
if [ $# -eq 0 ]; then set -- CompleteWord.IDX; elif [ "$1" = "--" ] && [ $# -eq 1 ]; then set --; fi
exec ../build/ReadVIRKO "$@"
