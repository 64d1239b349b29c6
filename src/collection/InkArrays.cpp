/*
 * Turns a collection on disk into flat columns, and such columns back into a new collection.
 * Offsets columns cut the shared arrays into words, strokes, marks and characters; each starts at
 * 0 and has one value more than its items. Gather opens and measures the files, reserves room and
 * has Append add one word at a time. WriteInkArrays runs Validate first, because its loop then
 * indexes the columns without checks, and passes the words in order to a CollectionWriter between
 * Create and Finish. Both directions share one rule: an empty gbk entry means the word's bytes
 * come from its text.
 */
#include "InkArrays.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "Collection.h"
#include "CollectionReader.h"
#include "CollectionWriter.h"
#include "FileSet.h"
#include "Runner.h"
#include "formats/GbkCodec.h"
#include "formats/Utf8.h"
#include "formats/interchange/ExportWord.h"

namespace virko {

namespace {

std::string Num(std::int64_t n) { return std::to_string(n); }

// Cuts the folder and the suffix off: "dir/AWord.IDX" gives "AWord". The result is always valid
// UTF-8, whatever bytes the path holds.
std::string NameOf(const std::string& indexPath) {
    const std::size_t slash = indexPath.find_last_of('/');
    std::string name = slash == std::string::npos ? indexPath : indexPath.substr(slash + 1);
    // Only this exact spelling is cut. The test for more than 4 bytes keeps a file called just
    // ".IDX" from ending up with an empty name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".IDX") == 0) name.resize(name.size() - 4);
    // A file's name is bytes; the containers' texts are UTF-8: a byte that is none becomes U+FFFD.
    std::string utf8;
    // A length of 0 means no valid sequence starts at this byte. One byte is then skipped, not
    // more, so that a good character right after a bad byte is kept.
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(name.data()) + i, name.size() - i);
        if (n) utf8.append(name, i, n), i += n;
        else utf8 += "\xEF\xBF\xBD", ++i;
    }
    return utf8;
}

// The text of `bytes` up to its first zero byte, appended to `out`; whether
// the GBK of that text is `bytes` itself.
bool AppendText(std::string_view bytes, std::string& out) {
    // Without a zero byte this is npos, and substr(0, npos) takes the whole view. With one, the
    // result is false however well the text converts: "AB\0C" appends "AB", from which the zero
    // and the "C" cannot be rebuilt.
    const std::size_t zero = bytes.find('\0');
    bool reversible = false;
    if (GbkCodec::AppendUtf8(bytes.substr(0, zero), out, &reversible)) return reversible && zero == std::string_view::npos;
    // A byte without a character: the conversion of the whole text says what it becomes.
    out += GbkCodec::ToUtf8(bytes.substr(0, zero)).utf8;
    // Converts the whole of `out`, not just the part appended here, so `out` has to be empty on
    // entry for this comparison to mean anything. Append passes a string it has just created.
    std::string back;
    return GbkCodec::FromUtf8(out, back) && back == bytes;
}

