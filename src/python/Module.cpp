// The extension readvirko._readvirko: collections opened read-only and
// gathered into columnar arrays that NumPy sees without a copy, their words
// and characters as small objects over those arrays, and a writer of new
// collections from arrays. Errors of the library become readvirko.Error.

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cctype>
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

// readvirko.Error and readvirko.Warning, made once when the module is loaded.
PyObject* g_error = nullptr;
// Both are raw pointers that own one reference each and never give it back. A static py::object
// would be destroyed at process exit, possibly after the interpreter is gone, and would then drop
// a reference in a dead interpreter.
PyObject* g_warning = nullptr;

// Raises readvirko.Error for `e`: its sentence, its code and kind by name, its file.
[[noreturn]] void Raise(const Error& e) {
    // The message is a copy because the code name or the path may be added to it.
    std::string message = e.text;
    // An error without a sentence still needs a message, so its code name serves, for example
    // "OpenFailed".
    if (message.empty()) message = ErrorCodeName(e.code);
    // The path is added unless the sentence already contains it: text "cannot open" with path
    // "/d/A.IDX" gives "cannot open (/d/A.IDX)", while "cannot open /d/A.IDX" stays as it is.
    if (!e.path.empty() && message.find(e.path) == std::string::npos) message += " (" + e.path + ")";
    // Borrowing takes a reference of its own and drops it when `type` goes, so the one held by
    // g_error stays untouched.
    py::object type = py::reinterpret_borrow<py::object>(g_error);
    // The arguments are positional and must keep the order of Error.__init__: message, code, kind,
    // filename, errno. An empty path and a system number of 0 both become None.
    py::object value = type(py::str(message), py::str(ErrorCodeName(e.code)), py::str(ErrorKindName(e.Kind())),
                            e.path.empty() ? py::object(py::none()) : py::object(py::str(e.path)),
                            e.system ? py::object(py::int_(e.system)) : py::object(py::none()));
    // error_already_set picks up the Python error that is pending when it is constructed, so the
    // error must be set first. Both steps need the GIL, which is why callers raise after their
    // unlocked block has ended.
    PyErr_SetObject(g_error, value.ptr());
    throw py::error_already_set();
}

// What the open had to say of a collection it could read, as Python warnings
// of readvirko.Warning: with the warnings filter turned to errors, the first raises.
void Warn(const std::vector<Error>& warnings) {
    // Without warnings the Python module `warnings` is not even looked up.
    if (warnings.empty()) return;
    py::object warn = py::module_::import("warnings").attr("warn");
    py::object type = py::reinterpret_borrow<py::object>(g_warning);
    for (const Error& e : warnings) {
        // The same message rule as in Raise(): the code name when there is no sentence, then the
        // path if it is not in there yet.
        std::string message = e.text.empty() ? std::string(ErrorCodeName(e.code)) : e.text;
        if (!e.path.empty() && message.find(e.path) == std::string::npos) message += " (" + e.path + ")";
        // warnings.warn receives an instance, so it takes the category from the instance's class.
        // If a filter turns it into an error, this call throws and the remaining warnings of the
        // list are not issued.
        warn(type(py::str(message), py::str(ErrorCodeName(e.code)),
                  e.path.empty() ? py::object(py::none()) : py::object(py::str(e.path))),
             py::arg("stacklevel") = 1);  // called from C++: level 1 is the line that opened
    }
}

// A refusal of what Python code handed over, with the library's code for it.
// Said in English, as a Python library's own messages are.
[[noreturn]] void Refuse(const std::string& sentence) {
    // ImportRefused is the one code used for unusable arguments; Raise() derives the kind from it
    // through Kind(). Neither function returns, so code after a Refuse() can rely on the checked
    // condition.
    Error e(ErrorCode::ImportRefused, sentence);
    Raise(e);
}

using Index = std::int64_t;

