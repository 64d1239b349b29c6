#!/usr/bin/env python3
"""virkotool as a script calls it: its command line, and every way its work
can fail (the temporary folder, the disk, a descriptor limit, standard
output, files and folders it cannot read, links at its output names), with
names in any bytes.

Faults the system would give are made by a preloaded library
(fault_injection.cpp) or by resource limits, so that they work as root too.

usage: test_tool_failures.py VIRKOTOOL READVIRKO FAULTLIB [unittest options]
"""
import json
import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_validate_export import Segmented, sdx_records, two_words  # noqa: E402
from test_virkotool import WO, record, sgm_word  # noqa: E402

TOOL = READVIRKO = FAULTS = None
SANITIZED = False  # the tool is built with AddressSanitizer


def many_words(n, segmented=True):
    """n clean words, each 我们 in two strokes boxed one each."""
    word = record(WO, [[(10, 10), (20, 20)], [(60, 60), (70, 70)]])
    block = sgm_word([(0, 10, 20, 10, 20, [0]), (1, 60, 70, 60, 70, [1])])
    return Segmented([word] * n, [block] * n if segmented else [])


def faulty(fault):
    """The environment that makes the system fail as `fault` says (see fault_injection.cpp)."""
    env = dict(os.environ, LD_PRELOAD=FAULTS, VIRKO_FAULT=fault)
    # A sanitised build wants its runtime first in the list of libraries.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return env


