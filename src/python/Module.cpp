// The extension readvirko._readvirko: collections opened read-only and
// gathered into columnar arrays that NumPy sees without a copy, their words
// and characters as small objects over those arrays, and a writer of new
// collections from arrays. Errors of the library become readvirko.Error.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ErrorNames.h"
#include "collection/InkArrays.h"
#include "formats/Error.h"

namespace py = pybind11;

namespace virko::python {
namespace {

// readvirko.Error, made once when the module is loaded.
PyObject* g_error = nullptr;

// Raises readvirko.Error for `e`: its sentence, its code and kind by name, its file.
[[noreturn]] void Raise(const Error& e) {
    std::string message = e.text;
    if (message.empty()) message = ErrorCodeName(e.code);
    if (!e.path.empty() && message.find(e.path) == std::string::npos) message += " (" + e.path + ")";
    py::object type = py::reinterpret_borrow<py::object>(g_error);
    py::object value = type(py::str(message));
    value.attr("code") = py::str(ErrorCodeName(e.code));
    value.attr("kind") = py::str(ErrorKindName(e.Kind()));
    value.attr("filename") = e.path.empty() ? py::none() : py::object(py::str(e.path));
    value.attr("errno") = e.system ? py::object(py::int_(e.system)) : py::none();
    PyErr_SetObject(g_error, value.ptr());
    throw py::error_already_set();
}

// A refusal of what Python code handed over, with the library's code for it.
// Said in English, as a Python library's own messages are.
[[noreturn]] void Refuse(const std::string& sentence) {
    Error e(ErrorCode::ImportRefused, sentence);
    Raise(e);
}

using Index = std::int64_t;

// A read-only NumPy array over `data`, kept alive by `base`: nothing is copied.
template <class T>
py::array View(const T* data, std::vector<py::ssize_t> shape, py::handle base) {
    static const T kNone{};  // an empty vector may have no memory; NumPy then copies nothing either
    py::array a(py::dtype::of<T>(), std::move(shape), std::vector<py::ssize_t>{}, data ? data : &kNone, base);
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

template <class T>
py::array ViewAll(const std::vector<T>& v, py::handle base) {
    return View(v.data(), {static_cast<py::ssize_t>(v.size())}, base);
}

template <class T>
py::array ViewRange(const std::vector<T>& v, Index first, Index last, py::handle base) {
    return View(v.data() + first, {static_cast<py::ssize_t>(last - first)}, base);
}

// An opened collection: its columns, which the arrays handed out are views of.
struct Held {
    InkArrays ink;
    std::string path;
    bool includeDeleted = false;
    Index entries = 0, deleted = 0, damaged = 0;
    py::object textList, charTextList;  // made at their first use

    Index Words() const { return ink.Words(); }
};

Index Checked(Index i, Index n, const char* what) {
    if (i < 0) i += n;
    if (i < 0 || i >= n) throw py::index_error(std::string(what) + " index out of range");
    return i;
}

// The points [first, last) as an (n, 2) array of their own.
py::array_t<std::uint16_t> PointsOf(const InkArrays& ink, Index first, Index last) {
    py::array_t<std::uint16_t> out({static_cast<py::ssize_t>(last - first), py::ssize_t{2}});
    auto w = out.mutable_unchecked<2>();
    for (Index k = first; k < last; ++k) {
        w(k - first, 0) = ink.x[static_cast<std::size_t>(k)];
        w(k - first, 1) = ink.y[static_cast<std::size_t>(k)];
    }
    return out;
}

struct Box {
    std::string text;
    std::array<std::int32_t, 4> box{};
    std::vector<std::int32_t> strokes;
    std::int32_t index = 0;
};

Box BoxAt(const InkArrays& ink, Index c) {
    Box b;
    const auto k = static_cast<std::size_t>(c);
    b.text = ink.charText[k];
    for (std::size_t e = 0; e < 4; ++e) b.box[e] = ink.charBox[4 * k + e];
    b.strokes.assign(ink.charStrokes.begin() + ink.charStrokeOffsets[k],
                     ink.charStrokes.begin() + ink.charStrokeOffsets[k + 1]);
    b.index = ink.charIndex[k];
    return b;
}

// One word of a collection: a position and the collection that keeps its columns.
struct Word {
    py::object owner;
    const Held* held = nullptr;
    Index i = 0;

    const InkArrays& Ink() const { return held->ink; }
    std::size_t K() const { return static_cast<std::size_t>(i); }
    Index FirstStroke() const { return Ink().wordStrokeOffsets[K()]; }
    Index LastStroke() const { return Ink().wordStrokeOffsets[K() + 1]; }
    Index FirstPoint() const { return Ink().strokeOffsets[static_cast<std::size_t>(FirstStroke())]; }
    Index LastPoint() const { return Ink().strokeOffsets[static_cast<std::size_t>(LastStroke())]; }
};

// A segmented character, with the word it is in.
struct Character {
    Word word;
    Index c = 0;         // in the collection's characters
    Index position = 0;  // in its word
};

// The strokes of `strokes` (indices within the word), each once in the order
// first named, that the word has.
std::vector<Index> DistinctStrokes(const Word& w, const std::vector<std::int32_t>& strokes) {
    std::vector<Index> out;
    const Index n = w.LastStroke() - w.FirstStroke();
    for (std::int32_t s : strokes) {
        if (s < 0 || s >= n) continue;
        bool seen = false;
        for (Index o : out) seen = seen || o == s;
        if (!seen) out.push_back(s);
    }
    return out;
}

py::list StrokeArrays(const Word& w, const std::vector<Index>& strokes) {
    py::list out;
    const InkArrays& ink = w.Ink();
    for (Index s : strokes) {
        const auto k = static_cast<std::size_t>(w.FirstStroke() + s);
        out.append(PointsOf(ink, ink.strokeOffsets[k], ink.strokeOffsets[k + 1]));
    }
    return out;
}

Held& HeldOf(const py::object& self) { return self.cast<Held&>(); }

Word WordAt(const py::object& self, Index i) {
    Held& h = HeldOf(self);
    return Word{self, &h, Checked(i, h.Words(), "word")};
}

std::shared_ptr<Held> Open(const std::string& path, bool includeDeleted) {
    GatherOptions options;
    options.includeDeleted = includeDeleted;
    GatherResult r;
    {
        py::gil_scoped_release unlocked;  // reading files: let other threads run
        r = Gather(path, options);
    }
    if (r.error) Raise(*r.error);
    auto h = std::make_shared<Held>();
    h->ink = std::move(r.ink);
    h->path = path;
    h->includeDeleted = includeDeleted;
    h->entries = r.entries;
    h->deleted = r.deleted;
    h->damaged = r.damaged;
    return h;
}

py::list StringList(const std::vector<std::string>& v) {
    py::list out(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) out[k] = py::str(v[k]);
    return out;
}

// The core columns by the names the containers give them.
py::dict Arrays(const py::object& self) {
    Held& h = HeldOf(self);
    const InkArrays& a = h.ink;
    py::dict d;
    d["x"] = ViewAll(a.x, self);
    d["y"] = ViewAll(a.y, self);
    d["stroke_offsets"] = ViewAll(a.strokeOffsets, self);
    d["word_stroke_offsets"] = ViewAll(a.wordStrokeOffsets, self);
    d["t"] = ViewAll(a.t, self);
    d["text"] = self.attr("text");
    d["osw"] = ViewAll(a.osw, self);
    d["idx"] = ViewAll(a.idx, self);
    d["state"] = ViewAll(a.state, self);
    d["point_count"] = ViewAll(a.pointCount, self);
    d["mark_offsets"] = ViewAll(a.markOffsets, self);
    d["mark_point"] = ViewAll(a.markPoint, self);
    d["mark_delay"] = ViewAll(a.markDelay, self);
    d["segmented"] = ViewAll(a.segmented, self);
    d["sdx_reserved"] = ViewAll(a.sdxReserved, self);
    d["sdx_osw"] = ViewAll(a.sdxOsw, self);
    d["char_offsets"] = ViewAll(a.charOffsets, self);
    d["char_text"] = self.attr("char_text");
    d["char_index"] = ViewAll(a.charIndex, self);
    d["char_box"] = View(a.charBox.data(), {static_cast<py::ssize_t>(a.charBox.size() / 4), py::ssize_t{4}}, self);
    d["char_stroke_offsets"] = ViewAll(a.charStrokeOffsets, self);
    d["char_strokes"] = ViewAll(a.charStrokes, self);
    return d;
}

// ---- from Python values to columns ----

// `value` as a one-dimensional array of integers that all fit T, or a refusal naming it.
template <class T>
std::vector<T> IntegersOf(const py::handle& value, const std::string& name, int dims = 1, py::ssize_t width = 0) {
    py::array a = py::array::ensure(value);
    if (!a) Refuse(name + " is not an array");
    const char kind = a.dtype().kind();
    if (kind != 'i' && kind != 'u' && kind != 'b' && !(a.size() == 0 && kind == 'f'))
        Refuse(name + " does not hold integers");
    if (a.ndim() != dims || (dims == 2 && a.shape(1) != width))
        Refuse(name + " has the wrong shape");
    py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> wide(a);
    std::vector<T> out(static_cast<std::size_t>(wide.size()));
    const std::int64_t* p = wide.data();
    const bool unsignedBig = kind == 'u' && a.dtype().itemsize() == 8;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::int64_t v = p[k];
        if ((unsignedBig && v < 0) || v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()) ||
            (v < 0 && std::numeric_limits<T>::min() == 0))
            Refuse(name + " holds a value out of range");
        out[k] = static_cast<T>(v);
    }
    return out;
}

std::string TextOf(const py::handle& value, const std::string& name) {
    if (!py::isinstance<py::str>(value)) Refuse(name + " is not a str");
    return value.cast<std::string>();
}

std::vector<std::string> TextsOf(const py::handle& value, const std::string& name) {
    std::vector<std::string> out;
    if (py::isinstance<py::str>(value)) Refuse(name + " is not a sequence of str");
    for (py::handle item : value) {
        // A NumPy array of strings (from numpy.load) gives numpy.str_, a str.
        if (py::isinstance<py::bytes>(item)) out.push_back(item.cast<std::string>());
        else out.push_back(TextOf(item, name));
    }
    return out;
}

// A collection's columns from a mapping of the names Arrays() gives.
InkArrays FromMapping(const py::handle& mapping, const std::string& collection) {
    InkArrays ink = InkArrays::Empty(collection);
    auto has = [&](const char* name) { return mapping.attr("__contains__")(name).cast<bool>(); };
    auto get = [&](const char* name) -> py::object {
        if (!has(name)) Refuse(std::string("no array ") + name);
        return mapping.attr("__getitem__")(name);
    };
    ink.x = IntegersOf<std::uint16_t>(get("x"), "x");
    ink.y = IntegersOf<std::uint16_t>(get("y"), "y");
    ink.strokeOffsets = IntegersOf<std::int64_t>(get("stroke_offsets"), "stroke_offsets");
    ink.wordStrokeOffsets = IntegersOf<std::int64_t>(get("word_stroke_offsets"), "word_stroke_offsets");
    ink.text = TextsOf(get("text"), "text");
    const std::size_t words = ink.text.size();
    auto perWord = [&](const char* name, auto fallback) {
        using T = typename decltype(fallback)::value_type;
        return has(name) ? IntegersOf<T>(get(name), name) : fallback;
    };
    ink.gbk = has("gbk") ? TextsOf(get("gbk"), "gbk") : std::vector<std::string>(words);
    ink.osw = perWord("osw", std::vector<std::int32_t>(words, -1));
    std::vector<std::int32_t> positions(words);
    for (std::size_t k = 0; k < words; ++k) positions[k] = static_cast<std::int32_t>(k);
    ink.idx = perWord("idx", positions);
    ink.state = perWord("state", std::vector<std::uint8_t>(words, 0));
    ink.markOffsets = perWord("mark_offsets", std::vector<std::int64_t>(words + 1, 0));
    ink.markPoint = perWord("mark_point", std::vector<std::uint16_t>{});
    ink.markDelay = perWord("mark_delay", std::vector<std::uint32_t>{});
    ink.charOffsets = perWord("char_offsets", std::vector<std::int64_t>(words + 1, 0));
    ink.charText = has("char_text") ? TextsOf(get("char_text"), "char_text") : std::vector<std::string>{};
    const std::size_t chars = ink.charText.size();
    if (has("char_box")) {
        py::array box = py::array::ensure(get("char_box"));
        ink.charBox = box && box.ndim() == 2 ? IntegersOf<std::int32_t>(box, "char_box", 2, 4)
                                             : IntegersOf<std::int32_t>(get("char_box"), "char_box");
    }
    ink.charIndex = perWord("char_index", std::vector<std::int32_t>(chars, 0));
    ink.charStrokeOffsets = perWord("char_stroke_offsets", std::vector<std::int64_t>(chars + 1, 0));
    ink.charStrokes = perWord("char_strokes", std::vector<std::int32_t>{});
    // The stated point count: the strokes' sum unless given.
    std::vector<std::uint16_t> sums(words, 0);
    for (std::size_t w = 0; w < words && w + 1 < ink.wordStrokeOffsets.size(); ++w) {
        const Index a = ink.wordStrokeOffsets[w], b = ink.wordStrokeOffsets[w + 1];
        if (a >= 0 && b >= a && b < static_cast<Index>(ink.strokeOffsets.size()))
            sums[w] = static_cast<std::uint16_t>(ink.strokeOffsets[static_cast<std::size_t>(b)] -
                                                 ink.strokeOffsets[static_cast<std::size_t>(a)]);
    }
    ink.pointCount = perWord("point_count", sums);
    // Segmentation: every word up to the last with characters has a record, unless said.
    std::vector<std::uint8_t> segmented(words, 0);
    for (std::size_t w = words; w-- > 0;) {
        if (w + 1 < ink.charOffsets.size() && ink.charOffsets[w + 1] > ink.charOffsets[w]) {
            for (std::size_t k = 0; k <= w; ++k) segmented[k] = 1;
            break;
        }
    }
    ink.segmented = perWord("segmented", segmented);
    std::vector<std::int32_t> sdxOsw(words, 0);
    for (std::size_t w = 0; w < words && w < ink.osw.size(); ++w) sdxOsw[w] = ink.segmented.size() > w && ink.segmented[w] ? ink.osw[w] : 0;
    ink.sdxOsw = perWord("sdx_osw", sdxOsw);
    ink.sdxReserved = perWord("sdx_reserved", std::vector<std::int32_t>(words, 0));
    return ink;
}

// The collection's name from its index file's path: the file name without .IDX.
std::string NameOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4) {
        std::string tail = name.substr(name.size() - 4);
        for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (tail == ".IDX") name.resize(name.size() - 4);
    }
    return name;
}

