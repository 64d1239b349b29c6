#!/usr/bin/env python3
"""virkotool import: exit statuses, hostile and damaged inputs refused with
nothing written, and export then import giving back every demo collection
byte for byte.

usage: test_import.py PATH/TO/virkotool PATH/TO/virkodemo [unittest options]
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from fixture_demo import make_demo

TOOL = None
VIRKODEMO = None
FOUR = (".IDX", ".DAT", ".SDX", ".SGM")


def run_tool(*args):
    p = subprocess.run([TOOL, *args], capture_output=True, timeout=600)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)
    return path


INK_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<ink xmlns="http://www.w3.org/2003/InkML">\n'
            '<annotation type="truth">我</annotation>\n')


def one_trace(points):
    return INK_HEAD + '<trace xml:id="t0">' + points + '</trace>\n</ink>\n'


# A word of each format, as our export writes it.
GOOD = {"inkml": one_trace("1 2 0, 3 4 10"),
        "pot": struct.pack("<H4sH", 24, b"\xd2\xce\x00\x00", 1) + struct.pack("<4h", 1, 2, 3, 4)
        + struct.pack("<4h", -1, 0, -1, -1)}

# Inputs no import may take: (name, format, file name, bytes).
HOSTILE = [
    ("entity expansion", "inkml", "laughs.inkml",
     '<?xml version="1.0"?>\n<!DOCTYPE ink [\n<!ENTITY a "aaaaaaaaaa">\n'
     + "".join('<!ENTITY %s "%s">\n' % (chr(ord("b") + k), ("&%s;" % chr(ord("a") + k)) * 10) for k in range(8))
     + ']>\n<ink xmlns="http://www.w3.org/2003/InkML"><annotation type="text">&i;</annotation>'
       '<trace>1 2, 3 4</trace></ink>\n'),
    ("a number beyond any integer", "inkml", "huge.inkml", one_trace("1" + "0" * 400 + " 5, 6 7")),
    ("a reference to no trace", "inkml", "dangling.inkml",
     one_trace("1 2, 3 4").replace("</ink>", '<traceGroup><annotation type="truth">x</annotation>'
                                             '<traceView traceDataRef="#t9"/></traceGroup></ink>')),
    ("not closed", "inkml", "cut.inkml", one_trace("1 2, 3 4")[:-12]),
    # One sample that says it takes 400 bytes, and ends after 14.
    ("a truncated sample", "pot", "cut.pot", struct.pack("<H4sH", 400, b"\xd2\xce\x00\x00", 1) + b"\x01\x00\x02\x00"
     + b"\xff\xff"),
]


class ImportCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.out)

    def tearDown(self):
        self.tmp.cleanup()

    def import_(self, fmt, out, *inputs, code=0, words=None, force=False):
        args = ["import", "--format", fmt, "--out", out]
        if words:
            args += ["--words", words]
        if force:
            args.append("--force")
        rc, stdout, stderr = run_tool(*args, *inputs)
        self.assertEqual(rc, code, stdout + stderr)
        return stdout, stderr


class RefusalTest(ImportCase):
    def test_usage(self):
        good = write(os.path.join(self.dir, "a.inkml"), one_trace("1 2"))
        out = os.path.join(self.out, "A.IDX")
        for args in ((), ("--format", "inkml", good), ("--format", "svg", "--out", out, good),
                     ("--format", "inkml", "--out", out), ("--out", out, good),
                     ("--format", "inkml", "--out", out, "--words", good, "--unknown", good)):
            with self.subTest(args=args):
                rc, _, err = run_tool("import", *args)
                self.assertEqual(rc, 2)
                self.assertIn("virkotool import", err)
                self.assertEqual(os.listdir(self.out), [])

    def refuse_hostile(self, before=()):
        for name, fmt, file_name, data in HOSTILE:
            with self.subTest(name):
                folder = os.path.join(self.dir, name)
                os.makedirs(folder, exist_ok=True)
                bad = write(os.path.join(folder, file_name), data)
                if before:
                    before = [write(os.path.join(self.dir, "0-good." + fmt), GOOD[fmt])]
                _, err = self.import_(fmt, os.path.join(self.out, "TestWord.IDX"), *before, folder, code=1)
                self.assertIn(bad, err)
                self.assertIn("nothing was written", err)
                self.assertEqual(os.listdir(self.out), [])

    def test_hostile_and_damaged_inputs_are_refused_by_name_with_nothing_written(self):
        self.refuse_hostile()

    def test_a_late_hostile_input_leaves_nothing_of_the_good_ones_before(self):
        self.refuse_hostile(before=True)

    def test_inputs_that_are_not_there_or_hold_nothing(self):
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        write(os.path.join(empty, "notes.txt"), "x")
        os.symlink(self.dir, os.path.join(empty, "loop"))  # a link to a folder is not followed
        missing = os.path.join(self.dir, "missing.pot")
        for fmt, inputs, says in (("pot", [missing], missing), ("inkml", [empty], "no InkML file"),
                                  ("pot", [empty], "no .pot file")):
            with self.subTest(inputs=inputs, fmt=fmt):
                _, err = self.import_(fmt, os.path.join(self.out, "A.IDX"), *inputs, code=1)
                self.assertIn(says, err)
                self.assertEqual(os.listdir(self.out), [])

    def test_an_existing_collection_is_left_as_it_was(self):
        idx = write(os.path.join(self.out, "TestWord.IDX"), b"\0\0\0\0")
        good = write(os.path.join(self.dir, "a.inkml"), one_trace("1 2, 3 4"))
        _, err = self.import_("inkml", idx, good, code=1)
        self.assertIn("--force", err)
        # Forced, a failing import still leaves the old one.
        bad = write(os.path.join(self.dir, "b.inkml"), one_trace("1 2, 3 4")[:-12])
        self.import_("inkml", idx, good, bad, code=1, force=True)
        self.assertEqual(os.listdir(self.out), ["TestWord.IDX"])
        self.assertEqual(read(idx), b"\0\0\0\0")


# Documents in the field's layouts, written for these tests.
TABLET = ('<?xml version="1.0"?>\n<ink xmlns="http://www.w3.org/2003/InkML">\n'
          '<traceFormat><channel name="X"/><channel name="Y"/><channel name="T"/></traceFormat>\n'
          '<annotation type="Writer">w07</annotation>\n'
          '<trace xml:id="a">1000 3000 0, 1400 3200 20</trace><trace xml:id="b">3000 3000 200, 3800 3400 230</trace>\n'
          '<traceGroup><annotationXML type="Ground truth"><label>我们 好</label></annotationXML>\n'
          '<traceGroup><annotationXML type="Ground truth"><label>我们</label></annotationXML>'
          '<traceView traceDataRef="#a"/></traceGroup>\n'
          '<traceGroup><annotationXML type="Ground truth"><label>好</label></annotationXML>'
          '<traceView traceDataRef="#b"/></traceGroup>\n</traceGroup></ink>\n')
CROHME = ('<ink xmlns="http://www.w3.org/2003/InkML"><annotation type="truth">$x^2$</annotation>'
          '<trace id="0">11.4 3.2, 11.6 3.9</trace><trace id="1">12.2 3.0, 12.7 3.1</trace>'
          '<traceGroup><annotation type="truth">Segmentation</annotation>'
          '<traceGroup><annotation type="truth">x</annotation><traceView traceDataRef="0"/></traceGroup>'
          '<traceGroup><annotation type="truth">2</annotation><traceView traceDataRef="1"/></traceGroup>'
          '</traceGroup></ink>\n')
OFFICE = ('<ink xmlns="http://www.w3.org/2003/InkML"><annotation type="recognized">人</annotation>'
          "<trace>-100 -50, '10'5, \"1\"1, * *</trace></ink>\n")


class FieldLayoutTest(ImportCase):
    """The field's layouts through the command: words, options and notes."""

    def words_of(self, idx):
        rc, out, err = run_tool("info", idx)
        self.assertEqual(rc, 0, out + err)
        return json.loads(out)["entryCount"]

    def test_layouts_and_options(self):
        cases = [
            # name, document, options, exit status, entries, what standard output or error says
            ("a tablet sentence: a word a group", TABLET, [], 0, 2,
             ["每个带文字的笔画组读成一个词，共2个词", "已保持形状移动并缩放", "这些注释没有保留：Writer"]),
            ("the same as one document", TABLET, ["--words-from", "document"], 0, 1, ["已保持形状移动并缩放"]),
            ("CROHME: LaTeX, no boxes, scaled", CROHME, [], 0, 1,
             ["不能一字一框", "每单位"]),
            ("CROHME kept in place: rounded", CROHME, ["--scale", "keep"], 0, 1, ["已在原位取整到像素"]),
            ("CROHME where boxes are required: refused", CROHME, ["--require-boxes"], 1, 0,
             ["one byte", "--require-boxes"]),
            ("an office suite's: no text of a known type", OFFICE, [], 1, 0, ["no text"]),
            ("its text named", OFFICE, ["--text-annotation", "recognized"], 0, 1, ["已保持形状移动并缩放"]),
            ("negative, kept: refused", OFFICE, ["--text-annotation", "recognized", "--scale", "keep"], 1, 0,
             ["--scale fit"]),
        ]
        for name, doc, options, code, entries, says in cases:
            with self.subTest(name):
                src = write(os.path.join(self.dir, "in.inkml"), doc)
                idx = os.path.join(self.out, "TestWord.IDX")
                rc, out, err = run_tool("import", "--format", "inkml", "--out", idx, "--force", *options, src)
                self.assertEqual(rc, code, out + err)
                for s in says:
                    self.assertIn(s, out + err)
                if code == 0:
                    self.assertEqual(self.words_of(idx), entries)
                # English with --lang en, the same notes.
                rc, out, err = run_tool("--lang", "en", "import", "--format", "inkml", "--out", idx, "--force",
                                        *options, src)
                self.assertEqual(rc, code, out + err)
                if code == 0:
                    self.assertNotRegex(out, "[\u4e00-\u9fff]{2}")


