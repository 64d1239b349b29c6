#!/usr/bin/env python3
"""Times, side by side on one collection (the demo's CompleteWord by default):
export to each container against writing the same bytes, and loading the
.npz into per-stroke arrays with NumPy alone against reading the InkML export
of the same words with lxml. Run by hand:

    bench/containers.py build/virkotool DEMO_DIR/CompleteWord.IDX

"Writing the same bytes" is a process of our own (bench/virko_write_bytes)
that holds as many bytes as the container has and writes them the way export
writes its file: through NewFile, under a temporary name beside it, put in
place by a rename over the file already there, no sync (export does not
sync). The export is timed whole, as its user waits for it: the process, the
reading and decoding of the collection and the writing of the container.
The baseline reads nothing, so the ratio charges the export with all of its
own work. The two run in turn, one after the other, and the figures are the
medians of the runs and of the ratios pair by pair.
"""
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from lxml import etree

RUNS = 9


def timed(argv):
    t = time.perf_counter()
    subprocess.run(argv, check=True, capture_output=True)
    return time.perf_counter() - t


def best(f, runs=3):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main(tool, index):
    name = os.path.basename(index)[:-4]
    writer = os.path.join(os.path.dirname(tool), "bench", "virko_write_bytes")
    with tempfile.TemporaryDirectory(dir=os.path.dirname(index)) as tmp:
        for fmt, ext in (("npz", ".npz"), ("hdf5", ".h5"), ("jsonl", ".jsonl")):
            out = os.path.join(tmp, fmt)
            export = [tool, "export", "--force", "--format", fmt, "--out", out, index]
            subprocess.run(export, check=True, capture_output=True)
            size = os.path.getsize(os.path.join(out, name + ext))
            plain = [writer, str(size), os.path.join(out, "same" + ext)]
            subprocess.run(plain, check=True, capture_output=True)
            a, b = [], []
            for _ in range(RUNS):
                a.append(timed(export))
                b.append(timed(plain))
            ratio = statistics.median(x / y for x, y in zip(a, b))
            print("export %-5s %8.3f s   writing its %d bytes %8.3f s   ratio %.2f" %
                  (fmt, statistics.median(a), size, statistics.median(b), ratio))
        npz = os.path.join(tmp, "npz", name + ".npz")

        def load_npz():
            d = np.load(npz)
            xy = np.stack([d["x"], d["y"]], 1)
            return np.split(xy, d["stroke_offsets"][1:-1])
        inkml = os.path.join(tmp, "inkml")
        subprocess.run([tool, "export", "--format", "inkml", "--out", inkml, index], check=True, capture_output=True)
        files = sorted(glob.glob(os.path.join(inkml, name, "*.inkml")))

        def load_inkml():
            strokes = []
            for f in files:
                for tr in etree.parse(f).getroot().iter("{http://www.w3.org/2003/InkML}trace"):
                    pts = [p.split() for p in tr.text.split(",")]
                    strokes.append(np.array([[int(p[0]), int(p[1])] for p in pts], dtype=np.uint16))
            return strokes
        a, b = best(load_npz), best(load_inkml, 1)
        assert len(load_npz()) >= len(load_inkml())
        print("per-stroke arrays: npz with NumPy %.3f s, InkML with lxml %.3f s, ratio %.3f" % (a, b, a / b))


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
