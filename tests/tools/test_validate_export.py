#!/usr/bin/env python3
"""virkotool validate and export against collections packed here from the byte
layouts, with readers of our own for what export writes.

usage: test_validate_export.py PATH/TO/virkotool PATH/TO/virkodemo [unittest options]
"""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_virkotool as layout  # noqa: E402
from test_virkotool import WO, ZHONG, collection, idx_bytes, record, sgm_word  # noqa: E402

from fixture_demo import make_demo

TOOL = None
VIRKODEMO = None
INK = "{http://www.w3.org/2003/InkML}"
XML_ID = "{http://www.w3.org/XML/1998/namespace}id"


def sdx_records(records, count=None):
    """records: list of (reserved, osw, ordinal, sgmOffset)."""
    out = struct.pack("<i", len(records) if count is None else count)
    return out + b"".join(struct.pack("<iiii", *r) for r in records)


class Segmented:
    """A segmented collection: words with their boxes, and the bytes to damage."""

    def __init__(self, words, blocks, states=None):
        self.idx, self.dat = collection(words, states=states)
        self.sgm = b""
        self.sdx_recs = []
        for k, b in enumerate(blocks):
            self.sdx_recs.append((0, k, k, len(self.sgm)))
            self.sgm += b
        self.sdx_count = None
        self.words = words

    def offset(self, entry):
        return struct.unpack_from("<i", self.idx, 4 + 13 * entry + 9)[0]

    def write(self, folder, stem="TrainWord"):
        files = {".IDX": self.idx, ".DAT": self.dat, ".SDX": sdx_records(self.sdx_recs, self.sdx_count),
                 ".SGM": self.sgm}
        for ext, data in files.items():
            with open(os.path.join(folder, stem + ext), "wb") as f:
                f.write(data)
        return os.path.join(folder, stem + ".IDX")


def two_words():
    """Two clean segmented words: 我们 with three strokes, 中国人 with three."""
    words = [record(WO, [[(10, 10), (20, 20)], [(30, 30)], [(60, 60), (70, 70)]]),
             record(ZHONG, [[(5, 5)], [(40, 40), (45, 45)], [(80, 80)]])]
    blocks = [sgm_word([(0, 0, 35, 0, 35, [0, 1]), (1, 50, 80, 50, 80, [2])]),
              sgm_word([(0, 0, 10, 0, 10, [0]), (1, 30, 50, 30, 50, [1]), (2, 75, 85, 75, 85, [2])])]
    return Segmented(words, blocks)


def patch(data, at, fmt, *values):
    data = bytearray(data)
    struct.pack_into(fmt, data, at, *values)
    return bytes(data)


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, *args):
        p = subprocess.run([TOOL, *args], capture_output=True, timeout=120)
        return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")

    def validate(self, *args, code=None):
        rc, out, err = self.run_tool("validate", "--json", *args)
        if code is not None:
            self.assertEqual(rc, code, out + err)
        return json.loads(out)

    def findings(self, path, *args):
        doc = self.validate(path, *args)
        [col] = doc["collections"]
        return col["findings"]

    def hashes(self, folder):
        out = {}
        for root, _, files in os.walk(folder):
            for n in files:
                with open(os.path.join(root, n), "rb") as f:
                    out[os.path.relpath(os.path.join(root, n), folder)] = hashlib.sha256(f.read()).hexdigest()
        return out