class RoundTripTest(ImportCase):
    """Every collection of the demo exported as InkML and imported again."""

    @classmethod
    def setUpClass(cls):
        cls.demoTmp = tempfile.TemporaryDirectory()
        cls.demo = os.path.join(cls.demoTmp.name, "demo")
        make_demo(VIRKODEMO, cls.demo)
        cls.words = os.path.join(cls.demo, "VIRKO2008-SampleWords.OSW")

    @classmethod
    def tearDownClass(cls):
        cls.demoTmp.cleanup()

    def files_of(self, folder, stem):
        """The set's files by extension; a WordOffset index takes Sample.DAT."""
        out = {}
        for ext in FOUR:
            name = "Sample.DAT" if stem == "WordOffset" and ext == ".DAT" else stem + ext
            path = os.path.join(folder, name)
            if os.path.exists(path):
                out[ext] = read(path)
        return out

    def round_trip(self, source, stem, into, flavor="standard", check=None):
        """Exports the collection source/stem.IDX and imports it as into/stem.IDX;
        check, when given, is shown every exported document first."""
        exported = os.path.join(self.dir, "export-" + os.path.basename(into))
        rc, out, err = run_tool("export", "--format", "inkml", "--inkml-flavor", flavor, "--include-deleted",
                                "--out", exported, os.path.join(source, stem + ".IDX"))
        self.assertEqual(rc, 0, out + err)
        if check:
            for name in sorted(os.listdir(os.path.join(exported, stem))):
                check(os.path.join(exported, stem, name))
        os.makedirs(into, exist_ok=True)
        out, _ = self.import_("inkml", os.path.join(into, stem + ".IDX"), os.path.join(exported, stem),
                              words=self.words)
        shutil.rmtree(exported)
        return out

    def assertSameSet(self, a, b, stem):
        want, got = self.files_of(a, stem), self.files_of(b, stem)
        self.assertEqual(sorted(got), sorted(want))
        for ext in want:
            self.assertTrue(got[ext] == want[ext], "%s%s differs" % (stem, ext))

    def stems(self):
        return sorted(n[:-4] for n in os.listdir(self.demo) if n.endswith(".IDX"))

    def test_export_then_import_gives_back_every_demo_collection(self):
        self.assertEqual(len(self.stems()), 7)
        for flavor in ("standard", "crohme"):
            for stem in self.stems():
                with self.subTest(stem=stem, flavor=flavor):
                    again = os.path.join(self.dir, "again-" + flavor)
                    out = self.round_trip(self.demo, stem, again, flavor, self.every_annotation_has_text)
                    self.assertSameSet(self.demo, again, stem)
                    # Our own ink is never moved, and nothing of ours is said to be left out.
                    self.assertNotIn("缩放", out)
                    self.assertNotIn("没有保留", out)

    def every_annotation_has_text(self, path):
        """Readers of the field take every annotation's text: none may be without."""
        ns = "{http://www.w3.org/2003/InkML}"
        for a in ET.parse(path).getroot().iter():
            if a.tag in (ns + "annotation", ns + "annotationXML"):
                self.assertIsNotNone(a.text, "%s: an annotation of type %s without text" % (path, a.get("type")))

    def test_deleted_entries_keep_their_state(self):
        src = os.path.join(self.dir, "src")
        os.mkdir(src)
        for ext in FOUR:
            shutil.copy(os.path.join(self.demo, "DemoWord" + ext), src)
        idx = bytearray(read(os.path.join(src, "DemoWord.IDX")))
        for entry in (0, 7, 49):
            idx[4 + 13 * entry] |= 0x01
        write(os.path.join(src, "DemoWord.IDX"), bytes(idx))
        self.round_trip(src, "DemoWord", os.path.join(self.dir, "again"))
        self.assertSameSet(src, os.path.join(self.dir, "again"), "DemoWord")

    def test_pot_import_then_export_then_import_is_a_fixed_point(self):
        pots = os.path.join(self.dir, "pot")
        rc, out, err = run_tool("export", "--format", "pot", "--out", pots, os.path.join(self.demo, "CompleteWord.IDX"))
        self.assertEqual(rc, 0, out + err)
        first, second = os.path.join(self.dir, "first"), os.path.join(self.dir, "second")
        os.mkdir(first)
        os.mkdir(second)
        out, _ = self.import_("pot", os.path.join(first, "PotWord.IDX"), pots, words=self.words)
        self.assertIn("标签按尾字节在前读取", out)
        rc, out, err = run_tool("export", "--format", "pot", "--force", "--out", pots, os.path.join(first, "PotWord.IDX"))
        self.assertEqual(rc, 0, out + err)
        self.import_("pot", os.path.join(second, "PotWord.IDX"), os.path.join(pots, "PotWord.pot"), words=self.words)
        self.assertSameSet(first, second, "PotWord")
        rc, out, err = run_tool("validate", os.path.join(second, "PotWord.IDX"))
        self.assertEqual(rc, 0, out + err)

    def test_force_replaces_a_collection_whole(self):
        again = os.path.join(self.dir, "again")
        os.mkdir(again)
        for ext in FOUR:
            shutil.copy(os.path.join(self.demo, "CompleteWord" + ext), os.path.join(again, "DemoWord" + ext))
        exported = os.path.join(self.dir, "export")
        self.assertEqual(run_tool("export", "--format", "inkml", "--out", exported,
                                  os.path.join(self.demo, "DemoWord.IDX"))[0], 0)
        self.import_("inkml", os.path.join(again, "DemoWord.IDX"), os.path.join(exported, "DemoWord"), code=1)
        self.import_("inkml", os.path.join(again, "DemoWord.IDX"), os.path.join(exported, "DemoWord"),
                     words=self.words, force=True)
        self.assertSameSet(self.demo, again, "DemoWord")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    VIRKODEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
