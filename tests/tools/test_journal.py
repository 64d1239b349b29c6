#!/usr/bin/env python3
"""A change that stopped half way, as docs/journal.md describes its journal:
the journals here are written from that page alone, with the files as a
stopped save leaves them. Every command that reads refuses such a
collection (validate reports it), `virkotool recover` puts every file back,
and one writer at a time: import refuses a collection a window holds or
another run is writing.

usage: test_journal.py PATH/TO/virkotool [unittest options]
"""
import fcntl
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_import  # noqa: E402
from test_import import read, run_tool, write  # noqa: E402
from test_virkotool import WO, ZHONG, collection, record  # noqa: E402


def journal_text(lines):
    """A whole journal of these lines: the header, the lines, the end with their CRC-32."""
    body = ("readvirko-journal 1\n" + "".join(line + "\n" for line in lines)).encode("ascii")
    return body + b"end %08x\n" % zlib.crc32(body)


def name(path, journal):
    """A name as the journal writes it: hexadecimal, bare when beside the journal."""
    if os.path.dirname(path) == os.path.dirname(journal):
        path = os.path.basename(path)
    return os.fsencode(path).hex()


def stop_a_rewrite_half_way(folder, files, journal):
    """files: {path: new bytes}. Each file's old content becomes its .bak (a second link), its new
    content is made beside it; the journal is written; then only the first file is renamed in."""
    lines, fresh = [], []
    for k, (path, new) in enumerate(files.items()):
        bak = path + ".bak"
        if os.path.lexists(bak):
            os.unlink(bak)
        os.link(path, bak)
        temp = os.path.join(folder, "." + os.path.basename(path) + ".abc%03d.readvirko-tmp" % k)
        write(temp, new)
        st, bst, fst = os.stat(path), os.stat(bak), os.stat(temp)
        lines.append("rewrite %s %d %d %d %s %d %d %d %s %d" % (
            name(path, journal), st.st_ino, st.st_size, st.st_mtime_ns, name(bak, journal), bst.st_ino,
            bst.st_size, bst.st_mtime_ns, name(temp, journal), fst.st_ino))
        fresh.append((temp, path))
    write(journal, journal_text(lines))
    os.rename(*fresh[0])