// A read-only NumPy array over `data`, kept alive by `base`: nothing is copied.
template <class T>
py::array View(const T* data, std::vector<py::ssize_t> shape, py::handle base) {
    static const T kNone{};  // an empty vector may have no memory; NumPy then copies nothing either
    // The empty strides vector lets pybind11 compute row-major strides from the shape. Giving a
    // base is what stops it from copying: the array refers to `data` and holds a reference to
    // `base`, which must therefore own that memory.
    py::array a(py::dtype::of<T>(), std::move(shape), std::vector<py::ssize_t>{}, data ? data : &kNone, base);
    // pybind11 marks an array writeable when its base is not itself an array, so the flag is
    // cleared by hand. Otherwise an assignment in Python would change the column that all other
    // views of it share.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

// The array stores the vector's address and its size at this moment. The vector must not grow,
// shrink or be reassigned while such an array lives, or the array would point at freed memory.
template <class T>
py::array ViewAll(const std::vector<T>& v, py::handle base) {
    return View(v.data(), {static_cast<py::ssize_t>(v.size())}, base);
}

// Half-open range without a bounds check: first 10 and last 14 give four elements starting at
// v[10], and equal ends give an empty array. The callers take both ends from the offset columns.
template <class T>
py::array ViewRange(const std::vector<T>& v, Index first, Index last, py::handle base) {
    return View(v.data() + first, {static_cast<py::ssize_t>(last - first)}, base);
}

// An opened collection: its columns, which the arrays handed out are views of.
struct Held {
    // Filled once in Open() and left unchanged afterwards, because views and Word objects refer to
    // its vectors directly.
    InkArrays ink;
    std::string path;
    bool includeDeleted = false;
    // Counts taken over from the gather result. They describe the index as a whole, so `entries`
    // can be larger than Words() when entries were left out.
    Index entries = 0, deleted = 0, damaged = 0;
    // A default-constructed py::object is null, which the getters test for. Once made, the same
    // list object is handed out on each access.
    py::object textList, charTextList;  // made at their first use

    Index Words() const { return ink.Words(); }
};

// Python's index rule in one place. With n = 5, -1 becomes 4, while 5 and -6 (which becomes -1)
// throw; with n = 0 everything throws. pybind11 turns py::index_error into IndexError.
Index Checked(Index i, Index n, const char* what) {
    if (i < 0) i += n;
    if (i < 0 || i >= n) throw py::index_error(std::string(what) + " index out of range");
    return i;
}

// The points [first, last) as an (n, 2) array of their own.
py::array_t<std::uint16_t> PointsOf(const InkArrays& ink, Index first, Index last) {
    // This has to be a copy: x and y are two separate columns, and no single strided view covers
    // both. The result is writable and does not refer to the collection.
    py::array_t<std::uint16_t> out({static_cast<py::ssize_t>(last - first), py::ssize_t{2}});
    auto w = out.mutable_unchecked<2>();
    // `k` counts in the collection's points and `k - first` in the result's rows, so the first
    // point lands in row 0. Equal bounds give a (0, 2) array.
    for (Index k = first; k < last; ++k) {
        w(k - first, 0) = ink.x[static_cast<std::size_t>(k)];
        w(k - first, 1) = ink.y[static_cast<std::size_t>(k)];
    }
    return out;
}

// A value of its own, with copied text and strokes, so a Box stays valid without its collection.
// AddWord() uses the same type for the boxes it has parsed.
struct Box {
    std::string text;
    std::array<std::int32_t, 4> box{};
    std::vector<std::int32_t> strokes;
    std::int32_t index = 0;
};

// `c` counts characters over the whole collection, not within a word. It is not checked here;
// callers take it from charOffsets or from the character iterator.
Box BoxAt(const InkArrays& ink, Index c) {
    Box b;
    const auto k = static_cast<std::size_t>(c);
    b.text = ink.charText[k];
    // charBox is flat with four numbers a character, so character 2 has elements 8 to 11.
    for (std::size_t e = 0; e < 4; ++e) b.box[e] = ink.charBox[4 * k + e];
    // The offsets column has one more value than there are characters, which makes k + 1 valid for
    // the last one as well. Equal neighbours give an empty stroke list.
    b.strokes.assign(ink.charStrokes.begin() + ink.charStrokeOffsets[k],
                     ink.charStrokes.begin() + ink.charStrokeOffsets[k + 1]);
    b.index = ink.charIndex[k];
    return b;
}

// One word of a collection: a position and the collection that keeps its columns.
struct Word {
    // Holding the Python object keeps the collection alive for as long as the Word exists. `held`
    // points into that same object and is valid for exactly this reason, so the two must be set
    // together.
    py::object owner;
    const Held* held = nullptr;
    // Already normalised and within range: WordAt() passes it through Checked(), and the iterators
    // compare it with Words() first.
    Index i = 0;

    const InkArrays& Ink() const { return held->ink; }
    std::size_t K() const { return static_cast<std::size_t>(i); }
    // Strokes are numbered through the whole collection; a word owns the range from this value up
    // to, not including, LastStroke().
    Index FirstStroke() const { return Ink().wordStrokeOffsets[K()]; }
    Index LastStroke() const { return Ink().wordStrokeOffsets[K() + 1]; }
    // Two lookups lead from word to points. With word_stroke_offsets {0, 2, 3} and stroke_offsets
    // {0, 5, 9, 12}, word 1 has stroke 2 alone and so the points 9 to 11. A word without strokes
    // gets two equal ends and thus no points.
    Index FirstPoint() const { return Ink().strokeOffsets[static_cast<std::size_t>(FirstStroke())]; }
    Index LastPoint() const { return Ink().strokeOffsets[static_cast<std::size_t>(LastStroke())]; }
};

// A segmented character, with the word it is in.
struct Character {
    // A full copy of the Word, including its reference to the collection, so a character can be
    // kept after its iterator is gone.
    Word word;
    // Both numbers are kept because they serve different uses: `c` looks up the columns,
    // `position` is what Python shows.
    Index c = 0;         // in the collection's characters
    Index position = 0;  // in its word
};

// The strokes of `strokes` (indices within the word), each once in the order
// first named, that the word has.
std::vector<Index> DistinctStrokes(const Word& w, const std::vector<std::int32_t>& strokes) {
    // The box data may name a stroke twice or one the word does not have. For a word of 3 strokes,
    // {2, 0, 2, 7} becomes {2, 0}.
    std::vector<Index> out;
    const Index n = w.LastStroke() - w.FirstStroke();
    for (std::int32_t s : strokes) {
        // Dropping indices outside the word here is what lets StrokeArrays() and the `points`
        // getter use the result without a check of their own.
        if (s < 0 || s >= n) continue;
        bool seen = false;
        // A linear search through what was kept so far; a set would lose the order in which the
        // strokes were first named.
        for (Index o : out) seen = seen || o == s;
        if (!seen) out.push_back(s);
    }
    return out;
}

// The indices count within the word and must lie in 0 to its stroke count minus 1, since they are
// not checked here. Each array in the list is a copy made by PointsOf().
py::list StrokeArrays(const Word& w, const std::vector<Index>& strokes) {
    py::list out;
    const InkArrays& ink = w.Ink();
    for (Index s : strokes) {
        // Adding the word's first stroke turns the index within the word into one within the
        // collection.
        const auto k = static_cast<std::size_t>(w.FirstStroke() + s);
        out.append(PointsOf(ink, ink.strokeOffsets[k], ink.strokeOffsets[k + 1]));
    }
    return out;
}

// The reference points into the C++ object behind `self`, so it may be used only while the caller
// holds `self`. An object of another type makes the cast throw.
Held& HeldOf(const py::object& self) { return self.cast<Held&>(); }

// Takes the Python object and not a Held&, because the Word must store a reference that keeps the
// collection alive.
Word WordAt(const py::object& self, Index i) {
    Held& h = HeldOf(self);
    return Word{self, &h, Checked(i, h.Words(), "word")};
}

// Gathers the whole collection into memory, turns an error into an exception, and wraps the
// columns for Python. All later access reads those columns.
std::shared_ptr<Held> Open(const std::string& path, bool includeDeleted) {
    GatherOptions options;
    options.includeDeleted = includeDeleted;
    GatherResult r;
    {
        // Nothing in this block may touch a Python object. The path is a C++ string and the result
        // a C++ value declared outside, so that it outlives the block.
        py::gil_scoped_release unlocked;  // reading files: let other threads run
        r = Gather(path, options);
    }
    // Raised only here, after the block has taken the GIL back, since making the exception runs
    // Python code.
    if (r.error) Raise(*r.error);
    // Warnings come before the Held is made: if a filter turns one into an error, the exception
    // leaves this function and no collection is returned.
    Warn(r.warnings);
    auto h = std::make_shared<Held>();
    // Moved rather than copied, as the columns hold all points. No view exists yet, so no address
    // handed out can go stale.
    h->ink = std::move(r.ink);
    h->path = path;
    h->includeDeleted = includeDeleted;
    h->entries = r.entries;
    h->deleted = r.deleted;
    h->damaged = r.damaged;
    return h;
}

// The list is created at full length with empty slots, which must all be filled before Python sees
// it. py::str expects UTF-8, so the texts have to be in that encoding.
py::list StringList(const std::vector<std::string>& v) {
    py::list out(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) out[k] = py::str(v[k]);
    return out;
}

// The core columns by the names the containers give them.
py::dict Arrays(const py::object& self) {
    // The keys are the names FromMapping() looks up, so the dict can be passed to write() as it
    // stands. Apart from the texts and the two gbk arrays, the values are read-only views that
    // keep the collection alive.
    Held& h = HeldOf(self);
    const InkArrays& a = h.ink;
    py::dict d;
    d["x"] = ViewAll(a.x, self);
    d["y"] = ViewAll(a.y, self);
    d["stroke_offsets"] = ViewAll(a.strokeOffsets, self);
    d["word_stroke_offsets"] = ViewAll(a.wordStrokeOffsets, self);
    // Unlike the other keys, this one is not read back by FromMapping().
    d["t"] = ViewAll(a.t, self);
    // Read through the Python property, so the list is the cached one and not a second copy.
    d["text"] = self.attr("text");
    // The stored text bytes that are not the GBK of the text, as the containers keep them:
    // one run of bytes, cut by gbk_offsets (words + 1).
    std::string blob;
    // Starts with 0 and gains one end per word. Stored bytes {"", "ab", ""} give the run "ab" and
    // the cuts {0, 0, 2, 2}; an empty piece means that the word has no differing bytes.
    std::vector<std::int64_t> cuts{0};
    for (const std::string& g : a.gbk) {
        blob += g;
        cuts.push_back(static_cast<std::int64_t>(blob.size()));
    }
    // These two arrays are built for each call and own their memory, since no column of the
    // collection has this layout.
    py::array_t<std::uint8_t> gbk(static_cast<py::ssize_t>(blob.size()));
    std::copy(blob.begin(), blob.end(), gbk.mutable_data());
    d["gbk"] = gbk;
    // No base is given, so pybind11 copies the values; `cuts` is gone when the function returns.
    d["gbk_offsets"] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(cuts.size()), cuts.data());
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
    // The flat column is shown as rows of four without moving any data.
    d["char_box"] = View(a.charBox.data(), {static_cast<py::ssize_t>(a.charBox.size() / 4), py::ssize_t{4}}, self);
    d["char_stroke_offsets"] = ViewAll(a.charStrokeOffsets, self);
    d["char_strokes"] = ViewAll(a.charStrokes, self);
    return d;
}

