#!/usr/bin/env python3
"""Every change that writes more than one file of a collection, stopped at
each of its writing calls in turn, leaves the collection whole.

Each row of the table is a fixture and an operation on it. It is run once
without a fault to take the state before and the state after; then, for
each mode, once for every writing call N = 1, 2, ... of the operation until
a run ends without the fault striking: a fresh copy of the fixture, the
operation with its N-th writing call killed (SIGKILL before it is made) or
failing (ENOSPC, EIO, EDQUOT once; EIO from then on), then the next open.
After it the files must be, byte for byte, the state before or the state
after, never a mix, with no temporary file (*.readvirko-tmp), no journal
(*-journal) and nothing else beside them; an operation that said it
succeeded (exit 0) must show the state after, one that said it failed the
state before. The faults are made by the preloaded fault library
(fault_injection.cpp, VIRKO_CRASH), which counts the calls at the system
call, glibc's own included.

The window's operations are made by virko_crash_driver, which opens the
collection as the window does and starts the count after the open; the next
open is its `open`. The batch writers are the real tools: an import to a new
name (the next open is an interactive open of that name, whose index may be
missing: what is beside it must still be rolled back), an import with
--force over an existing collection, `virkotool segment` (the next open is
`virkotool recover` of the journal named after its index, where one is
left; then the same command run again into the same folder, in a copy of
it, must succeed and leave exactly its two files, or refuse a folder that
is not empty when the stopped run had put both files whole at their names),
and `virkodemo` over a demo made with another seed (each of its
collections is one change: each must be before or after on its own, and
the demo as a whole may be part old and part new after a stop or a failure;
only a run that says it succeeded must have made all of it new; what a
stopped run left of the sample-words list, which belongs to no collection,
must be removed by the next run of the demo, tried in a copy). A demo run
makes over a hundred writing calls and takes a while, so its rows are swept
at every call that gives a file its name (rename, link, unlink) and every
DEMO_STRIDE-th call besides, found from one counting run first.

Every row prints its figures at the end: per operation and mode, the runs
and how many ended before, after, mixed, or with temporaries, a journal,
other files, a wrong exit status or a failed next open left.

usage: test_crash_consistency.py DRIVER VIRKOTOOL VIRKODEMO FAULTLIB [unittest options]
"""
import errno
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_validate_export import Segmented  # noqa: E402
from test_virkotool import WO, ZHONG, record, sgm_word  # noqa: E402

DRIVER = TOOL = VIRKODEMO = FAULTS = None
DEMO_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "demo")
DEMO_STRIDE = 8
# A sweep that has not ended by then never will.
MAX_CALLS = 3000
# What a sanitiser says when it stops a program: never an exit status of ours.
SANITIZER_EXIT = 86

MODES = [
    ("kill", ""),
    ("ENOSPC", ":%d" % errno.ENOSPC),
    ("EIO", ":%d" % errno.EIO),
    ("EDQUOT", ":%d" % errno.EDQUOT),
    ("EIO sticky", ":%d:sticky" % errno.EIO),
]
# The calls that give a file its name or take it away.
NAMING = {"rename", "renameat", "renameat2", "link", "linkat", "unlink", "unlinkat"}

# Three words: 我们 in three strokes, 中国人 in three, 我们 in two; each with its boxes.
WORDS = [record(WO, [[(10, 10), (20, 20)], [(30, 30)], [(60, 60), (70, 70)]]),
         record(ZHONG, [[(5, 5)], [(40, 40), (45, 45)], [(80, 80)]]),
         record(WO, [[(12, 8), (25, 30)], [(64, 10), (80, 34)]])]
BLOCKS = [sgm_word([(0, 10, 31, 10, 31, [0, 1]), (1, 60, 71, 60, 71, [2])]),
          sgm_word([(0, 5, 6, 5, 6, [0]), (1, 40, 46, 40, 46, [1]), (2, 80, 81, 80, 81, [2])]),
          sgm_word([(0, 8, 31, 12, 26, [0]), (1, 10, 35, 64, 81, [1])])]
EXTENSIONS = (".IDX", ".DAT", ".SDX", ".SGM")


def write_plain(folder):
    """Set00001: an index and its data, no segmentation."""
    s = Segmented(WORDS, [])
    for ext, data in ((".IDX", s.idx), (".DAT", s.dat)):
        with open(os.path.join(folder, "Set00001" + ext), "wb") as f:
            f.write(data)


