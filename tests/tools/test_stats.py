#!/usr/bin/env python3
"""virkotool stats against NumPy computations of docs/statistics.md's definitions.

The words come from `virkotool export --format npz` (the arrays as
exported); the statistics are computed here from those arrays alone. The planted samples
are written from the byte layouts with struct: a copy of the demo's
CompleteWord with a share of its words spoiled in known ways.

usage: test_stats.py VIRKOTOOL VIRKODEMO [TEST...]
VIRKO_DEMO=FOLDER: a demo to use instead of the one made from the test fixtures.
"""
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_demo import make_demo  # noqa: E402

TOOL = DEMO_TOOL = DEMO = None
NAMES = ["strokes", "duration", "speed", "pauses", "points_per_stroke", "interval", "size", "aspect", "slant",
         "timing", "label", "confidence"]
BINS = 20


def run(*args, check=True):
    p = subprocess.run([TOOL, *args], capture_output=True, timeout=600)
    if check and p.returncode != 0:
        raise AssertionError(f"{args}: {p.returncode} {p.stderr.decode()}")
    return p


def stats_json(*args):
    return json.loads(run("stats", "--json", *args).stdout)


def index_entries(index):
    """(state) of each entry, read from the index file itself."""
    with open(index, "rb") as f:
        data = f.read()
    n = (len(data) - 4) // 13
    count = struct.unpack_from("<i", data)[0]
    n = min(n, count) if count >= 0 else n
    return [data[4 + 13 * i] for i in range(n)]


def exported_words(index):
    """The words of `virkotool export --format npz` (entries marked deleted or damaged are left out), as
    plain lists from the arrays: content bytes, strokes of points, marks, boxes' stroke lists."""
    with tempfile.TemporaryDirectory() as out:
        run("export", "--format", "npz", "--out", out, index)
        (name,) = os.listdir(out)
        z = dict(np.load(os.path.join(out, name)))
    words = []
    so, wso, mo = z["stroke_offsets"], z["word_stroke_offsets"], z["mark_offsets"]
    co, cso = z["char_offsets"], z["char_stroke_offsets"]
    for i in range(len(z["idx"])):
        g0, g1 = z["gbk_offsets"][i], z["gbk_offsets"][i + 1]
        content = bytes(z["gbk"][g0:g1]) if g1 > g0 else z["text"][i].encode("gbk")
        strokes = [list(zip(z["x"][so[s]:so[s + 1]].tolist(), z["y"][so[s]:so[s + 1]].tolist()))
                   for s in range(wso[i], wso[i + 1])]
        marks = list(zip(z["mark_point"][mo[i]:mo[i + 1]].tolist(), z["mark_delay"][mo[i]:mo[i + 1]].tolist()))
        boxes = [z["char_strokes"][cso[c]:cso[c + 1]].tolist() for c in range(co[i], co[i + 1])]
        words.append(dict(idx=int(z["idx"][i]), content=content, strokes=strokes, marks=marks,
                          segmented=bool(z["segmented"][i]), boxes=boxes))
    return words


# ---- The definitions, over one word's arrays ----

def times(word):
    marks = word["marks"]
    t, now, i = [], 0, 0
    j = 0
    for s in word["strokes"]:
        for _ in s:
            if i < len(marks) and marks[i][0] == j:
                now += marks[i][1]
                i += 1
            t.append(now)
            j += 1
    t = np.array(t, dtype=float)
    return t - t[0] if len(t) else t