// ---- from Python values to columns ----

// `value` as a one-dimensional array of integers that all fit T, or a refusal naming it.
template <class T>
std::vector<T> IntegersOf(const py::handle& value, const std::string& name, int dims = 1, py::ssize_t width = 0) {
    // ensure() converts lists and other sequences as well and returns a null array, with the
    // Python error cleared, if it cannot.
    py::array a = py::array::ensure(value);
    if (!a) Refuse(name + " is not an array");
    // NumPy's kind letters: i and u are integers, b is bool. Floats are refused even when they are
    // whole numbers, except for an array without elements, because NumPy gives an empty list the
    // type float64.
    const char kind = a.dtype().kind();
    if (kind != 'i' && kind != 'u' && kind != 'b' && !(a.size() == 0 && kind == 'f'))
        Refuse(name + " does not hold integers");
    // An empty list has shape (0,), which would fail the test for two dimensions, so it is let
    // through whatever shape is wanted. An array of shape (0, 3) still fails where width 2 is
    // asked for.
    const bool empty = a.size() == 0 && a.ndim() == 1;  // [] for an empty stroke
    if (!empty && (a.ndim() != dims || (dims == 2 && a.shape(1) != width)))
        Refuse(name + " has the wrong shape");
    // Brings all integer types, strides and byte orders to contiguous int64 values in row order.
    // An (n, 2) array therefore comes out flat as x0, y0, x1, y1, and callers step through it by
    // twos.
    py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> wide(a);
    std::vector<T> out(static_cast<std::size_t>(wide.size()));
    const std::int64_t* p = wide.data();
    // uint64 is the one integer type whose values may not fit int64. Remembering it here tells a
    // wrapped large value from a real negative one.
    const bool unsignedBig = kind == 'u' && a.dtype().itemsize() == 8;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // For uint16, 70000 fails against 65535 and -1 fails because the type is unsigned; for
        // int32, -1 passes. The upper test compares as unsigned, which is correct because v is not
        // negative in that branch.
        const std::int64_t v = p[k];
        // A uint64 beyond int64 comes as a negative value: never a value that fits.
        const bool fits = v < 0 ? !unsignedBig && std::numeric_limits<T>::is_signed &&
                                      v >= static_cast<std::int64_t>(std::numeric_limits<T>::min())
                                : static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if (!fits)
            Refuse(name + " holds a value out of range");
        // The narrowing cannot change the value, as the range was tested just before.
        out[k] = static_cast<T>(v);
    }
    return out;
}

// Text comes back as UTF-8. Numbers or bytes are refused rather than converted.
std::string TextOf(const py::handle& value, const std::string& name) {
    if (!py::isinstance<py::str>(value)) Refuse(name + " is not a str");
    return value.cast<std::string>();
}

std::vector<std::string> TextsOf(const py::handle& value, const std::string& name) {
    std::vector<std::string> out;
    // A str is itself iterable, so "abc" would otherwise pass as the three texts "a", "b" and "c".
    if (py::isinstance<py::str>(value)) Refuse(name + " is not a sequence of str");
    // Any iterable works. Bytes are taken over unchanged, which the gbk column relies on, while a
    // str becomes UTF-8.
    for (py::handle item : value) {
        // A NumPy array of strings (from numpy.load) gives numpy.str_, a str.
        if (py::isinstance<py::bytes>(item)) out.push_back(item.cast<std::string>());
        else out.push_back(TextOf(item, name));
    }
    return out;
}