class Stopped(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.idx = os.path.join(self.dir, "Set00001.IDX")
        self.dat = os.path.join(self.dir, "Set00001.DAT")
        self.journal = self.idx + "-journal"
        idx, dat = collection([record(WO, [[(1, 2), (3, 4)]])])
        write(self.idx, idx)
        write(self.dat, dat)
        self.before = (idx, dat)
        # A save of a second word: the data file grown, then the index.
        new_idx, new_dat = collection([record(WO, [[(1, 2), (3, 4)]]), record(ZHONG, [[(5, 6)]])])
        stop_a_rewrite_half_way(self.dir, {self.dat: new_dat, self.idx: new_idx}, self.journal)
        self.mixed = (read(self.idx), read(self.dat))

    def tearDown(self):
        self.tmp.cleanup()

    def files(self):
        return read(self.idx), read(self.dat)

    def test_every_reader_refuses_it_and_touches_nothing(self):
        for args in (("info", self.idx), ("dump", self.idx, "0"), ("find", self.idx, "--idx", "0")):
            with self.subTest(args[0]):
                rc, out, _ = run_tool(*args)
                self.assertEqual(rc, 1, out)
                error = json.loads(out)["error"]
                self.assertIn(self.journal, error)
                self.assertIn("virkotool recover", error)
        rc, out, _ = run_tool("validate", "--json", self.idx)
        self.assertEqual(rc, 1, out)
        findings = json.loads(out)["collections"][0]["findings"]
        self.assertEqual([(f["check"], f["file"], f["severity"]) for f in findings],
                         [("journal.unfinished", "journal", "error")])
        self.assertIn(self.journal, findings[0]["message"])
        export = os.path.join(self.dir, "export")
        rc, _, err = run_tool("export", "--format", "svg", "--out", export, self.idx)
        self.assertEqual(rc, 1, err)
        self.assertIn("stopped half way", err)
        self.assertFalse(os.path.exists(os.path.join(export, "Set00001")), "no folder half full")
        self.assertEqual(self.files(), self.mixed)
        self.assertTrue(os.path.exists(self.journal))

    def test_recover_puts_every_file_back_and_removes_what_was_left(self):
        rc, out, err = run_tool("recover", self.idx)
        self.assertEqual(rc, 0, out + err)
        self.assertEqual(json.loads(out), {"index": self.idx, "journal": self.journal, "found": True,
                                           "rolledBack": True})
        self.assertEqual(self.files(), self.before)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["Set00001.DAT", "Set00001.DAT.bak", "Set00001.IDX", "Set00001.IDX.bak"])
        self.assertEqual(read(self.dat + ".bak"), self.before[1], "a backup keeps its meaning")
        self.assertEqual(json.loads(run_tool("info", self.idx)[1])["entryCount"], 1)
        # Nothing more to do the second time.
        rc, out, _ = run_tool("recover", self.idx)
        self.assertEqual((rc, json.loads(out)["found"]), (0, False))

    def test_recover_waits_for_no_window_and_undoes_nothing_of_another_writer(self):
        with open(self.idx, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            rc, out, _ = run_tool("recover", self.idx)
            self.assertEqual(rc, 1, out)
            self.assertIn("另一个窗口", json.loads(out)["error"])
        with open(self.journal, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            rc, out, _ = run_tool("recover", self.idx)
            self.assertEqual(rc, 1, out)
            self.assertIn("另一个程序正在修改", json.loads(out)["error"])
        self.assertEqual(self.files(), self.mixed)

    def test_a_journal_that_names_other_files_is_refused(self):
        other = write(os.path.join(self.dir, "notes.txt"), b"mine")
        text = read(self.journal).decode("ascii")
        text = text.replace(name(self.dat, self.journal), name(other, self.journal))
        write(self.journal, journal_text(text.splitlines()[1:-1]))
        rc, out, _ = run_tool("recover", self.idx)
        self.assertEqual(rc, 1, out)
        self.assertIn("不是这套数据的修改日志", json.loads(out)["error"])
        self.assertEqual(read(other), b"mine")
        self.assertEqual(self.files(), self.mixed)

    def test_a_torn_journal_changed_nothing_and_goes(self):
        # Stopped while the journal itself was written: nothing had been renamed yet.
        os.rename(self.idx + ".bak", self.idx + ".keep")
        write(self.idx, self.before[0])
        write(self.dat, self.before[1])
        write(self.journal, read(self.journal)[:-5])
        rc, out, _ = run_tool("info", self.idx)
        self.assertEqual(rc, 0, out)
        rc, out, _ = run_tool("recover", self.idx)
        self.assertEqual((rc, json.loads(out)["rolledBack"]), (0, False), out)
        self.assertFalse(os.path.exists(self.journal))
        self.assertEqual(self.files(), self.before)


class OneWriter(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.inkml = write(os.path.join(self.dir, "a.inkml"),
                           b'<?xml version="1.0" encoding="UTF-8"?>\n<ink xmlns="http://www.w3.org/2003/InkML">\n'
                           b'<annotation type="truth">\xe6\x88\x91</annotation>\n<trace>1 2 0, 3 4 10</trace>\n</ink>\n')
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.out)
        self.idx = os.path.join(self.out, "Set00001.IDX")

    def tearDown(self):
        self.tmp.cleanup()

    def import_(self, *extra):
        return run_tool("import", "--format", "inkml", "--out", self.idx, *extra, self.inkml)

    def test_force_keeps_what_it_replaced_and_never_replaces_what_a_window_holds(self):
        old = collection([record(WO, [[(1, 2)]])])
        write(self.idx, old[0])
        write(os.path.join(self.out, "Set00001.DAT"), old[1])
        with open(self.idx, "rb") as window:
            fcntl.flock(window, fcntl.LOCK_EX | fcntl.LOCK_NB)
            rc, _, err = self.import_("--force")
            self.assertEqual(rc, 1, err)
            self.assertIn(self.idx, err)
            self.assertIn("another program is writing it", err)
            self.assertEqual(sorted(os.listdir(self.out)), ["Set00001.DAT", "Set00001.IDX"])
            self.assertEqual(read(self.idx), old[0])
        rc, _, err = self.import_("--force")
        self.assertEqual(rc, 0, err)
        self.assertEqual(read(self.idx + ".bak"), old[0])
        self.assertEqual(read(os.path.join(self.out, "Set00001.DAT.bak")), old[1])
        self.assertNotEqual(read(self.idx), old[0])

    def test_a_second_run_is_refused_while_the_first_writes(self):
        journal = self.idx + "-journal"
        with open(journal, "wb") as first:
            fcntl.flock(first, fcntl.LOCK_EX | fcntl.LOCK_NB)
            for extra in ((), ("--force",)):
                rc, _, err = self.import_(*extra)
                self.assertEqual(rc, 1, err)
                self.assertIn("another program is writing it", err)
                self.assertEqual(os.listdir(self.out), ["Set00001.IDX-journal"])
        # The first went away without a word: its journal holds nothing and goes.
        rc, _, err = self.import_()
        self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(os.listdir(self.out)), ["Set00001.DAT", "Set00001.IDX"])

    def test_of_two_runs_at_once_to_one_name_the_second_is_refused(self):
        many = os.path.join(self.dir, "many")
        os.mkdir(many)
        ink = read(self.inkml)
        for k in range(10000):
            write(os.path.join(many, "%05d.inkml" % k), ink)
        journal = self.idx + "-journal"
        first = subprocess.Popen([test_import.TOOL, "import", "--format", "inkml", "--force", "--out", self.idx, many],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            # The second starts while the first holds the collection's journal.
            while not os.path.exists(journal) and first.poll() is None:
                time.sleep(0.001)
            self.assertIsNone(first.poll(), "the first run ended before the second could start")
            rc, _, err = self.import_("--force")
            self.assertEqual(rc, 1, err)
            self.assertIn("another program is writing it", err)
        finally:
            _, err = first.communicate(timeout=300)
        self.assertEqual(first.returncode, 0, err)
        self.assertEqual(json.loads(run_tool("info", self.idx)[1])["entryCount"], 10000, "the first one's, whole")
        self.assertEqual(sorted(os.listdir(self.out)), ["Set00001.DAT", "Set00001.IDX"])

    def test_a_name_as_long_as_the_folder_takes(self):
        limit = os.pathconf(self.out, "PC_NAME_MAX")
        self.idx = os.path.join(self.out, "A" * (limit - 4) + ".IDX")
        rc, _, err = self.import_()
        self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(os.listdir(self.out)), sorted(["A" * (limit - 4) + ".IDX", "A" * (limit - 4) + ".DAT"]))
        self.assertEqual(json.loads(run_tool("info", self.idx)[1])["entryCount"], 1)


if __name__ == "__main__":
    test_import.TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
