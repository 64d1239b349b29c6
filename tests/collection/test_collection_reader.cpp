// A collection read entry by entry, slice by slice: every entry as its bytes
// say, whatever window of the files the reader holds, and every file that
// fails under it reported, never passed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "CollectionBuilder.h"
#include "SgmBlockExpect.h"
#include "collection/CollectionReader.h"
#include "collection/Validation.h"
#include "formats/DatFile.h"
#include "formats/IdxFile.h"
#include "formats/ReadWindow.h"
#include "formats/SdxFile.h"
#include "formats/SgmFile.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;
using R = EntryRead::Record;
using B = EntryRead::Block;

WordRecord Ink(std::size_t contentBytes, int strokes, int points, int seed) {
    std::vector<std::vector<Point16>> ink(static_cast<std::size_t>(strokes));
    for (int s = 0; s < strokes; ++s)
        for (int p = 0; p < points; ++p)
            ink[static_cast<std::size_t>(s)].push_back(
                {static_cast<std::uint16_t>(20 + (seed + 7 * s + p) % 300), static_cast<std::uint16_t>(20 + p)});
    return MakeWord(std::string(contentBytes, static_cast<char>(0xB0 + seed % 16)), ink, 3);
}

// The largest record the capacities take: 200 strokes of 200 points, 5000 marks.
WordRecord Largest() {
    WordRecord w = Ink(kMaxContentBytes, kMaxStrokes, kMaxStrokePoints, 1);
    w.markPointIndex.resize(kMaxMarks);
    w.markDelayMs.resize(kMaxMarks);
    for (int k = 0; k < kMaxMarks; ++k) w.markPointIndex[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k);
    return w;
}

// A segmented collection whose records lie out of order and are of every
// size, from a few bytes to the largest, so that records fall across the
// ends of the reader's windows and some are larger than its window at the
// time; with damage of every kind a reader meets.
struct Files {
    Bytes idx, dat, sdx, sgm;
    std::int64_t entries = 0;
    std::int32_t sdxCount = 0;

    Files() {
        std::mt19937 rng(11);
        std::vector<WordRecord> words;
        for (int k = 0; k < 300; ++k) {
            const int kind = static_cast<int>(rng() % 10);
            auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            words.push_back(kind < 6   ? Ink(2 + rng() % 8, 1 + below(12), 1 + below(60), k)
                            : kind < 9 ? Ink(4, 30 + below(30), 100 + below(100), k)
                                       : Ink(2, 0, 0, k));
        }
        words[40] = Largest();
        words[41] = Ink(2, 1, 1, 41);  // a small word just after the largest: nothing of it may stay
        words[120] = Largest();
        words[200] = Ink(4, 3, 5, 200);
        words[200].strokes[1].resize(kMaxStrokePoints + 1, {9, 9});  // beyond the capacity, part way in
        // The records in the data file in another order than the entries.
        std::vector<std::size_t> order(words.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin() + 150, order.end(), rng);
        std::vector<std::int32_t> at(words.size());
        for (std::size_t k : order) {
            at[k] = static_cast<std::int32_t>(dat.size());
            const Bytes r = RecordBytes(words[k]);
            dat.insert(dat.end(), r.begin(), r.end());
        }
        std::vector<IdxStruct> e;
        for (std::size_t k = 0; k < words.size(); ++k)
            e.push_back({0, static_cast<std::int32_t>(k), static_cast<std::int32_t>(k), at[k]});
        e[60].datOffset = e[20].datOffset;                         // two entries, one record
        e[61].datOffset = static_cast<std::int32_t>(dat.size());   // just past the end
        e[62].datOffset = -5;
        e[63].datOffset = e[63].datOffset + 3;                     // inside another record
        // The last record in the file runs past its end.
        dat.resize(dat.size() - 5);
        entries = static_cast<std::int64_t>(e.size());
        idx = IdxBytes(e);

        std::vector<std::int32_t> blocks;
        for (std::size_t k = 0; k < words.size(); ++k) {
            blocks.push_back(static_cast<std::int32_t>(sgm.size()));
            const int strokes = static_cast<int>(words[k].strokes.size());
            std::vector<SgmBox> boxes;
            const int chars = std::max<int>(1, static_cast<int>(words[k].content.size()) / 2);
            for (int c = 0; c < chars; ++c) {
                SgmBox b{c, 0, 400, 0, 400, {}};
                for (int s = c; s < strokes; s += chars) b.strokes.push_back(s);
                boxes.push_back(b);
            }
            const Bytes w = SgmWordBytes(boxes);
            sgm.insert(sgm.end(), w.begin(), w.end());
        }
        blocks[70] = static_cast<std::int32_t>(sgm.size()) + 8;  // outside the SGM file
        sgm.resize(sgm.size() - 6);                               // the last block cut short
        // Fewer records than entries: the last ones are not segmented.
        sdxCount = static_cast<std::int32_t>(words.size()) - 3;
        blocks.resize(static_cast<std::size_t>(sdxCount));
        sdx = SdxBytes(blocks);
    }