// A collection's columns from a mapping of the names Arrays() gives.
InkArrays FromMapping(const py::handle& mapping, const std::string& collection) {
    // Fills the columns in an order that matters: the text gives the word count for the defaults,
    // char_text the character count, and the offsets are needed for the point sums and the
    // segmentation flags.
    InkArrays ink = InkArrays::Empty(collection);
    // Membership and access go through the Python methods, so a dict and NumPy's loaded npz file
    // both work.
    auto has = [&](const char* name) { return mapping.attr("__contains__")(name).cast<bool>(); };
    auto get = [&](const char* name) -> py::object {
        // This refusal is what makes a column required; optional ones are asked for with has()
        // first.
        if (!has(name)) Refuse(std::string("no array ") + name);
        return mapping.attr("__getitem__")(name);
    };
    ink.x = IntegersOf<std::uint16_t>(get("x"), "x");
    ink.y = IntegersOf<std::uint16_t>(get("y"), "y");
    ink.strokeOffsets = IntegersOf<std::int64_t>(get("stroke_offsets"), "stroke_offsets");
    ink.wordStrokeOffsets = IntegersOf<std::int64_t>(get("word_stroke_offsets"), "word_stroke_offsets");
    ink.text = TextsOf(get("text"), "text");
    // The texts decide how many words there are, and the defaults below are sized from this
    // number.
    const std::size_t words = ink.text.size();
    // The fallback does two jobs: it is the value for a missing name, and its element type is the
    // range that given values must fit. Despite the name, it also serves columns per mark and per
    // character. The length of a given array is not compared with the word count here.
    auto perWord = [&](const char* name, auto fallback) {
        using T = typename decltype(fallback)::value_type;
        return has(name) ? IntegersOf<T>(get(name), name) : fallback;
    };
    // An empty string means that the word has no bytes deviating from its text, so without a gbk
    // array no word has any.
    ink.gbk.assign(words, std::string());
    // The presence of gbk_offsets decides how gbk is read: with it as one run of bytes, without it
    // as a sequence with one item a word.
    if (has("gbk_offsets")) {
        // As the containers keep them: one run of bytes and where each word's start.
        const std::vector<std::uint8_t> blob = has("gbk") ? IntegersOf<std::uint8_t>(get("gbk"), "gbk")
                                                          : std::vector<std::uint8_t>{};
        const std::vector<std::int64_t> cuts = IntegersOf<std::int64_t>(get("gbk_offsets"), "gbk_offsets");
        // The first cut must be 0 and the last the length of the run, so no byte is left outside
        // the words. The run "ab" with {0, 0, 2, 2} gives the words "", "ab" and "".
        if (cuts.empty() || cuts.front() != 0 || cuts.back() != static_cast<std::int64_t>(blob.size()))
            Refuse("gbk_offsets does not cut gbk into one run of bytes a word");
        ink.gbk.assign(cuts.size() - 1, std::string());  // a count that is not the words' is said with the text's
        for (std::size_t w = 0; w + 1 < cuts.size(); ++w) {
            if (cuts[w + 1] < cuts[w]) Refuse("gbk_offsets falls at value " + std::to_string(w + 1));
            ink.gbk[w].assign(blob.begin() + cuts[w], blob.begin() + cuts[w + 1]);
        }
    } else if (has("gbk")) {
        ink.gbk = TextsOf(get("gbk"), "gbk");  // one bytes a word
    }
    ink.osw = perWord("osw", std::vector<std::int32_t>(words, -1));
    // Default IDX numbers are the positions 0, 1, 2 and so on in the order of the texts.
    std::vector<std::int32_t> positions(words);
    for (std::size_t k = 0; k < words; ++k) positions[k] = static_cast<std::int32_t>(k);
    ink.idx = perWord("idx", positions);
    ink.state = perWord("state", std::vector<std::uint8_t>(words, 0));
    // Offsets need one value more than there are words; all zeros say that no word has a mark.
    ink.markOffsets = perWord("mark_offsets", std::vector<std::int64_t>(words + 1, 0));
    ink.markPoint = perWord("mark_point", std::vector<std::uint16_t>{});
    ink.markDelay = perWord("mark_delay", std::vector<std::uint32_t>{});
    ink.charOffsets = perWord("char_offsets", std::vector<std::int64_t>(words + 1, 0));
    ink.charText = has("char_text") ? TextsOf(get("char_text"), "char_text") : std::vector<std::string>{};
    const std::size_t chars = ink.charText.size();
    if (has("char_box")) {
        // The array is looked at first to learn its dimensions: two must be rows of four, anything
        // else is read as a flat list with four numbers a character.
        py::array box = py::array::ensure(get("char_box"));
        ink.charBox = box && box.ndim() == 2 ? IntegersOf<std::int32_t>(box, "char_box", 2, 4)
                                             : IntegersOf<std::int32_t>(get("char_box"), "char_box");
    }
    ink.charIndex = perWord("char_index", std::vector<std::int32_t>(chars, 0));
    // One value more than there are characters, all zero: without this column each character has
    // an empty stroke list.
    ink.charStrokeOffsets = perWord("char_stroke_offsets", std::vector<std::int64_t>(chars + 1, 0));
    ink.charStrokes = perWord("char_strokes", std::vector<std::int32_t>{});
    // The stated point count: the strokes' sum unless given.
    std::vector<std::uint16_t> sums(words, 0);
    // The offsets have not been checked against each other yet, so the loop also stops where
    // word_stroke_offsets ends.
    for (std::size_t w = 0; w < words && w + 1 < ink.wordStrokeOffsets.size(); ++w) {
        const Index a = ink.wordStrokeOffsets[w], b = ink.wordStrokeOffsets[w + 1];
        // A word whose offsets are negative, falling or past the strokes keeps the sum 0, which
        // avoids reading outside the column. For {0, 2, 3} over stroke_offsets {0, 5, 9, 12} the
        // sums are 9 and 3.
        if (a >= 0 && b >= a && b < static_cast<Index>(ink.strokeOffsets.size()))
            sums[w] = static_cast<std::uint16_t>(ink.strokeOffsets[static_cast<std::size_t>(b)] -
                                                 ink.strokeOffsets[static_cast<std::size_t>(a)]);
    }
    ink.pointCount = perWord("point_count", sums);
    // Segmentation: every word up to the last with characters has a record, unless said.
    std::vector<std::uint8_t> segmented(words, 0);
    // Counts down with an unsigned index: w is tested before it is lowered, so word 0 is still
    // visited and the loop then ends.
    for (std::size_t w = words; w-- > 0;) {
        // The first hit from the back is the last word with characters. With char_offsets {0, 2,
        // 2, 5, 5}, that is word 2, so the flags become 1, 1, 1, 0, and word 1 gets a record
        // without characters.
        if (w + 1 < ink.charOffsets.size() && ink.charOffsets[w + 1] > ink.charOffsets[w]) {
            for (std::size_t k = 0; k <= w; ++k) segmented[k] = 1;
            break;
        }
    }
    ink.segmented = perWord("segmented", segmented);
    std::vector<std::int32_t> sdxOsw(words, 0);
    // Segmented words repeat their own OSW number, the others get 0. Both sizes are tested because
    // osw and segmented may have been given with another length than the texts.
    for (std::size_t w = 0; w < words && w < ink.osw.size(); ++w) sdxOsw[w] = ink.segmented.size() > w && ink.segmented[w] ? ink.osw[w] : 0;
    ink.sdxOsw = perWord("sdx_osw", sdxOsw);
    ink.sdxReserved = perWord("sdx_reserved", std::vector<std::int32_t>(words, 0));
    return ink;
}

// The collection's name from its index file's path: the file name without .IDX.
std::string NameOf(const std::string& path) {
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // string.
    std::string name = path.substr(path.find_last_of('/') + 1);
    // The name must be longer than the ending, so a file called just ".IDX" keeps its name instead
    // of becoming empty.
    if (name.size() > 4) {
        std::string tail = name.substr(name.size() - 4);
        // Makes the comparison ignore case: "/d/AB.idx" gives "AB". The cast to unsigned char is
        // needed because toupper is undefined for negative values, which bytes of UTF-8 can be as
        // char.
        for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (tail == ".IDX") name.resize(name.size() - 4);
    }
    return name;
}

// Shared by the module's write() and by Writer, so both have the same checks, errors and result.
py::dict Write(const InkArrays& ink, const std::string& path, bool force) {
    WriteInkOptions options;
    options.out = path;
    options.force = force;
    WriteInkResult r;
    {
        // Other Python threads run during the write, and `ink` must not change meanwhile. Writer
        // sees to this by setting `closed` before it calls, which makes add_word() refuse.
        py::gil_scoped_release unlocked;
        r = WriteInkArrays(ink, options);
    }
    if (r.error) Raise(*r.error);
    // Warnings of a write are returned in the dict; unlike those of an open, they do not go
    // through Python's warnings module.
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
    // Grows with each word; the offset columns always end with the current end, so the next word
    // can start from there.
    InkArrays ink;
    // Stays None until a write has succeeded, then holds the dict that a repeated close() returns.
    py::object result = py::none();

    void AddWord(const py::object& text, const py::object& points, const py::object& strokeOffsets,
                 const py::object& strokes, std::int32_t osw, std::uint8_t state, const py::object& marks,
                 const py::object& boxes, const py::object& pointCount);
};

