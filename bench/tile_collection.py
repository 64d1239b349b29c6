#!/usr/bin/env python3
"""Makes a large collection for the benchmarks out of a small one: its words
(and their segmentation, when it has any) again and again until there are N,
every entry numbered and every offset moved as if they had been recorded so.

usage: tile_collection.py SOURCE.IDX OUTFOLDER N
writes OUTFOLDER/TiledWord.IDX, .DAT and, for a segmented source, .SDX and .SGM;
prints the path of the index file.
"""
import os
import struct
import sys

IDX_ENTRY = 13
SDX_RECORD = 16


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cut(data, offsets, count):
    """Where the first `count` pieces at `offsets` end, when they lie in order."""
    if count == len(offsets) or offsets != sorted(offsets):
        return len(data)
    return offsets[count]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, out, total = sys.argv[1], sys.argv[2], int(sys.argv[3])
    stem = source[:-4]
    idx, dat = read(source), read(stem + ".DAT")
    n = struct.unpack_from("<i", idx, 0)[0]
    if n <= 0 or 4 + IDX_ENTRY * n > len(idx):
        sys.exit("%s: not a whole index of at least one entry" % source)
    entries = [struct.unpack_from("<BiiI", idx, 4 + IDX_ENTRY * i) for i in range(n)]
    segmented = os.path.exists(stem + ".SDX") and os.path.exists(stem + ".SGM")
    if segmented:
        sdx, sgm = read(stem + ".SDX"), read(stem + ".SGM")
        records = struct.unpack_from("<i", sdx, 0)[0]
        if records != n or 4 + SDX_RECORD * n > len(sdx):
            segmented = False  # only a whole segmentation is tiled
        else:
            recs = [struct.unpack_from("<iiii", sdx, 4 + SDX_RECORD * i) for i in range(n)]
    tiles = (total + n - 1) // n
    if len(dat) * tiles > 0x7FFFFFFF or (segmented and len(sgm) * tiles > 0x7FFFFFFF):
        sys.exit("%d words of %s do not fit 32-bit offsets" % (total, source))

    os.makedirs(out, exist_ok=True)
    base = os.path.join(out, "TiledWord")
    idx_out = bytearray(struct.pack("<i", total))
    sdx_out = bytearray(struct.pack("<i", total))
    with open(base + ".DAT", "wb") as d, open(base + ".SGM", "wb") if segmented else open(os.devnull, "wb") as g:
        for t in range(tiles):
            first = t * n
            count = min(n, total - first)
            for i in range(count):
                state, osw, _, offset = entries[i]
                idx_out += struct.pack("<BiiI", state, osw, first + i, offset + t * len(dat))
                if segmented:
                    reserved, rosw, _, at = recs[i]
                    sdx_out += struct.pack("<iiii", reserved, rosw, first + i, at + t * len(sgm))
            # A last tile of fewer words ends where the next word would start,
            # when the words lie in order: the files hold only what is read.
            d.write(dat[:cut(dat, [e[3] for e in entries], count)])
            if segmented:
                g.write(sgm[:cut(sgm, [r[3] for r in recs], count)])
    with open(base + ".IDX", "wb") as f:
        f.write(idx_out)
    if segmented:
        with open(base + ".SDX", "wb") as f:
            f.write(sdx_out)
    print(base + ".IDX")


if __name__ == "__main__":
    main()