    void Write(const TempDir& dir) const {
        WriteFile(dir / "ReadWord.IDX", idx);
        WriteFile(dir / "ReadWord.DAT", dat);
        WriteFile(dir / "ReadWord.SDX", sdx);
        WriteFile(dir / "ReadWord.SGM", sgm);
    }
};

// What an entry holds, read from the files in memory.
struct Expected {
    R record = R::NotRead;
    CapacityFault capacity;
    std::unique_ptr<CurrentWord> word = std::make_unique<CurrentWord>();
    EntryRead::Seg seg = EntryRead::Seg::None;
    SdxRecord sdx;
    B block = B::NoSgm;
    SgmBlock parsed;
};

Expected ExpectedOf(const Files& f, std::int64_t i) {
    Expected x;
    const IdxStruct e = IdxFile::EntryAt(f.idx.data() + IdxEntryAt(i));
    const std::int64_t at = e.datOffset;
    if (at < 0 || at >= static_cast<std::int64_t>(f.dat.size())) {
        x.record = R::Outside;
    } else {
        // The whole rest of the file: a record within the capacities ends, and one beyond them is refused,
        // before the most bytes such a record takes.
        const std::uint8_t* rest = f.dat.data() + at;
        const std::size_t n = f.dat.size() - static_cast<std::size_t>(at);
        const auto d = DatFile::DecodeRecord(rest, n, 0, *x.word);
        x.record = d == DatFile::Decode::Ok             ? R::Ok
                   : d == DatFile::Decode::OverCapacity ? R::OverCapacity
                                                        : R::Truncated;
        if (x.record == R::OverCapacity) DatFile::CheckRecord(rest, n, 0, nullptr, &x.capacity);
    }
    if (i >= f.sdxCount) return x;
    x.seg = EntryRead::Seg::Recorded;
    x.sdx = SdxFile::RecordAt(f.sdx.data() + SdxRecordAt(i));
    const std::int64_t b = x.sdx.sgmOffset;
    if (b < 0 || b >= static_cast<std::int64_t>(f.sgm.size())) {
        x.block = B::OffsetOutside;
    } else if (x.record != R::Ok) {
        x.block = B::Skipped;
    } else {
        x.block = B::Parsed;
        const std::size_t have = std::min<std::size_t>(kMaxSgmBlockBytes, f.sgm.size() - static_cast<std::size_t>(b));
        x.parsed = SgmFile::ParseBlock(f.sgm.data() + b, have, 0);
    }
    return x;
}

void ExpectEntry(const EntryRead& r, const Expected& x, bool decoded) {
    const std::string at = "entry " + std::to_string(r.entry);
    ASSERT_EQ(r.record, x.record) << at;
    if (r.record == R::OverCapacity) {
        EXPECT_EQ(r.capacity.field, x.capacity.field) << at;
        EXPECT_EQ(r.capacity.stroke, x.capacity.stroke) << at;
        EXPECT_EQ(r.capacity.value, x.capacity.value) << at;
    }
    if (r.record == R::Ok) {
        ASSERT_NE(r.layout, nullptr) << at;
        const RecordLayout& l = *r.layout;
        const CurrentWord& w = *x.word;
        ASSERT_EQ(l.contentLength, w.contentLength) << at;
        EXPECT_EQ(std::memcmp(l.content, w.content, l.contentLength), 0) << at;
        ASSERT_EQ(l.strokeCount, w.strokeCount) << at;
        EXPECT_EQ(l.markCount, w.markCount) << at;
        for (int s = 0; s < l.strokeCount; ++s) {
            ASSERT_EQ(l.strokes[s].pointCount, w.strokes[s].pointCount) << at;
            for (int p = 0; p < l.strokes[s].pointCount; ++p)
                ASSERT_EQ(l.PointOf(s, p).x, w.strokes[s].points[p].x) << at;
        }
        if (decoded) {
            ASSERT_NE(r.word, nullptr) << at;
            // Byte for byte: no stroke, point or mark of an earlier word stays.
            EXPECT_EQ(std::memcmp(r.word, x.word.get(), sizeof(CurrentWord)), 0) << at;
        } else {
            EXPECT_EQ(r.word, nullptr) << at;
        }
    } else {
        EXPECT_EQ(r.word, nullptr) << at;
        EXPECT_EQ(r.layout, nullptr) << at;
    }
    ASSERT_EQ(r.seg, x.seg) << at;
    if (r.seg != EntryRead::Seg::Recorded) return;
    EXPECT_EQ(r.sdx.Encode(), x.sdx.Encode()) << at;
    ASSERT_EQ(r.block, x.block) << at;
    if (r.block != B::Parsed) return;
    const SgmBlock& q = x.parsed;
    ExpectSameBlock(r.parsed, q, at);
    if (q.end != SgmBlock::End::Complete) {
        EXPECT_EQ(r.Groups(), nullptr) << at;
        return;
    }
    ASSERT_NE(r.Groups(), nullptr) << at;
    ASSERT_EQ(r.Groups()->size(), q.characters.size()) << at;
    for (std::size_t k = 0; k < q.characters.size(); ++k) EXPECT_EQ((*r.Groups())[k], q.characters[k].strokes) << at;
}