// Works in two halves: first all arguments are converted into local variables, where any refusal
// may happen, then they are appended to the columns. New checks belong in the first half, since an
// exception between two appends would leave columns of different lengths.
void Writer::AddWord(const py::object& text, const py::object& points, const py::object& strokeOffsets,
                     const py::object& strokes, std::int32_t osw, std::uint8_t state, const py::object& marks,
                     const py::object& boxes, const py::object& pointCount) {
    if (closed) Refuse("the writer is closed");
    // Everything is converted first, so that a refused word leaves nothing behind.
    std::vector<std::uint16_t> xs, ys;
    // Offsets here count within the word. If neither strokes nor points are given, this single 0
    // remains and the word has no strokes.
    std::vector<std::int64_t> offsets{0};
    if (!strokes.is_none()) {
        // Both forms describe the same points, so a mixture would be ambiguous; stroke_offsets is
        // refused as well because the list already shows where strokes end.
        if (!points.is_none() || !strokeOffsets.is_none()) Refuse("strokes and points cannot both be given");
        for (py::handle s : strokes) {
            const std::vector<std::uint16_t> p = IntegersOf<std::uint16_t>(s, "strokes", 2, 2);
            // The (k, 2) array arrives flat, hence the step of two.
            for (std::size_t k = 0; k < p.size(); k += 2) {
                xs.push_back(p[k]);
                ys.push_back(p[k + 1]);
            }
            // The end of a stroke is the number of points so far. Strokes of 3, 0 and 2 points
            // give {0, 3, 3, 5}; the empty one shows as a repeated value.
            offsets.push_back(static_cast<std::int64_t>(xs.size()));
        }
    } else if (!points.is_none()) {
        const std::vector<std::uint16_t> p = IntegersOf<std::uint16_t>(points, "points", 2, 2);
        for (std::size_t k = 0; k < p.size(); k += 2) {
            xs.push_back(p[k]);
            ys.push_back(p[k + 1]);
        }
        // Without offsets all points form one stroke, from 0 to the number of points.
        offsets = strokeOffsets.is_none() ? std::vector<std::int64_t>{0, static_cast<std::int64_t>(xs.size())}
                                          : IntegersOf<std::int64_t>(strokeOffsets, "stroke_offsets");
        // The code below reads offsets.front(), which needs at least one value.
        if (offsets.empty()) Refuse("stroke_offsets is empty");
    }
    std::vector<std::uint16_t> markPoint;
    std::vector<std::uint32_t> markDelay;
    if (!marks.is_none()) {
        // Read as int64 because the two columns have different ranges, which one call for a
        // narrower type could not check.
        const std::vector<std::int64_t> m = IntegersOf<std::int64_t>(py::array::ensure(marks), "marks", 2, 2);
        for (std::size_t k = 0; k < m.size(); k += 2) {
            // The point number must fit 16 bits and the delay 32 bits, so the casts below keep the
            // values.
            if (m[k] < 0 || m[k] > 0xFFFF || m[k + 1] < 0 || m[k + 1] > 0xFFFFFFFFLL) Refuse("marks holds a value out of range");
            markPoint.push_back(static_cast<std::uint16_t>(m[k]));
            markDelay.push_back(static_cast<std::uint32_t>(m[k + 1]));
        }
    }
    // Boxes are collected here first, so that a bad third box does not leave two good ones in the
    // columns.
    std::vector<Box> parsed;
    if (!boxes.is_none()) {
        for (py::handle b : boxes) {
            // The conversion to a tuple accepts lists and other iterables. A Box read from a
            // collection works too, as its __iter__ gives the same three parts in this order.
            py::tuple t = py::tuple(py::reinterpret_borrow<py::object>(b));
            if (t.size() != 3) Refuse("each of boxes is (text, (left, top, right, bottom), strokes)");
            Box box;
            box.text = TextOf(t[0], "boxes");
            const std::vector<std::int32_t> r = IntegersOf<std::int32_t>(t[1], "boxes");
            if (r.size() != 4) Refuse("a box of boxes is not four numbers");
            for (std::size_t e = 0; e < 4; ++e) box.box[e] = r[e];
            // The indices are kept as given, repeats included, and are not compared with the
            // word's strokes here.
            box.strokes = IntegersOf<std::int32_t>(t[2], "boxes");
            parsed.push_back(std::move(box));
        }
    }
    const std::string utf8 = TextOf(text, "text");
    std::uint16_t stated = static_cast<std::uint16_t>(xs.size());
    if (!pointCount.is_none()) {
        const auto v = pointCount.cast<std::int64_t>();
        // Checked in 64 bits before narrowing, so a value such as 65536 is refused instead of
        // becoming 0.
        if (v < 0 || v > 0xFFFF) Refuse("point_count is out of range");
        stated = static_cast<std::uint16_t>(v);
    }

    // Taken before the points are appended, because it is the position at which this word's points
    // begin.
    const Index base = static_cast<Index>(ink.x.size());
    ink.x.insert(ink.x.end(), xs.begin(), xs.end());
    ink.y.insert(ink.y.end(), ys.begin(), ys.end());
    // Starts at 1, as the leading 0 is the end of the previous word, which the column already has.
    // With 10 points before it, {0, 3, 5} appends 13 and 15.
    for (std::size_t s = 1; s < offsets.size(); ++s) ink.strokeOffsets.push_back(base + offsets[s]);
    // Must follow the loop above: the stroke count has to include this word's strokes to be its
    // end.
    ink.wordStrokeOffsets.push_back(ink.Strokes());
    ink.text.push_back(utf8);
    ink.gbk.emplace_back();
    ink.osw.push_back(osw);
    // The text has just been appended, so size minus one is this word's position.
    ink.idx.push_back(static_cast<std::int32_t>(ink.text.size() - 1));
    ink.state.push_back(state);
    ink.pointCount.push_back(stated);
    ink.markPoint.insert(ink.markPoint.end(), markPoint.begin(), markPoint.end());
    ink.markDelay.insert(ink.markDelay.end(), markDelay.begin(), markDelay.end());
    // Also written for a word without marks, which then repeats the previous end; the column needs
    // one value for each word.
    ink.markOffsets.push_back(static_cast<std::int64_t>(ink.markPoint.size()));
    // Offsets that do not start at 0 or end at the points are the column's fault, said at close.
    if (offsets.front() != 0) ink.strokeOffsets.back() = -1;
    // None and an empty list differ: None means no segmentation record, while [] gives a record
    // without characters.
    const bool segmented = !boxes.is_none();
    ink.segmented.push_back(segmented ? 1 : 0);
    ink.sdxReserved.push_back(0);
    ink.sdxOsw.push_back(segmented ? osw : 0);
    for (const Box& b : parsed) {
        ink.charText.push_back(b.text);
        // charOffsets.back() is still this word's start, because its end is appended after the
        // loop. With 7 characters before it, the third box gets 10 - 1 - 7 = 2.
        ink.charIndex.push_back(static_cast<std::int32_t>(ink.charText.size() - 1 - ink.charOffsets.back()));
        ink.charBox.insert(ink.charBox.end(), b.box.begin(), b.box.end());
        ink.charStrokes.insert(ink.charStrokes.end(), b.strokes.begin(), b.strokes.end());
        ink.charStrokeOffsets.push_back(static_cast<std::int64_t>(ink.charStrokes.size()));
    }
    // Closes the word's range of characters and must come last, as the index computation in the
    // loop depends on the old end.
    ink.charOffsets.push_back(ink.Characters());
}

// Iterators over the words and the characters of a collection.
struct WordIterator {
    // Keeps the collection alive while a loop runs, even if the script has dropped its own name
    // for it.
    py::object owner;
    Index next = 0;
};
struct CharacterIterator {
    py::object owner;
    // The two move together: `c` is the next character in the collection and `word` a word at or
    // before the one it belongs to.
    Index word = 0, c = 0;
};

py::tuple BoxTuple(const std::array<std::int32_t, 4>& b) { return py::make_tuple(b[0], b[1], b[2], b[3]); }

}  // namespace
}  // namespace virko::python

