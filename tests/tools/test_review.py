#!/usr/bin/env python3
"""virkotool review: the queue of a copy of the demo's CompleteWord with planted
faults ranked against validate --recognize, and the decisions and errata files.

The planted copy is written from the byte layouts (test_stats' reader and
writer): 1 % of the words get one character swapped for a character of
another shape, 1 % get two neighbouring boxes' cut moved (merged into one
box but a stroke, or split half way).

usage: test_review.py VIRKOTOOL VIRKODEMO [TEST...]
VIRKO_DEMO=FOLDER: a demo to use instead of the one made from the test fixtures.
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_demo import make_demo  # noqa: E402
from test_stats import read_collection, write_planted  # noqa: E402

TOOL = DEMO_TOOL = DEMO = None


def run(*args, check=True):
    p = subprocess.run([TOOL, *args], capture_output=True, timeout=900)
    if check and p.returncode != 0:
        raise AssertionError(f"{args}: {p.returncode} {p.stderr.decode()}")
    return p


def rect_of(word, strokes):
    pts = [p for s in strokes for p in word["strokes"][s]]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return min(ys), max(ys), min(xs), max(xs)


def move_cut(word, k, strokes_k, strokes_next):
    a, b = word["boxes"][k], word["boxes"][k + 1]
    a[5], b[5] = sorted(strokes_k), sorted(strokes_next)
    a[1:5] = rect_of(word, a[5])
    b[1:5] = rect_of(word, b[5])


def merge(word, k):
    """Box k takes every stroke of box k + 1 but its last."""
    a, b = word["boxes"][k][5], word["boxes"][k + 1][5]
    if len(b) < 2:
        return False
    move_cut(word, k, a + b[:-1], b[-1:])
    return True


def split(word, k):
    """Box k gives its later half to box k + 1."""
    a, b = word["boxes"][k][5], word["boxes"][k + 1][5]
    if len(a) < 2:
        return False
    half = len(a) // 2
    move_cut(word, k, a[:half], a[half:] + b)
    return True


def plant(words, rng):
    """Spoils 1 % of the words' labels and 1 % of their boxes; returns {kind: [entry]}."""
    n = max(1, len(words) // 100)
    # Each character's usual stroke count, from its boxes: another shape is one of another count.
    counts = {}
    for w in words:
        for k, box in enumerate(w["boxes"]):
            counts.setdefault(w["content"][2 * k:2 * k + 2], []).append(len(box[5]))
    usual = {c: sorted(v)[len(v) // 2] for c, v in counts.items() if c[0] >= 0x81}
    chars = sorted(usual)
    order = list(range(len(words)))
    rng.shuffle(order)
    planted = {"label": [], "boxes": []}
    for i in order:
        w = words[i]
        if len(planted["label"]) < n and w["boxes"]:
            k = rng.randrange(len(w["content"]) // 2)
            mine = w["content"][2 * k:2 * k + 2]
            other = [c for c in chars if mine in usual and usual[c] != usual[mine]]
            if other:
                w["content"] = w["content"][:2 * k] + rng.choice(other) + w["content"][2 * k + 2:]
                planted["label"].append(i)
                continue
        if len(planted["boxes"]) < n and len(w["boxes"]) >= 2:
            k = rng.randrange(len(w["boxes"]) - 1)
            if (merge if rng.random() < 0.5 else split)(w, k):
                planted["boxes"].append(i)
    return planted


def precision_recall(ranked, planted, total):
    """Precision among the first 1 % of the words, recall within the first 5 %."""
    first, five = ranked[:max(1, total // 100)], set(ranked[:max(1, total * 5 // 100)])
    precision = sum(1 for e in first if e in planted) / max(1, len(first))
    recall = sum(1 for e in planted if e in five) / len(planted)
    return precision, recall


class PlantedCopy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        demo = DEMO or make_demo(DEMO_TOOL, os.path.join(cls.tmp.name, "demo"))
        words = read_collection(os.path.join(demo, "CompleteWord.IDX"))
        cls.total = len(words)
        cls.planted = plant(words, random.Random(32))
        cls.index = write_planted(cls.tmp.name, words)
        cls.words = words
        cls.validated = json.loads(run("validate", "--recognize", "--json", "--all-findings", "--jobs", "4", cls.index,
                                       check=False).stdout)["collections"][0]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_queue_ranks_the_planted_faults_first_and_beats_validate(self):
        n = self.total // 100
        self.assertEqual([len(v) for v in self.planted.values()], [n, n])
        planted = set(self.planted["label"]) | set(self.planted["boxes"])
        q = json.loads(run("review", "--json", "--jobs", "4", self.index).stdout)
        self.assertEqual(q["words"], self.total)
        ranked = [it["entry"] for it in q["items"]]
        self.assertEqual([it["rank"] for it in q["items"]], list(range(1, len(ranked) + 1)))
        scores = [it["score"] for it in q["items"]]
        self.assertEqual(scores, sorted(scores, reverse=True))
        precision, recall = precision_recall(ranked, planted, self.total)
        per_kind = {k: precision_recall(ranked, set(v), self.total)[1] for k, v in self.planted.items()}

        # validate --recognize alone: the words it has a label finding of, in entry order (it ranks nothing).
        flagged = sorted({f["entry"] for f in self.validated["findings"] if f["check"] == "rec.label"})
        v_precision, v_recall5 = precision_recall(flagged, planted, self.total)
        v_recall = sum(1 for e in planted if e in set(flagged)) / len(planted)
        print(f"planted {len(planted)} of {self.total}: review precision in the first 1 % {precision:.3f}, "
              f"recall within 5 % {recall:.3f} (labels {per_kind['label']:.3f}, boxes {per_kind['boxes']:.3f}); "
              f"validate --recognize: {len(flagged)} words flagged, precision in its first 1 % {v_precision:.3f}, "
              f"recall within 5 % {v_recall5:.3f}, recall of all it flags {v_recall:.3f}", file=sys.stderr)
        self.assertGreaterEqual(precision, 0.8)
        self.assertGreaterEqual(recall, 0.9)
        self.assertGreater(precision, v_precision)
        self.assertGreater(recall, v_recall5)
        # The planted faults are queued for the reason planted.
        by_entry = {it["entry"]: {r["kind"] for r in it["reasons"]} for it in q["items"]}
        for kind, reasons in [("label", {"label"}), ("boxes", {"boxes", "label"})]:
            found = [e for e in self.planted[kind] if by_entry.get(e, set()) & reasons]
            self.assertGreaterEqual(len(found), 0.9 * len(self.planted[kind]), kind)

    def test_validate_gives_each_boxs_candidates_that_its_findings_rest_on(self):
        boxes = self.validated["boxes"]
        self.assertEqual(len(boxes), sum(len(w["boxes"]) for w in self.words))  # the demo's characters are all known
        self.assertEqual([(b["entry"], b["box"]) for b in boxes],
                         [(e, k) for e, w in enumerate(self.words) for k in range(len(w["boxes"]))])
        findings = {(f["entry"], f["message"]) for f in self.validated["findings"] if f["check"] == "rec.label"}
        missed = set()
        for b in boxes:
            w = self.words[b["entry"]]
            self.assertEqual(b["text"], w["content"][2 * b["box"]:2 * b["box"] + 2].decode("gbk"))
            scores = [s for _, s in b["candidates"]]
            self.assertEqual(len(scores), 10)
            self.assertEqual(scores, sorted(scores, reverse=True))
            if b["text"] not in [c for c, _ in b["candidates"]]:
                missed.add(b["entry"])
        self.assertEqual(missed, {e for e, _ in findings})


class Decisions(unittest.TestCase):
    """The decisions file beside a collection, and the errata made from it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.demo = DEMO or make_demo(DEMO_TOOL, os.path.join(self.tmp.name, "demo"))
        self.index = os.path.join(self.demo, "DemoWord.IDX")
        self.decisions = self.index + "-review.jsonl"

    def tearDown(self):
        if os.path.exists(self.decisions) and DEMO:
            os.remove(self.decisions)
        self.tmp.cleanup()

    def write(self, lines):
        with open(self.decisions, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))

    def test_errata_are_each_entrys_last_decision_that_changes_something(self):
        self.write([
            json.dumps({"entry": 3, "idx": 4, "category": "label", "before": "你好", "after": "你们", "reasons": ["label"]}),
            json.dumps({"entry": 1, "idx": 2, "category": "fine", "before": "大", "after": "大", "reasons": []}),
            json.dumps({"entry": 5, "idx": 6, "category": "remove", "before": "口", "after": "口", "reasons": ["size"]}),
            json.dumps({"entry": 3, "idx": 4, "category": "ambiguous", "before": "你好", "after": "你好",
                        "reasons": ["label", "timing"]}),
            json.dumps({"entry": 7, "idx": 8, "category": "segmentation", "before": "人口", "after": "人口",
                        "reasons": ["boxes"]}),
        ])
        lines = run("review", "--errata", self.index).stdout.decode().splitlines()
        got = [json.loads(line) for line in lines]
        name = os.path.basename(self.index)
        self.assertEqual(got, [
            {"collection": name, "idxNumber": 4, "entry": 3, "category": "ambiguous", "before": "你好", "after": "你好",
             "reasons": ["label", "timing"]},
            {"collection": name, "idxNumber": 6, "entry": 5, "category": "remove", "before": "口", "after": None,
             "reasons": ["size"]},
            {"collection": name, "idxNumber": 8, "entry": 7, "category": "segmentation", "before": "人口",
             "after": "人口", "reasons": ["boxes"]},
        ])

    def test_no_decisions_no_errata(self):
        p = run("review", "--errata", self.index)
        self.assertEqual(p.stdout, b"")
        self.assertFalse(os.path.exists(self.decisions))

    def test_a_damaged_decisions_file_is_said_and_left_as_it_is(self):
        good = json.dumps({"entry": 3, "idx": 4, "category": "fine", "before": "a", "after": "a", "reasons": []})
        for bad in ['{"entry": 3}', '{"entry": -1, "idx": 0, "category": "fine", "before": "", "after": "", "reasons": []}',
                    good.replace("fine", "maybe"), good[:-1], good + " 1", good.replace('"a"', '"\\ud800"', 1),
                    good.replace('"reasons": []', '"reasons": [1]'), good.replace('"entry": 3', '"entry": 1e3')]:
            with self.subTest(bad=bad):
                self.write([good, bad])
                with open(self.decisions, "rb") as f:
                    before = f.read()
                for args in [("--errata",), ("--json", "--no-model")]:
                    p = run("review", *args, self.index, check=False)
                    self.assertEqual(p.returncode, 1, p.stderr)
                    self.assertIn("2", p.stderr.decode())  # the line
                    self.assertEqual(p.stdout, b"")
                with open(self.decisions, "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_the_queue_shows_each_items_last_decision(self):
        q = json.loads(run("review", "--json", os.path.join(self.demo, "CompleteWord.IDX"), "--no-model").stdout)
        self.assertGreater(len(q["items"]), 2)
        first, second = q["items"][0], q["items"][1]
        self.assertTrue(all(it["decision"] is None for it in q["items"]))
        self.assertTrue(all(r["kind"] in ("strokes", "timing", "size") for it in q["items"] for r in it["reasons"]))
        path = os.path.join(self.demo, "CompleteWord.IDX-review.jsonl")
        try:
            with open(path, "w", encoding="utf-8") as f:
                for it, cat in [(first, "label"), (second, "fine"), (first, "remove")]:
                    f.write(json.dumps({"entry": it["entry"], "idx": it["idx"], "category": cat, "before": it["text"],
                                        "after": it["text"], "reasons": []}) + "\n")
            q = json.loads(run("review", "--json", os.path.join(self.demo, "CompleteWord.IDX"), "--no-model").stdout)
            self.assertEqual(q["decided"], 2)
            self.assertEqual(q["items"][0]["decision"]["category"], "remove")
            self.assertEqual(q["items"][1]["decision"]["category"], "fine")
        finally:
            os.remove(path)


if __name__ == "__main__":
    TOOL, DEMO_TOOL = sys.argv[1], sys.argv[2]
    DEMO = os.environ.get("VIRKO_DEMO")
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