class Reader : public ::testing::Test {
protected:
    void SetUp() override { files.Write(dir); }
    std::string Index() const { return dir / "ReadWord.IDX"; }
    TempDir dir;
    Files files;
};

struct SliceCase {
    const char* name;
    std::int64_t size;  // entries per slice; 0: all at once
    CollectionReader::Words words;
};
void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }
class ReaderSlices : public ::testing::WithParamInterface<SliceCase>, public Reader {};

TEST_P(ReaderSlices, EveryEntryIsWhatItsBytesSay) {
    const CollectionShape shape = CollectionShape::Measure(Index());
    ASSERT_EQ(shape.entries, files.entries);
    const std::int64_t size = GetParam().size ? GetParam().size : shape.entries;
    const bool decoded = GetParam().words == CollectionReader::Words::Decoded;
    std::int64_t seen = 0;
    // One reader after another on the same thread, as the tools read slices.
    for (std::int64_t first = 0; first < shape.entries; first += size) {
        CollectionReader reader(shape, GetParam().words);
        ASSERT_TRUE(reader.Begin(first, first + size + (first + size >= shape.entries ? 5 : 0)));
        EntryRead r;
        for (std::int64_t i = first; i < std::min(first + size, shape.entries); ++i) {
            ASSERT_TRUE(reader.Next(r)) << i;
            ASSERT_EQ(r.entry, i);
            ExpectEntry(r, ExpectedOf(files, i), decoded);
            ++seen;
        }
        EXPECT_FALSE(reader.Next(r));
        EXPECT_FALSE(reader.Failed());
    }
    EXPECT_EQ(seen, shape.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Slices, ReaderSlices,
    ::testing::Values(SliceCase{"allDecoded", 0, CollectionReader::Words::Decoded},
                      SliceCase{"allLaidOut", 0, CollectionReader::Words::LaidOut},
                      SliceCase{"oneByOne", 1, CollectionReader::Words::Decoded},
                      SliceCase{"fives", 5, CollectionReader::Words::LaidOut},
                      SliceCase{"seventeens", 17, CollectionReader::Words::Decoded}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reader, TheOneArgumentReaderDecodes) {
    const CollectionShape shape = CollectionShape::Measure(Index());
    CollectionReader reader(shape);
    ASSERT_TRUE(reader.Begin(0, 3));
    EntryRead r;
    ASSERT_TRUE(reader.Next(r));
    ExpectEntry(r, ExpectedOf(files, 0), true);
}

// ---- files that change under the reader, after the collection was measured ----

struct ChangeCase {
    const char* name;
    void (*change)(const TempDir& dir, const Files& f);
    // What an entry must then be, given what it was: false when the reader got it wrong.
    bool (*judge)(const Files& f, const EntryRead& r, const Expected& x);
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
class ReaderUnderChange : public ::testing::WithParamInterface<ChangeCase>, public Reader {};

TEST_P(ReaderUnderChange, EveryFailureIsReported) {
    const CollectionShape shape = CollectionShape::Measure(Index());
    GetParam().change(dir, files);
    CollectionReader reader(shape);
    ASSERT_TRUE(reader.Begin(0, shape.entries));
    EntryRead r;
    std::int64_t n = 0;
    while (reader.Next(r)) {
        EXPECT_TRUE(GetParam().judge(files, r, ExpectedOf(files, r.entry)))
            << "entry " << r.entry << ": record " << static_cast<int>(r.record) << ", seg "
            << static_cast<int>(r.seg) << ", block " << static_cast<int>(r.block);
        ++n;
    }
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(n, shape.entries);
}

std::int64_t OffsetOf(const Files& f, std::int64_t i) {
    return IdxFile::EntryAt(f.idx.data() + IdxEntryAt(i)).datOffset;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReaderUnderChange,
    ::testing::Values(
        ChangeCase{"dataFileRemoved", [](const TempDir& d, const Files&) { fs::remove(d / "ReadWord.DAT"); },
                   [](const Files&, const EntryRead& r, const Expected&) {
                       // Every record cannot be read now, with the reason: said so, not passed over.
                       return r.record == R::ReadFailed && r.readError == ENOENT && r.seg == EntryRead::Seg::None;
                   }},
        ChangeCase{"dataFileCut",
                   [](const TempDir& d, const Files& f) { fs::resize_file(d / "ReadWord.DAT", f.dat.size() / 2); },
                   [](const Files& f, const EntryRead& r, const Expected& x) {
                       const std::int64_t at = OffsetOf(f, r.entry);
                       const auto half = static_cast<std::int64_t>(f.dat.size() / 2);
                       if (x.record == R::Outside) return r.record == R::Outside;
                       if (r.record == R::ReadFailed && r.readError != EIO) return false;
                       if (at >= half) return r.record == R::ReadFailed;
                       // Well before the cut, the record as it was.
                       if (at + 400000 < half) return r.record == x.record;
                       return r.record == x.record || r.record == R::ReadFailed;
                   }},
        ChangeCase{"sdxFileCut",
                   [](const TempDir& d, const Files&) { fs::resize_file(d / "ReadWord.SDX", SdxRecordAt(5)); },
                   [](const Files&, const EntryRead& r, const Expected& x) {
                       if (x.seg == EntryRead::Seg::None) return r.seg == EntryRead::Seg::None;
                       if (r.entry < 5) return r.seg == EntryRead::Seg::Recorded;
                       return r.seg == EntryRead::Seg::RecordUnreadable && r.readError == EIO;
                   }},
        ChangeCase{"sgmFileRemoved", [](const TempDir& d, const Files&) { fs::remove(d / "ReadWord.SGM"); },
                   [](const Files&, const EntryRead& r, const Expected& x) {
                       if (x.seg != EntryRead::Seg::Recorded) return r.seg == x.seg;
                       // The block of every word that reads cannot be read, wherever its record points.
                       if (x.record == R::Ok) return r.block == B::ReadFailed && r.readError == ENOENT;
                       return r.block == B::NoSgm;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reader, AnIndexCutUnderTheReaderFailsWhereItCannotReadOn) {
    const CollectionShape shape = CollectionShape::Measure(Index());
    fs::resize_file(Index(), IdxEntryAt(3));
    CollectionReader reader(shape);
    ASSERT_TRUE(reader.Begin(10, 20));
    EntryRead r;
    EXPECT_FALSE(reader.Next(r));
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.Position(), 10);
}

// ---- the checks on records where they lie, and on decoded words ----

TEST_F(Reader, TheChecksFindTheSameWithAndWithoutDecodedWords) {
    std::vector<std::string> plain, hooked;
    auto line = [](const Finding& f) {
        return std::to_string(f.entry) + " " + f.file + " " + std::to_string(f.offset) + " " + f.check + " " +
               f.message;
    };
    ValidateCollection(Index(), {}, [&](const Finding& f) { plain.push_back(line(f)); });
    ValidationOptions withHook;
    std::vector<std::int64_t> hookedEntries;
    withHook.checkWord = [&](const CheckedWord& w, const FindingSink&) {
        hookedEntries.push_back(w.entry);
        const Expected x = ExpectedOf(files, w.entry);
        EXPECT_EQ(std::memcmp(&w.word, x.word.get(), sizeof(CurrentWord)), 0) << w.entry;
    };
    ValidateCollection(Index(), withHook, [&](const Finding& f) { hooked.push_back(line(f)); });
    EXPECT_EQ(plain, hooked);
    EXPECT_GT(plain.size(), 5u) << "the damage is found";
    std::int64_t ok = 0;
    for (std::int64_t i = 0; i < files.entries; ++i) ok += ExpectedOf(files, i).record == R::Ok;
    EXPECT_EQ(static_cast<std::int64_t>(hookedEntries.size()), ok) << "every word that decodes is handed on";
}

}  // namespace
}  // namespace virko::test