def ink(word, t, strokes, chars):
    """duration, speed, pauses, points_per_stroke, interval, size, aspect, slant of some strokes."""
    starts = np.cumsum([0] + [len(s) for s in word["strokes"]])
    used = [s for s in strokes if len(word["strokes"][s])]
    out = dict.fromkeys(NAMES[1:9], math.nan)
    if not used:
        return out
    xs, ys, length, down, pairs, pauses, lean, rise, ends = [], [], 0.0, 0.0, 0, [], 0.0, 0.0, []
    for s in used:
        p = np.array(word["strokes"][s], dtype=float)
        ts = t[starts[s]:starts[s] + len(p)]
        if ends:
            pauses.append(ts[0] - ends[-1])
        ends.append(ts[-1])
        xs.append(p[:, 0]), ys.append(p[:, 1])
        d = np.diff(p, axis=0)
        length += np.sqrt((d ** 2).sum(axis=1)).sum()
        down += ts[-1] - ts[0]
        pairs += len(p) - 1
        lean += (-d[:, 0] * (d[:, 1] > 0) + d[:, 0] * (d[:, 1] < 0)).sum()
        rise += np.abs(d[:, 1]).sum()
    allt = np.concatenate([t[starts[s]:starts[s] + len(word["strokes"][s])] for s in used])
    x, y = np.concatenate(xs), np.concatenate(ys)
    w, h = x.max() - x.min(), y.max() - y.min()
    out.update(duration=allt.max() - allt.min(), points_per_stroke=len(x) / len(used),
               size=max(h, w / max(chars, 1)))
    if down > 0:
        out["speed"] = length / down
    if pairs:
        out["interval"] = down / pairs
    if len(pauses):
        out["pauses"] = float(np.mean(pauses))
    if h > 0:
        out["aspect"] = w / h
    if rise > 0:
        out["slant"] = math.degrees(math.atan2(lean, rise))
    return out


def timing(word):
    marks = word["marks"]
    zero = backward = gaps = paced = 0
    delays = set()
    for i in range(1, len(marks)):
        p, d = marks[i]
        if d >= 2 ** 31 or p <= marks[i - 1][0]:
            backward += 1
        elif d == 0:
            zero += 1
        else:
            gaps += d >= 3000
            paced += 1
            delays.add(d)
    fixed = paced >= 5 and len(delays) == 1
    return zero, backward, gaps, fixed


def word_values(word, expected):
    t = times(word)
    content = word["content"][:21]
    chars = len(content) // 2
    v = ink(word, t, range(len(word["strokes"])), chars)
    z, b, g, f = timing(word)
    v["timing"] = z + b + g + f
    texts = [content[2 * k:2 * k + 2] for k in range(chars)]
    counts = [expected.get(c.decode("gbk", "replace"), 0) if c[0] >= 0x81 else 0 for c in texts]
    if chars and all(counts):
        v["strokes"] = sum(1 for s in word["strokes"] if s) - sum(counts)
    else:
        v["strokes"] = math.nan
    v["label"] = v["confidence"] = math.nan  # the recogniser's: taken from the CSV
    return v


def summary(values):
    v = np.array([x for x in values if not math.isnan(x)], dtype=float)
    if not len(v):
        return None
    med = float(np.median(v))
    mad = float(np.median(np.abs(v - med)))
    counts, edges = np.histogram(v, bins=BINS, range=(v.min(), v.max()))
    return dict(count=len(v), mean=float(v.mean()), median=med, mad=mad, min=float(v.min()), max=float(v.max()),
                edges=edges, counts=counts)


def outliers(samples, values, n, by=None):
    """The n samples furthest from the median of `by` (the values themselves unless given)."""
    v = np.array(values, dtype=float)
    r = v if by is None else np.array(by, dtype=float)
    have = ~np.isnan(r)
    med = np.median(r[have])
    mad = np.median(np.abs(r[have] - med))
    scale = 1.4826 * mad
    if not scale > 0:
        dev = np.abs(r[have] - med).mean()
        scale = 1.2533 * dev if dev > 0 else 1.0
    scores = np.abs(r - med) / scale
    order = sorted((i for i in range(len(r)) if have[i] and scores[i] > 0), key=lambda i: (-scores[i], i))
    return [(samples[i], v[i], scores[i]) for i in order[:n]]