def limits(**kw):
    """A preexec_fn that sets resource limits (and survives a file-size one)."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        for name, value in kw.items():
            resource.setrlimit(getattr(resource, name), (value, value))
    return apply


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        for root, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        self.tmp.cleanup()

    def run_tool(self, *args, env=None, preexec=None, stdout=subprocess.PIPE, cwd=None):
        p = subprocess.run([TOOL, *args], stdout=stdout, stderr=subprocess.PIPE, env=env, preexec_fn=preexec,
                           timeout=300, cwd=cwd)
        return p.returncode, (p.stdout or b"").decode("utf-8"), p.stderr.decode("utf-8")

    def files_under(self, folder):
        return sorted(os.path.relpath(os.path.join(r, f), folder) for r, _, fs in os.walk(folder) for f in fs)

    def assertNothingPartial(self, out, allowed=()):
        """No temporary file is left, nor a file other than those allowed."""
        left = self.files_under(out) if os.path.isdir(out) else []
        self.assertEqual([f for f in left if f not in allowed], [], left)


class CommandLineTest(Case):
    def test_help_goes_to_standard_output(self):
        for args, shows in ((("--help",), "validate"), (("-h",), "segment"), (("validate", "--help"), "--all-findings"),
                            (("info", "--help"), "INDEXFILE"), (("export", "-h"), "--include-deleted"),
                            (("segment", "--help"), "--report"), (("find", "--help"), "--osw"),
                            (("dump", "--help"), "N")):
            with self.subTest(args=args):
                rc, out, err = self.run_tool(*args)
                self.assertEqual((rc, err), (0, ""))
                self.assertIn(shows, out)

    def test_both_programs_tell_one_version(self):
        rc, out, err = self.run_tool("--version")
        self.assertEqual((rc, err), (0, ""))
        self.assertRegex(out, r"^virkotool \d+(\.\d+)+\n$")
        # No display and no platform plugin: the answer must not need one.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        p = subprocess.run([READVIRKO, "--version"], capture_output=True, env=env, timeout=30)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout.decode().split()[1], out.split()[1])
        for flag in ("--help", "-h"):
            p = subprocess.run([READVIRKO, flag], capture_output=True, env=env, timeout=30)
            self.assertEqual((p.returncode, p.stderr), (0, b""))
            self.assertIn(b"INDEXFILE", p.stdout)

    def test_options_with_equals_and_paths_after_a_double_dash(self):
        path = two_words().write(self.dir, "-Train")
        rc, out, err = self.run_tool("validate", "--jobs=2", "--json", "--", "-Train.IDX", cwd=self.dir)
        self.assertEqual(rc, 0, err)
        self.assertEqual(json.loads(out)["collections"][0]["index"], "-Train.IDX")
        export = os.path.join(self.dir, "out")
        rc, out, err = self.run_tool("export", "--format=inkml", "--out=" + export, "--", path)
        self.assertEqual(rc, 0, err)
        self.assertEqual(os.listdir(export), ["-Train"])
        rc, out, err = self.run_tool("find", "--text=我们", path)
        self.assertEqual((rc, json.loads(out)), (0, {"method": "text", "hits": [0]}))

    def test_a_usage_error_names_the_argument(self):
        path = two_words().write(self.dir)
        out = os.path.join(self.dir, "out")
        for args, named in ((("validate", "--jobs", "0", path), "--jobs"), (("validate", "--jobs=x", path), "--jobs"),
                            (("validate", "--frob", path), "--frob"), (("validate", "--model", "m", path), "--model"),
                            (("validate",), "PATH"), (("export", "--format", "png", "--out", out, path), "--format"),
                            (("export", "--format", "pot", path), "--out"), (("dump", path, "x"), "N"),
                            (("find", path), "--text"), (("frob",), "frob")):
            with self.subTest(args=args):
                rc, _, err = self.run_tool(*args)
                self.assertEqual(rc, 2)
                self.assertIn(named, err)
        self.assertFalse(os.path.exists(out))

    def test_the_progress_line_is_cleared_before_other_output(self):
        # Many slices, findings in several, standard output and error on one terminal.
        s = many_words(3000, segmented=False)
        for k in range(0, 3000, 400):
            s.idx = s.idx[:4 + 13 * k + 9] + (10 ** 8).to_bytes(4, "little") + s.idx[4 + 13 * k + 13:]
        path = s.write(self.dir)
        args = [TOOL, "validate", "--jobs", "3", path, path]
        master, slave = pty.openpty()
        p = subprocess.Popen(args, stdout=slave, stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            try:
                chunk = os.read(master, 65536) if ready else b""
            except OSError:
                chunk = b""
            if not chunk:
                break
            seen += chunk
        os.close(master)
        self.assertEqual(p.wait(timeout=60), 1)
        text = seen.decode("utf-8")
        progress = re.compile(r"\r(validate: \d+/6000 entries)?\x1b\[K")
        self.assertTrue(progress.search(text), repr(text[:200]))
        # Taken away, the progress leaves exactly what a pipe gets: nothing was printed onto it.
        plain = subprocess.run(args, capture_output=True, timeout=60).stdout.decode("utf-8")
        self.assertEqual(progress.sub("", text).replace("\r\n", "\n"), plain)


class TemporaryFilesTest(Case):
    def collection_with_faults(self):
        s = two_words()
        s.idx = s.idx[:4 + 13 + 9] + (10 ** 8).to_bytes(4, "little")  # entry 1 outside the data file
        s.sdx_recs[0] = (0, 0, 0, 10 ** 7)
        return s.write(self.dir)

    def each_command(self, path, env=None, preexec=None):
        """(command, exit status, standard error, output folder) for validate, export and segment."""
        out = []
        rc, _, err = self.run_tool("validate", "--json", path, env=env, preexec=preexec)
        out.append(("validate", rc, err, None))
        for fmt in ("pot", "inkml"):
            folder = os.path.join(self.dir, "export-" + fmt)
            rc, _, err = self.run_tool("export", "--format", fmt, "--out", folder, path, env=env, preexec=preexec)
            out.append(("export " + fmt, rc, err, folder))
        folder = os.path.join(self.dir, "segment")
        rc, _, err = self.run_tool("segment", "--out", folder, path, env=env, preexec=preexec)
        out.append(("segment", rc, err, folder))
        return out

    def test_a_temporary_folder_that_cannot_be_used_changes_nothing(self):
        # What the slices found waits in memory, never in the temporary folder.
        path = self.collection_with_faults()
        ro = os.path.join(self.dir, "ro")
        os.mkdir(ro, 0o555)

        def each(env=None):
            runs = []
            for command, rc, err, folder in self.each_command(path, env=env):
                runs.append((command, rc, err, self.files_under(folder) if folder and os.path.isdir(folder) else None))
                if folder:
                    shutil.rmtree(folder, ignore_errors=True)
            return runs

        usual = each()
        for tmp in (os.path.join(self.dir, "no-such-folder"), ro):
            for (command, *want), (_, *got) in zip(usual, each(dict(os.environ, TMPDIR=tmp))):
                with self.subTest(command=command, tmp=tmp):
                    self.assertEqual(got, want)

    def test_a_full_disk(self):
        # No file can grow past a few hundred bytes, while each command has
        # several kilobytes to write.
        clean = many_words(400)
        clean.write(self.dir)
        damaged = many_words(400, segmented=False)
        damaged.idx = damaged.idx[:4] + b"".join(damaged.idx[4 + 13 * k:4 + 13 * k + 9] + (10 ** 8).to_bytes(4, "little")
                                                 for k in range(400))
        bad = damaged.write(self.dir, "Damaged")
        # Validate writes no file: its findings go to standard output alone.
        rc, out, err = self.run_tool("validate", "--json", bad, preexec=limits(RLIMIT_FSIZE=300))
        self.assertEqual((rc, err), (1, ""))
        self.assertEqual(json.loads(out)["collections"][0]["omitted"], {"idx.offset": 300})
        for command, rc, err, folder in self.each_command(os.path.join(self.dir, "TrainWord.IDX"),
                                                          preexec=limits(RLIMIT_FSIZE=300)):
            if command == "validate":
                continue  # nothing to write of a clean collection
            with self.subTest(command=command):
                self.assertNotEqual(rc, 0)
                self.assertIn("File too large", err)
                self.assertNothingPartial(folder)

    def test_a_descriptor_limit(self):
        if SANITIZED:
            self.skipTest("the sanitizers probe memory through a pipe: without descriptors they report a fault "
                          "that is not there")
        path = many_words(3000).write(self.dir)
        out = os.path.join(self.dir, "out")
        rc, stdout, err = self.run_tool("export", "--jobs", "15", "--format", "svg", "--out", out, path,
                                        preexec=limits(RLIMIT_NOFILE=48))
        written = len(os.listdir(os.path.join(out, "TrainWord"))) if os.path.isdir(os.path.join(out, "TrainWord")) else 0
        if rc == 0:
            self.assertEqual(written, 3000, stdout)
        else:
            self.assertIn("Too many open files", err)
        self.assertNothingPartial(out, [os.path.join("TrainWord", f) for f in os.listdir(os.path.join(out, "TrainWord"))
                                        if not f.startswith(".")] if written else ())


class ReadFaultsTest(Case):
    def test_an_error_opening_the_data_file_in_a_worker(self):
        path = many_words(50).write(self.dir)
        # The first open measures the collection; the next is a worker's.
        env = faulty("open:TrainWord.DAT:5:1")
        rc, out, err = self.run_tool("validate", "--json", path, env=env)
        self.assertEqual(rc, 1, out + err)
        [col] = json.loads(out)["collections"]
        self.assertIn("dat.read", [f["check"] for f in col["findings"]])
        for fmt in ("pot", "svg"):
            folder = os.path.join(self.dir, fmt)
            rc, out, err = self.run_tool("export", "--format", fmt, "--out", folder, path, env=env)
            self.assertEqual(rc, 1, out)
            self.assertIn("TrainWord.DAT", err)
            self.assertIn("Input/output error", err)
            self.assertNothingPartial(folder)
        rc, out, err = self.run_tool("segment", "--out", os.path.join(self.dir, "seg"), path, env=env)
        self.assertEqual(rc, 1, out)
        self.assertIn("TrainWord.DAT", err)
        self.assertNothingPartial(os.path.join(self.dir, "seg"))

    def test_an_error_reading_any_file(self):
        path = many_words(50).write(self.dir)
        # Measuring the collection reads the headers of the index and the SDX file: a later read fails.
        for ext, skip in (("DAT", 0), ("SDX", 1), ("SGM", 0), ("IDX", 1)):
            env = faulty("read:TrainWord.%s:5:%d" % (ext, skip))
            with self.subTest(file=ext):
                rc, out, err = self.run_tool("validate", "--json", "--jobs", "1", path, env=env)
                self.assertEqual(rc, 1, out + err)
                self.assertTrue(any(f["file"] == ext and f["severity"] == "error"
                                    for f in json.loads(out)["collections"][0]["findings"]), out)
                folder = os.path.join(self.dir, "pot-" + ext)
                rc, out, err = self.run_tool("export", "--format", "pot", "--out", folder, path, env=env)
                self.assertEqual(rc, 1, out)
                self.assertIn("TrainWord." + ext, err)
                self.assertNothingPartial(folder)

    def test_segmentation_files_that_cannot_be_read(self):
        s = two_words()
        path = s.write(self.dir)
        sdx = os.path.join(self.dir, "TrainWord.SDX")
        os.remove(sdx)
        os.mkfifo(sdx)
        cases = [("a FIFO", None)]
        if os.geteuid() != 0:
            cases.append(("unreadable", None))
        cases.append(("denied by the system", faulty("open:TrainWord.SDX:13:0:0")))
        for what, env in cases:
            with self.subTest(sdx=what):
                if what == "denied by the system":
                    os.remove(sdx)
                    s.write(self.dir)
                rc, out, err = self.run_tool("validate", "--json", path, env=env)
                self.assertEqual(rc, 1, out + err)
                checks = [(f["file"], f["check"]) for f in json.loads(out)["collections"][0]["findings"]]
                self.assertIn(("SDX", "sdx.open"), checks)
                rc, out, err = self.run_tool("export", "--format", "pot", "--out", os.path.join(self.dir, "o"), path,
                                             env=env)
                self.assertEqual(rc, 1, out)
                self.assertIn("TrainWord.SDX", err)
                self.assertNothingPartial(os.path.join(self.dir, "o"))

    def test_a_folder_that_cannot_be_read(self):
        two_words().write(self.dir)
        sub = os.path.join(self.dir, "sub")
        os.mkdir(sub)
        two_words().write(sub, "Other")
        env = faulty("opendir:/sub:13:0:0")
        for args in (("validate", self.dir), ("export", "--format", "pot", "--out", os.path.join(self.dir, "o"),
                                              self.dir), ("segment", "--out", os.path.join(self.dir, "s"), self.dir)):
            with self.subTest(command=args[0]):
                rc, out, err = self.run_tool(*args, env=env)
                self.assertEqual(rc, 2, out)
                self.assertIn(sub, err)
                self.assertIn("Permission denied", err)

    def test_a_folder_without_collections_is_not_clean(self):
        empty = os.path.join(self.dir, "empty")
        os.makedirs(os.path.join(empty, "sub"))
        open(os.path.join(empty, "sub", "notes.txt"), "w").close()
        for args in (("validate", empty), ("validate", "--json", empty),
                     ("export", "--format", "svg", "--out", os.path.join(self.dir, "o"), empty),
                     ("segment", "--out", os.path.join(self.dir, "s"), empty)):
            with self.subTest(command=args[:2]):
                rc, out, err = self.run_tool(*args)
                self.assertEqual((rc, out), (2, ""))
                self.assertIn("no index file", err)
                self.assertIn(empty, err)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "o")))

    def test_no_gbk_converter(self):
        path = two_words().write(self.dir)
        env = faulty("iconv_open:GBK:22:0:0")
        for args in (("info", path), ("validate", path), ("find", path, "--text", "我们"),
                     ("export", "--format", "inkml", "--out", os.path.join(self.dir, "o"), path)):
            with self.subTest(command=args[0]):
                rc, out, err = self.run_tool(*args, env=env)
                self.assertEqual((rc, out), (2, ""))
                self.assertIn("GBK", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "o")))


class StandardOutputTest(Case):
    def test_a_full_standard_output(self):
        path = two_words().write(self.dir)
        for args in (("validate", "--json", path), ("validate", path), ("info", path), ("dump", path, "0"),
                     ("find", path, "--osw", "1"),
                     ("export", "--format", "pot", "--out", os.path.join(self.dir, "o"), path)):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                rc, _, err = self.run_tool(*args, stdout=full)
                self.assertEqual(rc, 2)
                self.assertIn("standard output", err)

    def test_a_reader_that_goes_away_ends_it_quietly(self):
        s = many_words(5000, segmented=False)
        s.idx = s.idx[:4] + b"".join(s.idx[4 + 13 * k:4 + 13 * k + 9] + (10 ** 8).to_bytes(4, "little")
                                     for k in range(5000))
        path = s.write(self.dir)
        p = subprocess.Popen([TOOL, "validate", "--all-findings", path], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read()
        p.stderr.close()
        self.assertEqual(p.wait(timeout=120), -signal.SIGPIPE)
        self.assertEqual(err, b"")


class InterruptedTest(Case):
    def test_an_interrupted_run_leaves_nothing_half_made(self):
        path = many_words(20000).write(self.dir)
        for args, made in ((("export", "--format", "svg", "--jobs", "2"), ["TrainWord"]),
                           (("export", "--format", "pot", "--jobs", "2"), ["TrainWord.pot"]),
                           (("segment", "--jobs", "2"), ["TrainWord.SDX", "TrainWord.SGM"])):
            for sig in (signal.SIGINT, signal.SIGTERM):
                with self.subTest(command=args[:3], signal=sig):
                    out = os.path.join(self.dir, "out")
                    p = subprocess.Popen([TOOL, *args, "--out", out, path], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
                    # Once it has begun to write, not before.
                    while not os.path.isdir(out) or not os.listdir(out):
                        self.assertIsNone(p.poll())
                        time.sleep(0.001)
                    p.send_signal(sig)
                    stdout, err = p.communicate(timeout=60)
                    if p.returncode == 0:  # it was done before the signal came
                        self.assertEqual(sorted(os.listdir(out)), made)
                    else:
                        self.assertEqual(p.returncode, -sig, err)
                        self.assertEqual(os.listdir(out), [])
                    subprocess.run(["rm", "-rf", out], check=True)


class LinksAtOutputNamesTest(Case):
    def setUp(self):
        super().setUp()
        self.path = two_words().write(self.dir)
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.out)
        self.outside = os.path.join(self.dir, "precious")
        with open(self.outside, "wb") as f:
            f.write(b"mine")

    def assertOutsideUntouched(self):
        with open(self.outside, "rb") as f:
            self.assertEqual(f.read(), b"mine")

    def test_a_link_at_a_file_name_is_never_followed(self):
        cases = (("pot", "TrainWord.pot"), ("inkml", os.path.join("TrainWord", "000000.inkml")),
                 ("svg", os.path.join("TrainWord", "000001.svg")))
        for fmt, name in cases:
            for target in (self.outside, os.path.join(self.dir, "dangling")):
                for force in ((), ("--force",)):
                    with self.subTest(fmt=fmt, target=target, force=force):
                        link = os.path.join(self.out, name)
                        os.makedirs(os.path.dirname(link), exist_ok=True)
                        os.symlink(target, link)
                        try:
                            rc, _, err = self.run_tool("export", "--format", fmt, "--out", self.out, *force,
                                                       self.path)
                            self.assertNotEqual(rc, 0)
                            # Without --force what is there is refused before anything is written.
                            self.assertIn(link if force else os.path.join(self.out, name.split(os.sep)[0]), err)
                            self.assertTrue(os.path.islink(link))
                            self.assertEqual(os.readlink(link), target)
                            self.assertOutsideUntouched()
                            self.assertFalse(os.path.exists(os.path.join(self.dir, "dangling")))
                        finally:
                            os.remove(link)

    def test_a_link_at_the_collection_folder_name(self):
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        os.symlink(elsewhere, os.path.join(self.out, "TrainWord"))
        for force in ((), ("--force",)):
            rc, _, err = self.run_tool("export", "--format", "svg", "--out", self.out, *force, self.path)
            self.assertEqual(rc, 2, err)
            self.assertEqual(os.listdir(elsewhere), [])

    def test_force_replaces_a_regular_file(self):
        pot = os.path.join(self.out, "TrainWord.pot")
        with open(pot, "wb") as f:
            f.write(b"old")
        rc, _, err = self.run_tool("export", "--format", "pot", "--out", self.out, "--force", self.path)
        self.assertEqual(rc, 0, err)
        self.assertGreater(os.path.getsize(pot), 3)
        self.assertNothingPartial(self.out, ["TrainWord.pot"])

    def test_segment_refuses_a_link_at_its_output_names(self):
        out = os.path.join(self.dir, "seg")
        os.mkdir(out)
        os.symlink(self.outside, os.path.join(out, "TrainWord.SGM"))
        rc, _, err = self.run_tool("segment", "--out", out, self.path)
        self.assertEqual(rc, 2, err)
        self.assertOutsideUntouched()


class AnyNameTest(Case):
    def test_a_gbk_named_collection(self):
        stem = "训练集".encode("gbk")
        folder = os.fsencode(self.dir)
        s = two_words()
        files = {b".IDX": s.idx, b".DAT": s.dat, b".SDX": b"", b".SGM": s.sgm}
        files[b".SDX"] = sdx_records(s.sdx_recs)
        for ext, data in files.items():
            with open(os.path.join(folder, stem + ext), "wb") as f:
                f.write(data)
        index = os.path.join(folder, stem + b".IDX")

        def run(*args):
            p = subprocess.run([os.fsencode(TOOL), *args], capture_output=True, timeout=120)
            return p.returncode, p.stdout, p.stderr

        rc, out, _ = run(b"info", index)
        self.assertEqual(rc, 0)
        doc = json.loads(out.decode("utf-8"))  # strict: a raw byte would fail here
        self.assertEqual(doc["index"].encode("utf-8", "surrogateescape"), index)
        self.assertEqual(doc["data"].encode("utf-8", "surrogateescape"), os.path.join(folder, stem + b".DAT"))
        rc, out, _ = run(b"validate", b"--json", index)
        self.assertEqual(rc, 0)
        self.assertEqual(json.loads(out.decode("utf-8"))["collections"][0]["index"].encode("utf-8", "surrogateescape"),
                         index)

        out_dir = os.path.join(folder, b"out")
        rc, _, err = run(b"export", b"--format", b"inkml", b"--out", out_dir, index)
        self.assertEqual(rc, 0, err)
        [words] = os.listdir(out_dir)
        self.assertEqual(words, stem)
        for name in os.listdir(os.path.join(out_dir, words)):
            with open(os.path.join(out_dir, words, name), "rb") as f:
                ET.fromstring(f.read())  # well-formed, whatever the collection is called
        rc, _, err = run(b"export", b"--format", b"svg", b"--out", os.path.join(folder, b"svg"), index)
        self.assertEqual(rc, 0, err)
        for name in os.listdir(os.path.join(folder, b"svg", stem)):
            with open(os.path.join(folder, b"svg", stem, name), "rb") as f:
                ET.fromstring(f.read())
        rc, out, err = run(b"segment", b"--out", os.path.join(folder, b"seg"), index)
        self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, b"seg"))), [stem + b".SDX", stem + b".SGM"])


class FloodTest(Case):
    def test_a_flood_of_one_finding_is_counted(self):
        n = 250
        s = many_words(n, segmented=False)
        s.idx = s.idx[:4] + b"".join(s.idx[4 + 13 * k:4 + 13 * k + 9] + (10 ** 8).to_bytes(4, "little")
                                     for k in range(n))
        path = s.write(self.dir)
        rc, out, _ = self.run_tool("validate", "--json", path)
        self.assertEqual(rc, 1)
        [col] = json.loads(out)["collections"]
        checks = {f["check"] for f in col["findings"]}
        self.assertEqual(len(checks), 1)
        [check] = checks
        self.assertEqual(len(col["findings"]), 100)
        self.assertEqual([f["entry"] for f in col["findings"]], list(range(100)))
        self.assertEqual(col["omitted"], {check: n - 100})

        rc, out, _ = self.run_tool("validate", path)
        lines = out.splitlines()
        self.assertEqual(rc, 1)
        self.assertEqual(len(lines), 102, lines[-3:])
        self.assertEqual(lines[-2], "%s: %d more %s findings not shown (--all-findings shows them)"
                         % (path, n - 100, check))
        self.assertEqual(lines[-1], "%s: %d entries, %d errors, 0 warnings" % (path, n, n))

        rc, out, _ = self.run_tool("validate", "--json", "--all-findings", path)
        self.assertEqual(rc, 1)
        [col] = json.loads(out)["collections"]
        self.assertEqual((len(col["findings"]), col["omitted"]), (n, {}))


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    READVIRKO = os.path.abspath(sys.argv.pop(1))
    FAULTS = os.path.abspath(sys.argv.pop(1))
    with open(TOOL, "rb") as f:
        SANITIZED = b"libasan.so" in f.read()
    import test_virkotool
    test_virkotool.TOOL = TOOL
    unittest.main(verbosity=1)
