#!/usr/bin/env python3
"""Seeds for fuzz_containers: an .npz of a collection cut to its first two
words, and the same words as JSON Lines and (where h5py is) HDF5, laid out as
export lays them (docs/ink-layout.md). Run with Debian's Python (NumPy, h5py).

usage: make_container_seeds.py EXPORTED.npz EXPORTED.jsonl OUT_DIR
"""
import json
import os
import sys

import numpy as np

WORDS = 2


def cut(d):
    """The columns of the first WORDS words."""
    ws, so, mo = d["word_stroke_offsets"], d["stroke_offsets"], d["mark_offsets"]
    co, cso, go = d["char_offsets"], d["char_stroke_offsets"], d["gbk_offsets"]
    n = min(WORDS, len(ws) - 1)
    strokes, points, marks, chars = ws[n], so[ws[n]], mo[n], co[n]
    out = {}
    for k in d.files:
        v = d[k]
        if v.ndim == 0:
            out[k] = v
        elif k in ("x", "y", "t"):
            out[k] = v[:points]
        elif k == "stroke_offsets":
            out[k] = v[:strokes + 1]
        elif k in ("word_stroke_offsets", "mark_offsets", "char_offsets", "gbk_offsets"):
            out[k] = v[:n + 1]
        elif k in ("mark_point", "mark_delay"):
            out[k] = v[:marks]
        elif k in ("char_text", "char_index", "char_box"):
            out[k] = v[:chars]
        elif k == "char_stroke_offsets":
            out[k] = v[:chars + 1]
        elif k == "char_strokes":
            out[k] = v[:cso[chars]]
        elif k == "gbk":
            out[k] = v[:go[n]]
        else:
            out[k] = v[:n]
    return out


def main(npz, jsonl, out):
    os.makedirs(out, exist_ok=True)
    cols = cut(np.load(npz))
    np.savez(os.path.join(out, "words.npz"), **cols)
    with open(jsonl, encoding="utf-8") as f:
        header = json.loads(f.readline())
        lines = [f.readline() for _ in range(WORDS)]
    header["samples"] = len(lines)
    with open(os.path.join(out, "words.jsonl"), "w", encoding="utf-8") as f:
        f.write(json.dumps(header, ensure_ascii=False) + "\n" + "".join(lines))
    try:
        import h5py
    except ImportError:
        return
    with h5py.File(os.path.join(out, "words.h5"), "w") as f:
        for k, v in cols.items():
            if v.dtype.kind == "U" and v.ndim == 0:
                f.create_dataset(k, data=np.bytes_(str(v).encode("utf-8")))
            elif v.dtype.kind == "U":
                # As export writes them: for h5py's readers, and as the bytes that are read.
                f.create_dataset(k, data=v.astype(object), dtype=h5py.string_dtype())
                parts = [str(s).encode("utf-8") for s in v]
                f.create_dataset(k + "_utf8", data=np.frombuffer(b"".join(parts), dtype=np.uint8))
                f.create_dataset(k + "_utf8_offsets", data=np.cumsum([0] + [len(b) for b in parts], dtype=np.int64))
            else:
                f.create_dataset(k, data=v)


if __name__ == "__main__":
    main(*sys.argv[1:4])
