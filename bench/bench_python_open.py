#!/usr/bin/env python3
"""Times readvirko.open of a collection and a pass over all its points beside
reading its files' bytes, best of several runs each (the files in the page
cache after the first).

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_open.py [INDEXFILE] [--runs N]

Without INDEXFILE it times demo/CompleteWord.IDX (scripts/run.sh makes demo/)."""

import argparse
import glob
import os
import time

import numpy as np

import readvirko


def best(runs, f):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times), sorted(times)[len(times) // 2]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("index", nargs="?", default=os.path.join(here, "..", "demo", "CompleteWord.IDX"))
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    stem = os.path.splitext(args.index)[0]
    files = [f for f in glob.glob(stem + ".*") if os.path.splitext(f)[1].upper() in (".IDX", ".DAT", ".SDX", ".SGM")]
    size = sum(os.path.getsize(f) for f in files)

    def read_files():
        for name in files:
            with open(name, "rb") as f:
                f.read()

    def open_and_touch():
        c = readvirko.open(args.index)
        # Every point, as a training loop would see them.
        return int(c.x.sum(dtype=np.int64)) + int(c.y.sum(dtype=np.int64)) + len(c.stroke_offsets)

    c = readvirko.open(args.index)
    read_best, read_median = best(args.runs, read_files)
    open_best, open_median = best(args.runs, open_and_touch)
    print(f"{os.path.basename(args.index)}: {len(c)} words, {len(c.x)} points, {len(c.char_text)} characters, "
          f"{size} bytes in {len(files)} files")
    print(f"reading the files' bytes        best {read_best * 1e3:7.2f} ms  median {read_median * 1e3:7.2f} ms")
    print(f"readvirko.open + every point    best {open_best * 1e3:7.2f} ms  median {open_median * 1e3:7.2f} ms")
    print(f"ratio (best)                    {open_best / read_best:7.2f}x")


if __name__ == "__main__":
    main()