// Appends one decoded word; false when its block names a stroke it does not have.
bool Append(InkArrays& ink, const EntryRead& e) {
    // The caller has to rule out a null word. Each return of false below comes before the first
    // column is touched, so a refused word leaves no partial row and the offsets stay in step;
    // keep new checks above the first resize.
    const CurrentWord& w = *e.word;
    const std::vector<SgmCharacter>* chars = nullptr;
    const int strokes = interchange::StrokeCount(w);
    // Only a recorded segmentation can make the word fail. With any other state `chars` stays null
    // and the word goes in as one without segmentation.
    if (e.seg == EntryRead::Seg::Recorded) {
        // A block that was not parsed to its complete end refuses the whole word, ink included,
        // rather than letting it in with some of its characters.
        if (e.block != EntryRead::Block::Parsed || e.parsed.end != SgmBlock::End::Complete) return false;
        chars = &e.parsed.characters;
        for (const SgmCharacter& c : *chars)
            for (std::int32_t s : c.strokes)
                if (s < 0 || s >= strokes) return false;
    }
    // The word's points are sized once and written in place: x and y apart,
    // and each point's time as the replay meets the timing marks.
    std::size_t total = 0;
    // PointsOf gives the count here and again in the copying loop below; the two must agree, or
    // the pointers would run past the resized columns.
    for (int s = 0; s < strokes; ++s) total += static_cast<std::size_t>(interchange::PointsOf(w.strokes[s]));
    const std::size_t base = ink.x.size();
    ink.x.resize(base + total), ink.y.resize(base + total), ink.t.resize(base + total);
    // Taken after the resizes, which may move the storage. Nothing may grow x, y or t while these
    // pointers are in use.
    std::uint16_t* xs = ink.x.data() + base;
    std::uint16_t* ys = ink.y.data() + base;
    std::int64_t* ts = ink.t.data() + base;
    // The count comes from the record, so it is held to kMaxMarks before it bounds any reading of
    // the mark arrays.
    const int marks = std::min<int>(w.markCount, kMaxMarks);
    // `j` numbers the points through the whole word and is not reset per stroke, because the marks
    // name their points that way.
    int mark = 0, j = 0;
    std::uint64_t now = 0, first = 0;
    std::size_t at = base;
    for (int s = 0; s < strokes; ++s) {
        const Stroke& st = w.strokes[s];
        const int n = interchange::PointsOf(st);
        for (int p = 0; p < n; ++p) xs[p] = st.points[p].x;
        for (int p = 0; p < n; ++p) ys[p] = st.points[p].y;
        for (int p = 0; p < n; ++p, ++j) {
            // Marks are taken in order, at most one per point. With marks at points 0 and 3 of 50
            // and 20 ms, `now` runs 50, 50, 50, 70. A mark whose point has already passed stays
            // the current one, and those behind it are not reached either.
            if (mark < marks && w.markPointIndex[mark] == j) now += w.markDelayMs[mark++];
            // Read after the mark at point 0 has been added, so each word's times begin at 0: the
            // example above gives 0, 0, 0, 20.
            if (j == 0) first = now;
            ts[p] = static_cast<std::int64_t>(now - first);
        }
        // `at` started from `base`, so the offsets pushed count from the start of the whole
        // column, not of the word. A stroke without points repeats the value before it.
        xs += n, ys += n, ts += n, at += static_cast<std::size_t>(n);
        ink.strokeOffsets.push_back(static_cast<std::int64_t>(at));
    }
    // The leading 0 of strokeOffsets is not a stroke, hence the -1. A first word of 2 strokes
    // leaves 3 values there and pushes 2.
    ink.wordStrokeOffsets.push_back(static_cast<std::int64_t>(ink.strokeOffsets.size()) - 1);

    const std::size_t len = std::min<std::size_t>(w.contentLength, kMaxContentBytes);
    const std::string_view stored(reinterpret_cast<const char*>(w.content), len);
    // The stored bytes are kept beside the text only when the text cannot give them back.
    // ContentOf reads an empty gbk entry as "convert the text", so this pairing decides whether
    // the word is written back byte for byte.
    const bool same = AppendText(stored, ink.text.emplace_back());
    if (same) ink.gbk.emplace_back();
    else ink.gbk.emplace_back(stored);
    ink.osw.push_back(e.index.oswNumber);
    ink.idx.push_back(e.index.idxNumber);
    ink.state.push_back(e.index.state);
    // The count as the record states it, kept apart from the number of points copied above;
    // WriteInkArrays puts this value back.
    ink.pointCount.push_back(w.pointCount);

    // The marks go in as they stand, also those the timing loop did not reach. The writer works
    // from them and not from `t`.
    ink.markPoint.insert(ink.markPoint.end(), w.markPointIndex, w.markPointIndex + marks);
    ink.markDelay.insert(ink.markDelay.end(), w.markDelayMs, w.markDelayMs + marks);
    ink.markOffsets.push_back(static_cast<std::int64_t>(ink.markPoint.size()));

    // A word without segmentation gets 0 in these three columns; Validate refuses anything else
    // for it.
    ink.segmented.push_back(chars ? 1 : 0);
    ink.sdxReserved.push_back(chars ? e.sdx.reserved : 0);
    ink.sdxOsw.push_back(chars ? e.sdx.oswNumber : 0);
    if (chars) {
        for (std::size_t k = 0; k < chars->size(); ++k) {
            const SgmCharacter& c = (*chars)[k];
            // Its two bytes of the word, as interchange::CharacterText cuts them.
            std::string& text = ink.charText.emplace_back();
            // A character past the end of the text keeps an empty string, so charText still has
            // one entry per character. With 4 bytes of text and 3 characters, k = 0 and 1 take two
            // bytes each and k = 2 takes none. An odd last byte is taken alone.
            if (2 * k < len) {
                std::string_view two = stored.substr(2 * k, 2);
                two = two.substr(0, two.find('\0'));
                if (!GbkCodec::AppendUtf8(two, text)) text = GbkCodec::ToUtf8(two).utf8;
            }
            ink.charIndex.push_back(c.index);
            // Four values per character in the order left, top, right, bottom. WriteInkArrays
            // reads them back at 4 * k to 4 * k + 3.
            ink.charBox.insert(ink.charBox.end(), {c.left, c.top, c.right, c.bottom});
            ink.charStrokes.insert(ink.charStrokes.end(), c.strokes.begin(), c.strokes.end());
            ink.charStrokeOffsets.push_back(static_cast<std::int64_t>(ink.charStrokes.size()));
        }
    }
    // Pushed for words without characters too, repeating the last value, so that the column keeps
    // one value more than there are words.
    ink.charOffsets.push_back(static_cast<std::int64_t>(ink.charText.size()));
    return true;
}

