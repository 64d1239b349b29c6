#!/usr/bin/env python3
"""virkotool segment and validate --recognize on the demo virkodemo writes
from the stroke fixtures, with the installed recognition model; the files are
read back with the layouts of test_virkotool.

usage: test_recognition_tools.py PATH/TO/virkotool PATH/TO/virkodemo [unittest options]
"""
import hashlib
import json
import re
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from fixture_demo import make_demo

TOOL = None
VIRKODEMO = None


def read_blocks(sdx_path, sgm_path):
    """Per record of the SDX: the stroke lists of its block's characters."""
    with open(sdx_path, "rb") as f:
        sdx = f.read()
    with open(sgm_path, "rb") as f:
        sgm = f.read()
    count, = struct.unpack_from("<i", sdx, 0)
    assert len(sdx) == 4 + 16 * count
    out = []
    for k in range(count):
        reserved, _, ordinal, offset = struct.unpack_from("<iiii", sdx, 4 + 16 * k)
        assert (reserved, ordinal) == (0, k)
        n, = struct.unpack_from("<i", sgm, offset)
        pos, groups = offset + 4, []
        for _ in range(n):
            _, _, _, _, _, m = struct.unpack_from("<6i", sgm, pos)
            groups.append(list(struct.unpack_from("<%di" % m, sgm, pos + 24)))
            pos += 24 + 4 * m
        out.append(groups)
    return out


