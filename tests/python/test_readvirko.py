"""The Python module readvirko against the built tools: the words it reads
are those `virkotool dump` prints, its arrays are views that keep their
collection alive, its errors carry the library's code, and what its writers
write reads back the same (and the demo's files byte for byte)."""

import gc
import glob
import os
import pydoc
import subprocess
import warnings

import numpy as np
import pytest

import readvirko
from conftest import DEMO_COLLECTIONS

# Per collection, the entries compared with dump: all of a small one, a spread of the large one.
SAMPLED = {"CompleteWord": 211}


def index_of(demo, name):
    return os.path.join(demo, name + ".IDX")


def sampled_entries(name, count):
    step = SAMPLED.get(name, 1)
    return sorted(set(range(0, count, step)) | {count - 1}) if count else []


@pytest.mark.parametrize("name", DEMO_COLLECTIONS)
def test_every_word_is_what_dump_prints(demo, dump, name):
    c = readvirko.open(index_of(demo, name), include_deleted=True)
    assert c.damaged == 0
    assert len(c) == c.entries
    for n in sampled_entries(name, len(c)):
        want, word = dump(index_of(demo, name), n), c[n]
        assert (word.state, word.osw, word.idx) == (
            want["entry"]["state"], want["entry"]["oswNumber"], want["entry"]["idxNumber"]), n
        assert word.deleted == bool(want["entry"]["state"] & 1)
        w = want["word"]
        assert word.text == w["text"], n
        assert word.point_count == w["pointCount"]
        assert [list(m) for m in word.marks] == w["marks"], n
        assert [s.tolist() for s in word.strokes] == w["strokes"], n
        assert word.points.tolist() == [p for s in w["strokes"] for p in s]
        offsets = word.stroke_offsets
        assert [word.points[offsets[k]:offsets[k + 1]].tolist() for k in range(len(offsets) - 1)] == w["strokes"]
        boxes = [(b.box, list(dict.fromkeys(b.strokes))) for b in word.boxes]
        assert boxes == [((b["left"], b["top"], b["right"], b["bottom"]), b["strokes"])
                         for b in want["boxes"]][:len(boxes)], n
        if word.segmented:
            assert len(word.boxes) == len(want["boxes"]), n


def test_the_times_follow_the_marks(demo):
    c = readvirko.open(index_of(demo, "Set00000"))
    for word in c:
        t, marks = word.times, word.marks
        assert len(t) == len(word.points)
        if not marks:
            continue
        # At each mark the sum of the delays so far; between marks, the last one's.
        expected, total, k = [], 0, 0
        for p in range(len(t)):
            while k < len(marks) and marks[k][0] <= p:
                total += marks[k][1] if k else 0
                k += 1
            expected.append(total)
        assert t.tolist() == expected, word