// Room in the columns for what the files can hold, so that they never grow by
// copying: a point takes at least 4 bytes of the data file, a mark 6, a
// character 12 of the SGM file. Only room: the pages are the system's until
// written. Past what a large machine holds, they grow as they go.
void Reserve(InkArrays& ink, const CollectionShape& shape) {
    static constexpr std::int64_t kMost = std::int64_t(1) << 28;
    // The + 1 is for the leading 0 of the offsets columns. A negative size becomes room for 1, and
    // a data file of 4,000,000 bytes gives room for 1,000,001 points.
    const auto room = [](std::int64_t n) { return static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, kMost) + 1); };
    const std::size_t words = room(shape.entries), points = room(shape.datSize / 4);
    // Two upper bounds, of which the lower is taken: at least 2 bytes of the data file per stroke,
    // and at most kMaxStrokes per entry.
    const std::size_t strokes = room(std::min(shape.datSize / 2, shape.entries * kMaxStrokes));
    const std::size_t marks = room(shape.datSize / 6), chars = room(shape.sgmSize / 12);
    ink.x.reserve(points), ink.y.reserve(points), ink.t.reserve(points);
    ink.strokeOffsets.reserve(strokes);
    for (auto* v : {&ink.wordStrokeOffsets, &ink.markOffsets, &ink.charOffsets}) v->reserve(words);
    ink.text.reserve(words), ink.gbk.reserve(words), ink.osw.reserve(words), ink.idx.reserve(words);
    ink.state.reserve(words), ink.pointCount.reserve(words), ink.segmented.reserve(words);
    ink.sdxReserved.reserve(words), ink.sdxOsw.reserve(words);
    ink.markPoint.reserve(marks), ink.markDelay.reserve(marks);
    ink.charText.reserve(chars), ink.charIndex.reserve(chars), ink.charBox.reserve(4 * chars);
    ink.charStrokeOffsets.reserve(chars), ink.charStrokes.reserve(room(shape.sgmSize / 4));
}

