/*
 * Turns a collection in columns into a table of named, typed arrays for npz and HDF5, and such a
 * table back into a collection; JSON Lines is coded straight from the columns. Going out,
 * EncodeInk checks the times first, SampleTable lays out words or single characters, and a coder
 * sends the bytes on. Coming back, a decoder fills a table, FromTable takes its columns by name
 * and Validate judges the result. A table of words mostly points into the InkArrays it was made
 * from, so those must stay alive and unchanged until the encoding ends.
 */
#include "InkContainers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <type_traits>

#include "InkTable.h"

namespace virko {

// View hands out the memory of a vector as the bytes of a column, with no swapping, so the
// machine's byte order is the one that gets written.
static_assert(std::endian::native == std::endian::little, "the containers' arrays are laid out little-endian");

namespace ink_table {

std::string Num(std::int64_t n) { return std::to_string(n); }

Error Refused(std::string text) { return Error(ErrorCode::ImportRefused, std::move(text)); }

// The product of the shape: {5, 4} gives 20, an empty shape (a single value) gives 1, and a
// dimension of 0 gives 0.
std::int64_t Column::Count() const {
    std::int64_t n = 1;
    for (std::int64_t d : shape) n *= d;
    return n;
}

namespace {

// Floating point is tested first because is_signed_v is true for float and double too, which would
// otherwise be labelled 'i'.
template <class T>
constexpr char KindOf() {
    return std::is_floating_point_v<T> ? 'f' : std::is_signed_v<T> ? 'i' : 'u';
}

// A column over the numbers of `v`, which outlives it: nothing is copied.
template <class T>
Column View(std::string name, const std::vector<T>& v, std::int64_t width = 0) {
    Column c;
    c.name = std::move(name);
    c.kind = KindOf<T>();
    c.item = sizeof(T);
    const auto n = static_cast<std::int64_t>(v.size());
    // A width cuts the flat numbers into rows: 12 numbers at width 4 become the shape {3, 4},
    // while width 0 keeps one dimension. The length has to be a multiple of the width, or shape
    // and bytes would disagree.
    c.shape = width ? std::vector<std::int64_t>{n / width, width} : std::vector<std::int64_t>{n};
    c.view = std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    return c;
}

// A column that keeps the numbers it is made of.
template <class T>
Column Numbers(std::string name, std::vector<T> v, std::int64_t width = 0) {
    // The vector goes to shared storage before the view is taken, so the view points at memory
    // that `owner` keeps alive wherever the column is moved.
    auto kept = std::make_shared<const std::vector<T>>(std::move(v));
    Column c = View(std::move(name), *kept, width);
    c.owner = std::move(kept);
    return c;
}

Column Texts(std::string name, std::vector<std::string> v) {
    Column c;
    c.name = std::move(name);
    c.kind = 'T';
    c.shape = {static_cast<std::int64_t>(v.size())};
    c.strings = std::move(v);
    return c;
}

Column ScalarText(std::string name, std::string v) {
    Column c = Texts(std::move(name), {std::move(v)});
    // An empty shape is what marks a single value as against a list of one; FromTable insists on
    // it for the version.
    c.shape.clear();
    return c;
}

Column ScalarNumber(std::string name, std::int64_t v) {
    Column c = Numbers(std::move(name), std::vector<std::int64_t>{v});
    c.shape.clear();
    return c;
}

// A text column's values concatenated, with offsets.
void Flatten(const std::vector<std::string>& v, std::vector<std::uint8_t>& bytes, std::vector<std::int64_t>& offsets) {
    // The offsets start anew but the bytes are appended to, so `bytes` must come in empty. "ab",
    // "", "c" give the bytes "abc" and the offsets 0, 2, 2, 3: one more offset than texts, and an
    // empty text shows as two equal neighbours.
    offsets.assign(1, 0);
    for (const std::string& s : v) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        offsets.push_back(static_cast<std::int64_t>(bytes.size()));
    }
}

}  // namespace

// The column names here are the ones FromTable asks for, so a rename has to be made in both.
Table WordTable(const InkArrays& ink) {
    Table t;
    t.push_back(ScalarText("format", kInkFormatName));
    t.push_back(ScalarNumber("version", kInkLayoutVersion));
    t.push_back(ScalarText("collection", ink.collection));
    t.push_back(ScalarText("unit", "word"));
    t.push_back(View("x", ink.x));
    t.push_back(View("y", ink.y));
    t.push_back(View("t", ink.t));
    t.push_back(View("stroke_offsets", ink.strokeOffsets));
    t.push_back(View("word_stroke_offsets", ink.wordStrokeOffsets));
    t.push_back(Texts("text", ink.text));
    // These are raw GBK bytes, which need not be valid UTF-8, so they travel as numbers with
    // offsets and not as a text column. The flattened arrays are local, hence Numbers, which keeps
    // them, where the columns of `ink` are only viewed.
    std::vector<std::uint8_t> gbk;
    std::vector<std::int64_t> gbkOffsets;
    Flatten(ink.gbk, gbk, gbkOffsets);
    t.push_back(Numbers("gbk", std::move(gbk)));
    t.push_back(Numbers("gbk_offsets", std::move(gbkOffsets)));
    t.push_back(View("osw", ink.osw));
    t.push_back(View("idx", ink.idx));
    t.push_back(View("state", ink.state));
    t.push_back(View("point_count", ink.pointCount));
    t.push_back(View("mark_offsets", ink.markOffsets));
    t.push_back(View("mark_point", ink.markPoint));
    t.push_back(View("mark_delay", ink.markDelay));
    t.push_back(View("segmented", ink.segmented));
    t.push_back(View("sdx_reserved", ink.sdxReserved));
    t.push_back(View("sdx_osw", ink.sdxOsw));
    t.push_back(View("char_offsets", ink.charOffsets));
    t.push_back(Texts("char_text", ink.charText));
    t.push_back(View("char_index", ink.charIndex));
    t.push_back(View("char_box", ink.charBox, 4));
    t.push_back(View("char_stroke_offsets", ink.charStrokeOffsets));
    t.push_back(View("char_strokes", ink.charStrokes));
    return t;
}

namespace {

// The points of one sample, stroke by stroke, for stroke3.
struct Stroke3 {
    std::vector<std::int16_t> rows;
    std::vector<std::int64_t> offsets{0};
    // Appends one sample as steps from the point before, carried across stroke ends. Strokes
    // (10,10) (13,9) and (20,20) give the rows 0,0,0 then 3,-1,1 then 7,11,1. Each call starts
    // again at 0,0, so the sample's absolute place is not kept.
    std::optional<Error> Add(const InkArrays& ink, const std::vector<std::int64_t>& strokes, std::int64_t sample) {
        bool first = true;
        std::int64_t px = 0, py = 0;
        for (std::int64_t s : strokes) {
            const auto p0 = ink.strokeOffsets[static_cast<std::size_t>(s)];
            const auto p1 = ink.strokeOffsets[static_cast<std::size_t>(s) + 1];
            for (std::int64_t p = p0; p < p1; ++p) {
                const std::int64_t x = ink.x[static_cast<std::size_t>(p)], y = ink.y[static_cast<std::size_t>(p)];
                const std::int64_t dx = first ? 0 : x - px, dy = first ? 0 : y - py;
                // Coordinates are unsigned 16-bit, so a step can reach 65535 either way, twice
                // what a signed 16-bit row holds: going from x = 0 to x = 40000 is refused, not
                // wrapped.
                if (dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN || dy > INT16_MAX)
                    return Refused("stroke3: sample " + Num(sample) + " moves by (" + Num(dx) + ", " + Num(dy) +
                                   "), beyond 16 bits");
                // The third number is 1 on the last point of a stroke and 0 elsewhere. A stroke
                // without points adds no row and so leaves no trace here.
                rows.insert(rows.end(), {static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy),
                                         static_cast<std::int16_t>(p + 1 == p1)});
                px = x, py = y, first = false;
            }
        }
        // Offsets count rows, not numbers, hence the division by three. A sample without points
        // repeats the offset before it.
        offsets.push_back(static_cast<std::int64_t>(rows.size() / 3));
        return std::nullopt;
    }
    // Moves the rows and offsets away, so it is called once, after the last Add.
    void Put(Table& t) {
        t.push_back(Numbers("stroke3", std::move(rows), 3));
        t.push_back(Numbers("stroke3_offsets", std::move(offsets)));
    }
};

}  // namespace