def digest(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        if os.path.isdir(os.path.join(folder, name)):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


class RecognitionToolsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.demo = os.path.join(cls.tmp.name, "demo")
        make_demo(VIRKODEMO, cls.demo)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=self.tmp.name)

    def run_tool(self, *args):
        p = subprocess.run([TOOL, *args], capture_output=True, timeout=600)
        return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")

    def copy(self, stem, exts=(".IDX", ".DAT", ".SDX", ".SGM"), entries=None):
        """The collection in a folder of the test's own; with `entries`, only its first ones."""
        for ext in exts:
            shutil.copy(os.path.join(self.demo, stem + ext), self.dir)
        if entries is not None:
            for ext, record in ((".IDX", 13), (".SDX", 16)):
                if ext not in exts:
                    continue
                with open(os.path.join(self.dir, stem + ext), "r+b") as f:
                    f.write(struct.pack("<i", entries))
                    f.truncate(4 + record * entries)
        return os.path.join(self.dir, stem + ".IDX")

    def entries(self, index):
        """(datOffset, text) of each entry."""
        with open(index, "rb") as f:
            idx = f.read()
        with open(index[:-4] + ".DAT", "rb") as f:
            dat = f.read()
        out = []
        for k in range(struct.unpack_from("<i", idx, 0)[0]):
            off, = struct.unpack_from("<i", idx, 4 + 13 * k + 9)
            out.append((off, dat[off + 1:off + 1 + dat[off]].decode("gbk")))
        return out

    def retext(self, index, entry, text):
        """Gives an entry another text of the same length."""
        off, old = self.entries(index)[entry]
        new = text.encode("gbk")
        self.assertEqual(len(new), len(old.encode("gbk")))
        with open(index[:-4] + ".DAT", "r+b") as f:
            f.seek(off + 1)
            f.write(new)

    def findings(self, index, *args):
        rc, out, err = self.run_tool("validate", "--json", "--recognize", *args, index)
        self.assertIn(rc, (0, 1), err)
        return [(f["entry"], f["check"], f["message"]) for f in json.loads(out)["collections"][0]["findings"]]

    def test_segment_writes_proposals_that_match_the_true_boxes(self):
        index = self.copy("CompleteWord", entries=300)
        before = digest(self.dir)
        out = os.path.join(self.dir, "proposed")
        rc, stdout, err = self.run_tool("segment", "--out", out, index, os.path.join(self.demo, "DemoWord.IDX"))
        self.assertEqual(rc, 0, stdout + err)
        self.assertEqual(digest(self.dir), before, "nothing beside the collections changes")
        self.assertEqual(sorted(os.listdir(out)), ["CompleteWord.SDX", "CompleteWord.SGM", "DemoWord.SDX",
                                                   "DemoWord.SGM"])
        self.assertIn("300 words segmented", stdout)
        self.assertNotIn("candidates", stdout)
        # Asking for the count changes what is said, not what is written.
        reported = os.path.join(self.dir, "reported")
        rc, said, err = self.run_tool("segment", "--report", "--jobs", "3", "--out", reported, index)
        self.assertEqual(rc, 0, said + err)
        self.assertRegex(said, r"300 words segmented into .*, \d+ with every character among the first candidates")
        for ext in (".SDX", ".SGM"):
            with open(os.path.join(out, "CompleteWord" + ext), "rb") as a, \
                    open(os.path.join(reported, "CompleteWord" + ext), "rb") as b:
                self.assertEqual(a.read(), b.read())
        truth = read_blocks(os.path.join(self.dir, "CompleteWord.SDX"), os.path.join(self.dir, "CompleteWord.SGM"))
        proposed = read_blocks(os.path.join(out, "CompleteWord.SDX"), os.path.join(out, "CompleteWord.SGM"))
        self.assertEqual(len(proposed), len(truth))
        same = sum(1 for p, t in zip(proposed, truth) if p == t)
        self.assertGreaterEqual(same / len(truth), 0.95, "%d of %d words" % (same, len(truth)))
        # The proposed files, put beside their collection, pass every check.
        for ext in (".IDX", ".DAT"):
            shutil.copy(index[:-4] + ext, out)
        rc, stdout, _ = self.run_tool("validate", os.path.join(out, "CompleteWord.IDX"))
        self.assertEqual(rc, 0, stdout)
        self.assertIn("0 errors, 0 warnings", stdout)

    def test_segment_report_lists_the_words_by_confidence_lowest_first(self):
        index = self.copy("CompleteWord", entries=60)
        plain = os.path.join(self.dir, "plain")
        rc, stdout, err = self.run_tool("segment", "--report", "--out", plain, index)
        self.assertEqual(rc, 0, stdout + err)
        lines = stdout.splitlines()
        # The summary line first, as it always was; the list after it.
        self.assertRegex(lines[0], r"60 words segmented into .*, \d+ with every character among the first "
                                   r"candidates, 0 that cannot be decoded given empty blocks$")
        self.assertTrue(lines[1].startswith("words by the confidence of their proposal, lowest first"))
        rows = [line.strip().split("\t") for line in lines[2:]]
        self.assertEqual(len(rows), 60)
        confidences = [float(r[2]) for r in rows]
        self.assertEqual(confidences, sorted(confidences))
        self.assertEqual(sorted(int(r[0]) for r in rows), list(range(60)))
        for r in rows:
            boxes = [float(b) for b in r[3].split()]
            self.assertEqual(len(boxes), len(r[1]))  # one per character of the text
            self.assertAlmostEqual(min(boxes), float(r[2]), places=3)
            self.assertTrue(all(0 <= b <= 1 for b in boxes))

        as_json = os.path.join(self.dir, "json")
        rc, out, err = self.run_tool("segment", "--json", "--jobs", "3", "--out", as_json, index)
        self.assertEqual(rc, 0, out + err)
        collection = json.loads(out)["collections"][0]
        self.assertEqual((collection["words"], collection["undecodable"]), (60, 0))
        self.assertEqual(collection["found"], int(re.search(r"(\d+) with every", lines[0]).group(1)))
        proposals = collection["proposals"]
        self.assertEqual([(p["idxNumber"], p["text"], "%.3f" % p["confidence"], " ".join("%.3f" % b for b in p["boxes"]))
                          for p in proposals], [(int(r[0]), r[1], r[2], r[3]) for r in rows])
        # What is written does not depend on the report.
        for ext in (".SDX", ".SGM"):
            with open(os.path.join(plain, "CompleteWord" + ext), "rb") as a, \
                    open(os.path.join(as_json, "CompleteWord" + ext), "rb") as b:
                self.assertEqual(a.read(), b.read())

    def test_segment_writes_only_into_a_new_folder(self):
        index = os.path.join(self.demo, "DemoWord.IDX")
        before = digest(self.demo)
        for args in (("--out", self.demo, index),                              # beside the collection
                     ("--out", self.dir, "--model", os.path.join(self.dir, "none.model"), index),
                     ("--out", self.dir), ("--jobs", "0", "--out", self.dir, index), (index,)):
            with self.subTest(args=args):
                rc, _, err = self.run_tool("segment", *args)
                self.assertEqual(rc, 2)
                self.assertTrue(err)
        self.assertEqual(digest(self.demo), before)
        with open(os.path.join(self.dir, "mine"), "w") as f:
            f.write("x")
        rc, _, err = self.run_tool("segment", "--out", self.dir, index)
        self.assertEqual(rc, 2)
        self.assertIn("not empty", err)
        self.assertEqual(os.listdir(self.dir), ["mine"])

    def test_a_wrong_label_is_told_per_character(self):
        index = self.copy("CompleteWord", entries=24)
        texts = [t for _, t in self.entries(index)]
        k = texts.index("二十")
        other = texts.index("人人")
        self.assertEqual([f for f in self.findings(index) if f[0] in (k, other)], [])
        self.retext(index, k, "十二")
        found = [f for f in self.findings(index) if f[0] in (k, other)]
        self.assertEqual([(e, c) for e, c, _ in found], [(k, "rec.label"), (k, "rec.label")])
        self.assertTrue(found[0][2].startswith("第1个字“十”不在识别器对它的笔划给出的前10个候选中"), found[0][2])
        self.assertTrue(found[1][2].startswith("第2个字“二”"), found[1][2])

    def test_an_unsegmented_word_no_split_reads_is_told(self):
        index = self.copy("DemoWord", (".IDX", ".DAT"))
        texts = [t for _, t in self.entries(index)]
        k = texts.index("二十")
        self.assertEqual([f for f in self.findings(index) if f[0] == k], [])
        self.retext(index, k, "大口")
        self.assertEqual([(e, c) for e, c, _ in self.findings(index) if e == k], [(k, "rec.split")])

    def test_recognize_usage(self):
        index = os.path.join(self.demo, "DemoWord.IDX")
        self.assertEqual(self.run_tool("validate", "--model", "x.model", index)[0], 2)  # --model needs --recognize
        rc, _, err = self.run_tool("validate", "--recognize", "--model", os.path.join(self.dir, "no.model"), index)
        self.assertEqual(rc, 2)
        self.assertIn("no.model", err)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    VIRKODEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