// Checks of one offsets column: `n + 1` values from 0, never falling, ending at `end`.
std::optional<Error> Offsets(const char* name, const std::vector<std::int64_t>& o, std::int64_t n,
                             std::int64_t end, const char* what) {
    // The size has to be checked first, since the lines below read o[0] to o[n]. Together the four
    // checks put each value within 0 to `end`, so any slice cut by two neighbours lies inside its
    // column. {0, 2, 2, 5} passes for n = 3 and end = 5, the second item being empty.
    if (static_cast<std::int64_t>(o.size()) != n + 1)
        return Error(ErrorCode::ImportRefused, std::string(name) + ": " + Num(static_cast<std::int64_t>(o.size())) +
                                                   " values for " + Num(n) + " " + what + " (one more is needed)");
    if (o[0] != 0) return Error(ErrorCode::ImportRefused, std::string(name) + ": the first value is not 0");
    for (std::int64_t i = 1; i <= n; ++i)
        if (o[i] < o[i - 1])
            return Error(ErrorCode::ImportRefused, std::string(name) + ": value " + Num(i) + " (" + Num(o[i]) +
                                                       ") is less than the one before it");
    if (o[n] != end)
        return Error(ErrorCode::ImportRefused,
                     std::string(name) + ": the last value is " + Num(o[n]) + ", not the " + Num(end) + " it cuts");
    return std::nullopt;
}

// Nothing when the column has exactly `want` values, else a refusal naming the column; `per` is
// only wording for the message.
std::optional<Error> Length(const char* name, std::size_t have, std::int64_t want, const char* per) {
    if (static_cast<std::int64_t>(have) == want) return std::nullopt;
    return Error(ErrorCode::ImportRefused, std::string(name) + ": " + Num(static_cast<std::int64_t>(have)) +
                                               " values, not one per " + per + " (" + Num(want) + ")");
}

std::optional<Error> Refused(const std::string& text) { return Error(ErrorCode::ImportRefused, text); }

// The text bytes a word's record gets.
bool ContentOf(const InkArrays& ink, std::size_t i, std::string& out) {
    // A non-empty gbk entry wins and the text is not looked at, so changing the text of such a
    // word has no effect on what is written. False comes only from a text that does not convert to
    // GBK.
    if (!ink.gbk[i].empty()) {
        out = ink.gbk[i];
        return true;
    }
    return GbkCodec::FromUtf8(ink.text[i], out);
}

}  // namespace

// The starting state Append relies on: each offsets column already holds its leading 0, and adding
// an item only pushes where it ends. Without these zeros each count taken from a column's size
// would be one short.
InkArrays InkArrays::Empty(std::string collection) {
    InkArrays ink;
    ink.collection = std::move(collection);
    ink.strokeOffsets = {0};
    ink.wordStrokeOffsets = {0};
    ink.markOffsets = {0};
    ink.charOffsets = {0};
    ink.charStrokeOffsets = {0};
    return ink;
}