// Lays out one sample per word or per character. A stroke3 refusal returns from here, before a
// coder has been given the table; `t` may then be partly filled and is not for use.
std::optional<Error> SampleTable(const InkArrays& ink, const InkEncodeOptions& o, Table& t) {
    if (!o.characters) {
        t = WordTable(ink);
        if (!o.stroke3) return std::nullopt;
        Stroke3 s3;
        std::vector<std::int64_t> strokes;
        for (std::int64_t w = 0; w < ink.Words(); ++w) {
            strokes.clear();
            for (std::int64_t s = ink.wordStrokeOffsets[w]; s < ink.wordStrokeOffsets[w + 1]; ++s) strokes.push_back(s);
            if (auto e = s3.Add(ink, strokes, w)) return e;
        }
        s3.Put(t);
        return std::nullopt;
    }
    // Each character its strokes each once, in the order its box lists them.
    InkArrays c = InkArrays::Empty(ink.collection);
    std::vector<std::int32_t> wordOf, positionOf;
    std::vector<std::int64_t> strokes;
    Stroke3 s3;
    for (std::int64_t w = 0; w < ink.Words(); ++w) {
        const std::int64_t s0 = ink.wordStrokeOffsets[w];
        for (std::int64_t k = ink.charOffsets[w]; k < ink.charOffsets[w + 1]; ++k) {
            strokes.clear();
            for (std::int64_t j = ink.charStrokeOffsets[k]; j < ink.charStrokeOffsets[k + 1]; ++j) {
                // A character lists strokes by their number within the word, and s0 makes them
                // numbers in the whole collection. In a word that starts at stroke 5, the list 2,
                // 0, 2 becomes 7, 5.
                const std::int64_t s = s0 + ink.charStrokes[j];
                if (std::find(strokes.begin(), strokes.end(), s) == strokes.end()) strokes.push_back(s);
            }
            // -1 means no point has been seen yet, which relies on stored times not being
            // negative. Times are counted from the first point of the first listed stroke that has
            // one, so a character that lists a later stroke first gets negative times: if that
            // stroke starts at 400 ms, a stroke begun at 0 starts at -400.
            std::int64_t t0 = -1;
            for (std::int64_t s : strokes) {
                for (std::int64_t p = ink.strokeOffsets[s]; p < ink.strokeOffsets[s + 1]; ++p) {
                    c.x.push_back(ink.x[p]);
                    c.y.push_back(ink.y[p]);
                    if (t0 < 0) t0 = ink.t[p];
                    c.t.push_back(ink.t[p] - t0);
                }
                // The offset arrays of `c` begin with a single zero from Empty, so pushing the end
                // of each stroke and each sample yields the usual count plus one.
                c.strokeOffsets.push_back(static_cast<std::int64_t>(c.x.size()));
            }
            c.wordStrokeOffsets.push_back(static_cast<std::int64_t>(c.strokeOffsets.size()) - 1);
            c.text.push_back(ink.charText[k]);
            // The entry's numbers and state are repeated for each of its characters, so that a
            // sample can be read without its word.
            c.osw.push_back(ink.osw[w]);
            c.idx.push_back(ink.idx[w]);
            c.state.push_back(ink.state[w]);
            // Four numbers a character: k = 2 copies the values 8 to 11.
            c.charBox.insert(c.charBox.end(), ink.charBox.begin() + 4 * k, ink.charBox.begin() + 4 * k + 4);
            wordOf.push_back(static_cast<std::int32_t>(w));
            // The place within the word, from 0, while `k` runs over the whole collection.
            positionOf.push_back(static_cast<std::int32_t>(k - ink.charOffsets[w]));
            // The text was pushed above, so size - 1 is this character's sample number, the one an
            // error names.
            if (o.stroke3)
                if (auto e = s3.Add(ink, strokes, static_cast<std::int64_t>(c.text.size()) - 1)) return e;
        }
    }
    t.clear();
    t.push_back(ScalarText("format", kInkFormatName));
    t.push_back(ScalarNumber("version", kInkLayoutVersion));
    t.push_back(ScalarText("collection", ink.collection));
    t.push_back(ScalarText("unit", "character"));
    // `c` ends with this function, so its arrays are moved into columns that own them; views would
    // dangle once the table is returned.
    t.push_back(Numbers("x", std::move(c.x)));
    t.push_back(Numbers("y", std::move(c.y)));
    t.push_back(Numbers("t", std::move(c.t)));
    t.push_back(Numbers("stroke_offsets", std::move(c.strokeOffsets)));
    t.push_back(Numbers("sample_stroke_offsets", std::move(c.wordStrokeOffsets)));
    t.push_back(Texts("text", c.text));
    t.push_back(Numbers("word", std::move(wordOf)));
    t.push_back(Numbers("position", std::move(positionOf)));
    t.push_back(Numbers("osw", std::move(c.osw)));
    t.push_back(Numbers("idx", std::move(c.idx)));
    t.push_back(Numbers("state", std::move(c.state)));
    t.push_back(Numbers("char_box", std::move(c.charBox), 4));
    if (o.stroke3) s3.Put(t);
    return std::nullopt;
}

