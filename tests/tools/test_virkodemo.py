#!/usr/bin/env python3
"""Runs virkodemo on a tiny stroke and word fixture and reads what it wrote back
with a reader of its own, written from the byte layouts of the formats.

usage: test_virkodemo.py PATH/TO/virkodemo [unittest options]
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "demo")
STROKES = os.path.join(FIXTURE, "strokes")
WORDS = os.path.join(FIXTURE, "words.txt")
VIRKODEMO = None

# The usable words of words.txt, most frequent first. Left out: one- and five-character
# words, an ASCII word (stroke files but one byte each), a character GBK cannot encode, a damaged, an empty and a
# malformed stroke file, a character without stroke file, lines without a number and
# a repeated word.
EXPECTED_WORDS = ["大人", "十口", "二十", "人人", "人口大十", "一二"]

COMPLETE_COUNT = 8888
# The pane's text starts at y = 300; ink must stay above it.
TEXT_TOP = 290

# (index file, data file, segmentation stem or None, entry count or None for "some")
COLLECTIONS = [
    ("WordOffset.IDX", "Sample.DAT", None, None),
    ("DemoWord.IDX", "DemoWord.DAT", None, None),
    ("CompleteWord.IDX", "CompleteWord.DAT", "CompleteWord", COMPLETE_COUNT),
    ("Set00000.IDX", "Set00000.DAT", None, None),
    ("Set00001.IDX", "Set00001.DAT", None, None),
    ("Set00002.IDX", "Set00002.DAT", None, None),
    ("Set00003.IDX", "Set00003.DAT", None, None),
]
OUTPUT_FILES = sorted(
    [c[0] for c in COLLECTIONS] + [c[1] for c in COLLECTIONS]
    + ["CompleteWord.SDX", "CompleteWord.SGM", "DemoWord.SDX", "DemoWord.SGM",
       "VIRKO2008-SampleWords.OSW"])


class Truncated(Exception):
    pass


class Reader:
    """Little-endian reads that refuse to run past the end of the bytes."""

    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, fmt, count=1):
        fmt = "<%d%s" % (count, fmt)
        size = struct.calcsize(fmt)
        if self.pos < 0 or self.pos + size > len(self.data):
            raise Truncated("%s at %d runs past %d bytes" % (fmt, self.pos, len(self.data)))
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values

    def one(self, fmt):
        return self.take(fmt)[0]

    def raw(self, n):
        if self.pos + n > len(self.data):
            raise Truncated("%d bytes at %d" % (n, self.pos))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b


def read_index(data):
    r = Reader(data)
    n = r.one("i")
    entries = []
    for _ in range(n):
        state, osw, idx, off = struct.unpack("<Biii", r.raw(13))
        entries.append({"state": state, "osw": osw, "idx": idx, "offset": off})
    return n, entries, r.pos


def read_record(dat, offset):
    r = Reader(dat, offset)
    length = r.one("B")
    content = r.raw(length)
    point_count, stroke_count, mark_count = r.take("H", 3)
    mark_index = list(r.take("H", mark_count))
    mark_delay = list(r.take("I", mark_count))
    strokes = []
    for _ in range(stroke_count):
        p = r.one("H")
        xy = r.take("H", 2 * p)
        strokes.append(list(zip(xy[0::2], xy[1::2])))
    return {"content": content, "pointCount": point_count, "markIndex": mark_index,
            "markDelay": mark_delay, "strokes": strokes, "end": r.pos}


def read_sgm_word(sgm, offset):
    r = Reader(sgm, offset)
    chars = []
    for _ in range(r.one("i")):
        index, top, bottom, left, right, m = r.take("i", 6)
        if m < 0:
            raise Truncated("negative stroke count")
        chars.append({"index": index, "top": top, "bottom": bottom, "left": left,
                      "right": right, "strokes": list(r.take("i", m))})
    return chars, r.pos


def osw_lines(data):
    assert data.endswith(b"\r\n"), "the last line has no CR LF"
    lines = data[:-2].split(b"\r\n")
    for k, line in enumerate(lines):
        assert b"\r" not in line and b"\n" not in line, "line %d has a bare CR or LF" % k
    return lines


def glyph_stroke_counts():
    counts = {}
    for name in os.listdir(STROKES):
        try:
            with open(os.path.join(STROKES, name), encoding="utf-8") as f:
                counts[name[:-5]] = len(json.load(f)["medians"])
        except (ValueError, KeyError):
            pass
    return counts


def run(args, cwd=None):
    return subprocess.run([VIRKODEMO] + args, cwd=cwd, capture_output=True, text=True, timeout=120)


def generate(out, seed=None):
    args = ["--out", out, "--strokes", STROKES, "--words", WORDS]
    if seed is not None:
        args += ["--seed", str(seed)]
    p = run(args)
    assert p.returncode == 0, "virkodemo failed (%d): %s" % (p.returncode, p.stderr)


def read_all(folder):
    out = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


class GeneratedDemo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="virkodemo-")
        cls.out = os.path.join(cls.tmp, "demo")
        generate(cls.out)
        cls.files = read_all(cls.out)
        cls.lines = osw_lines(cls.files["VIRKO2008-SampleWords.OSW"])
        cls.glyphs = glyph_stroke_counts()
        cls.records = {}
        for idx_name, dat_name, _, _ in COLLECTIONS:
            n, entries, end = read_index(cls.files[idx_name])
            dat = cls.files[dat_name]
            cls.records[idx_name] = (n, entries, end, [read_record(dat, e["offset"]) for e in entries])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_writes_exactly_the_demo_files(self):
        self.assertEqual(sorted(self.files), OUTPUT_FILES)

    def test_sample_words_are_the_usable_words_in_gbk_by_frequency(self):
        self.assertEqual([line.decode("gbk") for line in self.lines], EXPECTED_WORDS)

    def test_index_entries_point_at_records_that_fill_the_data_file(self):
        for idx_name, dat_name, _, count in COLLECTIONS:
            with self.subTest(idx_name):
                n, entries, end, records = self.records[idx_name]
                self.assertGreater(n, 0)
                if count is not None:
                    self.assertEqual(n, count)
                self.assertEqual(end, len(self.files[idx_name]), "index size is not 4 + 13 * count")
                pos = 0
                for i, (e, rec) in enumerate(zip(entries, records)):
                    self.assertEqual((e["state"], e["idx"]), (0, i), "entry %d" % i)
                    self.assertEqual(e["offset"], pos, "record %d does not follow the one before" % i)
                    pos = rec["end"]
                self.assertEqual(pos, len(self.files[dat_name]), "bytes left after the last record")

    def test_records_carry_their_sample_words_text(self):
        for idx_name, _, _, _ in COLLECTIONS:
            with self.subTest(idx_name):
                _, entries, _, records = self.records[idx_name]
                for i, (e, rec) in enumerate(zip(entries, records)):
                    self.assertTrue(0 <= e["osw"] < len(self.lines), "entry %d osw %d" % (i, e["osw"]))
                    self.assertEqual(rec["content"], self.lines[e["osw"]], "entry %d" % i)

    def test_records_hold_every_stroke_of_their_characters_within_capacity(self):
        for idx_name, _, _, _ in COLLECTIONS:
            with self.subTest(idx_name):
                for i, rec in enumerate(self.records[idx_name][3]):
                    text = rec["content"].decode("gbk")
                    self.assertLessEqual(len(rec["content"]), 21)
                    self.assertEqual(len(rec["strokes"]), sum(self.glyphs[c] for c in text), "entry %d" % i)
                    self.assertLessEqual(len(rec["strokes"]), 200)
                    self.assertLessEqual(len(rec["markIndex"]), 5000)
                    for s in rec["strokes"]:
                        self.assertTrue(1 <= len(s) <= 200, "entry %d: stroke of %d points" % (i, len(s)))

    def test_ink_stays_above_the_text_of_the_static_view(self):
        for idx_name, _, _, _ in COLLECTIONS:
            with self.subTest(idx_name):
                for i, rec in enumerate(self.records[idx_name][3]):
                    xs = [x for s in rec["strokes"] for x, _ in s]
                    ys = [y for s in rec["strokes"] for _, y in s]
                    self.assertLess(max(ys), TEXT_TOP, "entry %d" % i)
                    self.assertLess(max(xs), 460, "entry %d" % i)
                    # Placed near (20, 40), not at the origin.
                    self.assertGreater(min(xs), 5, "entry %d" % i)
                    self.assertGreater(min(ys), 20, "entry %d" % i)

    def test_every_point_is_timed_like_the_writing_pad(self):
        for idx_name, _, _, _ in COLLECTIONS:
            with self.subTest(idx_name):
                for i, rec in enumerate(self.records[idx_name][3]):
                    total = sum(len(s) for s in rec["strokes"])
                    self.assertEqual(rec["pointCount"], total, "entry %d" % i)
                    self.assertEqual(rec["markIndex"], list(range(total)), "entry %d" % i)
                    delays = rec["markDelay"]
                    self.assertEqual(delays[0], 0, "entry %d" % i)
                    starts, k = set(), 0
                    for s in rec["strokes"]:
                        starts.add(k)
                        k += len(s)
                    pen_up = [d for j, d in enumerate(delays) if j in starts and j > 0]
                    in_stroke = [d for j, d in enumerate(delays) if j not in starts]
                    if pen_up and in_stroke:
                        self.assertGreater(min(pen_up), max(in_stroke), "entry %d" % i)
                    if in_stroke:
                        self.assertTrue(all(0 < d < 50 for d in in_stroke), "entry %d" % i)

    def test_pen_moves_at_a_plausible_rate(self):
        steps, ms = [], []
        for rec in self.records["CompleteWord.IDX"][3]:
            for s in rec["strokes"]:
                steps += [((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5 for a, b in zip(s, s[1:])]
            starts, k = set(), 0
            for s in rec["strokes"]:
                starts.add(k)
                k += len(s)
            ms += [d for j, d in enumerate(rec["markDelay"]) if j not in starts]
        mean_step, mean_ms = sum(steps) / len(steps), sum(ms) / len(ms)
        self.assertTrue(1.0 <= mean_step <= 8.0, "points %.2f px apart on average" % mean_step)
        self.assertTrue(5.0 <= mean_ms <= 20.0, "points %.2f ms apart on average" % mean_ms)

    def test_complete_segmentation_boxes_are_the_characters(self):
        _, entries, _, records = self.records["CompleteWord.IDX"]
        sdx, sgm = self.files["CompleteWord.SDX"], self.files["CompleteWord.SGM"]
        self.assertEqual(len(sdx), 4 + 16 * COMPLETE_COUNT)
        r = Reader(sdx)
        self.assertEqual(r.one("i"), COMPLETE_COUNT)
        pos = 0
        for k in range(COMPLETE_COUNT):
            reserved, osw, ordinal, offset = r.take("i", 4)
            self.assertEqual((reserved, osw, ordinal), (0, entries[k]["osw"], k), "record %d" % k)
            self.assertLessEqual(osw, 8888)
            self.assertEqual(offset, pos, "block %d does not follow the one before" % k)
            chars, pos = read_sgm_word(sgm, offset)
            rec = records[k]
            text = rec["content"].decode("gbk")
            self.assertEqual(len(chars), len(rec["content"]) // 2, "record %d" % k)
            listed = []
            for c, ch in enumerate(chars):
                self.assertEqual(ch["index"], c)
                self.assertEqual(ch["strokes"], sorted(ch["strokes"]), "record %d char %d" % (k, c))
                self.assertEqual(len(ch["strokes"]), self.glyphs[text[c]], "record %d char %d" % (k, c))
                points = [p for s in ch["strokes"] for p in rec["strokes"][s]]
                box = (min(y for _, y in points), max(y for _, y in points) + 1,
                       min(x for x, _ in points), max(x for x, _ in points) + 1)
                self.assertEqual((ch["top"], ch["bottom"], ch["left"], ch["right"]), box,
                                 "record %d char %d" % (k, c))
                listed += ch["strokes"]
            self.assertEqual(sorted(listed), list(range(len(rec["strokes"]))), "record %d" % k)
        self.assertEqual(pos, len(sgm), "bytes left after the last block")

    def test_segmentation_set_starts_empty(self):
        self.assertEqual(self.files["DemoWord.SDX"], struct.pack("<i", 0))
        self.assertEqual(self.files["DemoWord.SGM"], b"")


class Reruns(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="virkodemo-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_same_seed_same_bytes_and_rerun_replaces_only_its_files_keeping_them(self):
        first, second = os.path.join(self.tmp, "a"), os.path.join(self.tmp, "b")
        generate(first, seed=7)
        os.makedirs(second)
        with open(os.path.join(second, "Sample.DAT"), "wb") as f:
            f.write(b"\xff" * 5_000_000)  # longer than what replaces it
        with open(os.path.join(second, "notes.txt"), "wb") as f:
            f.write(b"mine")
        generate(second, seed=7)
        a, b = read_all(first), read_all(second)
        self.assertEqual(b.pop("notes.txt"), b"mine")
        # What it replaced is kept beside it.
        self.assertEqual(b.pop("Sample.DAT.bak"), b"\xff" * 5_000_000)
        self.assertEqual(sorted(a), sorted(b))
        for name in a:
            self.assertEqual(a[name], b[name], name)

    def test_other_seed_other_ink_same_words(self):
        first, second = os.path.join(self.tmp, "a"), os.path.join(self.tmp, "b")
        generate(first, seed=1)
        generate(second, seed=2)
        a, b = read_all(first), read_all(second)
        self.assertEqual(a["VIRKO2008-SampleWords.OSW"], b["VIRKO2008-SampleWords.OSW"])
        self.assertNotEqual(a["Sample.DAT"], b["Sample.DAT"])


class BadInvocations(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="virkodemo-")
        self.out = os.path.join(self.tmp, "out")
        self.only_short = os.path.join(self.tmp, "short.txt")
        with open(self.only_short, "w", encoding="utf-8") as f:
            f.write("大 100 a\n口水 50 n\n")
        os.mkdir(os.path.join(self.tmp, "empty"))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_refusals(self):
        missing = os.path.join(self.tmp, "missing")
        empty = os.path.join(self.tmp, "empty")
        good = ["--out", self.out, "--strokes", STROKES, "--words", WORDS]
        cases = [
            ("no arguments", [], 2),
            ("no --words", ["--out", self.out, "--strokes", STROKES], 2),
            ("unknown option", good + ["--fast"], 2),
            ("option without value", good + ["--seed"], 2),
            ("seed not a number", good + ["--seed", "12x"], 2),
            ("seed negative", good + ["--seed", "-3"], 2),
            ("stroke folder missing", ["--out", self.out, "--strokes", missing, "--words", WORDS], 1),
            ("stroke folder is a file", ["--out", self.out, "--strokes", WORDS, "--words", WORDS], 1),
            ("word list missing", ["--out", self.out, "--strokes", STROKES, "--words", missing], 1),
            ("word list is a folder", ["--out", self.out, "--strokes", STROKES, "--words", STROKES], 1),
            ("no usable word", ["--out", self.out, "--strokes", STROKES, "--words", self.only_short], 1),
            ("no stroke files", ["--out", self.out, "--strokes", empty, "--words", WORDS], 1),
        ]
        for name, args, status in cases:
            with self.subTest(name):
                p = run(args)
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertIn("virkodemo:", p.stderr)
                self.assertFalse(os.path.exists(self.out), "wrote output although it refused")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    VIRKODEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