// Each entry of the index ends up in exactly one count: a word in the columns, deleted, or
// damaged. With 100 entries, 97 of them handed over, 5 deleted and 2 refused by Append, damaged is
// 2 + 3 = 5 and 90 words are in the columns.
GatherResult Gather(const std::string& indexPath, const GatherOptions& options) {
    GatherResult r;
    r.ink = InkArrays::Empty(NameOf(indexPath));
    // What the commands' open refuses is refused here too, with its words;
    // the words are then read from the index and data it read whole.
    if (auto refusal = IndexNameRefusal(indexPath)) {
        r.error = std::move(refusal);
        return r;
    }
    Collection collection;
    OpenOutcome opened = collection.Open({DeriveFileSet(indexPath), OpenMode::ReadOnly, false});
    // Measured even when the open has failed, because its idxError and datError supply the cause
    // for the refusal below.
    CollectionShape shape = CollectionShape::Measure(indexPath);
    if (opened.error) {
        r.error = std::move(opened.error);
        // The open's words; the code, kind and file of the file that could not
        // be read, for callers that tell the causes apart (a Python FileNotFound).
        if (const std::optional<Error>& why = shape.idxError ? shape.idxError : shape.datError) {
            r.error->code = why->code;
            r.error->kind = why->Kind();
            r.error->path = why->path;
        }
        return r;
    }
    r.warnings = std::move(opened.warnings);
    // The open succeeded but the separate measuring did not get the index: refused as well, since
    // the number of entries would rest on nothing.
    if (!shape.idxOpen || shape.idxError) {
        r.error = Error("cannot read " + (shape.idxError ? IoErrorText(*shape.idxError) : indexPath));
        if (shape.idxError) {
            r.error->code = shape.idxError->code;
            r.error->kind = shape.idxError->Kind();
            r.error->path = shape.idxError->path;
        }
        return r;
    }
    // The sizes are those of the bytes read, whatever the files are now.
    LoadedFiles loaded;
    // The entry count is worked out again for the buffer, after idxSize has been replaced. If
    // Fits() is 300, a stated count of 500 or of -1 becomes 300, and a count that could not be
    // read gives 0 entries.
    if (collection.IdxBuffer()) {
        loaded.idx = collection.IdxBuffer();
        loaded.idxSize = static_cast<std::size_t>(collection.IdxSize());
        shape.idxSize = collection.IdxSize();
        shape.entries = !shape.countRead ? 0 : shape.count < 0 || shape.count > shape.Fits() ? shape.Fits() : shape.count;
    }
    // With the data already in memory, a failure to reach the file while measuring no longer
    // matters, so the error is cleared and the file counts as open.
    if (collection.DatBuffer()) {
        loaded.dat = collection.DatBuffer();
        loaded.datSize = static_cast<std::size_t>(collection.DatSize());
        shape.datSize = collection.DatSize();
        shape.datOpen = true;
        shape.datError.reset();
    }
    // Has to follow the corrections above, since the room is worked out from entries and datSize.
    Reserve(r.ink, shape);
    std::int64_t decoded = 0;
    const Slice all{0, 0, 0, shape.entries, true, true};
    Failure failure = ForEachWord(
        shape, all,
        [&](const EntryRead& e) {
        // Counts each entry handed over, deleted ones included, so that the subtraction after the
        // walk finds only those that never arrived.
        ++decoded;
        // Tested before the word itself: a deleted entry that is also unreadable counts as
        // deleted, unless the caller asked for deleted words.
        if ((e.index.state & kStateDeleted) && !options.includeDeleted) {
            ++r.deleted;
            return;
        }
        if (!e.word || !Append(r.ink, e)) ++r.damaged;
        },
        &loaded);
    // The columns filled so far are dropped, so that a caller never takes part of a collection for
    // the whole. Empty takes the name by value, which lets it survive the assignment to r.ink.
    if (failure) {
        r.error = std::move(failure);
        r.ink = InkArrays::Empty(r.ink.collection);
        return r;
    }
    r.entries = shape.entries;
    // Entries the walk did not hand over count as damaged too.
    r.damaged += shape.entries - decoded;
    return r;
}