class ValidateTest(ToolCase):
    def test_a_sound_collection_has_no_findings(self):
        path = two_words().write(self.dir)
        doc = self.validate(path, code=0)
        self.assertEqual(doc, {"collections": [{"index": path, "entries": 2, "findings": [], "omitted": {}}]})
        rc, out, _ = self.run_tool("validate", path)
        self.assertEqual((rc, out), (0, path + ": 2 entries, 0 errors, 0 warnings\n"))

    def test_the_summary_counts_in_the_singular_and_the_plural(self):
        one = two_words()
        one = Segmented(one.words[:1], [sgm_word([(0, 0, 35, 0, 35, [0, 1]), (1, 50, 80, 50, 80, [2])])])
        path = one.write(self.dir, "OneWord")
        rc, out, _ = self.run_tool("validate", path)
        self.assertEqual((rc, out), (0, path + ": 1 entry, 0 errors, 0 warnings\n"))
        # Its data cut short: the record runs past the end, one error.
        dat = path[:-4] + ".DAT"
        with open(dat, "rb") as f:
            data = f.read()
        with open(dat, "wb") as f:
            f.write(data[:-3])
        rc, out, _ = self.run_tool("validate", path)
        self.assertEqual((rc, out.splitlines()[-1]), (1, path + ": 1 entry, 1 error, 0 warnings"))

    def test_each_kind_of_damage_is_found_at_its_place(self):
        base = two_words()
        off1 = base.offset(1)
        rec1 = len(base.words[1])
        # record 1: 中国人 (6 bytes): marks start at off1 + 7 + 6, strokes after the marks
        marks1 = off1 + 13
        block1 = len(base.sgm) - len(sgm_word([(0, 0, 10, 0, 10, [0]), (1, 30, 50, 30, 50, [1]),
                                               (2, 75, 85, 75, 85, [2])]))
        char1 = block1 + 4 + 24 + 4  # block 1's second character

        def idx(s, f):
            s.idx = f(s.idx)

        def dat(s, f):
            s.dat = f(s.dat)

        def word1(s, rec):
            s.dat = s.dat[:off1] + rec

        def block(s, b):
            s.sgm = s.sgm[:block1] + b

        def sdx(s, k, r):
            s.sdx_recs[k] = r

        cases = [
            # name, damage, (entry, file, offset, severity, check)
            ("count beyond the entries", lambda s: idx(s, lambda b: patch(b, 0, "<i", 3)),
             (None, "IDX", 0, "error", "idx.count")),
            ("negative count", lambda s: idx(s, lambda b: patch(b, 0, "<i", -1)),
             (None, "IDX", 0, "error", "idx.count")),
            ("bytes after the entries", lambda s: idx(s, lambda b: b + b"\0\0"),
             (None, "IDX", 4 + 26, "warning", "idx.tail")),
            ("idx number not its position", lambda s: idx(s, lambda b: patch(b, 4 + 13 + 5, "<i", 7)),
             (1, "IDX", 4 + 13 + 5, "error", "idx.number")),
            ("state bits 4-7", lambda s: idx(s, lambda b: patch(b, 4 + 13, "<B", 0x21)),
             (1, "IDX", 4 + 13, "error", "idx.state")),
            ("offset outside the data file", lambda s: idx(s, lambda b: patch(b, 4 + 13 + 9, "<i", 99999)),
             (1, "IDX", 4 + 13 + 9, "error", "idx.offset")),
            ("negative offset", lambda s: idx(s, lambda b: patch(b, 4 + 13 + 9, "<i", -3)),
             (1, "IDX", 4 + 13 + 9, "error", "idx.offset")),
            ("record cut short", lambda s: dat(s, lambda b: b[:-3]),
             (1, "DAT", off1, "error", "dat.incomplete")),
            ("content over the capacity", lambda s: word1(s, record(b"x" * 22, [[(1, 1)]])),
             (1, "DAT", off1, "error", "dat.capacity")),
            ("stroke over the capacity", lambda s: word1(s, record(ZHONG, [[(i, i) for i in range(201)]], marks=[])),
             (1, "DAT", off1, "error", "dat.capacity")),
            ("content not GBK", lambda s: word1(s, record(b"\xd6\xd0\xff\xff", [[(5, 5)], [(40, 40)], [(80, 80)]])),
             (1, "DAT", off1 + 1, "error", "dat.gbk")),
            ("point count differs", lambda s: dat(s, lambda b: patch(b, off1 + 7, "<H", 9)),
             (1, "DAT", off1 + 7, "warning", "dat.points")),
            ("marks not ascending", lambda s: dat(s, lambda b: patch(b, marks1 + 2, "<H", 0)),
             (1, "DAT", marks1 + 2, "error", "dat.marks.order")),
            ("mark beyond the points", lambda s: dat(s, lambda b: patch(b, marks1 + 6, "<H", 4)),
             (1, "DAT", marks1 + 6, "error", "dat.marks.range")),
            ("sdx count beyond its records", lambda s: setattr(s, "sdx_count", 5),
             (None, "SDX", 0, "error", "sdx.size")),
            ("sdx reserved field", lambda s: sdx(s, 1, (9, 1, 1, block1)),
             (1, "SDX", 4 + 16, "error", "sdx.reserved")),
            ("sdx ordinal", lambda s: sdx(s, 1, (0, 1, 4, block1)),
             (1, "SDX", 4 + 16 + 8, "error", "sdx.ordinal")),
            ("sdx osw number", lambda s: sdx(s, 1, (0, 3, 1, block1)),
             (1, "SDX", 4 + 16 + 4, "warning", "sdx.osw")),
            ("sgm offset outside", lambda s: sdx(s, 1, (0, 1, 1, 5000)),
             (1, "SDX", 4 + 16 + 12, "error", "sgm.offset")),
            ("character count", lambda s: block(s, sgm_word([(0, 0, 10, 0, 10, [0]), (1, 30, 85, 30, 85, [1, 2])])),
             (1, "SGM", block1, "error", "sgm.chars")),
            ("character index", lambda s: block(s, sgm_word([(0, 0, 10, 0, 10, [0]), (5, 30, 50, 30, 50, [1]),
                                                            (2, 75, 85, 75, 85, [2])])),
             (1, "SGM", char1, "error", "sgm.index")),
            ("stroke the word has not", lambda s: block(s, sgm_word([(0, 0, 10, 0, 10, [0]), (1, 30, 50, 30, 50, [1, 3]),
                                                                    (2, 75, 85, 75, 85, [2])])),
             (1, "SGM", char1 + 24, "error", "sgm.stroke.range")),
            ("strokes repeated", lambda s: block(s, sgm_word([(0, 0, 10, 0, 10, [0]), (1, 30, 50, 30, 50, [1, 1]),
                                                             (2, 75, 85, 75, 85, [2])])),
             (1, "SGM", char1 + 24, "error", "sgm.stroke.order")),
            ("box without its stroke", lambda s: block(s, sgm_word([(0, 0, 10, 0, 10, [0]), (1, 60, 70, 60, 70, [1]),
                                                                   (2, 75, 85, 75, 85, [2])])),
             (1, "SGM", char1, "error", "sgm.box")),
            ("block cut short", lambda s: setattr(s, "sgm", s.sgm[:-6]),
             (1, "SGM", len(base.sgm) - 24 - 4, "error", "sgm.truncated")),
            ("bytes after the last block", lambda s: setattr(s, "sgm", s.sgm + b"\1\2\3"),
             (None, "SGM", len(base.sgm), "warning", "sgm.tail")),
        ]
        for name, damage, (entry, file, offset, severity, check) in cases:
            with self.subTest(name):
                s = two_words()
                damage(s)
                path = s.write(self.dir)
                doc = self.validate(path, code=1 if severity == "error" else 0)
                found = [(f["entry"], f["file"], f["offset"], f["severity"], f["check"])
                         for f in doc["collections"][0]["findings"]]
                self.assertIn((entry, file, offset, severity, check), found)
                if check == "sgm.truncated":
                    self.assertNotIn("sgm.tail", [c for *_, c in found], "a block cut short has no tail after it")
                for f in doc["collections"][0]["findings"]:
                    self.assertTrue(f["message"], f)
                # People get the same place on a line of their own.
                rc, out, _ = self.run_tool("validate", path)
                self.assertIn("%s: %s%s @ %d: %s %s: " % (path, "" if entry is None else "entry %d: " % entry, file,
                                                         offset, severity, check), out)
        self.assertEqual(rec1, len(record(ZHONG, [[(5, 5)], [(40, 40), (45, 45)], [(80, 80)]])))

    def test_text_against_the_sample_words(self):
        s = two_words()
        s.idx = patch(s.idx, 4 + 13 + 1, "<i", 2)  # entry 1 claims line 2
        path = s.write(self.dir)
        words = os.path.join(self.dir, "words.OSW")
        with open(words, "wb") as f:
            f.write("我们\r\n中国人\r\n别的\r\n".encode("gbk"))
        self.assertEqual(self.findings(path, "--words", words), [
            {"entry": 1, "file": "DAT", "offset": s.offset(1) + 1, "severity": "warning", "check": "dat.words",
             "message": "内容“中国人”与素材列表第2行的“别的”不同。"},
            {"entry": 1, "file": "SDX", "offset": 4 + 16 + 4, "severity": "warning", "check": "sdx.osw",
             "message": "记录的OSW号（1）与条目的OSW号（2）不同。"}])
        s.idx = patch(s.idx, 4 + 13 + 1, "<i", 3)
        s.sdx_recs[1] = (0, 3, 1, s.sdx_recs[1][3])
        path = s.write(self.dir)
        self.assertEqual([f["check"] for f in self.findings(path, "--words", words)], ["dat.words"])

    def test_many_slices_report_in_order_on_any_number_of_threads(self):
        n = 9000  # enough entries that validate puts several threads to work
        words = [record(WO, [[(10, 10)], [(60, 60)]]) for _ in range(n)]
        blocks = [sgm_word([(0, 0, 20, 0, 20, [0]), (1, 50, 70, 50, 70, [1])]) for _ in range(n)]
        s = Segmented(words, blocks)
        for k in (5, 1500, 8999):
            s.idx = patch(s.idx, 4 + 13 * k + 5, "<i", -1)
        s.sgm += b"\0"
        path = s.write(self.dir)
        one = self.validate("--jobs", "1", path, code=1)
        for jobs in ("3", "16"):
            self.assertEqual(self.validate("--jobs", jobs, path, code=1), one)
        self.assertEqual([(f["entry"], f["check"]) for f in one["collections"][0]["findings"]],
                         [(5, "idx.number"), (1500, "idx.number"), (8999, "idx.number"), (None, "sgm.tail")])

    def test_folders_are_searched_and_every_collection_reported(self):
        sub = os.path.join(self.dir, "b", "deeper")
        os.makedirs(sub)
        two_words().write(self.dir, "CompleteWord")
        idx, dat = collection([record(WO, [[(1, 1)]])])
        for name, data in (("Set00001.IDX", idx), ("Set00001.DAT", dat[:-2])):
            with open(os.path.join(sub, name), "wb") as f:
                f.write(data)
        doc = self.validate(self.dir, code=1)
        self.assertEqual([(c["index"], c["entries"], [f["check"] for f in c["findings"]]) for c in doc["collections"]],
                         [(os.path.join(self.dir, "CompleteWord.IDX"), 2, []),
                          (os.path.join(sub, "Set00001.IDX"), 1, ["dat.incomplete"])])

    def test_files_that_cannot_be_read(self):
        s = two_words()
        path = s.write(self.dir)
        os.remove(os.path.join(self.dir, "TrainWord.DAT"))
        self.assertEqual([(f["file"], f["check"]) for f in self.findings(path)], [("DAT", "dat.open")])
        with open(path, "wb") as f:
            f.write(b"\1\0")
        self.assertIn("idx.header", [f["check"] for f in self.findings(path)])

    def test_usage_and_unreadable_paths(self):
        path = two_words().write(self.dir)
        for args in ((), ("--jobs", "0", path), ("--jobs", "x", path), ("--frob", path), ("--words",),
                     (os.path.join(self.dir, "missing.IDX"),), ("--words", os.path.join(self.dir, "none"), path)):
            with self.subTest(args=args):
                rc, out, err = self.run_tool("validate", *args)
                self.assertEqual(rc, 2, out)
                self.assertTrue(err)

    def test_validation_writes_nothing(self):
        two_words().write(self.dir)
        before = self.hashes(self.dir)
        self.validate(self.dir, code=0)
        self.assertEqual(self.hashes(self.dir), before)