// The first column of that name, or null. The pointer goes into the table's own storage and does
// not outlast a change to the table.
const Column* Find(const Table& t, std::string_view name) {
    for (const Column& c : t)
        if (c.name == name) return &c;
    return nullptr;
}

// Format, version and unit are checked before the ink is touched, so a foreign container is
// refused for what it is and not for some missing array. Columns under other names, such as
// stroke3, are ignored. After an error `ink` may be partly filled.
std::optional<Error> FromTable(const Table& t, InkArrays& ink) {
    std::vector<std::string> one;
    if (auto e = TakeTexts(t, "format", one, true)) return e;
    if (one[0] != kInkFormatName) return Refused("format: \"" + one[0] + "\", not " + kInkFormatName);
    std::vector<std::int64_t> version;
    const Column* v = Find(t, "version");
    if (!v || v->shape.size() != 0) return Refused("version: missing, or not a single value");
    {
        // The column is copied to give it the shape of a list of one for Take; the table stays as
        // it was.
        Column flat = *v;
        flat.shape = {1};
        if (auto e = Take(Table{flat}, "version", version, 0)) return e;
    }
    if (version[0] != kInkLayoutVersion)
        return Refused("version: " + Num(version[0]) + "; this program reads version " + Num(kInkLayoutVersion));
    // A container without a unit is read as one of words. One of characters is refused, since its
    // samples do not hold the columns that the words are rebuilt from.
    if (Find(t, "unit")) {
        if (auto e = TakeTexts(t, "unit", one, true)) return e;
        if (one[0] != "word") return Refused("unit: \"" + one[0] + "\": only a container of words gives a collection back");
    }
    if (auto e = TakeTexts(t, "collection", one, true)) return e;
    ink.collection = one[0];
    std::vector<std::uint8_t> gbk;
    std::vector<std::int64_t> gbkOffsets;
// Each use returns from FromTable at the first column that fails, with that column's error.
#define VIRKO_TAKE(column, member) \
    if (auto e = Take(t, column, ink.member, 0)) return e;
    // The columns of this list are asked for outright. The times after it are taken only when
    // present; otherwise `ink.t` stays empty, and EncodeInk later refuses such a collection if it
    // has points.
    VIRKO_TAKE("x", x)
    VIRKO_TAKE("y", y)
    VIRKO_TAKE("stroke_offsets", strokeOffsets)
    VIRKO_TAKE("word_stroke_offsets", wordStrokeOffsets)
    VIRKO_TAKE("osw", osw)
    VIRKO_TAKE("idx", idx)
    VIRKO_TAKE("state", state)
    VIRKO_TAKE("point_count", pointCount)
    VIRKO_TAKE("mark_offsets", markOffsets)
    VIRKO_TAKE("mark_point", markPoint)
    VIRKO_TAKE("mark_delay", markDelay)
    VIRKO_TAKE("segmented", segmented)
    VIRKO_TAKE("sdx_reserved", sdxReserved)
    VIRKO_TAKE("sdx_osw", sdxOsw)
    VIRKO_TAKE("char_offsets", charOffsets)
    VIRKO_TAKE("char_index", charIndex)
    VIRKO_TAKE("char_stroke_offsets", charStrokeOffsets)
    VIRKO_TAKE("char_strokes", charStrokes)
#undef VIRKO_TAKE
    if (Find(t, "t"))
        if (auto e = Take(t, "t", ink.t, 0)) return e;
    if (auto e = Take(t, "char_box", ink.charBox, 4)) return e;
    if (auto e = TakeTexts(t, "text", ink.text, false)) return e;
    if (auto e = TakeTexts(t, "char_text", ink.charText, false)) return e;
    if (auto e = Take(t, "gbk", gbk, 0)) return e;
    if (auto e = Take(t, "gbk_offsets", gbkOffsets, 0)) return e;
    // The text bytes kept, cut by their offsets, one per word.
    const std::int64_t words = ink.Words();
    // Checked here because Validate only sees the texts after they are cut. Three words need four
    // offsets; no words still need one, a zero, and no bytes. The size test comes first, so that
    // the later ones and the loops below have values to index.
    if (static_cast<std::int64_t>(gbkOffsets.size()) != words + 1 || gbkOffsets.empty() || gbkOffsets[0] != 0 ||
        gbkOffsets.back() != static_cast<std::int64_t>(gbk.size()))
        return Refused("gbk_offsets: not words + 1 values from 0 to the bytes of gbk");
    // Never falling, all of them first: then each lies within the bytes.
    for (std::int64_t w = 0; w < words; ++w)
        if (gbkOffsets[w + 1] < gbkOffsets[w]) return Refused("gbk_offsets: value " + Num(w + 1) + " falls");
    ink.gbk.resize(static_cast<std::size_t>(std::max<std::int64_t>(words, 0)));
    for (std::int64_t w = 0; w < words; ++w) {
        // Equal neighbours leave an empty string, which says that the GBK of `text` already gives
        // the stored bytes.
        ink.gbk[w].assign(gbk.begin() + gbkOffsets[w], gbk.begin() + gbkOffsets[w + 1]);
    }
    // Up to here the columns have been read one by one; whether they fit each other is settled by
    // this call.
    return Validate(ink);
}

}  // namespace ink_table