// Returns the first thing wrong, or nothing. The order matters: sizes and offsets are checked for
// whole columns first, and only then does the loop over the words index them freely.
// WriteInkArrays depends on this for its own unchecked indexing and conversions.
std::optional<Error> Validate(const InkArrays& ink) {
    // Sizes a collection can have at all: its offsets are int32.
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    // An offsets column without even its leading 0 has no count to give, so both are tested before
    // Words() and Strokes() are asked.
    if (ink.wordStrokeOffsets.empty()) return Refused("word_stroke_offsets: empty; it has one more value than words");
    if (ink.strokeOffsets.empty()) return Refused("stroke_offsets: empty; it has one more value than strokes");
    const std::int64_t words = ink.Words(), strokes = ink.Strokes();
    const auto points = static_cast<std::int64_t>(ink.x.size());
    if (words > kMost) return Refused("word_stroke_offsets: " + Num(words) + " words; a collection holds " + Num(kMost));
    // x sets the number of points the others are held to. `t` may be left empty because the writer
    // does not use it.
    if (auto e = Length("y", ink.y.size(), points, "value of x")) return e;
    if (!ink.t.empty())
        if (auto e = Length("t", ink.t.size(), points, "point")) return e;
    if (auto e = Offsets("stroke_offsets", ink.strokeOffsets, strokes, points, "strokes")) return e;
    if (auto e = Offsets("word_stroke_offsets", ink.wordStrokeOffsets, words, strokes, "words")) return e;
    const std::pair<const char*, std::size_t> perWord[] = {
        {"text", ink.text.size()},           {"gbk", ink.gbk.size()},        {"osw", ink.osw.size()},
        {"idx", ink.idx.size()},             {"state", ink.state.size()},    {"point_count", ink.pointCount.size()},
        {"segmented", ink.segmented.size()}, {"sdx_reserved", ink.sdxReserved.size()},
        {"sdx_osw", ink.sdxOsw.size()}};
    for (const auto& [name, size] : perWord)
        if (auto e = Length(name, size, words, "word")) return e;
    if (auto e = Length("mark_delay", ink.markDelay.size(), static_cast<std::int64_t>(ink.markPoint.size()), "mark"))
        return e;
    if (auto e = Offsets("mark_offsets", ink.markOffsets, words, static_cast<std::int64_t>(ink.markPoint.size()),
                         "words"))
        return e;
    const std::int64_t chars = ink.Characters();
    if (auto e = Offsets("char_offsets", ink.charOffsets, words, chars, "words")) return e;
    // charText is not checked here, and WriteInkArrays does not read it: a word's bytes come from
    // its gbk or text entry.
    if (auto e = Length("char_index", ink.charIndex.size(), chars, "character")) return e;
    if (static_cast<std::int64_t>(ink.charBox.size()) != 4 * chars)
        return Refused("char_box: " + Num(static_cast<std::int64_t>(ink.charBox.size())) + " values, not 4 per character (" +
                       Num(4 * chars) + ")");
    if (auto e = Offsets("char_stroke_offsets", ink.charStrokeOffsets, chars,
                         static_cast<std::int64_t>(ink.charStrokes.size()), "characters"))
        return e;
    // Set at the first word without segmentation, after which no segmented word may follow.
    // Segmented values 1, 1, 0, 0 pass; 1, 0, 1 is refused at word 2.
    bool runEnded = false;
    std::string content;
    for (std::int64_t i = 0; i < words; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const std::string at = " (word " + Num(i) + ")";
        if (!ContentOf(ink, u, content)) return Refused("text: a character GBK has no bytes for" + at);
        if (content.size() > static_cast<std::size_t>(kMaxContentBytes))
            return Refused((ink.gbk[u].empty() ? "text: " : "gbk: ") + Num(static_cast<std::int64_t>(content.size())) +
                           " bytes; a record holds " + Num(kMaxContentBytes) + at);
        // The word's strokes are s0 up to but not including s1, numbered through the whole
        // collection.
        const std::int64_t s0 = ink.wordStrokeOffsets[u], s1 = ink.wordStrokeOffsets[u + 1];
        if (s1 - s0 > kMaxStrokes)
            return Refused("word_stroke_offsets: " + Num(s1 - s0) + " strokes; a record holds " + Num(kMaxStrokes) + at);
        for (std::int64_t s = s0; s < s1; ++s) {
            const std::int64_t n = ink.strokeOffsets[static_cast<std::size_t>(s) + 1] - ink.strokeOffsets[static_cast<std::size_t>(s)];
            if (n > kMaxStrokePoints)
                return Refused("stroke_offsets: stroke " + Num(s) + " has " + Num(n) + " points; a stroke holds " +
                               Num(kMaxStrokePoints) + at);
        }
        const std::int64_t marks = ink.markOffsets[u + 1] - ink.markOffsets[u];
        if (marks > kMaxMarks)
            return Refused("mark_offsets: " + Num(marks) + " timing marks; a record holds " + Num(kMaxMarks) + at);
        if (ink.segmented[u] > 1) return Refused("segmented: " + Num(ink.segmented[u]) + " is neither 0 nor 1" + at);
        const std::int64_t c0 = ink.charOffsets[u], c1 = ink.charOffsets[u + 1];
        if (!ink.segmented[u]) {
            if (c1 > c0) return Refused("char_offsets: characters for a word without segmentation" + at);
            // Fields of a record it does not have: a container that says otherwise says two things.
            if (ink.sdxReserved[u] != 0) return Refused("sdx_reserved: not 0 for a word without segmentation" + at);
            if (ink.sdxOsw[u] != 0) return Refused("sdx_osw: not 0 for a word without segmentation" + at);
            runEnded = true;
            continue;
        }
        if (runEnded)
            return Refused("segmented: segmentation after a word without it; the records follow the words in order" + at);
        if (c1 - c0 > kMaxSgmCharacters)
            return Refused("char_offsets: " + Num(c1 - c0) + " characters; a block holds " + Num(kMaxSgmCharacters) + at);
        for (std::int64_t c = c0; c < c1; ++c) {
            const auto k = static_cast<std::size_t>(c);
            const std::int64_t from = ink.charStrokeOffsets[k], to = ink.charStrokeOffsets[k + 1];
            if (to - from > kMaxStrokes)
                return Refused("char_stroke_offsets: character " + Num(c) + " lists " + Num(to - from) +
                               " strokes; a box holds " + Num(kMaxStrokes) + at);
            for (std::int64_t j = from; j < to; ++j) {
                // Numbered within the word, unlike s0 and s1. A word holding strokes 10 to 12 has
                // s0 = 10 and s1 = 13, and its characters may name 0, 1 and 2. Append applies the
                // same range when reading.
                const std::int32_t s = ink.charStrokes[static_cast<std::size_t>(j)];
                if (s < 0 || s >= s1 - s0)
                    return Refused("char_strokes: character " + Num(c) + " names stroke " + Num(s) + " of a word of " +
                                   Num(s1 - s0) + " strokes" + at);
            }
        }
    }
    return std::nullopt;
}