def test_the_columns_cut_into_the_words(demo):
    c = readvirko.open(index_of(demo, "CompleteWord"))
    wso, so = c.word_stroke_offsets, c.stroke_offsets
    assert len(wso) == len(c) + 1 and wso[0] == 0 and wso[-1] == len(so) - 1
    assert so[-1] == len(c.x) == len(c.y) == len(c.t)
    for i in (0, 1, len(c) // 2, -1):
        word = c[i]
        first, last = so[wso[word.index]], so[wso[word.index + 1]]
        assert np.array_equal(word.points, np.stack([c.x[first:last], c.y[first:last]], axis=1))
    # Per-point character labels with NumPy alone: each character's strokes' points.
    chars = list(c.characters())
    assert len(chars) == len(c.char_text) == len(c.char_box) == len(c.char_offsets[-1:]) * c.char_offsets[-1]
    ch = chars[3]
    assert ch.text == c.char_text[3] and ch.box == tuple(c.char_box[3])
    assert ch.word.boxes[ch.position].text == ch.text
    assert np.array_equal(ch.points, np.concatenate(ch.strokes))


def test_indexing_and_iteration(demo):
    c = readvirko.open(index_of(demo, "Set00001"))
    words = list(c)
    assert len(words) == len(c) > 0
    assert [w.index for w in words] == list(range(len(c)))
    assert c[-1].index == len(c) - 1 and c[-len(c)].index == 0
    for bad in (len(c), -len(c) - 1):
        with pytest.raises(IndexError):
            c[bad]


def test_the_arrays_are_views_that_keep_their_collection(demo):
    c = readvirko.open(index_of(demo, "CompleteWord"))
    # All but the stored text bytes, which the columns keep per word and the containers in one run.
    arrays = {k: v for k, v in c.arrays().items() if isinstance(v, np.ndarray) and not k.startswith("gbk")}
    assert {"x", "y", "stroke_offsets", "word_stroke_offsets", "t", "char_box", "char_strokes"} <= set(arrays)
    for name, a in arrays.items():
        assert not a.flags.owndata, name
        assert not a.flags.writeable, name
        assert a.base is c, name
    assert c.x.dtype == np.uint16 and c.stroke_offsets.dtype == np.int64
    x, times, kept = c.x, c[5].times, c.x.copy()
    kept_times = times.copy()
    del c, arrays
    gc.collect()
    other = readvirko.open(index_of(demo, "Set00002"))  # memory freed now would be reused here
    assert len(other) > 0
    assert np.array_equal(x, kept) and np.array_equal(times, kept_times)


def damaged(folder, name, files):
    for fname, content in files.items():
        path = os.path.join(folder, fname)
        if content is None:
            os.mkdir(path)
        else:
            with open(path, "wb") as f:
                f.write(content)
    return os.path.join(folder, name)


@pytest.mark.parametrize("name,files,code,kind", [
    ("Gone.IDX", {}, "FileNotFound", "Refused"),
    ("Folder.IDX", {"Folder.IDX": None}, "NotRegularFile", "Refused"),
    ("Data.IDX", {"Data.IDX": b"\1\0\0\0" + bytes(13), "Data.DAT": None}, "NotRegularFile", "Refused"),
])
def test_a_collection_that_cannot_be_read_raises_its_code(tmp_path, name, files, code, kind):
    path = damaged(str(tmp_path), name, files)
    with pytest.raises(readvirko.Error) as caught:
        readvirko.open(path)
    e = caught.value
    assert isinstance(e, OSError)
    assert (e.code, e.kind) == (code, kind)
    assert name[:-len(".IDX")] in str(e)  # the sentence names the file


def test_what_the_open_says_of_readable_files_is_a_warning(demo, tmp_path):
    with open(index_of(demo, "Set00000"), "rb") as f:
        idx = f.read()
    with open(os.path.join(demo, "Set00000.DAT"), "rb") as f:
        dat = f.read()
    whole = readvirko.open(index_of(demo, "Set00000"))
    # A count of more entries than the index holds: the open reads those there are, and says so.
    count = int.from_bytes(idx[:4], "little")
    (tmp_path / "More.IDX").write_bytes((count + 5).to_bytes(4, "little") + idx[4:])
    (tmp_path / "More.DAT").write_bytes(dat)
    with pytest.warns(readvirko.Warning) as said:
        more = readvirko.open(str(tmp_path / "More.IDX"))
    assert [w.text for w in more] == [w.text for w in whole]
    w = said[0].message
    assert isinstance(w, UserWarning) and w.code == "IdxCountBeyondFile" and str(count + 5) in str(w)
    assert said[0].filename == __file__  # the caller's line, not the module's
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        readvirko.open(index_of(demo, "Set00000"))  # a whole collection says nothing
        with pytest.raises(readvirko.Warning):
            readvirko.open(str(tmp_path / "More.IDX"))


def test_damaged_records_are_left_out_and_counted(demo, tmp_path):
    with open(index_of(demo, "Set00000"), "rb") as f:
        idx = f.read()
    with open(os.path.join(demo, "Set00000.DAT"), "rb") as f:
        dat = f.read()
    (tmp_path / "Cut.IDX").write_bytes(idx)
    (tmp_path / "Cut.DAT").write_bytes(dat[:len(dat) // 2])
    whole = readvirko.open(index_of(demo, "Set00000"))
    cut = readvirko.open(str(tmp_path / "Cut.IDX"))
    assert 0 < len(cut) < len(whole)
    assert cut.damaged == len(whole) - len(cut)
    assert [w.text for w in cut] == [w.text for w in whole][:len(cut)]


@pytest.mark.parametrize("name", DEMO_COLLECTIONS)
def test_write_gives_the_demo_back_byte_for_byte(demo, tmp_path, name):
    c = readvirko.open(index_of(demo, name), include_deleted=True)
    done = readvirko.write(str(tmp_path / (name + ".IDX")), c.arrays())
    assert done["words"] == len(c)
    written = sorted(os.listdir(tmp_path))
    assert written and name + ".IDX" in written
    for fname in written:
        with open(os.path.join(demo, fname), "rb") as a, open(tmp_path / fname, "rb") as b:
            assert a.read() == b.read(), fname


@pytest.mark.parametrize("name", ("CompleteWord", "WordOffset"))
def test_write_from_an_exported_npz_gives_the_files_back(demo, tmp_path, name):
    out = tmp_path / "npz"
    done = subprocess.run([os.environ["VIRKOTOOL"], "export", "--format", "npz", "--include-deleted",
                           "--out", str(out), index_of(demo, name)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    (npz,) = glob.glob(str(out / "*.npz"))
    back = tmp_path / "back"
    back.mkdir()
    with np.load(npz, allow_pickle=False) as arrays:
        readvirko.write(str(back / (name + ".IDX")), arrays)
    for fname in os.listdir(back):
        with open(os.path.join(demo, fname), "rb") as a:
            assert a.read() == (back / fname).read_bytes(), fname


def test_text_bytes_that_are_no_gbk_come_back(tmp_path):
    # 0xFF is no GBK lead byte: the word's text has U+FFFD and its bytes are kept beside it.
    first = tmp_path / "First.IDX"
    readvirko.write(str(first), {"x": [1], "y": [2], "stroke_offsets": [0, 1], "word_stroke_offsets": [0, 1],
                                 "text": ["\ufffd"], "gbk": np.frombuffer(b"\xffA", np.uint8), "osw": [-1],
                                 "gbk_offsets": [0, 2]})
    c = readvirko.open(str(first))
    assert (c[0].text, c[0].content) == ("\ufffdA", b"\xffA")
    readvirko.write(str(tmp_path / "Second.IDX"), c.arrays())
    assert (tmp_path / "Second.DAT").read_bytes() == (tmp_path / "First.DAT").read_bytes()


def spoil(column, how):
    def change(arrays):
        arrays = dict(arrays)
        arrays[column] = how(arrays[column])
        return arrays
    return change


@pytest.mark.parametrize("change,column", [
    (spoil("stroke_offsets", lambda a: np.append(a[:-1], a[-1] + 1)), "stroke_offsets"),
    (spoil("word_stroke_offsets", lambda a: a[::-1].copy()), "word_stroke_offsets"),
    (spoil("char_box", lambda a: a[:-1]), "char_box"),
    (spoil("x", lambda a: np.where(np.arange(len(a)) == 3, np.nan, a.astype(float))), "x"),
    (spoil("y", lambda a: a.astype(np.int64) + 70000), "y"),
    (spoil("text", lambda a: a[:-1]), "text"),
    (spoil("osw", lambda a: a.astype(np.int64) - 2**31 - 1), "osw"),
    (spoil("osw", lambda a: a.astype(np.uint64) + 2**63), "osw"),
    (spoil("char_strokes", lambda a: a + 100), "char_strokes"),
    (spoil("mark_offsets", lambda a: np.append(a[:-1], -1)), "mark_offsets"),
])
def test_write_refuses_bad_columns_and_writes_nothing(demo, tmp_path, change, column):
    arrays = change(readvirko.open(index_of(demo, "CompleteWord")).arrays())
    with pytest.raises(readvirko.Error) as caught:
        readvirko.write(str(tmp_path / "CompleteWord.IDX"), arrays)
    assert (caught.value.code, caught.value.kind) == ("ImportRefused", "Refused")
    assert column in str(caught.value)
    assert os.listdir(tmp_path) == []


def test_write_refuses_a_name_that_is_taken(demo, tmp_path):
    arrays = readvirko.open(index_of(demo, "Set00000")).arrays()
    out = str(tmp_path / "Set00000.IDX")
    readvirko.write(out, arrays)
    before = {f: (tmp_path / f).read_bytes() for f in os.listdir(tmp_path)}
    smaller = readvirko.open(index_of(demo, "Set00001")).arrays()
    with pytest.raises(readvirko.Error):
        readvirko.write(out, smaller)
    assert {f: (tmp_path / f).read_bytes() for f in os.listdir(tmp_path)} == before
    readvirko.write(out, smaller, force=True)
    assert [w.text for w in readvirko.open(out)] == readvirko.open(index_of(demo, "Set00001")).text


WORDS = [
    dict(text="大人", strokes=[[[10, 10], [20, 20]], [[30, 5], [31, 6], [32, 7]], []], osw=4,
         marks=[(0, 0), (2, 15), (5, 40)], boxes=[("大", (1, 2, 25, 26), [0]), ("人", (28, 4, 40, 9), [1, 2, 1])]),
    dict(text="中", points=np.array([[100, 200], [101, 202], [103, 205]], dtype=np.uint16),
         stroke_offsets=[0, 1, 3], osw=7, state=0, marks=[(0, 0), (1, 8)], boxes=[("中", (99, 199, 104, 206), [0, 1])]),
    dict(text="国", points=[[5, 6]], osw=-1, state=1),
]


def test_a_writer_writes_what_reads_back(tmp_path):
    out = str(tmp_path / "TestWord.IDX")
    with readvirko.Writer(out) as w:
        for word in WORDS:
            w.add_word(**word)
        assert w.words == len(WORDS)
    assert sorted(os.listdir(tmp_path)) == ["TestWord.DAT", "TestWord.IDX", "TestWord.SDX", "TestWord.SGM"]
    c = readvirko.open(out, include_deleted=True)
    assert len(c) == len(WORDS)
    for i, want in enumerate(WORDS):
        got = c[i]
        assert (got.text, got.osw, got.idx, got.state) == (want["text"], want["osw"], i, want.get("state", 0))
        strokes = want.get("strokes")
        if strokes is None:
            p, o = np.asarray(want["points"]).tolist(), want.get("stroke_offsets", [0, len(want["points"])])
            strokes = [p[o[k]:o[k + 1]] for k in range(len(o) - 1)]
        assert [s.tolist() for s in got.strokes] == strokes
        assert got.marks == [tuple(m) for m in want.get("marks", [])]
        assert [tuple(b) for b in got.boxes] == [(t, tuple(r), list(s)) for t, r, s in want.get("boxes", [])]
        assert got.segmented == ("boxes" in want)


def _too_many_strokes():
    return dict(text="一", strokes=[[[1, 1]]] * 201)


@pytest.mark.parametrize("words,column,at_once", [
    ([dict(text="一", points=[[70000, 1]])], "points", True),
    ([dict(text="一", points=[[float("nan"), 1]])], "points", True),
    ([dict(text="一", points=np.zeros((3, 3)))], "points", True),
    ([dict(text="一", strokes=[[[1, -1]]])], "strokes", True),
    ([dict(text="一", points=[[1, 1], [2, 2]], marks=[(0, -5)])], "marks", True),
    ([dict(text="一", points=[[1, 1], [2, 2]], stroke_offsets=[0, 1, 3])], "stroke_offsets", False),
    ([dict(text="一", points=[[1, 1], [2, 2]], stroke_offsets=[1, 2])], "stroke_offsets", False),
    ([dict(text="一二三四五六七八九十一", points=[[1, 1]])], "text", False),
    ([dict(text="\U0001F600", points=[[1, 1]])], "text", False),
    ([dict(text="一", points=[[1, 1]], boxes=[("一", (0, 0, 2, 2), [3])])], "char_strokes", False),
    ([dict(text="一", points=[[1, 1]]), dict(text="二", points=[[1, 1]], boxes=[("二", (0, 0, 2, 2), [0])])],
     "segmented", False),
    ([_too_many_strokes()], "word_stroke_offsets", False),
])
def test_a_writer_refuses_bad_words_and_writes_nothing(tmp_path, words, column, at_once):
    w = readvirko.Writer(str(tmp_path / "BadWord.IDX"))
    with pytest.raises(readvirko.Error) as caught:
        for word in words:
            w.add_word(**word)
        assert not at_once, "refused only at close"
        w.close()
    assert (caught.value.code, caught.value.kind) == ("ImportRefused", "Refused")
    assert column in str(caught.value)
    assert os.listdir(tmp_path) == []


def test_a_with_block_left_by_an_exception_writes_nothing(tmp_path):
    with pytest.raises(KeyError):
        with readvirko.Writer(str(tmp_path / "Left.IDX")) as w:
            w.add_word("一", [[1, 1]])
            raise KeyError("stop")
    assert os.listdir(tmp_path) == []


def test_help_names_what_the_module_has():
    text = pydoc.render_doc(readvirko, renderer=pydoc.plaintext)
    for name in ("open(", "write(", "class Collection", "characters(", "word_stroke_offsets", "stroke_offsets",
                 "class Word", "points", "times", "boxes", "class Character", "class Writer", "add_word(",
                 "class Error", "class Warning", "code", "kind", "owndata"):
        assert name in text, name