namespace {

// Every container has the times; columns read from one without them have none to give.
std::optional<Error> TimesRefusal(const InkArrays& ink) {
    if (ink.t.size() == ink.x.size()) return std::nullopt;
    return ink_table::Refused("t: " + ink_table::Num(static_cast<std::int64_t>(ink.t.size())) +
                              " values, not one per point (" + ink_table::Num(static_cast<std::int64_t>(ink.x.size())) + ")");
}

}  // namespace

std::optional<Error> EncodeInk(const InkArrays& ink, InkFormat format, const InkEncodeOptions& options,
                               const InkSink& sink) {
    // Tested before the format is looked at, so no container is started for a collection without
    // its times.
    if (auto e = TimesRefusal(ink)) return e;
    if (format == InkFormat::Jsonl) return ink_table::EncodeJsonl(ink, options, sink);
    ink_table::Table t;
    // The whole table stands before the coder runs, so a refused sample leaves the sink without a
    // byte. `t` may view `ink`, and both live until the coder returns.
    if (auto e = ink_table::SampleTable(ink, options, t)) return e;
    return format == InkFormat::Npz ? ink_table::EncodeNpz(t, options.deflate, sink) : ink_table::EncodeHdf5(t, sink);
}

std::optional<Error> EncodeInk(const InkArrays& ink, InkFormat format, const InkEncodeOptions& options,
                               NewFile& file) {
    if (format != InkFormat::Hdf5)
        return EncodeInk(ink, format, options, [&file](const void* data, std::size_t n) { return file.Write(data, n); });
    // This way does not pass through the sink version, so the times are checked again here.
    if (auto e = TimesRefusal(ink)) return e;
    // The library opens the file by name itself, so without a temporary name there is nothing it
    // could write to.
    if (file.TemporaryPath().empty()) return Error(ErrorCode::SystemFailed, "HDF5: no file to write into");
    ink_table::Table t;
    if (auto e = ink_table::SampleTable(ink, options, t)) return e;
    return ink_table::EncodeHdf5At(t, file.TemporaryPath());
}

