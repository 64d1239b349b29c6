#!/usr/bin/env bash
# Builds the program, generates the demo collection and starts ReadVIRKO in it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --demo
scripts/build.sh build
if [ ! -f demo/VIRKO2008-SampleWords.OSW ]; then
  build/virkodemo --out demo \
    --strokes .cache/npm/node_modules/hanzi-writer-data/data \
    --words /usr/lib/python3/dist-packages/jieba/dict.txt
fi
cd demo
exec ../build/ReadVIRKO "$@"
