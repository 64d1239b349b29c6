#!/usr/bin/env python3
"""virkotool export/import --format npz|hdf5|jsonl: every word of every demo
collection rebuilt from each container by numpy.load, h5py and json alone
equals `virkotool dump`; export then import gives the files back byte for
byte; hostile containers are refused, naming the array, with nothing written.

usage: test_containers.py PATH/TO/virkotool PATH/TO/virkodemo [unittest options]
"""
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import h5py
import numpy as np

from fixture_demo import make_demo

TOOL = None
VIRKODEMO = None
EXT = {"npz": ".npz", "hdf5": ".h5", "jsonl": ".jsonl"}


def run_tool(*args):
    p = subprocess.run([TOOL, *args], capture_output=True, timeout=600)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


# ---- readers that know the layout (docs/ink-layout.md) and nothing of the program ----

def columns_npz(path):
    with np.load(path) as d:
        return {k: d[k] for k in d.files}


def columns_h5(path):
    out = {}
    with h5py.File(path, "r") as f:
        for k in f:
            v = f[k][()]
            if isinstance(v, bytes):
                v = v.decode("utf-8")
            elif isinstance(v, np.ndarray) and v.dtype.kind == "O":
                v = np.array([s.decode("utf-8") for s in v], dtype=object)
            out[k] = v
    return out


def words_from_columns(c):
    """Each word as `virkotool dump` shows it, from the flat columns."""
    so, ws, mo, co, cso = (c["stroke_offsets"], c["word_stroke_offsets"], c["mark_offsets"], c["char_offsets"],
                           c["char_stroke_offsets"])
    x, y, gbk, go = c["x"], c["y"], c["gbk"], c["gbk_offsets"]
    words = []
    for w in range(len(ws) - 1):
        strokes = [[[int(x[p]), int(y[p])] for p in range(so[s], so[s + 1])] for s in range(ws[w], ws[w + 1])]
        raw = bytes(gbk[go[w]:go[w + 1]]) or str(c["text"][w]).encode("gbk")
        marks = [[int(p), int(d)] for p, d in zip(c["mark_point"][mo[w]:mo[w + 1]], c["mark_delay"][mo[w]:mo[w + 1]])]
        boxes = None
        if c["segmented"][w]:
            boxes = [{"charIndex": int(c["char_index"][k]), "left": int(c["char_box"][k][0]),
                      "top": int(c["char_box"][k][1]), "right": int(c["char_box"][k][2]),
                      "bottom": int(c["char_box"][k][3]),
                      "strokes": [int(s) for s in c["char_strokes"][cso[k]:cso[k + 1]]]}
                     for k in range(co[w], co[w + 1])]
        words.append({"idx": int(c["idx"][w]), "osw": int(c["osw"][w]), "state": int(c["state"][w]),
                      "content": raw.hex().upper(), "pointCount": int(c["point_count"][w]),
                      "strokes": strokes, "marks": marks, "boxes": boxes})
    return words


def words_from_jsonl(path):
    with open(path, encoding="utf-8") as f:
        header = json.loads(f.readline())
        assert header["format"] == "readvirko-ink" and header["version"] == 2
        words = []
        for line in f:
            o = json.loads(line)
            so = o["stroke_offsets"]
            strokes = [[[o["x"][p], o["y"][p]] for p in range(so[s], so[s + 1])] for s in range(len(so) - 1)]
            raw = bytes.fromhex(o["gbk"]) if "gbk" in o else o["text"].encode("gbk")
            boxes = None
            if o["segmented"]:
                boxes = [{"charIndex": i, "left": b[0], "top": b[1], "right": b[2], "bottom": b[3], "strokes": s}
                         for i, b, s in zip(o["char_index"], o["char_box"], o["char_strokes"])]
            words.append({"idx": o["idx"], "osw": o["osw"], "state": o["state"], "content": raw.hex().upper(),
                          "pointCount": o.get("point_count", len(o["x"])), "strokes": strokes,
                          "marks": [list(m) for m in zip(o["mark_point"], o["mark_delay"])], "boxes": boxes})
        return words


def read_container(fmt, path):
    if fmt == "jsonl":
        return words_from_jsonl(path)
    return words_from_columns(columns_npz(path) if fmt == "npz" else columns_h5(path))


