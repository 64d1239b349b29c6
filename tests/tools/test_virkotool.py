#!/usr/bin/env python3
"""virkotool against collections written here from the byte layouts alone.

The writer below knows nothing of the project's C++: it packs the index,
data and segmentation files with struct, field by field.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

TOOL = None


def idx_bytes(entries, count=None):
    """entries: list of (state, osw, idx, datOffset)."""
    out = struct.pack("<i", len(entries) if count is None else count)
    for state, osw, idx, off in entries:
        out += struct.pack("<Biii", state, osw, idx, off)
    return out


def record(content=b"", strokes=(), marks=None, point_count=None):
    """strokes: list of lists of (x, y); marks: list of (pointIndex, delay)."""
    if marks is None:
        total = sum(len(s) for s in strokes)
        marks = [(k, 0 if k == 0 else 7) for k in range(total)]
    if point_count is None:
        point_count = sum(len(s) for s in strokes)
    out = struct.pack("<B", len(content)) + content
    out += struct.pack("<HHH", point_count, len(strokes), len(marks))
    out += b"".join(struct.pack("<H", p) for p, _ in marks)
    out += b"".join(struct.pack("<I", d) for _, d in marks)
    for s in strokes:
        out += struct.pack("<H", len(s)) + b"".join(struct.pack("<HH", x, y) for x, y in s)
    return out


def collection(words, osw=None, states=None):
    dat = b""
    entries = []
    for i, w in enumerate(words):
        entries.append(((states or {}).get(i, 0), (osw or {}).get(i, i), i, len(dat)))
        dat += w
    return idx_bytes(entries), dat


def sgm_word(boxes):
    """boxes: list of (index, top, bottom, left, right, strokes)."""
    out = struct.pack("<i", len(boxes))
    for index, top, bottom, left, right, strokes in boxes:
        out += struct.pack("<iiiiii", index, top, bottom, left, right, len(strokes))
        out += b"".join(struct.pack("<i", s) for s in strokes)
    return out


def sdx(offsets, count=None):
    out = struct.pack("<i", len(offsets) if count is None else count)
    for k, off in enumerate(offsets):
        out += struct.pack("<iiii", 0, k, k, off)
    return out


WO = "我们".encode("gbk")
ZHONG = "中国人".encode("gbk")


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_tool(self, *args):
        p = subprocess.run([TOOL, *args], capture_output=True, timeout=60)
        return p.returncode, p.stdout.decode("utf-8")

    def ok(self, *args):
        code, out = self.run_tool(*args)
        self.assertEqual(code, 0, out)
        return json.loads(out)

    def error(self, *args):
        code, out = self.run_tool(*args)
        self.assertEqual(code, 1, out)
        doc = json.loads(out)
        self.assertEqual(list(doc), ["error"])
        self.assertTrue(doc["error"])
        return doc["error"]

    def listing(self):
        return sorted((n, os.path.getsize(os.path.join(self.dir, n))) for n in os.listdir(self.dir))


class InfoTest(ToolCase):
    def test_word_offset_set_takes_sample_dat(self):
        idx, dat = collection([record(WO, [[(1, 2), (3, 4)]]), record(ZHONG, [[(5, 6)]]), record()],
                              states={1: 0x07, 2: 0x06})
        path = self.write("WordOffset.IDX", idx)
        self.write("Sample.DAT", dat)
        info = self.ok("info", path)
        self.assertEqual(info, {"index": path, "data": os.path.join(self.dir, "Sample.DAT"), "entryCount": 3,
                                "idxSize": 4 + 39, "datSize": len(dat), "deleted": 1,
                                "segmentation": "none", "sdxCount": 0})

    def test_other_names_replace_the_extension(self):
        idx, dat = collection([record(WO)])
        path = self.write("Set00003.IDX", idx)
        self.write("Set00003.DAT", dat)
        self.assertEqual(self.ok("info", path)["data"], os.path.join(self.dir, "Set00003.DAT"))

    def test_segmentation_state_by_sdx_count(self):
        idx, dat = collection([record(WO)])
        path = self.write("TrainWord.IDX", idx)
        self.write("TrainWord.DAT", dat)
        before = self.listing()
        self.assertEqual(self.ok("info", path)["segmentation"], "recording")
        self.assertEqual(self.listing(), before, "info must not create the segmentation files")
        for count, state in [(0, "recording"), (8887, "recording"), (8888, "complete"), (8889, "recording")]:
            with self.subTest(count=count):
                self.write("TrainWord.SDX", sdx([0] * count))
                info = self.ok("info", path)
                self.assertEqual((info["segmentation"], info["sdxCount"]), (state, count))

    def test_damaged_index_is_refused(self):
        dat = record(WO)
        for name, idx in [("negative count", idx_bytes([(0, 0, 0, 0)], count=-1)),
                          ("shorter than the header", b"\x01\x00")]:
            with self.subTest(name):
                path = self.write("Bad.IDX", idx)
                self.write("Bad.DAT", dat)
                self.error("info", path)

    def test_count_beyond_the_file_opens_the_entries_that_fit(self):
        idx, dat = collection([record(WO), record(ZHONG)])
        path = self.write("Bad.IDX", idx_bytes([(0, 0, 0, 0), (0, 1, 1, len(record(WO)))], count=3) + b"\0" * 5)
        self.write("Bad.DAT", dat)
        info = self.ok("info", path)
        self.assertEqual(info["entryCount"], 2)
        self.assertEqual(info["warnings"],
                         ["IDX文件已损坏：文件头的条目数（3）多于文件中完整的条目数（2），只打开这2个条目！"])
        self.assertEqual(self.ok("dump", path, "1")["word"]["text"], "中国人")
        self.error("dump", path, "2")

    def test_missing_data_file(self):
        path = self.write("WordOffset.IDX", collection([record(WO)])[0])
        self.write("WordOffset.DAT", b"")  # not the data file of this name
        # Which file is missing, as the window says it.
        sample = os.path.join(self.dir, "Sample.DAT")
        for args in (("info", path), ("dump", path, "0"), ("find", path, "--idx", "0")):
            with self.subTest(args[0]):
                self.assertEqual(self.error(*args), f"打开IDX和DAT文件错误！\n找不到文件“{sample}”。")

    def test_missing_index_file_in_both_languages(self):
        path = os.path.join(self.dir, "Gone.IDX")
        for lang, said in (("zh", f"打开IDX和DAT文件错误！\n找不到文件“{path}”。"),
                           ("en", f"Error opening the IDX and DAT files!\nThe file “{path}” was not found.")):
            with self.subTest(lang):
                self.assertEqual(self.error("--lang", lang, "info", path), said)


class SameRefusalsAsTheApplication(ToolCase):
    """Both commands open a set the way the application does."""

    def special(self, kind, path):
        if kind == "fifo":
            os.mkfifo(path)
        elif kind == "folder":
            os.mkdir(path)
        elif kind == "link to /dev/zero":
            os.symlink("/dev/zero", path)
        elif kind == "3 GB":
            with open(path, "wb") as f:
                f.truncate(3 << 30)  # sparse: nothing is written

    def remove(self, path):
        if os.path.isdir(path) and not os.path.islink(path):
            os.rmdir(path)
        elif os.path.lexists(path):
            os.remove(path)

    def test_special_files_are_refused_at_once_by_both_commands(self):
        idx, dat = collection([record(WO, [[(1, 1)]])])
        files = {"IDX": "TrainWord.IDX", "DAT": "TrainWord.DAT", "SDX": "TrainWord.SDX", "SGM": "TrainWord.SGM"}
        for role, name in files.items():
            for kind in ("fifo", "folder", "link to /dev/zero", "3 GB"):
                if role in ("SDX", "SGM") and kind == "3 GB":
                    continue  # a large segmentation file is read only when complete
                with self.subTest(role=role, kind=kind):
                    for n in files.values():
                        self.remove(os.path.join(self.dir, n))
                    self.write("TrainWord.IDX", idx)
                    self.write("TrainWord.DAT", dat)
                    if role == "SGM":
                        self.write("TrainWord.SDX", sdx([]))
                    target = os.path.join(self.dir, name)
                    self.remove(target)
                    self.special(kind, target)
                    first = "Open or New SDX/SGM File Wrong！" if role in ("SDX", "SGM") else "打开IDX和DAT文件错误！"
                    reason = "有3221225472字节" if kind == "3 GB" else "不是普通文件"
                    path = os.path.join(self.dir, "TrainWord.IDX")
                    for args in (("info", path), ("dump", path, "0")):
                        started = time.monotonic()
                        message = self.error(*args)
                        self.assertLess(time.monotonic() - started, 10, "no wait on the file")
                        self.assertEqual(message.split("\n")[0], first)
                        self.assertIn(target, message)
                        self.assertIn(reason, message)

    def test_a_name_too_short_to_derive_from(self):
        path = self.write("ab", b"")
        for args in (("info", path), ("dump", path, "0")):
            with self.subTest(args[0]):
                self.assertEqual(self.error(*args), "文件名太短，无法由它得到DAT文件名：ab")


class FindTest(ToolCase):
    def setUp(self):
        super().setUp()
        zg = "中国".encode("gbk")
        words = [record(zg if i in (3, 10, 42) else "中国 ".encode("gbk") if i == 20 else WO, [[(1, 1)]])
                 for i in range(50)]
        # A record cut short holds the text too, but the program refuses to decode it.
        words.append(record(zg, [[(1, 1), (2, 2)]])[:-3])
        idx, dat = collection(words, osw={3: 777, 10: 777, 42: 777, 30: 5000})
        self.path = self.write("Find.IDX", idx)
        self.write("Find.DAT", dat)

    def test_by_text_osw_and_idx(self):
        cases = [(("--text", "中国"), "text", [3, 10, 42]),
                 (("--text", "中国 "), "text", [20]),
                 (("--text", "没有"), "text", []),
                 (("--text", "\U0001F600"), "text", []),
                 (("--osw", "777"), "osw", [3, 10, 42]),
                 (("--osw", "5000"), "osw", [30]),
                 (("--osw", " 777abc"), "osw", [3, 10, 42]),
                 (("--idx", "7abc"), "idx", [7]),
                 (("--idx", "abc"), "idx", [0]),
                 (("--idx", "50"), "idx", [50])]
        for args, method, hits in cases:
            with self.subTest(args=args):
                self.assertEqual(self.ok("find", self.path, *args), {"method": method, "hits": hits})

    def test_what_the_page_refuses(self):
        self.assertEqual(self.error("find", self.path, "--idx", "51"), "输入的IDX序号超出范围!")
        self.assertEqual(self.error("find", self.path, "--idx", "-1"), "输入的IDX序号超出范围!")
        self.assertEqual(self.error("find", self.path, "--text", ""), "请输入检索信息！")
        empty = self.write("Empty.IDX", idx_bytes([]))
        self.write("Empty.DAT", b"")
        self.assertEqual(self.error("find", empty, "--idx", "0"), "输入的IDX序号超出范围!")
        self.assertEqual(self.ok("find", empty, "--text", "中国"), {"method": "text", "hits": []})

    def test_usage(self):
        for args in (("find", self.path), ("find", self.path, "--text"), ("find", self.path, "--name", "x"),
                     ("find", self.path, "--text", "a", "b")):
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args)[0], 2)


class DumpTest(ToolCase):
    def open_set(self, words, **kw):
        idx, dat = collection(words, **kw)
        path = self.write("Demo.IDX", idx)
        self.write("Demo.DAT", dat)
        return path

    def test_word_fields(self):
        strokes = [[(10, 20), (11, 22), (13, 25)], [(40, 41)]]
        marks = [(0, 0), (1, 5), (3, 300)]
        path = self.open_set([record(b"", [[(1, 1)]]), record(WO, strokes, marks)], osw={1: 77}, states={1: 1})
        d = self.ok("dump", path, "1")
        self.assertEqual(d["entry"], {"state": 1, "oswNumber": 77, "idxNumber": 1,
                                      "datOffset": len(record(b"", [[(1, 1)]]))})
        self.assertEqual(d["word"], {"contentLength": 4, "content": WO.hex().upper(), "text": "我们",
                                     "pointCount": 4, "strokeCount": 2, "markCount": 3,
                                     "marks": [[0, 0], [1, 5], [3, 300]],
                                     "strokes": [[[10, 20], [11, 22], [13, 25]], [[40, 41]]]})
        self.assertEqual(d["boxes"], [
            {"charIndex": 0, "charCode": WO[0] | WO[1] << 8, "left": 0, "top": 0, "right": 0, "bottom": 0,
             "strokes": []},
            {"charIndex": 1, "charCode": WO[2] | WO[3] << 8, "left": 0, "top": 0, "right": 0, "bottom": 0,
             "strokes": []}])
        self.assertNotIn("warning", d)

    def test_character_count_rules(self):
        cases = [(b"", 1, [0]), (b"A", 1, [0x41]), (ZHONG[:5], 2, [ZHONG[0] | ZHONG[1] << 8, ZHONG[2] | ZHONG[3] << 8])]
        for content, n, codes in cases:
            with self.subTest(content=content):
                d = self.ok("dump", self.open_set([record(content)]), "0")
                self.assertEqual([b["charCode"] for b in d["boxes"]], codes)
                self.assertEqual(len(d["boxes"]), n)

    def test_layout_edges(self):
        # no marks: strokes start at 7 + L; a stroke of no points is two bytes
        path = self.open_set([record(WO, [[], [(3, 4), (5, 6)]], marks=[]), record(ZHONG, [[(9, 9)]])])
        d = self.ok("dump", path, "0")
        self.assertEqual(d["word"]["strokes"], [[], [[3, 4], [5, 6]]])
        self.assertEqual(d["word"]["marks"], [])
        self.assertEqual(self.ok("dump", path, "1")["word"]["text"], "中国人")

    def test_bytes_that_are_not_gbk_still_decode(self):
        d = self.ok("dump", self.open_set([record(b"\xd6\xd0\xff")]), "0")
        self.assertEqual(d["word"]["content"], "D6D0FF")
        self.assertEqual(d["word"]["text"][0], "中")
        self.assertIn("\ufffd", d["word"]["text"])

    def test_json_escapes(self):
        d = self.ok("dump", self.open_set([record(b'a"\\\n')]), "0")
        self.assertEqual(d["word"]["text"], 'a"\\\n')

    def test_refused_records(self):
        big_stroke = [(i, i) for i in range(201)]
        cases = {
            "content over 21 bytes": record(b"x" * 22),
            "201 strokes": record(b"", [[(1, 1)]] * 201, marks=[]),
            "201 points in a stroke": record(b"", [big_stroke], marks=[]),
            "5001 marks": record(b"", [[(1, 1)]], marks=[(0, 0)] * 5001),
            "runs past the end": record(WO, [[(1, 1), (2, 2)]])[:-3],
        }
        for name, rec in cases.items():
            with self.subTest(name):
                self.error("dump", self.open_set([rec]), "0")

    def test_offset_outside_the_data_file(self):
        path = self.write("Demo.IDX", idx_bytes([(0, 0, 0, 0), (0, 1, 1, 9999), (0, 2, 2, -5)]))
        self.write("Demo.DAT", record(WO))
        self.ok("dump", path, "0")
        self.error("dump", path, "1")
        self.error("dump", path, "2")

    def test_entry_out_of_range_and_usage(self):
        path = self.open_set([record(WO)])
        self.error("dump", path, "1")
        self.error("dump", path, "-1")
        for args in [(), ("dump", path), ("dump", path, "x"), ("info",), ("frob", path)]:
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args)[0], 2)


class SegmentationDumpTest(ToolCase):
    def complete_set(self, words, blocks, count=8888):
        idx, dat = collection(words)
        path = self.write("CompleteWord.IDX", idx)
        self.write("CompleteWord.DAT", dat)
        sgm = b""
        offsets = []
        for b in blocks:
            offsets.append(len(sgm))
            sgm += b
        offsets += [0] * (count - len(offsets))
        self.write("CompleteWord.SDX", sdx(offsets, count))
        self.write("CompleteWord.SGM", sgm)
        return path

    def test_complete_set_shows_stored_boxes(self):
        words = [record(WO, [[(1, 1)], [(2, 2)], [(50, 50)]])]
        blocks = [sgm_word([(0, 1, 20, 1, 30, [0, 1]), (1, 40, 60, 45, 55, [2])])]
        path = self.complete_set(words, blocks)
        before = self.listing()
        d = self.ok("dump", path, "0")
        self.assertEqual(self.listing(), before)
        self.assertEqual([(b["left"], b["top"], b["right"], b["bottom"], b["strokes"]) for b in d["boxes"]],
                         [(1, 1, 30, 20, [0, 1]), (45, 40, 55, 60, [2])])
        self.assertNotIn("warning", d)

    def test_recording_set_shows_the_recorded_words_boxes(self):
        words = [record(WO, [[(1, 1)]])]
        path = self.complete_set(words, [sgm_word([(0, 1, 2, 3, 4, [0]), (1, 1, 2, 3, 4, [])])], count=8887)
        before = self.listing()
        d = self.ok("dump", path, "0")
        self.assertEqual(self.listing(), before)
        self.assertEqual([b["strokes"] for b in d["boxes"]], [[0], []])
        self.assertNotIn("warning", d)

    def test_stored_boxes_that_do_not_fit_give_a_warning(self):
        word = record(WO, [[(1, 1)], [(2, 2)]])
        cases = {
            "character count differs": (sgm_word([(0, 1, 2, 3, 4, [0])]), "指向的SGM有误，请退出并联系Tarmelo！"),
            "character index differs": (sgm_word([(0, 1, 2, 3, 4, [0]), (5, 1, 2, 3, 4, [1])]),
                                        "读取SGM内容出错，请退出并联系Tarmelo!"),
            "more strokes than the word": (sgm_word([(0, 1, 2, 3, 4, [0, 1, 0]), (1, 1, 2, 3, 4, [])]), None),
            "block cut short": (sgm_word([(0, 1, 2, 3, 4, [0]), (1, 1, 2, 3, 4, [1])])[:-6], None),
        }
        for name, (block, message) in cases.items():
            with self.subTest(name):
                d = self.ok("dump", self.complete_set([word], [block]), "0")
                self.assertIn("warning", d)
                if message:
                    self.assertEqual(d["warning"], message)
                self.assertEqual(d["word"]["text"], "我们")

    def test_index_number_8888_is_refused(self):
        words = [record(b"", [[(1, 1)]])] * 8889
        blocks = [sgm_word([(0, 1, 2, 3, 4, [0])])]
        path = self.complete_set(words, blocks)
        self.assertNotIn("warning", self.ok("dump", path, "8887"))
        self.assertEqual(self.ok("dump", path, "8888")["warning"], "读取SGM出错，请联系Tarmelo！")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