def strokes_against_writer(words, values, expected):
    """`strokes` as it is ranked: each boxed character with other boxes in the collection counts their median."""
    boxes = []  # (word, code, strokes with points)
    for i, (w, v) in enumerate(zip(words, values)):
        if math.isnan(v["strokes"]) or not w["segmented"]:
            continue
        strokes = w["strokes"]
        content = w["content"][:21]
        for k, b in enumerate(w["boxes"][:len(content) // 2]):
            own = {s for s in b if 0 <= s < len(strokes) and strokes[s]}
            boxes.append((i, content[2 * k:2 * k + 2], len(own)))
    ranked = [v["strokes"] for v in values]
    by_code = {}
    for i, code, n in boxes:
        by_code.setdefault(code, []).append(n)
    for i, code, n in boxes:
        others = list(by_code[code])
        others.remove(n)
        if others:
            ranked[i] -= float(np.median(others)) - expected[code.decode("gbk")]
    return ranked


class Compare(unittest.TestCase):
    def assertClose(self, got, want, what):
        if want is None or (isinstance(want, float) and math.isnan(want)):
            self.assertIsNone(got, what)
            return
        self.assertIsNotNone(got, what)
        self.assertLessEqual(abs(got - want), 1e-9 * max(abs(want), 1e-300) + 1e-12, f"{what}: {got} != {want}")

    def check_collection(self, index, n_outliers=10):
        doc = stats_json("--outliers", str(n_outliers), index)
        col = doc["collections"][0]
        states = index_entries(index)
        good = exported_words(index)
        expected = col["expected_strokes"]
        counts = col["counts"]
        deleted = sum(1 for s in states if s & 1)
        self.assertEqual(counts["entries"], len(states))
        self.assertEqual(counts["deleted"], deleted)
        self.assertEqual(counts["damaged"], len(states) - deleted - len(good))
        self.assertEqual(col["words"], len(good))
        contents = [w["content"][:21] for w in good]
        self.assertEqual(counts["characters"], sum(len(c) // 2 for c in contents))
        self.assertEqual(counts["distinct_characters"], len({c[2 * k:2 * k + 2] for c in contents
                                                              for k in range(len(c) // 2)}))
        self.assertEqual(counts["points"], sum(sum(len(s) for s in w["strokes"]) for w in good))
        self.assertEqual(counts["strokes"], sum(len(w["strokes"]) for w in good))
        self.assertEqual(counts["segmented"], sum(1 for w in good if w["segmented"]))
        kinds = np.array([timing(w) for w in good]).reshape(-1, 4)
        for k, name in enumerate(["zero_delays", "backward_delays", "gaps", "fixed_pace_words"]):
            self.assertEqual(counts[name], int(kinds[:, k].sum()), name)

        values = [word_values(w, expected) for w in good]
        # The recogniser's own values (label, confidence) are taken from the CSV.
        csv = run("stats", "--csv", index).stdout.decode().splitlines()
        header = csv[0].split(",")
        rows = [r.split(",") for r in csv[1:]]
        self.assertEqual(len(rows), len(values))
        for v, r in zip(values, rows):
            for name in ["label", "confidence"]:
                cell = r[header.index(name)]
                v[name] = float(cell) if cell else math.nan
        for v in values:  # a confidence of boxes, as the proposal's, lies in 0..1
            self.assertTrue(math.isnan(v["confidence"]) or 0 <= v["confidence"] <= 1, v["confidence"])
        samples = [w["idx"] for w in good]
        for name in NAMES:
            got = col["statistics"][name]
            want = summary([v[name] for v in values])
            with self.subTest(statistic=name):
                if want is None:
                    self.assertEqual(got["count"], 0)
                    self.assertIn(name, col["missing"])
                    continue
                self.assertEqual(got["count"], want["count"])
                for key in ["mean", "median", "mad", "min", "max"]:
                    self.assertClose(got[key], want[key], f"{name}.{key}")
                self.assertEqual(got["histogram"]["counts"], want["counts"].tolist())
                np.testing.assert_allclose(got["histogram"]["edges"], want["edges"], rtol=1e-9)
                column = [v[name] for v in values]
                by = strokes_against_writer(good, values, expected) if name == "strokes" else None
                top = outliers(samples, column, n_outliers, by)
                # The same scores in the same order; where two are equal but
                # for rounding either sample may come first.
                got_top = col["outliers"][name]
                self.assertEqual(len(got_top), len(top))
                by_idx = {s: (val, sc) for s, val, sc in outliers(samples, column, len(values), by)}
                for o, (_, value, score) in zip(got_top, top):
                    self.assertClose(o["score"], score, f"{name} outlier score")
                    self.assertClose(o["value"], by_idx[o["idx"]][0], f"{name} outlier value")
                    self.assertClose(o["score"], by_idx[o["idx"]][1], f"{name} outlier's own score")
        return doc


# ---- Collections written here ----

def record(content=b"", strokes=(), marks=None):
    if marks is None:
        total = sum(len(s) for s in strokes)
        marks = [(k, 0 if k == 0 else 10) for k in range(total)]
    out = struct.pack("<B", len(content)) + content
    out += struct.pack("<HHH", sum(len(s) for s in strokes), len(strokes), len(marks))
    out += b"".join(struct.pack("<H", p) for p, _ in marks)
    out += b"".join(struct.pack("<I", d) for _, d in marks)
    for s in strokes:
        out += struct.pack("<H", len(s)) + b"".join(struct.pack("<HH", x, y) for x, y in s)
    return out


def write_collection(folder, name, records, states=None, offsets=None):
    dat, entries = b"", []
    for i, r in enumerate(records):
        off = (offsets or {}).get(i, len(dat))
        entries.append(((states or {}).get(i, 0), i, i, off))
        dat += r
    idx = struct.pack("<i", len(entries)) + b"".join(struct.pack("<Biii", *e) for e in entries)
    with open(os.path.join(folder, name + ".IDX"), "wb") as f:
        f.write(idx)
    with open(os.path.join(folder, name + ".DAT"), "wb") as f:
        f.write(dat)
    return os.path.join(folder, name + ".IDX")


LINE = [(10 + 5 * k, 20 + 2 * k) for k in range(8)]
HOOK = [(50, 10), (48, 30), (46, 50), (60, 52)]


class DamagedAndWrittenCollections(Compare):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_damaged_entries_are_counted_not_valued(self):
        da = "大".encode("gbk")
        good = record(da + "口".encode("gbk"), [LINE, HOOK, LINE[:3]])
        records = [
            good,
            record(da, [LINE]),  # deleted below
            record(da, [HOOK], marks=[(0, 0), (1, 0), (2, 4000), (1, 5)]),  # zero, gap, backward
            record(da, [LINE, LINE], marks=[(k, 0 if k == 0 else 20) for k in range(16)]),  # a fixed pace
            record(da, [[(5, 5)]]),  # one point: no speed, no pauses
            b"",  # its offset outside the data file: damaged
            good[:-6],  # cut short at the end of the file: damaged
        ]
        index = write_collection(self.tmp.name, "Set00000", records, states={1: 1}, offsets={5: 1 << 30})
        doc = self.check_collection(index, n_outliers=3)
        counts = doc["collections"][0]["counts"]
        self.assertEqual((counts["deleted"], counts["damaged"], counts["words"]), (1, 2, 4))
        self.assertEqual(doc["collections"][0]["missing"]["label"], "no boxes")

    def test_an_empty_collection_has_counts_and_no_values(self):
        index = write_collection(self.tmp.name, "Set00000", [])
        col = stats_json(index)["collections"][0]
        self.assertEqual(col["words"], 0)
        self.assertTrue(all(s["count"] == 0 for s in col["statistics"].values()))

    def test_without_the_model_strokes_and_label_are_said_missing(self):
        index = write_collection(self.tmp.name, "Set00000", [record("大".encode("gbk"), [LINE, HOOK])])
        col = stats_json("--no-model", index)["collections"][0]
        self.assertEqual(col["missing"], {"strokes": "no model", "label": "no model", "confidence": "no model"})


class TheDemo(Compare):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.demo = DEMO or make_demo(DEMO_TOOL, os.path.join(cls.tmp.name, "demo"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_number_of_a_set(self):
        self.check_collection(os.path.join(self.demo, "Set00000.IDX"))

    def test_every_number_of_the_complete_words(self):
        self.check_collection(os.path.join(self.demo, "CompleteWord.IDX"))

    def test_the_summary_pools_the_collections(self):
        paths = [os.path.join(self.demo, f"Set0000{k}.IDX") for k in range(4)]
        doc = stats_json(*paths)
        per = [c["statistics"]["duration"] for c in doc["collections"]]
        self.assertEqual(doc["summary"]["statistics"]["duration"]["count"], sum(p["count"] for p in per))
        self.assertEqual(doc["summary"]["words"], sum(c["words"] for c in doc["collections"]))
        by = stats_json("--by", "collection", *paths)["summary"]["statistics"]["duration"]
        self.assertEqual(by["count"], 4)
        self.assertAlmostEqual(by["median"], float(np.median([p["median"] for p in per])), places=9)


# ---- Planted samples ----

def read_collection(index):
    """The entries' records and boxes, from the bytes."""
    base = index[:-4]
    with open(index, "rb") as f:
        idx = f.read()
    with open(base + ".DAT", "rb") as f:
        dat = f.read()
    with open(base + ".SDX", "rb") as f:
        sdx = f.read()
    with open(base + ".SGM", "rb") as f:
        sgm = f.read()
    n = struct.unpack_from("<i", idx)[0]
    words = []
    for i in range(n):
        state, osw, number, off = struct.unpack_from("<Biii", idx, 4 + 13 * i)
        length = dat[off]
        content = dat[off + 1:off + 1 + length]
        at = off + 1 + length
        points, nstrokes, nmarks = struct.unpack_from("<HHH", dat, at)
        at += 6
        mp = list(struct.unpack_from(f"<{nmarks}H", dat, at))
        at += 2 * nmarks
        md = list(struct.unpack_from(f"<{nmarks}I", dat, at))
        at += 4 * nmarks
        strokes = []
        for _ in range(nstrokes):
            k = struct.unpack_from("<H", dat, at)[0]
            at += 2
            pts = struct.unpack_from(f"<{2 * k}H", dat, at)
            at += 4 * k
            strokes.append([(pts[2 * q], pts[2 * q + 1]) for q in range(k)])
        boxes = []
        if 4 + 16 * i + 16 <= len(sdx):
            sgm_at = struct.unpack_from("<i", sdx, 4 + 16 * i + 12)[0]
            count = struct.unpack_from("<i", sgm, sgm_at)[0]
            p = sgm_at + 4
            for _ in range(count):
                ci, top, bottom, left, right, m = struct.unpack_from("<6i", sgm, p)
                p += 24
                boxes.append([ci, top, bottom, left, right, list(struct.unpack_from(f"<{m}i", sgm, p))])
                p += 4 * m
        words.append(dict(state=state, osw=osw, idx=number, content=content, marks=list(zip(mp, md)),
                          strokes=strokes, boxes=boxes))
    return words


def write_planted(folder, words):
    dat, entries, sgm, sdx = b"", [], b"", []
    for w in words:
        entries.append((w["state"], w["osw"], w["idx"], len(dat)))
        dat += record(w["content"], w["strokes"], w["marks"])
        sdx.append((w["osw"], len(sdx), len(sgm)))
        sgm += struct.pack("<i", len(w["boxes"]))
        for ci, top, bottom, left, right, strokes in w["boxes"]:
            sgm += struct.pack("<6i", ci, top, bottom, left, right, len(strokes))
            sgm += b"".join(struct.pack("<i", s) for s in strokes)
    files = {
        "IDX": struct.pack("<i", len(entries)) + b"".join(struct.pack("<Biii", *e) for e in entries),
        "DAT": dat,
        "SDX": struct.pack("<i", len(sdx)) + b"".join(struct.pack("<iiii", 0, *r) for r in sdx),
        "SGM": sgm,
    }
    for ext, data in files.items():
        with open(os.path.join(folder, "CompleteWord." + ext), "wb") as f:
            f.write(data)
    return os.path.join(folder, "CompleteWord.IDX")


def cut_stroke(w, rng):
    """A stroke of at least four points cut in two, the boxes' stroke numbers moved on after it."""
    long = [s for s, st in enumerate(w["strokes"]) if len(st) >= 4]
    if not long:
        return False
    s = rng.choice(long)
    st = w["strokes"][s]
    half = len(st) // 2
    w["strokes"][s:s + 1] = [st[:half], st[half:]]
    for b in w["boxes"]:
        b[5] = sorted([x + (x > s) for x in b[5]] + ([s + 1] if s in b[5] else []))
    return True


def slow_down(w, rng):
    w["marks"] = [(p, d * 5) for p, d in w["marks"]]
    return True


def shrink(w, rng):
    """The ink shrunk to a fifth of its size into the pad's top left corner."""
    pts = [p for s in w["strokes"] for p in s]
    if not pts:
        return False
    x0, y0 = min(p[0] for p in pts), min(p[1] for p in pts)
    w["strokes"] = [[(2 + (x - x0) // 5, 2 + (y - y0) // 5) for x, y in s] for s in w["strokes"]]
    for b in w["boxes"]:
        b[1:5] = [2 + (b[1] - y0) // 5, 2 + (b[2] - y0) // 5, 2 + (b[3] - x0) // 5, 2 + (b[4] - x0) // 5]
    return True


def share_in_top(ranking, planted, total):
    top = {o["idx"] for o in ranking[:max(1, total * 2 // 100)]}
    return sum(1 for i in planted if i in top) / len(planted)


class PlantedSamples(unittest.TestCase):
    """A copy of the demo's CompleteWord with 1 % of its words spoiled per kind."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        demo = DEMO or make_demo(DEMO_TOOL, os.path.join(cls.tmp.name, "demo"))
        words = read_collection(os.path.join(demo, "CompleteWord.IDX"))
        base = stats_json("--outliers", "0", os.path.join(demo, "CompleteWord.IDX"))["collections"][0]
        expected = base["expected_strokes"]
        rng = random.Random(31)
        free = list(range(len(words)))
        rng.shuffle(free)
        n = max(1, len(words) // 100)

        def judged(w):  # every character's count known: the words `strokes` has a value for
            chars = [w["content"][2 * k:2 * k + 2] for k in range(len(w["content"]) // 2)]
            return chars and all(c[0] >= 0x81 and expected.get(c.decode("gbk", "replace")) for c in chars)

        pool = sorted({w["content"] for w in words})

        def swaps(mine):  # texts of as many characters, each in its place another one
            return [c for c in pool if len(c) == len(mine) and all(
                c[k:k + 2] != mine[k:k + 2] for k in range(0, len(c), 2))]

        cls.planted = {}
        cls.skipped = []
        for kind, spoil, fits in [("strokes", cut_stroke, judged), ("duration", slow_down, None),
                                  ("size", shrink, None), ("label", None, lambda w: len(w["boxes"]) > 0 and swaps(w["content"]))]:
            chosen = [i for i in free if fits is None or fits(words[i])][:n]
            if len(chosen) < n:
                cls.skipped.append(kind)
                continue
            picked = []
            for i in chosen:
                if spoil is None or spoil(words[i], rng):
                    picked.append(i)
            free = [i for i in free if i not in set(chosen)]
            cls.planted[kind] = picked
        for i in cls.planted.get("label", []):
            words[i]["content"] = rng.choice(swaps(words[i]["content"]))
        cls.index = write_planted(cls.tmp.name, words)
        cls.doc = stats_json("--outliers", str(len(words)), cls.index)["collections"][0]
        cls.total = len(words)
        cls.idx_of = [w["idx"] for w in words]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_each_kind_is_in_the_top_of_its_ranking(self):
        for kind, stats in [("strokes", ["strokes"]), ("duration", ["duration", "speed"]), ("size", ["size"]),
                            ("label", ["label"])]:
            if kind not in self.planted:
                print(f"planted {kind}: the demo has no words to plant it in", file=sys.stderr)
                continue
            with self.subTest(kind=kind):
                shares = {s: share_in_top(self.doc["outliers"][s], [self.doc_idx(i) for i in self.planted[kind]],
                                          self.total) for s in stats}
                print(f"planted {kind}: {len(self.planted[kind])} words, share in the top 2 %: {shares}",
                      file=sys.stderr)
                self.assertGreaterEqual(max(shares.values()), 0.95, shares)

    def doc_idx(self, i):
        return self.idx_of[i]


if __name__ == "__main__":
    TOOL, DEMO_TOOL = sys.argv[1], sys.argv[2]
    DEMO = os.environ.get("VIRKO_DEMO")
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