def dumped(index, entry):
    rc, out, err = run_tool("dump", index, str(entry))
    assert rc == 0, out + err
    d = json.loads(out)
    w = d["word"]
    return d, {"idx": d["entry"]["idxNumber"], "osw": d["entry"]["oswNumber"], "state": d["entry"]["state"],
               "content": w["content"], "pointCount": w["pointCount"], "strokes": w["strokes"], "marks": w["marks"]}


class Containers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.demo = make_demo(VIRKODEMO, os.path.join(cls.tmp.name, "demo"))
        cls.stems = sorted(n[:-4] for n in os.listdir(cls.demo) if n.endswith(".IDX"))
        cls.exported = {}
        for fmt in EXT:
            out = os.path.join(cls.tmp.name, "export-" + fmt)
            rc, o, e = run_tool("export", "--format", fmt, "--out", out, cls.demo)
            assert rc == 0, o + e
            cls.exported[fmt] = out

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def container(self, fmt, stem):
        return os.path.join(self.exported[fmt], stem + EXT[fmt])

    def test_every_word_rebuilt_without_the_program_is_what_dump_shows(self):
        self.assertEqual(len(self.stems), 7)
        for stem in self.stems:
            index = os.path.join(self.demo, stem + ".IDX")
            got = {fmt: read_container(fmt, self.container(fmt, stem)) for fmt in EXT}
            # Every word of the small ones; a spread of the large one.
            n = len(got["npz"])
            entries = range(n) if n <= 200 else sorted(set(range(0, n, 97)) | {n - 1})
            for entry in entries:
                d, want = dumped(index, entry)
                for fmt in EXT:
                    with self.subTest(stem=stem, entry=entry, format=fmt):
                        word = dict(got[fmt][entry])
                        boxes = word.pop("boxes")
                        self.assertEqual(word, want)
                        if boxes is not None:
                            self.assertEqual(boxes, [{k: b[k] for k in ("charIndex", "left", "top", "right", "bottom",
                                                                        "strokes")} for b in d["boxes"]])

    def test_export_then_import_gives_back_every_demo_collection(self):
        for fmt in EXT:
            for stem in self.stems:
                with self.subTest(format=fmt, stem=stem):
                    into = tempfile.mkdtemp(dir=self.tmp.name)
                    rc, out, err = run_tool("import", "--format", fmt, "--out", os.path.join(into, stem + ".IDX"),
                                            self.container(fmt, stem))
                    self.assertEqual(rc, 0, out + err)
                    for name in os.listdir(into):
                        with open(os.path.join(into, name), "rb") as a, open(os.path.join(self.demo, name), "rb") as b:
                            self.assertTrue(a.read() == b.read(), name + " differs")
                    want = {n for n in os.listdir(self.demo) if n.startswith(stem + ".")}
                    if stem == "WordOffset":
                        want = {"WordOffset.IDX", "Sample.DAT"}
                    self.assertEqual(set(os.listdir(into)), want)

    def test_deleted_entries_only_when_asked_and_their_state_kept(self):
        src = tempfile.mkdtemp(dir=self.tmp.name)
        for ext in (".IDX", ".DAT", ".SDX", ".SGM"):
            with open(os.path.join(self.demo, "DemoWord" + ext), "rb") as f:
                data = bytearray(f.read())
            if ext == ".IDX":
                for entry in (0, 7, 49):
                    data[4 + 13 * entry] |= 0x01
            with open(os.path.join(src, "DemoWord" + ext), "wb") as f:
                f.write(data)
        for flags, words in (([], 47), (["--include-deleted"], 50)):
            out = tempfile.mkdtemp(dir=self.tmp.name)
            rc, o, e = run_tool("export", "--format", "npz", *flags, "--out", out, os.path.join(src, "DemoWord.IDX"))
            self.assertEqual(rc, 0, o + e)
            c = columns_npz(os.path.join(out, "DemoWord.npz"))
            self.assertEqual(len(c["text"]), words)
            if flags:
                self.assertEqual([int(s) & 1 for s in c["state"][[0, 7, 49]]], [1, 1, 1])
                into = tempfile.mkdtemp(dir=self.tmp.name)
                rc, o, e = run_tool("import", "--format", "npz", "--out", os.path.join(into, "DemoWord.IDX"),
                                    os.path.join(out, "DemoWord.npz"))
                self.assertEqual(rc, 0, o + e)
                for ext in (".IDX", ".DAT"):
                    with open(os.path.join(into, "DemoWord" + ext), "rb") as a, open(os.path.join(src, "DemoWord" + ext), "rb") as b:
                        self.assertTrue(a.read() == b.read(), ext)

    def test_a_name_that_is_no_utf8_is_written_as_utf8(self):
        # A file's name is bytes; every container says it in UTF-8, with U+FFFD for a byte that is none.
        folder = os.path.join(os.fsencode(self.tmp.name), b"named")
        os.mkdir(folder)
        for ext in (b".IDX", b".DAT"):
            shutil.copy(os.path.join(os.fsencode(self.demo), b"DemoWord" + ext), os.path.join(folder, b"Demo\xffWord" + ext))
        out = os.path.join(self.tmp.name, "named-out")
        for fmt in EXT:
            rc, o, e = run_tool("export", "--format", fmt, "--out", out, os.fsdecode(folder))
            self.assertEqual(rc, 0, o + e)
            path = os.path.join(os.fsencode(out), b"Demo\xffWord" + EXT[fmt].encode())
            if fmt == "jsonl":
                with open(path, "rb") as f:
                    name = json.loads(f.readline().decode("utf-8"))["collection"]
            else:
                name = str((columns_npz if fmt == "npz" else columns_h5)(path)["collection"])
            self.assertEqual(name, "Demo\ufffdWord", fmt)

    def test_characters_as_samples_and_stroke3(self):
        out = os.path.join(self.tmp.name, "chars")
        rc, o, e = run_tool("export", "--format", "npz", "--unit", "character", "--layout", "stroke3", "--out", out,
                            os.path.join(self.demo, "CompleteWord.IDX"))
        self.assertEqual(rc, 0, o + e)
        c = columns_npz(os.path.join(out, "CompleteWord.npz"))
        w = columns_npz(self.container("npz", "CompleteWord"))
        self.assertEqual(str(c["unit"]), "character")
        self.assertEqual(len(c["text"]), len(w["char_text"]))
        self.assertIn("%d characters of %d words written" % (len(c["text"]), len(w["text"])), o)
        # The first character: its box's strokes, in its word's points.
        k, word = 0, int(c["word"][0])
        ss = w["char_strokes"][w["char_stroke_offsets"][k]:w["char_stroke_offsets"][k + 1]]
        base = w["word_stroke_offsets"][word]
        pts = np.concatenate([np.arange(w["stroke_offsets"][base + s], w["stroke_offsets"][base + s + 1]) for s in ss])
        n = c["stroke_offsets"][c["sample_stroke_offsets"][1]]
        self.assertEqual(c["x"][:n].tolist(), w["x"][pts].tolist())
        s3 = c["stroke3"][c["stroke3_offsets"][0]:c["stroke3_offsets"][1]]
        self.assertEqual(s3.dtype, np.int16)
        self.assertEqual(np.cumsum(s3[:, 0]).tolist(), (w["x"][pts].astype(int) - int(w["x"][pts[0]])).tolist())
        self.assertEqual(int(s3[:, 2].sum()), len(ss))
        rc, o, e = run_tool("import", "--format", "npz", "--out", os.path.join(self.tmp.name, "X.IDX"),
                            os.path.join(out, "CompleteWord.npz"))
        self.assertEqual(rc, 1)
        self.assertIn("unit", e)