py::dict Write(const InkArrays& ink, const std::string& path, bool force) {
    WriteInkOptions options;
    options.out = path;
    options.force = force;
    WriteInkResult r;
    {
        py::gil_scoped_release unlocked;
        r = WriteInkArrays(ink, options);
    }
    if (r.error) Raise(*r.error);
    py::dict d;
    d["words"] = r.words;
    d["segmented"] = r.segmented;
    d["notes"] = r.notes;
    d["warnings"] = r.warnings;
    return d;
}

// A new collection gathered word by word, written whole at close().
struct Writer {
    std::string path;
    bool force = false;
    bool closed = false;
    InkArrays ink;
    py::object result = py::none();

    void AddWord(const py::object& text, const py::object& points, const py::object& strokeOffsets,
                 const py::object& strokes, std::int32_t osw, std::uint8_t state, const py::object& marks,
                 const py::object& boxes, const py::object& pointCount);
};

void Writer::AddWord(const py::object& text, const py::object& points, const py::object& strokeOffsets,
                     const py::object& strokes, std::int32_t osw, std::uint8_t state, const py::object& marks,
                     const py::object& boxes, const py::object& pointCount) {
    if (closed) Refuse("the writer is closed");
    // Everything is converted first, so that a refused word leaves nothing behind.
    std::vector<std::uint16_t> xs, ys;
    std::vector<std::int64_t> offsets{0};
    if (!strokes.is_none()) {
        if (!points.is_none() || !strokeOffsets.is_none()) Refuse("strokes and points cannot both be given");
        for (py::handle s : strokes) {
            const std::vector<std::uint16_t> p = IntegersOf<std::uint16_t>(s, "strokes", 2, 2);
            for (std::size_t k = 0; k < p.size(); k += 2) {
                xs.push_back(p[k]);
                ys.push_back(p[k + 1]);
            }
            offsets.push_back(static_cast<std::int64_t>(xs.size()));
        }
    } else if (!points.is_none()) {
        const std::vector<std::uint16_t> p = IntegersOf<std::uint16_t>(points, "points", 2, 2);
        for (std::size_t k = 0; k < p.size(); k += 2) {
            xs.push_back(p[k]);
            ys.push_back(p[k + 1]);
        }
        offsets = strokeOffsets.is_none() ? std::vector<std::int64_t>{0, static_cast<std::int64_t>(xs.size())}
                                          : IntegersOf<std::int64_t>(strokeOffsets, "stroke_offsets");
        if (offsets.empty()) Refuse("stroke_offsets is empty");
    }
    std::vector<std::uint16_t> markPoint;
    std::vector<std::uint32_t> markDelay;
    if (!marks.is_none()) {
        const std::vector<std::int64_t> m = IntegersOf<std::int64_t>(py::array::ensure(marks), "marks", 2, 2);
        for (std::size_t k = 0; k < m.size(); k += 2) {
            if (m[k] < 0 || m[k] > 0xFFFF || m[k + 1] < 0 || m[k + 1] > 0xFFFFFFFFLL) Refuse("marks holds a value out of range");
            markPoint.push_back(static_cast<std::uint16_t>(m[k]));
            markDelay.push_back(static_cast<std::uint32_t>(m[k + 1]));
        }
    }
    std::vector<Box> parsed;
    if (!boxes.is_none()) {
        for (py::handle b : boxes) {
            py::tuple t = py::tuple(py::reinterpret_borrow<py::object>(b));
            if (t.size() != 3) Refuse("each of boxes is (text, (left, top, right, bottom), strokes)");
            Box box;
            box.text = TextOf(t[0], "boxes");
            const std::vector<std::int32_t> r = IntegersOf<std::int32_t>(t[1], "boxes");
            if (r.size() != 4) Refuse("a box of boxes is not four numbers");
            for (std::size_t e = 0; e < 4; ++e) box.box[e] = r[e];
            box.strokes = IntegersOf<std::int32_t>(t[2], "boxes");
            parsed.push_back(std::move(box));
        }
    }
    const std::string utf8 = TextOf(text, "text");
    std::uint16_t stated = static_cast<std::uint16_t>(xs.size());
    if (!pointCount.is_none()) {
        const auto v = pointCount.cast<std::int64_t>();
        if (v < 0 || v > 0xFFFF) Refuse("point_count is out of range");
        stated = static_cast<std::uint16_t>(v);
    }

    const Index base = static_cast<Index>(ink.x.size());
    ink.x.insert(ink.x.end(), xs.begin(), xs.end());
    ink.y.insert(ink.y.end(), ys.begin(), ys.end());
    for (std::size_t s = 1; s < offsets.size(); ++s) ink.strokeOffsets.push_back(base + offsets[s]);
    ink.wordStrokeOffsets.push_back(ink.Strokes());
    ink.text.push_back(utf8);
    ink.gbk.emplace_back();
    ink.osw.push_back(osw);
    ink.idx.push_back(static_cast<std::int32_t>(ink.text.size() - 1));
    ink.state.push_back(state);
    ink.pointCount.push_back(stated);
    ink.markPoint.insert(ink.markPoint.end(), markPoint.begin(), markPoint.end());
    ink.markDelay.insert(ink.markDelay.end(), markDelay.begin(), markDelay.end());
    ink.markOffsets.push_back(static_cast<std::int64_t>(ink.markPoint.size()));
    // Offsets that do not start at 0 or end at the points are the column's fault, said at close.
    if (offsets.front() != 0) ink.strokeOffsets.back() = -1;
    const bool segmented = !boxes.is_none();
    ink.segmented.push_back(segmented ? 1 : 0);
    ink.sdxReserved.push_back(0);
    ink.sdxOsw.push_back(segmented ? osw : 0);
    for (const Box& b : parsed) {
        ink.charText.push_back(b.text);
        ink.charIndex.push_back(static_cast<std::int32_t>(ink.charText.size() - 1 - ink.charOffsets.back()));
        ink.charBox.insert(ink.charBox.end(), b.box.begin(), b.box.end());
        ink.charStrokes.insert(ink.charStrokes.end(), b.strokes.begin(), b.strokes.end());
        ink.charStrokeOffsets.push_back(static_cast<std::int64_t>(ink.charStrokes.size()));
    }
    ink.charOffsets.push_back(ink.Characters());
}

// Iterators over the words and the characters of a collection.
struct WordIterator {
    py::object owner;
    Index next = 0;
};
struct CharacterIterator {
    py::object owner;
    Index word = 0, c = 0;
};

py::tuple BoxTuple(const std::array<std::int32_t, 4>& b) { return py::make_tuple(b[0], b[1], b[2], b[3]); }

}  // namespace
}  // namespace virko::python