def write_recording(folder):
    """DemoWord: being segmented, the first word recorded."""
    Segmented(WORDS, BLOCKS[:1]).write(folder, "DemoWord")


def write_complete(folder):
    """CompleteWord: a record for every word."""
    Segmented(WORDS, BLOCKS).write(folder, "CompleteWord")


def write_other(folder):
    """OtherWord: other words than the rest, the first recorded; what an import brings over them."""
    Segmented([WORDS[2], WORDS[1]], BLOCKS[2:]).write(folder, "OtherWord")


FIXTURES = {"plain": ("Set00001", write_plain), "recording": ("DemoWord", write_recording),
            "complete": ("CompleteWord", write_complete), "other": ("OtherWord", write_other)}


def digest(path):
    if not os.path.isfile(path):
        return None
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(r, f), folder) for r, _, fs in os.walk(folder) for f in fs)


def sanitizer_env(env):
    env = dict(env)
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        extra = "exitcode=%d" % SANITIZER_EXIT
        if name == "ASAN_OPTIONS":
            extra += ":verify_asan_link_order=0"  # the fault library comes before the runtime
        env[name] = ":".join(filter(None, [os.environ.get(name), extra]))
    return env


def run(argv, cwd, env=None, timeout=300):
    p = subprocess.run(argv, cwd=cwd, capture_output=True, env=sanitizer_env(env or os.environ), timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


class Figures:
    COLUMNS = ("runs", "before", "after", "mixed", "part", "temporary", "journal", "other files", "exit status",
               "next open")

    def __init__(self, row, mode, parts):
        self.row, self.mode, self.parts = row, mode, parts
        self.counts = dict.fromkeys(self.COLUMNS, 0)
        self.problems = []
        self.seconds = 0.0

    def bad(self):
        return sum(self.counts[c] for c in self.COLUMNS[3:] if c != "part" or not self.parts)


FIGURES = []


class Row:
    """One operation on one fixture. Paths are relative to the run's folder."""
    judge_first = False  # the state is the one the run left, before the next open
    parts = False        # several collections, each a change of its own
    stride = None        # sweep every call that names a file and every stride-th besides
    armed = False        # the count starts at virko_crash_arm()

    def __init__(self, name, group):
        self.name, self.group = name, group

    def make(self, work):
        raise NotImplementedError

    def command(self):
        raise NotImplementedError

    def groups(self):
        """{collection: [paths compared]}"""
        raise NotImplementedError

    def allowed(self, work):
        """The names that may be in the run's folder besides the temporary files and journals."""
        names = set(self.fixture_files)
        for paths in self.groups().values():
            for p in paths:
                names.update((p, p + ".bak"))
        return names

    def next_open(self, work, before_open):
        """Problems of the next open; `before_open` is what the run left."""
        raise NotImplementedError


def driver_open(work, idx, required):
    rc, out, err = run([DRIVER, "open", idx], work)
    if rc != 0 and required(work):
        return ["open %s exited with %d: %s" % (idx, rc, (err or out).strip())]
    if rc not in (0, 1) or "Sanitizer" in err or "runtime error" in err:
        return ["open %s exited with %d: %s" % (idx, rc, err.strip())]
    return []


class WindowRow(Row):
    armed = True

    def __init__(self, fixture, op, *args):
        super().__init__("%s %s" % (op, fixture), fixture)
        self.stem, self.writer = FIXTURES[fixture]
        self.op, self.args = op, [str(a) for a in args]

    def make(self, work):
        self.writer(work)
        self.fixture_files = files_under(work)

    def command(self):
        return [DRIVER, self.op, self.stem + ".IDX", *self.args]

    def groups(self):
        return {self.stem: [self.stem + ext for ext in EXTENSIONS]}

    def next_open(self, work, before_open):
        return driver_open(work, self.stem + ".IDX", lambda w: True)


class ImportRow(Row):
    """virkotool import of the InkML (or a container) of one fixture, to a new name or over another fixture."""

    def __init__(self, name, source, out_stem, over=None, fmt="inkml"):
        super().__init__(name, "tools")
        self.source, self.out_stem, self.over, self.fmt = source, out_stem, over, fmt
        assert over is None or FIXTURES[source][0] != FIXTURES[over][0]

    def make(self, work):
        stem, writer = FIXTURES[self.source]
        src = os.path.join(work, "src")
        os.mkdir(src)
        writer(src)
        rc, out, err = run([TOOL, "export", "--format", self.fmt, "--out", "in", os.path.join("src", stem + ".IDX")],
                           work)
        assert rc == 0, err
        shutil.rmtree(src)
        self.input = os.path.join("in", stem + {"inkml": "", "npz": ".npz", "hdf5": ".h5", "jsonl": ".jsonl"}[self.fmt])
        if self.over:
            FIXTURES[self.over][1](work)
            self.out = self.out_stem + ".IDX"
        else:
            os.mkdir(os.path.join(work, "out"))
            self.out = os.path.join("out", self.out_stem + ".IDX")
        self.fixture_files = files_under(work)

    def command(self):
        return [TOOL, "import", "--format", self.fmt, *(["--force"] if self.over else []), "--out", self.out,
                self.input]

    def groups(self):
        base = self.out[:-4]
        return {self.out_stem: [base + ext for ext in EXTENSIONS]}

    def next_open(self, work, before_open):
        # An index that is there must open; a missing one is refused, after what is beside it was rolled back.
        return driver_open(work, self.out, lambda w: os.path.exists(os.path.join(w, self.out)))


class SegmentRow(Row):
    def __init__(self, fixture):
        super().__init__("segment %s" % fixture, "tools")
        self.stem, self.writer = FIXTURES[fixture]

    def make(self, work):
        self.writer(work)
        os.mkdir(os.path.join(work, "tmp"))
        self.fixture_files = files_under(work)

    def command(self):
        return [TOOL, "segment", "--jobs", "1", "--out", "seg", self.stem + ".IDX"]

    def groups(self):
        return {"seg": [os.path.join("seg", self.stem + ext) for ext in (".SDX", ".SGM")]}

    def next_open(self, work, before_open):
        # Its files are one change of the journal named after the index: a
        # stopped run is undone by `recover`, as by the next run of segment.
        journal = os.path.join(work, "seg", self.stem + ".IDX-journal")
        if os.path.lexists(journal):
            rc, out, err = run([TOOL, "recover", os.path.join("seg", self.stem + ".IDX")], work, env=self.env(work))
            if rc != 0:
                return ["recover exited with %d: %s" % (rc, (err or out).strip())]
        if before_open is None:
            return []
        # And the next run into the folder writes it whole, unless the stopped one had.
        again = work + "-again"
        shutil.rmtree(again, ignore_errors=True)
        shutil.copytree(work, again, symlinks=True)
        try:
            rc, out, err = run(self.command(), again, env=self.env(again))
            left = files_under(os.path.join(again, "seg")) if os.path.isdir(os.path.join(again, "seg")) else []
            want = [self.stem + ".SDX", self.stem + ".SGM"]
            if rc == 2 and left == want and self.snapshot(work) == self.states["after"]:
                return []  # it had finished: the folder is not new any more
            if rc != 0:
                return ["the next segment exited with %d: %s" % (rc, (err or out).strip())]
            if left != want:
                return ["the next segment left %s" % left]
            if self.snapshot(again) != self.states["after"]:
                return ["the next segment wrote other bytes"]
            return []
        finally:
            shutil.rmtree(again, ignore_errors=True)

    def env(self, work):
        return dict(os.environ, TMPDIR=os.path.join(work, "tmp"))


class DemoRow(Row):
    parts = True
    stride = DEMO_STRIDE
    COLLECTIONS = [("WordOffset", "Sample"), ("DemoWord", "DemoWord"), ("CompleteWord", "CompleteWord"),
                   ("Set00000", "Set00000"), ("Set00001", "Set00001"), ("Set00002", "Set00002"),
                   ("Set00003", "Set00003")]
    OSW = "VIRKO2008-SampleWords.OSW"

    def __init__(self):
        super().__init__("virkodemo over a demo", "demo")

    def demo(self, seed=None):
        return [VIRKODEMO, "--out", "demo", "--strokes", os.path.join(DEMO_FIXTURE, "strokes"),
                "--words", os.path.join(DEMO_FIXTURE, "words.txt"), *(["--seed", str(seed)] if seed else [])]

    def make(self, work):
        rc, out, err = run(self.demo(seed=1), work)
        assert rc == 0, err
        self.fixture_files = files_under(work)

    def command(self):
        return self.demo()

    def groups(self):
        out = {}
        for idx, dat in self.COLLECTIONS:
            paths = [os.path.join("demo", idx + ".IDX"), os.path.join("demo", dat + ".DAT")]
            if idx.endswith("Word"):
                paths += [os.path.join("demo", idx + ext) for ext in (".SDX", ".SGM")]
            out[idx] = paths
        out[self.OSW] = [os.path.join("demo", self.OSW)]
        return out

    def next_open(self, work, before_open):
        problems = []
        for idx, _ in self.COLLECTIONS:
            path = os.path.join("demo", idx + ".IDX")
            problems += driver_open(work, path, lambda w, p=path: os.path.exists(os.path.join(w, p)))
        # The sample-words list belongs to no collection: what a stopped run
        # left of it is removed by the next run of the demo. That run, in a
        # copy, must end whole with nothing left; then the copy's folder is
        # what this one would be.
        demo = os.path.join(work, "demo")
        left = [n for n in os.listdir(demo) if n.startswith("." + self.OSW + ".") and n.endswith(".readvirko-tmp")]
        if left and before_open is not None:
            again = work + "-again"
            shutil.rmtree(again, ignore_errors=True)
            shutil.copytree(work, again, symlinks=True)
            try:
                rc, out, err = run(self.command(), again)
                if rc != 0:
                    problems.append("the next demo exited with %d: %s" % (rc, err.strip()))
                elif any(n.endswith(".readvirko-tmp") for n in os.listdir(os.path.join(again, "demo"))):
                    problems.append("the next demo left a temporary file")
                elif self.snapshot(again) != self.states["after"]:
                    problems.append("the next demo wrote other bytes")
            finally:
                shutil.rmtree(again, ignore_errors=True)
            for n in left:
                os.remove(os.path.join(demo, n))
        return problems


ROWS = [
    WindowRow("plain", "add", 1, 7), WindowRow("plain", "modify", 1), WindowRow("plain", "delete", 1),
    WindowRow("recording", "add", 0, 7), WindowRow("recording", "modify", 0), WindowRow("recording", "record"),
    WindowRow("recording", "replace", 0),
    WindowRow("complete", "add", 1, 7), WindowRow("complete", "modify", 1), WindowRow("complete", "replace", 1),
    ImportRow("import to a new name", "complete", "NewWord"),
    ImportRow("import --force over a collection", "other", "CompleteWord", over="complete"),
    ImportRow("import of an npz to a new name", "complete", "NewWord", fmt="npz"),
    ImportRow("import --force of a JSON Lines over a collection", "other", "CompleteWord", over="complete", fmt="jsonl"),
    SegmentRow("plain"),
    DemoRow(),
]


class Sweep:
    """The runs of one row: its fixture, its states, and one sweep a mode."""

    def __init__(self, row, base):
        self.row, self.base = row, base
        self.template = os.path.join(base, "template")
        os.mkdir(self.template)
        row.make(self.template)
        row.snapshot = self.snapshot
        row.states = {}
        row.states["before"] = self.reference(faulted=False)
        row.states["after"] = self.reference(faulted=True)

    def fresh(self):
        work = os.path.join(self.base, "work")
        if os.path.exists(work):
            shutil.rmtree(work)
        shutil.copytree(self.template, work, symlinks=True)
        return work

    def snapshot(self, work):
        return {name: tuple(digest(os.path.join(work, p)) for p in paths) for name, paths in self.row.groups().items()}

    def env(self, work):
        return self.row.env(work) if hasattr(self.row, "env") else dict(os.environ)

    def reference(self, faulted):
        """The state before (the next open alone) or after (the operation, then the next open), without a fault."""
        work = self.fresh()
        if faulted:
            rc, out, err = run(self.row.command(), work, env=self.env(work))
            assert rc == 0, "%s without a fault: %d %s" % (self.row.name, rc, err)
        state = self.snapshot(work)
        if not self.row.judge_first:
            problems = self.row.next_open(work, None)
            assert not problems, problems
            state = self.snapshot(work)
        return state

    def faulted_env(self, work, setting, mark, trace=None):
        env = self.env(work)
        env.update(LD_PRELOAD=FAULTS, VIRKO_CRASH=setting, VIRKO_CRASH_MARK=mark)
        if self.row.armed:
            env["VIRKO_CRASH_ARM"] = "call"
        if trace:
            env["VIRKO_CRASH_TRACE"] = trace
        return env

    def calls(self):
        """The writing calls of a run without a fault: [(N, name)]."""
        work = self.fresh()
        trace = os.path.join(self.base, "trace")
        if os.path.exists(trace):
            os.remove(trace)
        rc, out, err = run(self.row.command(), work, env=self.faulted_env(work, "0", os.path.join(self.base, "m"),
                                                                            trace))
        assert rc == 0, err
        with open(trace) as f:
            return [(int(n), name) for n, name in (line.split() for line in f)]

    def numbers(self):
        if not self.row.stride:
            yield from range(1, MAX_CALLS + 1)
            return
        calls = self.calls()
        for n, name in calls:
            if name in NAMING or n % self.row.stride == 1 or n == len(calls):
                yield n
        yield len(calls) + 1

    def judge(self, work, rc, err, fig, what):
        row = self.row
        c = fig.counts

        def problem(column, text, count=True):
            c[column] += count
            if len(fig.problems) < 12:
                fig.problems.append("%s: %s" % (what, text))

        def state_of(snap):
            states = []
            for name, digests in snap.items():
                if digests == row.states["before"][name]:
                    states.append("before")
                elif digests == row.states["after"][name]:
                    states.append("after")
                else:
                    states.append("mixed")
            if "mixed" in states:
                mixed = [n for n, s in zip(snap, states) if s == "mixed"]
                return "mixed", mixed
            # A collection the same before and after is both.
            same = [row.states["before"][n] == row.states["after"][n] for n in snap]
            if all(s == "before" or q for s, q in zip(states, same)):
                return "before", []
            if all(s == "after" or q for s, q in zip(states, same)):
                return "after", []
            return "part", []

        killed = rc == -signal.SIGKILL
        if rc == SANITIZER_EXIT or "Sanitizer" in err or "runtime error" in err:
            problem("exit status", "a sanitiser stopped it: %s" % err.strip()[-500:])
        left_by_run = state_of(self.snapshot(work))[0]
        opened = row.next_open(work, left_by_run)
        if opened:
            problem("next open", "; ".join(opened))
        state, mixed = state_of(self.snapshot(work)) if not row.judge_first else state_of(self.last)
        c[state] += 1
        if state == "mixed":
            problem("mixed", "mixed files of %s%s" % (", ".join(mixed),
                                                      "" if killed else " (exit %d: %s)" % (rc, err.strip())),
                    count=False)
        if state == "part" and not row.parts:
            problem("part", "part before, part after", count=False)
        if rc < 0 and not killed:
            problem("exit status", "stopped by signal %d" % -rc)
        elif not killed and state != "mixed":
            # Of several changes, those before the one that failed may stand.
            if rc == 0 and state != "after":
                problem("exit status", "exit 0 but the state is %s" % state)
            elif rc != 0 and state != "before" and not row.parts:
                problem("exit status", "exit %d (%s) but the state is %s" % (rc, err.strip(), state))
        listing = files_under(work)
        temporaries = [p for p in listing if p.endswith(".readvirko-tmp")]
        journals = [p for p in listing if p.endswith("-journal")]
        allowed = row.allowed(work)
        others = [p for p in listing if p not in allowed and p not in temporaries and p not in journals]
        if temporaries:
            problem("temporary", "left %s" % temporaries)
        if journals:
            problem("journal", "left %s" % journals)
        if others:
            problem("other files", "left %s" % others)

    def sweep(self, mode, suffix):
        fig = Figures(self.row.name, mode, self.row.parts)
        started = time.monotonic()
        mark = os.path.join(self.base, "mark")
        ended = False
        for n in self.numbers():
            work = self.fresh()
            if os.path.exists(mark):
                os.remove(mark)
            rc, out, err = run(self.row.command(), work, env=self.faulted_env(work, "%d%s" % (n, suffix), mark))
            struck = os.path.exists(mark)
            call = ""
            if struck:
                with open(mark) as f:
                    call = " (%s)" % f.read().split()[-1]
            what = "%s, call %d%s" % (mode, n, call)
            if not struck:
                # Past the last writing call: the operation ran whole, and says so.
                if rc != 0:
                    fig.problems.append("%s: no fault struck, yet it exited with %d: %s" % (what, rc, err.strip()))
                    fig.counts["exit status"] += 1
                ended = True
                break
            fig.counts["runs"] += 1
            self.last = self.snapshot(work)
            self.judge(work, rc, err, fig, what)
        if not ended:
            fig.problems.append("%s: still striking after %d calls" % (mode, MAX_CALLS))
            fig.counts["exit status"] += 1
        fig.seconds = time.monotonic() - started
        return fig


def print_figures():
    if not FIGURES:
        return
    width = max(len(f.row) for f in FIGURES)
    head = "%-*s  %-10s " % (width, "operation", "mode") + " ".join("%*s" % (max(len(c), 4), c)
                                                                    for c in Figures.COLUMNS) + "   seconds"
    print("\n" + head)
    print("-" * len(head))
    for f in FIGURES:
        print("%-*s  %-10s " % (width, f.row, f.mode) +
              " ".join("%*d" % (max(len(c), 4), f.counts[c]) for c in Figures.COLUMNS) + "   %7.1f" % f.seconds)
    sys.stdout.flush()


def make_case(group, rows):
    class Case(unittest.TestCase):
        sweeps = {}

        @classmethod
        def setUpClass(cls):
            cls.tmp = tempfile.TemporaryDirectory(prefix="crash-")
            for k, row in enumerate(rows):
                base = os.path.join(cls.tmp.name, "row%d" % k)
                os.mkdir(base)
                cls.sweeps[row.name] = Sweep(row, base)

        @classmethod
        def tearDownClass(cls):
            cls.tmp.cleanup()

    def test(row, mode, suffix):
        def method(self):
            fig = self.sweeps[row.name].sweep(mode, suffix)
            FIGURES.append(fig)
            if fig.bad():
                self.fail("%s, %s: %s\n  %s" % (row.name, mode,
                                                ", ".join("%s %d" % (c, fig.counts[c]) for c in Figures.COLUMNS),
                                                "\n  ".join(fig.problems)))
        return method

    for row in rows:
        for mode, suffix in MODES:
            name = "test_%s__%s" % (row.name.replace(" ", "_").replace("-", ""), mode.replace(" ", "_"))
            setattr(Case, name, test(row, mode, suffix))
    Case.__name__ = Case.__qualname__ = group
    return Case


class FaultLibrary(unittest.TestCase):
    """What the sweeps count on: the calls glibc makes inside stdio are writing calls too."""

    def test_a_write_that_stdio_makes_is_counted_and_fails(self):
        with tempfile.TemporaryDirectory(prefix="crash-") as d:
            with open(os.path.join(d, "lines"), "w") as f:
                f.write("one\ntwo\n")
            trace, mark = os.path.join(d, "trace"), os.path.join(d, "mark")
            env = dict(os.environ, LD_PRELOAD=FAULTS, VIRKO_CRASH="0", VIRKO_CRASH_TRACE=trace, LC_ALL="C")
            # sed -i writes the new file through stdio (fwrite, fflush) under a
            # temporary name: glibc's write, the only one of the run.
            command = ["sed", "-i", "s/one/1/", "lines"]
            rc, out, err = run(command, d, env)
            self.assertEqual(rc, 0, err)
            with open(trace) as f:
                calls = [line.split()[1] for line in f]
            self.assertEqual(calls.count("write"), 1, calls)
            env.update(VIRKO_CRASH="%d:%d" % (calls.index("write") + 1, errno.EIO), VIRKO_CRASH_MARK=mark)
            del env["VIRKO_CRASH_TRACE"]
            rc, out, err = run(["sed", "-i", "s/two/2/", "lines"], d, env)
            self.assertTrue(os.path.exists(mark))
            self.assertNotEqual(rc, 0)
            self.assertIn("Input/output error", err)
            with open(os.path.join(d, "lines")) as f:
                self.assertEqual(f.read(), "1\ntwo\n")


GROUPS = {}
for _row in ROWS:
    GROUPS.setdefault(_row.group, []).append(_row)
for _group, _rows in GROUPS.items():
    _name = _group.capitalize() + "Rows"
    globals()[_name] = make_case(_name, _rows)


if __name__ == "__main__":
    DRIVER = os.path.abspath(sys.argv.pop(1))
    TOOL = os.path.abspath(sys.argv.pop(1))
    VIRKODEMO = os.path.abspath(sys.argv.pop(1))
    FAULTS = os.path.abspath(sys.argv.pop(1))
    program = unittest.main(verbosity=2, exit=False)
    print_figures()
    sys.exit(not program.result.wasSuccessful())