def npz_with(columns, **change):
    """An .npz of `columns` with some arrays replaced (None: left out)."""
    buf = io.BytesIO()
    arrays = dict(columns)
    for k, v in change.items():
        if v is None:
            arrays.pop(k)
        else:
            arrays[k] = v
    np.savez(buf, **arrays)
    return buf.getvalue()


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        demo = make_demo(VIRKODEMO, os.path.join(cls.tmp.name, "demo"))
        out = os.path.join(cls.tmp.name, "x")
        assert run_tool("export", "--format", "npz", "--out", out, os.path.join(demo, "DemoWord.IDX"))[0] == 0
        cls.good = columns_npz(os.path.join(out, "DemoWord.npz"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def refused(self, data, name, ext=".npz", fmt="npz"):
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        path = os.path.join(folder, "in" + ext)
        with open(path, "wb") as f:
            f.write(data)
        into = os.path.join(folder, "out")
        os.mkdir(into)
        rc, out, err = run_tool("import", "--format", fmt, "--out", os.path.join(into, "NewWord.IDX"), path)
        self.assertEqual(rc, 1, out + err)
        self.assertIn(path, err)
        self.assertIn(name, err)
        self.assertEqual(os.listdir(into), [])

    def test_arrays_no_collection_could_have(self):
        g = self.good
        big = np.concatenate([g["stroke_offsets"][:-1], [10 ** 12]])
        cases = [
            ("x", "wrong shape", {"x": g["x"].reshape(-1, 1)}),
            ("stroke_offsets", "offsets out of range", {"stroke_offsets": big}),
            ("word_stroke_offsets", "offsets falling", {"word_stroke_offsets": g["word_stroke_offsets"][::-1].copy()}),
            ("y", "lying lengths", {"y": g["y"][:-1]}),
            ("x", "NaN", {"x": np.where(np.arange(len(g["x"])) == 3, np.nan, g["x"].astype(float))}),
            ("x", "not integers", {"x": g["x"] + 0.5}),
            ("x", "big-endian", {"x": g["x"].astype(">u2")}),
            ("osw", "beyond its type", {"osw": g["osw"].astype(np.int64) + 2 ** 40}),
            ("char_box", "boxes of 3", {"char_box": g["char_box"][:, :3].copy()}),
            ("text", "missing", {"text": None}),
            ("gbk_offsets", "offsets past the bytes and back", {"gbk_offsets": np.where(
                np.arange(len(g["gbk_offsets"])) == 1, 10 ** 12, g["gbk_offsets"])}),
            ("version", "another version", {"version": np.int64(1)}),
        ]
        for name, why, change in cases:
            with self.subTest(why):
                self.refused(npz_with(g, **change), name)

    def test_containers_that_lie_about_themselves(self):
        data = npz_with(self.good)
        # An .npy header whose shape says more than the member holds.
        buf = io.BytesIO()
        with zipfile.ZipFile(io.BytesIO(data)) as z, zipfile.ZipFile(buf, "w") as w:
            for info in z.infolist():
                b = z.read(info)
                if info.filename == "x.npy":
                    b = b.replace(b"'shape': (", b"'shape': (99999999999", 1)
                w.writestr(info, b)
        self.refused(buf.getvalue(), "x")
        # A member that says it unpacks to far more than its bytes can hold.
        cut = bytearray(data)
        at = cut.rfind(b"PK\x01\x02")
        cut[at + 24:at + 28] = (2 ** 32 - 2).to_bytes(4, "little")
        self.refused(bytes(cut), "npz")
        self.refused(data[: len(data) // 2], "npz")
        self.refused(b"\x89HDF\r\n\x1a\n" + b"\0" * 200, "hdf5", ".h5", "hdf5")
        # HDF5 whose texts' offsets run past their bytes, or whose texts are only of variable length.
        h5 = os.path.join(self.tmp.name, "x", "DemoWord.h5")
        if not os.path.exists(h5):
            assert run_tool("export", "--format", "hdf5", "--out", os.path.join(self.tmp.name, "x"),
                            os.path.join(self.tmp.name, "demo", "DemoWord.IDX"))[0] == 0
        for name, change in (("text_utf8_offsets", "past"), ("text", "vlen only")):
            spoilt = os.path.join(self.tmp.name, "spoilt.h5")
            shutil.copyfile(h5, spoilt)
            with h5py.File(spoilt, "r+") as f:
                if change == "past":
                    o = f["text_utf8_offsets"][()]
                    o[1] = 10 ** 12
                    f["text_utf8_offsets"][...] = o
                else:
                    del f["text_utf8"], f["text_utf8_offsets"]
            with open(spoilt, "rb") as f:
                self.refused(f.read(), name, ".h5", "hdf5")
        header = '{"format":"readvirko-ink","version":2,"collection":"C","unit":"word","samples":1}\n'
        self.refused((header + '{"text":"a","x":[NaN]}\n').encode(), "line 2", ".jsonl", "jsonl")
        self.refused((header + '{"text":"a","osw":0,"idx":0,"state":0,"segmented":0,"x":[1],"y":[1],'
                      '"stroke_offsets":[0,5],"mark_point":[],"mark_delay":[]}\n').encode(), "stroke_offsets",
                     ".jsonl", "jsonl")
        self.refused(header.replace('"samples":1', '"samples":3').encode(), "samples", ".jsonl", "jsonl")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    VIRKODEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