std::optional<Error> EncodeInk(const InkArrays& ink, InkFormat format, const InkEncodeOptions& options,
                               std::string& out) {
    // Earlier contents would otherwise stand before the container's first byte. After an error
    // `out` may hold the pieces that had already arrived.
    out.clear();
    return EncodeInk(ink, format, options, [&out](const void* data, std::size_t n) -> std::optional<Error> {
        out.append(static_cast<const char*>(data), n);
        return std::nullopt;
    });
}

std::optional<Error> DecodeInk(const std::uint8_t* data, std::size_t size, InkFormat format, InkArrays& out) {
    // Clears what the caller had, so that no column of an earlier collection survives into this
    // one or into a failed read.
    out = InkArrays{};
    // The child checks the columns and answers with an .npz, which DecodeHdf5Apart puts through
    // FromTable once more on this side.
    if (format == InkFormat::Hdf5) return ink_table::DecodeHdf5Apart(data, size, out);
    return DecodeInkInThisProcess(data, size, format, out);
}

std::optional<Error> DecodeInkInThisProcess(const std::uint8_t* data, std::size_t size, InkFormat format, InkArrays& out) {
    out = InkArrays{};
    if (format == InkFormat::Jsonl) return ink_table::DecodeJsonl(data, size, out);
    ink_table::Table t;
    // Both decoders only fill the table; the meaning of its columns is checked in FromTable, the
    // same for either container.
    auto e = format == InkFormat::Npz ? ink_table::DecodeNpz(data, size, t) : ink_table::DecodeHdf5(data, size, t);
    if (e) return e;
    return ink_table::FromTable(t, out);
}

}  // namespace virko