class DemoFolderTest(ToolCase):
    def test_the_generated_demo_validates(self):
        demo = os.path.join(self.dir, "demo")
        make_demo(VIRKODEMO, demo)
        doc = self.validate("--words", os.path.join(demo, "VIRKO2008-SampleWords.OSW"), demo, code=0)
        self.assertEqual(len(doc["collections"]), 7)
        self.assertEqual([c for c in doc["collections"] if c["findings"]], [])


def point_times(strokes, marks):
    """Milliseconds of each point from the first, read off the marks directly."""
    delay = {}
    for p, d in marks:
        delay.setdefault(p, d)
    times, now, j = [], 0, 0
    for s in strokes:
        for _ in s:
            now += delay.get(j, 0)
            times.append(now)
            j += 1
    return [t - times[0] for t in times]


class ExportTest(ToolCase):
    def setUp(self):
        super().setUp()
        self.src = os.path.join(self.dir, "src")
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.src)
        self.strokes = [[(10, 10), (20, 20), (25, 28)], [(30, 30)], [(60, 60), (70, 70)]]
        # The first point waits, one point has no mark, the pen-up pause sits on a stroke's first point.
        self.marks = [(0, 40), (1, 15), (3, 500), (4, 120), (5, 33)]
        words = [record(WO, self.strokes, self.marks),
                 record("<&>".encode("gbk"), [[(5, 5), (6, 6)]]),
                 record(ZHONG, [[(5, 5)], [(40, 40), (45, 45)], [(80, 80)]]),
                 record(ZHONG, [[(5, 5)]])[:-2]]
        blocks = [sgm_word([(0, 0, 35, 0, 35, [0, 1]), (1, 50, 80, 50, 80, [2])]),
                  sgm_word([(0, 0, 10, 0, 10, [0])]),
                  sgm_word([(0, 0, 10, 0, 10, [0]), (1, 30, 50, 30, 50, [1]), (2, 75, 85, 75, 85, [2])])]
        self.set = Segmented(words, blocks, states={2: 0x01})
        self.set.sdx_count = 2  # the third word is not segmented yet
        self.set.sdx_recs = self.set.sdx_recs[:2]
        self.path = self.set.write(self.src, "TrainWord")

    def export(self, fmt, *args, code=0):
        rc, out, err = self.run_tool("export", "--format", fmt, "--out", self.out, *args, self.path)
        self.assertEqual(rc, code, out + err)
        return out

    def test_inkml_reads_back_points_times_and_characters(self):
        before = self.hashes(self.src)
        out = self.export("inkml")
        self.assertIn("2 words written to %s, 1 deleted and 1 damaged left out" % os.path.join(self.out, "TrainWord"),
                      out)
        self.assertEqual(sorted(os.listdir(os.path.join(self.out, "TrainWord"))), ["000000.inkml", "000001.inkml"])
        root = ET.parse(os.path.join(self.out, "TrainWord", "000000.inkml")).getroot()
        self.assertEqual(root.tag, INK + "ink")
        notes = {a.get("type"): a.text for a in root.findall(INK + "annotation")}
        self.assertEqual(notes, {"truth": "我们", "UI": "TrainWord_0", "collection": "TrainWord", "oswNumber": "0",
                                 "idxNumber": "0", "state": "0", "content": WO.hex().upper(), "pointCount": "6",
                                 "marks": "0 40, 1 15, 3 500, 4 120, 5 33"})
        # The pad is the ink source of the one trace format, its pixels the device's units.
        [source] = root.iter(INK + "inkSource")
        self.assertEqual([(c.get("name"), c.get("units")) for c in source.iter(INK + "channel")],
                         [("X", "dev"), ("Y", "dev"), ("T", "ms")])
        [context] = root.iter(INK + "context")
        self.assertEqual((context.get("inkSourceRef"), context.get("traceFormatRef")), ("#pad", "#format"))
        traces = {t.get(XML_ID): [tuple(int(v) for v in p.split()) for p in t.text.split(",")]
                  for t in root.findall(INK + "trace")}
        times = point_times(self.strokes, self.marks)
        self.assertEqual(times, [0, 15, 15, 515, 635, 668])
        expected, j = {}, 0
        for k, s in enumerate(self.strokes):
            expected["t%d" % k] = [(x, y, times[j + q]) for q, (x, y) in enumerate(s)]
            j += len(s)
        self.assertEqual(traces, expected)
        # One group wraps the characters, as the field's readers take them apart.
        [wrapper] = root.findall(INK + "traceGroup")
        self.assertEqual(wrapper.find(INK + "annotation").text, "Segmentation")
        groups = [(g.find(INK + "annotation").text, [v.get("traceDataRef") for v in g.findall(INK + "traceView")],
                   {a.get("type"): (a.text, dict(a.attrib)) if a.get("type") == "box" else a.text
                    for a in g.findall(INK + "annotation")})
                  for g in wrapper.findall(INK + "traceGroup")]
        # The box as attributes and, for readers that take only an annotation's text, as its text.
        box = lambda l, t, r, b: ("%d %d %d %d" % (l, t, r, b),
                                  {"type": "box", "left": str(l), "top": str(t), "right": str(r), "bottom": str(b)})
        self.assertEqual(groups, [
            ("我", ["#t0", "#t1"], {"truth": "我", "index": "0", "box": box(0, 0, 35, 35), "strokes": "0 1"}),
            ("们", ["#t2"], {"truth": "们", "index": "1", "box": box(50, 50, 80, 80), "strokes": "2"})])
        # Markup in the text is escaped.
        other = ET.parse(os.path.join(self.out, "TrainWord", "000001.inkml")).getroot()
        self.assertEqual(other.find(INK + "annotation").text, "<&>")
        self.assertEqual(self.hashes(self.src), before)

    def test_deleted_words_only_when_asked(self):
        self.export("inkml", "--include-deleted")
        root = ET.parse(os.path.join(self.out, "TrainWord", "000002.inkml")).getroot()
        self.assertEqual(root.find(INK + "annotation").text, "中国人")
        notes = {a.get("type"): a.text for a in root.findall(INK + "annotation")}
        self.assertEqual((notes["state"], notes["UI"]), ("1", "TrainWord_2"))
        # Not segmented: the wrapping group alone, saying no number of characters.
        [wrapper] = root.findall(INK + "traceGroup")
        self.assertEqual([a.get("type") for a in wrapper.iter(INK + "annotation")], ["truth"])
        self.assertEqual(wrapper.findall(INK + "traceGroup"), [])

    def test_crohme_flavor_refers_to_traces_by_plain_ids(self):
        self.export("inkml", "--inkml-flavor", "crohme")
        root = ET.parse(os.path.join(self.out, "TrainWord", "000000.inkml")).getroot()
        self.assertEqual([(t.get("id"), t.get(XML_ID)) for t in root.findall(INK + "trace")],
                         [("0", None), ("1", None), ("2", None)])
        [wrapper] = root.findall(INK + "traceGroup")
        self.assertEqual([[v.get("traceDataRef") for v in g.findall(INK + "traceView")]
                          for g in wrapper.findall(INK + "traceGroup")], [["0", "1"], ["2"]])
        rc, _, err = self.run_tool("export", "--format", "svg", "--inkml-flavor", "crohme", "--out", self.out,
                                   self.path)
        self.assertEqual(rc, 2, err)

    def test_pot_of_no_segmented_word_is_not_written(self):
        unsegmented = Segmented([record(WO, [[(1, 1)], [(2, 2)]])], [])
        unsegmented.sdx_count = 0
        path = unsegmented.write(self.src, "Plain")
        rc, out, err = self.run_tool("export", "--format", "pot", "--out", self.out, path)
        self.assertEqual(rc, 1, out + err)
        self.assertIn("no character to write", err)
        self.assertFalse(os.path.exists(os.path.join(self.out, "Plain.pot")))

    def read_pot(self, path):
        samples = []
        with open(path, "rb") as f:
            data = f.read()
        pos = 0
        while pos < len(data):
            size, = struct.unpack_from("<H", data, pos)
            tag = data[pos + 2:pos + 6]
            self.assertEqual(tag[2:], b"\0\0")
            count, = struct.unpack_from("<H", data, pos + 6)
            strokes, q = [], pos + 8
            for _ in range(count):
                stroke = []
                while True:
                    x, y = struct.unpack_from("<hh", data, q)
                    q += 4
                    if (x, y) == (-1, 0):
                        break
                    stroke.append((x, y))
                strokes.append(stroke)
            self.assertEqual(struct.unpack_from("<hh", data, q), (-1, -1))
            q += 4
            self.assertEqual(q - pos, size, "the size counts the whole sample")
            samples.append((bytes([tag[1], tag[0]]).decode("gbk"), strokes))
            pos = q
        return samples

    def test_pot_holds_one_sample_per_segmented_character(self):
        out = self.export("pot", "--include-deleted")
        self.assertIn("2 characters of 2 words", out)
        self.assertIn("1 words without segmentation", out)
        # "<&>" has no two-byte code: its box is skipped, and counted.
        self.assertIn("1 characters without strokes or a code skipped", out)
        s = self.strokes
        self.assertEqual(self.read_pot(os.path.join(self.out, "TrainWord.pot")), [("我", [s[0], s[1]]), ("们", [s[2]])])

    def test_svg_renders_the_strokes(self):
        self.export("svg")
        svg = os.path.join(self.out, "TrainWord", "000000.svg")
        ET.parse(svg)
        rgb = subprocess.run(["convert", svg, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        width, height = 80, 80  # the ink reaches 70, 70
        self.assertEqual(len(rgb), width * height * 3)

        def dark(x, y):
            return sum(rgb[3 * (y * width + x):3 * (y * width + x) + 3]) < 3 * 128

        for x, y in [(15, 15), (22, 24), (65, 65), (60, 60)]:
            self.assertTrue(dark(x, y), (x, y))
        self.assertTrue(any(dark(30 - dx, 30 - dy) for dx in (0, 1) for dy in (0, 1)), "the dot")
        for x, y in [(70, 10), (10, 70), (45, 45), (2, 78)]:
            self.assertFalse(dark(x, y), (x, y))

    def test_never_beside_the_collection_nor_over_a_file(self):
        before = self.hashes(self.src)
        rc, out, err = self.run_tool("export", "--format", "pot", "--out", self.src, self.path)
        self.assertEqual(rc, 2, out)
        self.assertIn("beside", err)
        self.assertEqual(self.hashes(self.src), before)

        self.export("svg")
        first = self.hashes(self.out)
        rc, _, err = self.run_tool("export", "--format", "svg", "--out", self.out, self.path)
        self.assertEqual(rc, 2)
        self.assertIn("--force", err)
        self.assertEqual(self.hashes(self.out), first)
        # With --force it is written again, the same.
        self.export("svg", "--force")
        self.assertEqual(self.hashes(self.out), first)

        self.export("pot")
        pot = os.path.join(self.out, "TrainWord.pot")
        with open(pot, "wb") as f:
            f.write(b"mine")
        self.assertEqual(self.run_tool("export", "--format", "pot", "--out", self.out, self.path)[0], 2)
        with open(pot, "rb") as f:
            self.assertEqual(f.read(), b"mine")

    def test_two_collections_of_one_name(self):
        other = os.path.join(self.dir, "other")
        os.mkdir(other)
        second = two_words().write(other, "TrainWord")
        rc, out, err = self.run_tool("export", "--format", "pot", "--out", self.out, self.path, second)
        self.assertEqual(rc, 0, out + err)
        self.assertEqual(sorted(os.listdir(self.out)), ["TrainWord-2.pot", "TrainWord.pot"])
        self.assertEqual([c for c, _ in self.read_pot(os.path.join(self.out, "TrainWord-2.pot"))],
                         ["我", "们", "中", "国", "人"])

    def test_usage(self):
        for args in ((), ("--format", "png", "--out", self.out, self.path), ("--format", "svg", self.path),
                     ("--format", "svg", "--out", self.out), ("--format", "svg", "--out", self.out, "missing.IDX")):
            with self.subTest(args=args):
                rc, _, err = self.run_tool("export", *args)
                self.assertEqual(rc, 2)
                self.assertTrue(err)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    VIRKODEMO = os.path.abspath(sys.argv.pop(1))
    layout.TOOL = TOOL
    unittest.main(verbosity=1)