// Validates the arrays and the name before the writer is created, so neither refusal touches a
// file. After that the calls go Create, AddWord once per word in order, Finish, and any failure
// among them leaves through `refuse`.
WriteInkResult WriteInkArrays(const InkArrays& ink, const WriteInkOptions& options) {
    WriteInkResult r;
    if (auto error = Validate(ink)) {
        r.error = std::move(error);
        return r;
    }
    // At least 5 bytes means at least one before the suffix, and also keeps size() - 4 from
    // wrapping below zero on a short name.
    if (options.out.size() < 5 || options.out.compare(options.out.size() - 4, 4, ".IDX") != 0) {
        r.error = Refused(options.out + " is not the name of an index file (NAME.IDX)");
        return r;
    }
    const FileSet set = DeriveFileSet(options.out);
    // Decided once for the whole collection. Without segmentation files the ink of segmented words
    // is still written, and their boxes are counted for a note.
    const bool segmentation = set.hasSegmentation && !set.sdxPath.empty();
    CollectionWriter writer;
    const auto existing = options.force ? CollectionWriter::Existing::Replace : CollectionWriter::Existing::Refuse;
    // Turns a writer's error into the result: the given sentence, the cause's kind, path and
    // system error, and whether the writer has something pending. Counts and notes are reset
    // because they would describe a collection that was not written. It moves `r` out, so the
    // caller must return at once and not use `r` again.
    const auto refuse = [&](std::string text, const Error& cause) {
        r.error = Refused(std::move(text));
        r.error->kind = cause.Kind();
        r.error->path = cause.path;
        r.error->system = cause.system;
        r.pending = writer.Pending();
        r.words = r.segmented = 0;
        r.notes.clear();
        return std::move(r);
    };
    if (auto error = writer.Create(set, {true, segmentation}, existing)) {
        if (error->code == ErrorCode::NameTaken)
            return refuse(error->path + " is there already; --force replaces the files of the collection", *error);
        return refuse("cannot write " + IoErrorText(*error), *error);
    }
    // Kept outside the loop so that their storage is reused from word to word. Whatever is filled
    // below must therefore be overwritten or resized for each word, or values of the word before
    // would remain.
    WordRecord rec;
    SgmWord block;
    std::string content;
    std::int64_t boxesLeft = 0, sdxDiffers = 0, idxDiffers = 0;
    const std::int64_t words = ink.Words();
    for (std::int64_t i = 0; i < words; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // The result can be ignored: Validate has already refused any word for which this
        // conversion fails.
        ContentOf(ink, u, content);
        rec.content.assign(content.begin(), content.end());
        rec.pointCount = ink.pointCount[u];
        // Timing is written from the marks alone, so a change made only to `t` does not reach the
        // files.
        const auto m0 = static_cast<std::ptrdiff_t>(ink.markOffsets[u]), m1 = static_cast<std::ptrdiff_t>(ink.markOffsets[u + 1]);
        rec.markPointIndex.assign(ink.markPoint.begin() + m0, ink.markPoint.begin() + m1);
        rec.markDelayMs.assign(ink.markDelay.begin() + m0, ink.markDelay.begin() + m1);
        const std::int64_t s0 = ink.wordStrokeOffsets[u], s1 = ink.wordStrokeOffsets[u + 1];
        rec.strokes.resize(static_cast<std::size_t>(s1 - s0));
        for (std::int64_t s = s0; s < s1; ++s) {
            std::vector<Point16>& stroke = rec.strokes[static_cast<std::size_t>(s - s0)];
            const std::int64_t p0 = ink.strokeOffsets[static_cast<std::size_t>(s)];
            const std::int64_t p1 = ink.strokeOffsets[static_cast<std::size_t>(s) + 1];
            stroke.resize(static_cast<std::size_t>(p1 - p0));
            for (std::int64_t p = p0; p < p1; ++p)
                stroke[static_cast<std::size_t>(p - p0)] = {ink.x[static_cast<std::size_t>(p)], ink.y[static_cast<std::size_t>(p)]};
        }
        const bool withBlock = ink.segmented[u] && segmentation;
        if (ink.segmented[u] && !segmentation) ++boxesLeft;
        if (withBlock) {
            // AddWord is given neither of these two columns, so a record that differs from what
            // will be written is only counted, for the note at the end.
            if (ink.sdxReserved[u] != 0 || ink.sdxOsw[u] != ink.osw[u]) ++sdxDiffers;
            const std::int64_t c0 = ink.charOffsets[u], c1 = ink.charOffsets[u + 1];
            // A segmented word without characters still passes a block, an empty one, which sets
            // it apart from a word without segmentation.
            block.characters.resize(static_cast<std::size_t>(c1 - c0));
            for (std::int64_t c = c0; c < c1; ++c) {
                const auto k = static_cast<std::size_t>(c);
                SgmCharacter& ch = block.characters[static_cast<std::size_t>(c - c0)];
                ch.index = ink.charIndex[k];
                ch.left = ink.charBox[4 * k], ch.top = ink.charBox[4 * k + 1];
                ch.right = ink.charBox[4 * k + 2], ch.bottom = ink.charBox[4 * k + 3];
                ch.strokes.assign(ink.charStrokes.begin() + static_cast<std::ptrdiff_t>(ink.charStrokeOffsets[k]),
                                  ink.charStrokes.begin() + static_cast<std::ptrdiff_t>(ink.charStrokeOffsets[k + 1]));
            }
        }
        // idx is not passed on either: the word's place in the columns numbers it. A word with idx
        // 7 at position 5 is counted here.
        if (ink.idx[u] != static_cast<std::int32_t>(i)) ++idxDiffers;
        // The null pointer is what tells the writer that the word has no segmentation.
        if (auto error = writer.AddWord(rec, ink.osw[u], withBlock ? &block : nullptr, ink.state[u])) {
            if (error->code == ErrorCode::FileTooLarge)
                return refuse("word " + Num(i) + ": " + error->path + " would grow beyond the 2 GiB its offsets reach",
                              *error);
            return refuse("cannot write " + IoErrorText(*error) + " (at word " + Num(i) + ")", *error);
        }
        r.segmented += withBlock;
        ++r.words;
    }
    if (boxesLeft)
        r.notes.push_back("the boxes of " + Num(boxesLeft) + " words left out: only a collection whose index is "
                          "named *Word.IDX has segmentation files");
    if (idxDiffers)
        r.notes.push_back(Num(idxDiffers) + " words numbered by their position, not by their idx");
    if (sdxDiffers)
        r.notes.push_back(Num(sdxDiffers) + " segmentation records written with the word's OSW number and a reserved "
                          "field of 0, not as sdx_osw and sdx_reserved say");
    // Comes after the last word and can still fail; `refuse` then clears the counts and the notes
    // just added.
    if (auto error = writer.Finish()) return refuse("cannot write " + IoErrorText(*error), *error);
    // Read only once Finish has succeeded, so these are reported beside a complete result and do
    // not set r.error.
    for (const Error& w : writer.Warnings())
        r.warnings.push_back("the collection is written whole, but then " + IoErrorText(w));
    return r;
}

}  // namespace virko
