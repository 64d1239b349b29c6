#!/usr/bin/env python3
"""Seeds for fuzz_open from a demo folder: each collection cut to its first
few words, with its segmentation files and the first lines of the
sample-words list, in the input layout fuzz_open reads.

usage: make_seeds.py DEMO_DIR OUT_DIR
"""
import os
import struct
import sys

WORDS = 6
LINES = 120


def head(path, n):
    try:
        with open(path, "rb") as f:
            return f.read(n) if n is not None else f.read()
    except FileNotFoundError:
        return None


def cut_collection(idx, dat):
    count = struct.unpack_from("<i", idx)[0]
    n = min(count, WORDS)
    entries = [struct.unpack_from("<Biii", idx, 4 + 13 * i) for i in range(n)]
    end = len(dat)
    if count > n:
        end = min(end, struct.unpack_from("<Biii", idx, 4 + 13 * n)[3])
    return struct.pack("<i", n) + idx[4:4 + 13 * n], dat[:end], entries


def cut_segmentation(sdx, sgm):
    if sdx is None or len(sdx) < 4:
        return sdx, sgm
    count = struct.unpack_from("<i", sdx)[0]
    n = min(count, WORDS, (len(sdx) - 4) // 16)
    records = sdx[4:4 + 16 * n]
    end = len(sgm or b"")
    if (len(sdx) - 4) // 16 > n:
        end = min(end, struct.unpack_from("<iiii", sdx, 4 + 16 * n)[3])
    # The count stays: a complete set still reads as complete.
    return struct.pack("<i", count) + records, (sgm or b"")[:end]


def pack(flags, files, words):
    out = bytes([flags])
    for f in files:
        out += struct.pack("<I", len(f or b""))
    for f in files:
        out += f or b""
    return out + words


def main(demo, out):
    os.makedirs(out, exist_ok=True)
    words = b"".join(line + b"\r\n" for line in (head(os.path.join(demo, "VIRKO2008-SampleWords.OSW"), None) or b"")
                     .split(b"\r\n")[:LINES])
    made = 0
    for name in sorted(os.listdir(demo)):
        if not name.endswith(".IDX"):
            continue
        base = os.path.join(demo, name[:-4])
        idx = head(base + ".IDX", None)
        dat = head(os.path.join(demo, "Sample.DAT") if name == "WordOffset.IDX" else base + ".DAT", None)
        if idx is None or dat is None or len(idx) < 4:
            continue
        idx, dat, _ = cut_collection(idx, dat)
        sdx, sgm = cut_segmentation(head(base + ".SDX", None), head(base + ".SGM", None))
        segmentation = name.endswith("Word.IDX")
        for interactive in (False, True):
            flags = (1 if segmentation else 0) | (2 if interactive else 0) | (4 if sdx is None else 0) | (8 if sgm is None else 0)
            with open(os.path.join(out, "%s-%d" % (name[:-4], flags)), "wb") as f:
                f.write(pack(flags, [idx, dat, sdx, sgm], words))
            made += 1
    print("%d seeds in %s" % (made, out))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