// Runs once at import. The exception classes are made first, as Raise() and Warn() need them;
// after that come the classes and functions, which are only registered here and do their work when
// called.
PYBIND11_MODULE(_readvirko, m) {
    using namespace virko;
    using namespace virko::python;
    m.doc() = "The compiled part of readvirko; import readvirko instead.";
    // Made in Python: an OSError whose str() is the sentence alone, and which
    // pickles with its fields (a worker's error reaches its client whole).
    py::dict scope;
    // The code runs in a fresh dict and not in a module, so it is given the builtins explicitly;
    // OSError, UserWarning and super are found through them.
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(R"(
class Error(OSError):
    """What the library refused or could not do.

    An OSError with: code, the library's error code by name ("OpenFailed",
    "ImportRefused", ...); kind, "Refused" (the input stood in the way),
    "Failed" (the system did) or "Stopped"; filename, the file it concerns
    or None; errno, the system's number where it gave one, else None.
    """

    def __init__(self, message, code="SystemFailed", kind="Failed", filename=None, errno=None):
        super().__init__(message)
        self.strerror = message
        self.code = code
        self.kind = kind
        self.filename = filename
        self.errno = errno

    def __str__(self):
        return self.strerror

    def __reduce__(self):
        return (type(self), (self.strerror, self.code, self.kind, self.filename, self.errno))

class Warning(UserWarning):
    """What the open of a collection it could read had to say of its files.

    A UserWarning with: code, the library's code of it by name; filename,
    the file it concerns or None.
    """

    def __init__(self, message, code="OpenFailed", filename=None):
        super().__init__(message)
        self.code = code
        self.filename = filename

    def __reduce__(self):
        return (type(self), (str(self), self.code, self.filename))

Error.__module__ = "readvirko"
Warning.__module__ = "readvirko"
)", scope);
    // release() hands the reference to the global pointer without lowering the count. The module
    // attribute then takes a further reference, so deleting it from Python does not destroy the
    // class.
    g_error = py::object(scope["Error"]).release().ptr();
    m.attr("Error") = py::reinterpret_borrow<py::object>(g_error);
    g_warning = py::object(scope["Warning"]).release().ptr();
    m.attr("Warning") = py::reinterpret_borrow<py::object>(g_warning);

    py::class_<Box>(m, "Box", "A character's box in its word: its text, its rectangle and its strokes.")
        .def_readonly("text", &Box::text, "The character (its two bytes of the word's text, as UTF-8).")
        .def_property_readonly("box", [](const Box& b) { return BoxTuple(b.box); },
                               "(left, top, right, bottom) in the word's pixels.")
        .def_readonly("strokes", &Box::strokes,
                      "The box's stroke list as stored: indices of the word's strokes, repeats and all.")
        .def_readonly("index", &Box::index, "The index field of its entry in the segmentation data, as stored.")
        .def("__iter__", [](const Box& b) {
            // The order is that of the tuples add_word() takes in `boxes`, so the boxes of a word
            // that was read can be passed on directly.
            return py::iter(py::make_tuple(b.text, BoxTuple(b.box), b.strokes));
        }, "(text, box, strokes), so that a box unpacks as a tuple.")
        .def("__repr__", [](const Box& b) {
            // Formatted by Python's own str.format, so that !r quotes and escapes text as Python
            // does.
            return py::str("Box(text={!r}, box={!r}, strokes={!r})").format(b.text, BoxTuple(b.box), b.strokes);
        });

    py::class_<Word>(m, "Word",
                     "One word of a collection. Its arrays are views of the collection's (x, y, times)\n"
                     "or small arrays of its own (points, strokes, stroke_offsets).")
        .def_property_readonly("index", [](const Word& w) { return w.i; }, "Its position in the collection.")
        .def_property_readonly("text", [](const Word& w) { return w.Ink().text[w.K()]; },
                               "Its text, UTF-8 (a stored byte that is no character: U+FFFD).")
        .def_property_readonly("content", [](const Word& w) {
            // Emptiness is the mark for "same as the text", so None is returned for it and never
            // an empty bytes object.
            return w.Ink().gbk[w.K()].empty() ? py::object(py::none()) : py::object(py::bytes(w.Ink().gbk[w.K()]));
        }, "The stored text bytes where they are not the GBK of text (else None).")
        .def_property_readonly("osw", [](const Word& w) { return w.Ink().osw[w.K()]; }, "The entry's OSW number.")
        .def_property_readonly("idx", [](const Word& w) { return w.Ink().idx[w.K()]; }, "The entry's IDX number.")
        .def_property_readonly("state", [](const Word& w) { return w.Ink().state[w.K()]; },
                               "The entry's state byte as stored.")
        .def_property_readonly("deleted", [](const Word& w) { return (w.Ink().state[w.K()] & 1) != 0; },
                               "Whether the entry is marked deleted (only open(..., include_deleted=True) gives them).")
        .def_property_readonly("point_count", [](const Word& w) { return w.Ink().pointCount[w.K()]; },
                               "The record's stated point count (mostly the sum of its strokes').")
        .def_property_readonly("x", [](const Word& w) {
            // The base is the collection and not the Word, so the array stays valid after the Word
            // has been dropped.
            return ViewRange(w.Ink().x, w.FirstPoint(), w.LastPoint(), w.owner);
        }, "Its points' x, a view of the collection's x.")
        .def_property_readonly("y", [](const Word& w) {
            return ViewRange(w.Ink().y, w.FirstPoint(), w.LastPoint(), w.owner);
        }, "Its points' y, a view of the collection's y.")
        .def_property_readonly("points", [](const Word& w) { return PointsOf(w.Ink(), w.FirstPoint(), w.LastPoint()); },
                               "Its points as an (n, 2) uint16 array [x, y], every stroke one after another.")
        .def_property_readonly("stroke_offsets", [](const Word& w) {
            // The collection's offsets are shifted so that they fit `points`, which starts at 0.
            // For strokes ending at 9 and 12 in the collection and a first point of 5, the result
            // is {0, 4, 7}.
            const Index a = w.FirstStroke(), b = w.LastStroke(), base = w.FirstPoint();
            py::array_t<std::int64_t> out(static_cast<py::ssize_t>(b - a + 1));
            auto o = out.mutable_unchecked<1>();
            // Runs up to and including b, because the end of the last stroke belongs to the
            // result.
            for (Index s = a; s <= b; ++s) o(s - a) = w.Ink().strokeOffsets[static_cast<std::size_t>(s)] - base;
            return out;
        }, "Start of each stroke in points, strokes + 1 values from 0: points[o[k]:o[k+1]] is stroke k.")
        .def_property_readonly("strokes", [](const Word& w) {
            // StrokeArrays() expects a list of indices within the word; here it gets all of them
            // in order.
            std::vector<Index> all;
            for (Index s = 0; s < w.LastStroke() - w.FirstStroke(); ++s) all.push_back(s);
            return StrokeArrays(w, all);
        }, "Its strokes, a list of (k, 2) uint16 arrays (a stroke without points is empty).")
        .def_property_readonly("marks", [](const Word& w) {
            py::list out;
            const InkArrays& ink = w.Ink();
            // The word's marks lie between two neighbouring offsets; equal ones give an empty
            // list.
            for (Index k = ink.markOffsets[w.K()]; k < ink.markOffsets[w.K() + 1]; ++k)
                out.append(py::make_tuple(ink.markPoint[static_cast<std::size_t>(k)],
                                          ink.markDelay[static_cast<std::size_t>(k)]));
            return out;
        }, "The timing marks as stored: a list of (point, delay in ms).")
        .def_property_readonly("times", [](const Word& w) {
            // Time has one value per point, so the range used for x and y applies to it as well.
            return ViewRange(w.Ink().t, w.FirstPoint(), w.LastPoint(), w.owner);
        }, "Per point, its time in ms from the word's first point (the collection's t), a view.")
        .def_property_readonly("segmented", [](const Word& w) { return w.Ink().segmented[w.K()] != 0; },
                               "Whether it has a segmentation record (even one of no characters).")
        .def_property_readonly("boxes", [](const Word& w) {
            py::list out;
            const InkArrays& ink = w.Ink();
            // A word without a segmentation record gives an empty list, just as one whose record
            // has no characters; `segmented` tells the two apart.
            for (Index c = ink.charOffsets[w.K()]; c < ink.charOffsets[w.K() + 1]; ++c) out.append(BoxAt(ink, c));
            return out;
        }, "Its characters' boxes (Box: text, box, strokes); none without a record.")
        .def("__repr__", [](const Word& w) {
            return py::str("Word(index={}, text={!r}, osw={}, idx={}, strokes={}, points={})")
                .format(w.i, w.Ink().text[w.K()], w.Ink().osw[w.K()], w.Ink().idx[w.K()],
                        w.LastStroke() - w.FirstStroke(), w.LastPoint() - w.FirstPoint());
        });

    py::class_<Character>(m, "Character", "A segmented character: its box's ink, and where it is.")
        .def_property_readonly("text", [](const Character& c) { return c.word.Ink().charText[static_cast<std::size_t>(c.c)]; },
                               "The character, UTF-8.")
        .def_property_readonly("box", [](const Character& c) { return BoxTuple(BoxAt(c.word.Ink(), c.c).box); },
                               "(left, top, right, bottom) in the word's pixels.")
        .def_property_readonly("stroke_indices", [](const Character& c) { return BoxAt(c.word.Ink(), c.c).strokes; },
                               "The box's stroke list as stored (indices in its word, repeats and all).")
        .def_property_readonly("strokes", [](const Character& c) {
            // `stroke_indices` shows the list as stored, while this getter goes through
            // DistinctStrokes(), so the two lists can differ in length.
            return StrokeArrays(c.word, DistinctStrokes(c.word, BoxAt(c.word.Ink(), c.c).strokes));
        }, "Its strokes as (k, 2) uint16 arrays: each stroke of its list once, in the order listed.")
        .def_property_readonly("points", [](const Character& c) {
            const InkArrays& ink = c.word.Ink();
            const std::vector<Index> strokes = DistinctStrokes(c.word, BoxAt(ink, c.c).strokes);
            // A first pass adds up the points, since a NumPy array needs its size when it is
            // created; the second pass fills it.
            Index n = 0;
            for (Index s : strokes) {
                const auto k = static_cast<std::size_t>(c.word.FirstStroke() + s);
                n += ink.strokeOffsets[k + 1] - ink.strokeOffsets[k];
            }
            py::array_t<std::uint16_t> out({static_cast<py::ssize_t>(n), py::ssize_t{2}});
            auto o = out.mutable_unchecked<2>();
            // The output row runs on across the strokes, as their points need not lie next to each
            // other in the collection.
            Index at = 0;
            for (Index s : strokes) {
                const auto k = static_cast<std::size_t>(c.word.FirstStroke() + s);
                for (Index p = ink.strokeOffsets[k]; p < ink.strokeOffsets[k + 1]; ++p, ++at) {
                    o(at, 0) = ink.x[static_cast<std::size_t>(p)];
                    o(at, 1) = ink.y[static_cast<std::size_t>(p)];
                }
            }
            return out;
        }, "The points of its strokes, one after another, as an (n, 2) uint16 array.")
        .def_property_readonly("word", [](const Character& c) { return c.word; }, "The Word it is in.")
        .def_property_readonly("word_index", [](const Character& c) { return c.word.i; },
                               "The position of its word in the collection.")
        .def_property_readonly("idx", [](const Character& c) { return c.word.Ink().idx[c.word.K()]; },
                               "Its word's IDX number.")
        .def_property_readonly("position", [](const Character& c) { return c.position; },
                               "Its position in its word, from 0.")
        .def("__repr__", [](const Character& c) {
            return py::str("Character(text={!r}, word_index={}, position={})")
                .format(c.word.Ink().charText[static_cast<std::size_t>(c.c)], c.word.i, c.position);
        });

    py::class_<WordIterator>(m, "_WordIterator")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](WordIterator& it) {
            Held& h = HeldOf(it.owner);
            // Once past the end, `next` no longer changes, so further calls keep raising
            // StopIteration.
            if (it.next >= h.Words()) throw py::stop_iteration();
            // The Word gets the old value and the iterator moves on. No call to Checked() is
            // needed after the test above.
            return Word{it.owner, &h, it.next++};
        });
    py::class_<CharacterIterator>(m, "_CharacterIterator")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](CharacterIterator& it) {
            Held& h = HeldOf(it.owner);
            // The loop moves on while the word's end is not beyond `c`, which also skips words
            // without characters. With char_offsets {0, 2, 2, 5} and c = 2, it passes words 0 and
            // 1 and stops at word 2.
            const InkArrays& ink = h.ink;
            while (it.word < h.Words() && it.c >= ink.charOffsets[static_cast<std::size_t>(it.word) + 1]) ++it.word;
            if (it.c >= ink.Characters() || it.word >= h.Words()) throw py::stop_iteration();
            // Subtracting the word's first character turns the number in the collection into the
            // position: c = 4 in a word that starts at 2 gives 2.
            Character ch{Word{it.owner, &h, it.word}, it.c, it.c - ink.charOffsets[static_cast<std::size_t>(it.word)]};
            ++it.c;
            return ch;
        });

    // Builds a getter for one column from a pointer to its member; the element type follows from
    // the member, so one lambda serves all integer columns.
    auto column = [](auto member, const char* doc) {
        // The member pointer is captured by value because the getter outlives this call. Getting
        // `self` as a Python object lets the view use it as its base.
        return std::make_pair([member](const py::object& self) { return ViewAll(HeldOf(self).ink.*member, self); }, doc);
    };
    // The holder type has to match the shared_ptr that Open() returns, so that pybind11 takes over
    // that object.
    py::class_<Held, std::shared_ptr<Held>> collection(
        m, "Collection",
        "A collection opened read-only, its words gathered into columns.\n\n"
        "len(c), c[i] (negative too) and iteration give Word objects; characters()\n"
        "iterates the segmented characters. The columns (x, y, stroke_offsets, ...)\n"
        "are read-only NumPy arrays over memory the collection keeps: no copy\n"
        "(flags.owndata is False), and each keeps the collection alive.");
    collection
        .def("__len__", [](const Held& h) { return h.Words(); })
        .def("__getitem__", [](const py::object& self, Index i) { return WordAt(self, i); }, py::arg("i"),
             "The word at position i (negative from the end); IndexError past either end.")
        .def("__iter__", [](const py::object& self) { return WordIterator{self, 0}; }, "The words in order.")
        .def("characters", [](const py::object& self) { return CharacterIterator{self, 0, 0}; },
             "The segmented characters of every word, in order (Character objects).")
        .def("arrays", &Arrays,
             "Every column by the name the containers give it, in a dict: views, as the attributes.")
        .def_property_readonly("path", [](const Held& h) { return h.path; }, "The index file it was opened from.")
        .def_property_readonly("name", [](const Held& h) { return h.ink.collection; },
                               "The collection's name: its index file's name without .IDX.")
        .def_property_readonly("entries", [](const Held& h) { return h.entries; }, "The entries its index holds.")
        .def_property_readonly("deleted_left_out", [](const Held& h) { return h.deleted; },
                               "Deleted entries left out (0 with include_deleted).")
        .def_property_readonly("damaged", [](const Held& h) { return h.damaged; },
                               "Entries left out because their record or segmentation could not be read.")
        .def_property_readonly("text", [](const py::object& self) {
            Held& h = HeldOf(self);
            // Converted on first access and then kept, because making a Python string for each
            // word again would be costly in a loop.
            if (!h.textList) h.textList = StringList(h.ink.text);
            return h.textList;
        }, "Every word's text, a list of str.")
        .def_property_readonly("char_text", [](const py::object& self) {
            Held& h = HeldOf(self);
            if (!h.charTextList) h.charTextList = StringList(h.ink.charText);
            return h.charTextList;
        }, "Every character's text, a list of str.")
        .def_property_readonly("char_box", [](const py::object& self) {
            const InkArrays& a = HeldOf(self).ink;
            // Same shape as "char_box" in Arrays(): a quarter of the flat length gives the number
            // of rows.
            return View(a.charBox.data(), {static_cast<py::ssize_t>(a.charBox.size() / 4), py::ssize_t{4}}, self);
        }, "Per character, (left, top, right, bottom): a (characters, 4) int32 array.")
        .def("__repr__", [](const Held& h) {
            return py::str("<readvirko.Collection {!r}: {} words, {} characters>")
                .format(h.ink.collection, h.Words(), h.ink.Characters());
        });
    // Takes the pair from column() apart into getter and description; the names match the keys
    // that Arrays() uses.
    const auto add = [&](const char* name, auto c) { collection.def_property_readonly(name, c.first, c.second); };
    add("x", column(&InkArrays::x, "Every point's x as stored (uint16), all words' strokes one after another."));
    add("y", column(&InkArrays::y, "Every point's y as stored (uint16)."));
    add("stroke_offsets", column(&InkArrays::strokeOffsets, "Start of each stroke in x and y; strokes + 1 (int64)."));
    add("word_stroke_offsets",
        column(&InkArrays::wordStrokeOffsets, "Start of each word in the strokes; words + 1 (int64)."));
    add("t", column(&InkArrays::t, "Per point, its time in ms from its word's first point (int64)."));
    add("osw", column(&InkArrays::osw, "Per word, the entry's OSW number (int32)."));
    add("idx", column(&InkArrays::idx, "Per word, the entry's IDX number (int32)."));
    add("state", column(&InkArrays::state, "Per word, the entry's state byte (uint8; bit 0: deleted)."));
    add("point_count", column(&InkArrays::pointCount, "Per word, the record's stated point count (uint16)."));
    add("mark_offsets", column(&InkArrays::markOffsets, "Start of each word's timing marks; words + 1 (int64)."));
    add("mark_point", column(&InkArrays::markPoint, "Per mark, the point of its word it is at (uint16)."));
    add("mark_delay", column(&InkArrays::markDelay, "Per mark, its delay in ms (uint32)."));
    add("segmented", column(&InkArrays::segmented, "Per word, 1 when it has a segmentation record (uint8)."));
    add("sdx_reserved", column(&InkArrays::sdxReserved, "Per word, its segmentation record's first field (int32)."));
    add("sdx_osw", column(&InkArrays::sdxOsw, "Per word, the OSW number its segmentation record states (int32)."));
    add("char_offsets", column(&InkArrays::charOffsets, "Start of each word's characters; words + 1 (int64)."));
    add("char_index", column(&InkArrays::charIndex, "Per character, the index field of its stored entry (int32)."));
    add("char_stroke_offsets",
        column(&InkArrays::charStrokeOffsets, "Start of each character's strokes in char_strokes; characters + 1."));
    add("char_strokes",
        column(&InkArrays::charStrokes, "Each character's stroke list as stored (indices in its word, int32)."));

    m.def("open", &Open, py::arg("path"), py::arg("include_deleted") = false,
          "open(path, include_deleted=False) -> Collection\n\n"
          "Opens the collection of the index file `path` read-only, as the command\n"
          "line does: no lock is taken and nothing is written. Deleted entries are\n"
          "left out unless include_deleted; entries that cannot be decoded are left\n"
          "out and counted (Collection.damaged). Raises readvirko.Error when the\n"
          "collection cannot be read; what the open has to say of files it can\n"
          "read (a count the index does not hold, ...) is a readvirko.Warning.");

    m.def("write", [](const std::string& path, const py::object& arrays, bool force) {
        // The whole mapping is converted before Write() is called, so a column of the wrong type
        // or range is refused before any output begins.
        return Write(FromMapping(arrays, NameOf(path)), path, force);
    }, py::arg("path"), py::arg("arrays"), py::arg("force") = false,
          "write(path, arrays, force=False) -> dict\n\n"
          "Writes a new collection NAME.IDX (and its data file; NAME*Word.IDX also gets\n"
          "its segmentation files) from a mapping of columns named as Collection.arrays()\n"
          "names them (x, y, stroke_offsets, word_stroke_offsets and text are needed;\n"
          "an npz container's numpy.load does). Every column is checked first; a\n"
          "refusal (readvirko.Error, code ImportRefused, naming the column) writes\n"
          "nothing. force replaces a collection of that name (its files kept as .bak).\n"
          "Returns {'words', 'segmented', 'notes', 'warnings'}.");

    py::class_<Writer>(m, "Writer",
                       "Writer(path, force=False): a new collection written word by word.\n\n"
                       "add_word() takes each word; close() (or the end of a with block) checks\n"
                       "every column as an import does and writes the files, which take their\n"
                       "names only when whole. A with block left by an exception writes nothing.")
        .def(py::init([](const std::string& path, bool force) {
                 auto w = std::make_unique<Writer>();
                 w->path = path;
                 w->force = force;
                 // The name comes from the path once, here; the path itself is used again when the
                 // collection is written.
                 w->ink = InkArrays::Empty(NameOf(path));
                 return w;
             }),
             py::arg("path"), py::arg("force") = false)
        .def("add_word", &Writer::AddWord, py::arg("text"), py::arg("points") = py::none(),
             py::arg("stroke_offsets") = py::none(), py::kw_only(), py::arg("strokes") = py::none(),
             py::arg("osw") = -1, py::arg("state") = 0, py::arg("marks") = py::none(), py::arg("boxes") = py::none(),
             py::arg("point_count") = py::none(),
             "add_word(text, points=None, stroke_offsets=None, *, strokes=None, osw=-1, state=0,\n"
             "         marks=None, boxes=None, point_count=None)\n\n"
             "The next word: its points as an (n, 2) array with stroke_offsets (strokes + 1\n"
             "values from 0 to n; without them one stroke), or strokes as a list of (k, 2)\n"
             "arrays; marks as (point, delay) pairs; boxes as (text, (left, top, right,\n"
             "bottom), strokes) for a word with a segmentation record (a leading run of\n"
             "words). Values that do not fit their field are refused at once (readvirko.Error).")
        .def("close", [](Writer& w) {
            // A second close() does not write again but returns the stored result, so calling it
            // inside a with block and leaving the block afterwards is fine.
            if (w.closed) return w.result;
            // Set before the write, not after: Write() releases the GIL, and another thread could
            // otherwise add a word or start a second write in the meantime.
            w.closed = true;
            w.result = Write(w.ink, w.path, w.force);
            return w.result;
        }, "Checks and writes the collection; returns what write() returns. Raises readvirko.Error.")
        .def_property_readonly("words", [](const Writer& w) { return w.ink.Words(); }, "The words added so far.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Writer& w, const py::object& type, const py::object&, const py::object&) {
            // Python passes None as the type when the block ended normally; anything else is the
            // class of the exception that ended it.
            if (!type.is_none()) {
                w.closed = true;  // left by an exception: nothing is written
                // A false result lets the exception travel on to the caller.
                return false;
            }
            // Skipped when the block has already called close(), so the collection is written
            // once.
            if (!w.closed) {
                w.closed = true;
                // An error from the write is raised out of the with statement, just as from an
                // explicit close().
                w.result = Write(w.ink, w.path, w.force);
            }
            return false;
        });
}
