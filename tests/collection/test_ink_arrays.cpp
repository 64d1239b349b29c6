// A collection in columns and back: gathered, then written through the one
// CollectionWriter, it gives its files back byte for byte; columns that no
// collection could have are refused, naming the column, and nothing is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "CollectionBuilder.h"
#include "collection/Collection.h"
#include "collection/FileSet.h"
#include "collection/InkArrays.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// Words with what a plain re-encoding would lose: text bytes that are no GBK
// (and a zero byte with bytes after it), a stated point count that is not
// the sum, a stroke without points, marks at no later point and of no delay.
std::vector<WordRecord> AwkwardWords() {
    std::vector<WordRecord> words = {Word("我们", 2, 3), Word("中", 1, 4), Word("人民", 3, 2), Word("大", 2, 2)};
    words[1].content = {0xFF, 0x41};
    words[2].pointCount = 99;
    words[2].strokes.insert(words[2].strokes.begin() + 1, std::vector<Point16>{});
    words[3].content = {0xB4, 0xF3, 0x00, 0x7A};
    words[3].markPointIndex = {0, 0, 3};
    words[3].markDelayMs = {5, 0, 70};
    return words;
}

struct RoundTrip {
    const char* name;
    const char* stem;            // *Word has segmentation files
    int segmented;               // the leading words with a record
    bool deleted;                // the second entry is deleted
};

class InkRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(InkRoundTrip, GatheredAndWrittenTheFilesAreTheSameBytes) {
    const RoundTrip& c = GetParam();
    TempDir src, out;
    const std::vector<WordRecord> words = AwkwardWords();
    CollectionBytes col = BuildCollection(words, {7, -1, 300, 4});
    if (c.deleted) {
        col.entries[1].state = kStateDeleted;
        col.idx = IdxBytes(col.entries);
    }
    const std::string stem = c.stem;
    WriteCollection(col, src / (stem + ".IDX"), src / (stem + ".DAT"));
    // Boxes as stored, not as a fit would make them: an index field that is
    // not the position, a stroke named twice, a box of no stroke.
    const std::vector<std::vector<SgmBox>> boxes = {
        {{0, 1, 2, 3, 4, {0, 0}}, {5, 10, 12, 30, 32, {1}}},
        {{0, -1, 9, 9, -4, {}}},
        {{0, 10, 12, 10, 12, {2, 0}}, {1, 10, 12, 30, 32, {1, 3}}},
        {{0, 0, 0, 0, 0, {1}}}};
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "Word") == 0) {
        Bytes sgm;
        std::vector<std::int32_t> offsets;
        for (int k = 0; k < c.segmented; ++k) {
            offsets.push_back(static_cast<std::int32_t>(sgm.size()));
            const Bytes b = SgmWordBytes(boxes[k]);
            sgm.insert(sgm.end(), b.begin(), b.end());
        }
        WriteFile(src / (stem + ".SDX"), SdxBytes(offsets, {7, -1, 300, 4}));
        WriteFile(src / (stem + ".SGM"), sgm);
    }

    GatherOptions options;
    options.includeDeleted = true;
    const GatherResult g = Gather(src / (stem + ".IDX"), options);
    ASSERT_FALSE(g.error) << g.error->text;
    EXPECT_EQ(g.damaged, 0);
    EXPECT_EQ(g.ink.Words(), 4);
    EXPECT_EQ(g.ink.collection, stem);
    const WriteInkResult w = WriteInkArrays(g.ink, {out / (stem + ".IDX")});
    ASSERT_FALSE(w.error) << w.error->text;
    EXPECT_EQ(w.segmented, c.segmented);
    for (const fs::directory_entry& f : fs::directory_iterator(src.path())) {
        const std::string name = f.path().filename().string();
        EXPECT_EQ(ReadFile(out / name), ReadFile(f.path().string())) << name;
    }
    EXPECT_EQ(Listing(out), Listing(src));
}

INSTANTIATE_TEST_SUITE_P(Collections, InkRoundTrip,
                         ::testing::Values(RoundTrip{"Complete", "TestWord", 4, false},
                                           RoundTrip{"BeingRecorded", "TestWord", 2, false},
                                           RoundTrip{"NoneRecordedYet", "TestWord", 0, false},
                                           RoundTrip{"NoSegmentation", "Test", 0, false},
                                           RoundTrip{"DeletedIncluded", "TestWord", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkGather, TheColumnsSayWhatTheRecordsHold) {
    TempDir src;
    const std::vector<WordRecord> words = AwkwardWords();
    WriteCollection(BuildCollection(words), src / "Test.IDX", src / "Test.DAT");
    const InkArrays ink = Gather(src / "Test.IDX").ink;
    EXPECT_EQ(ink.text, (std::vector<std::string>{"我们", "\xEF\xBF\xBD" "A", "人民", "大"}));
    EXPECT_EQ(ink.gbk, (std::vector<std::string>{"", "\xFF\x41", "", std::string("\xB4\xF3\0\x7A", 4)}));
    EXPECT_EQ(ink.pointCount[2], 99);
    // The third word's strokes: 2 points, none, 2, 2.
    EXPECT_EQ(ink.wordStrokeOffsets, (std::vector<std::int64_t>{0, 2, 3, 7, 9}));
    EXPECT_EQ(std::vector<std::int64_t>(ink.strokeOffsets.begin() + 3, ink.strokeOffsets.begin() + 8),
              (std::vector<std::int64_t>{10, 12, 12, 14, 16}));
    EXPECT_EQ(ink.x.size(), 20u);
    // Times: each mark's delay added where the walk over the points meets it,
    // from the first point; a mark at a point already passed stops the walk,
    // so the last word's third mark adds nothing, as in its replay.
    const std::vector<std::int64_t> last(ink.t.end() - 4, ink.t.end());
    EXPECT_EQ(last, (std::vector<std::int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::int64_t>(ink.t.begin(), ink.t.begin() + 6), (std::vector<std::int64_t>{0, 10, 20, 30, 40, 50}));
}

TEST(InkGather, DeletedAndDamagedEntriesAreLeftOutAndCounted) {
    TempDir src;
    CollectionBytes col = BuildCollection({Word("我"), Word("们"), Word("中"), Word("大")});
    col.entries[1].state = kStateDeleted;
    col.entries[2].datOffset = 1 << 20;  // outside the data file
    col.idx = IdxBytes(col.entries);
    WriteCollection(col, src / "Test.IDX", src / "Test.DAT");
    const GatherResult g = Gather(src / "Test.IDX");
    ASSERT_FALSE(g.error);
    EXPECT_EQ(g.entries, 4);
    EXPECT_EQ(g.deleted, 1);
    EXPECT_EQ(g.damaged, 1);
    EXPECT_EQ(g.ink.text, (std::vector<std::string>{"我", "大"}));
    EXPECT_EQ(g.ink.idx, (std::vector<std::int32_t>{0, 3}));
}

// Files that the commands' open refuses or warns about: Gather says the same.
struct OpenCase {
    const char* name;
    std::function<void(const std::string& idx, const std::string& dat)> write;
    std::optional<ErrorCode> fileCode = std::nullopt;  // a file that cannot be read: its code, not the open's
};

class InkGatherOpens : public ::testing::TestWithParam<OpenCase> {};

TEST_P(InkGatherOpens, AsTheCommandsOpen) {
    TempDir src;
    const std::string idx = src / "TestWord.IDX", dat = src / "TestWord.DAT";
    GetParam().write(idx, dat);
    Collection collection;
    const OpenOutcome opened = collection.Open({DeriveFileSet(idx), OpenMode::ReadOnly, false});
    const GatherResult g = Gather(idx);
    ASSERT_EQ(static_cast<bool>(g.error), static_cast<bool>(opened.error)) << (g.error ? g.error->text : "");
    if (opened.error) {
        // The open's words, with the code of the file that could not be read.
        EXPECT_EQ(g.error->code, GetParam().fileCode.value_or(opened.error->code));
        EXPECT_EQ(g.error->text, opened.error->text);
        EXPECT_EQ(g.ink.Words(), 0);
    }
    ASSERT_EQ(g.warnings.size(), opened.warnings.size());
    for (std::size_t k = 0; k < g.warnings.size(); ++k) EXPECT_EQ(g.warnings[k].text, opened.warnings[k].text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InkGatherOpens,
    ::testing::Values(
        OpenCase{"TwoByteIndex",
                 [](const std::string& idx, const std::string& dat) {
                     WriteFile(idx, Bytes{1, 0});
                     WriteFile(dat, Bytes{});
                 }},
        OpenCase{"NoFiles", [](const std::string&, const std::string&) {}, ErrorCode::FileNotFound},
        OpenCase{"NoDataFile", [](const std::string& idx, const std::string&) { WriteFile(idx, IdxBytes({})); },
                 ErrorCode::FileNotFound},
        OpenCase{"CountBeyondTheFile",
                 [](const std::string& idx, const std::string& dat) {
                     CollectionBytes col = BuildCollection(AwkwardWords());
                     WriteFile(idx, IdxBytes(col.entries, 9));
                     WriteFile(dat, col.dat);
                 }},
        OpenCase{"Whole",
                 [](const std::string& idx, const std::string& dat) {
                     WriteCollection(BuildCollection(AwkwardWords()), idx, dat);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

struct Hostile {
    const char* name;
    const char* column;  // what the refusal names
    std::function<void(InkArrays&)> spoil;
};

class InkRefused : public ::testing::TestWithParam<Hostile> {};

TEST_P(InkRefused, NamingTheColumnAndWritingNothing) {
    TempDir src, out;
    std::vector<WordRecord> words = AwkwardWords();
    CollectionBytes col = BuildCollection(words);
    WriteCollection(col, src / "TestWord.IDX", src / "TestWord.DAT");
    const std::vector<SgmBox> one = {{0, 1, 2, 3, 4, {0}}, {1, 1, 2, 3, 4, {1}}};
    WriteFile(src / "TestWord.SGM", SgmWordBytes(one));
    WriteFile(src / "TestWord.SDX", SdxBytes({0}));
    InkArrays ink = Gather(src / "TestWord.IDX").ink;
    ASSERT_FALSE(Validate(ink));
    GetParam().spoil(ink);
    const WriteInkResult w = WriteInkArrays(ink, {out / "TestWord.IDX"});
    ASSERT_TRUE(w.error);
    EXPECT_EQ(w.error->text.rfind(std::string(GetParam().column) + ":", 0), 0u) << w.error->text;
    EXPECT_TRUE(Listing(out).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Columns, InkRefused,
    ::testing::Values(
        Hostile{"YShorterThanX", "y", [](InkArrays& a) { a.y.pop_back(); }},
        Hostile{"StrokeOffsetsNotFromZero", "stroke_offsets", [](InkArrays& a) { a.strokeOffsets[0] = 1; }},
        Hostile{"StrokeOffsetsFalling", "stroke_offsets", [](InkArrays& a) { a.strokeOffsets[2] = 0; }},
        Hostile{"StrokeOffsetsPastThePoints", "stroke_offsets", [](InkArrays& a) { a.strokeOffsets.back() += 1; }},
        Hostile{"WordOffsetsPastTheStrokes", "word_stroke_offsets", [](InkArrays& a) { a.wordStrokeOffsets.back() = 1000; }},
        Hostile{"NoWordOffsets", "word_stroke_offsets", [](InkArrays& a) { a.wordStrokeOffsets.clear(); }},
        Hostile{"TextForFewerWords", "text", [](InkArrays& a) { a.text.pop_back(); }},
        Hostile{"StateForMoreWords", "state", [](InkArrays& a) { a.state.push_back(0); }},
        Hostile{"MarkDelaysShort", "mark_delay", [](InkArrays& a) { a.markDelay.pop_back(); }},
        Hostile{"MarkOffsetsLie", "mark_offsets", [](InkArrays& a) { a.markOffsets[1] = a.markOffsets.back() + 1; }},
        Hostile{"TextTooLongForARecord", "text", [](InkArrays& a) { a.text[0] = std::string(11, 'a') + "我们我们我们"; }},
        Hostile{"TextNotInGbk", "text", [](InkArrays& a) { a.text[0] = "\xF0\x9F\x98\x80"; }},
        Hostile{"StrokeOfTooManyPoints", "stroke_offsets",
                [](InkArrays& a) {
                    a.x.resize(a.x.size() + 300), a.y.resize(a.x.size()), a.t.resize(a.x.size());
                    for (std::size_t s = 1; s < a.strokeOffsets.size(); ++s) a.strokeOffsets[s] += 300;
                }},
        Hostile{"CharacterOffsetsPastTheCharacters", "char_offsets", [](InkArrays& a) { a.charOffsets.back() = 5; }},
        Hostile{"BoxesShort", "char_box", [](InkArrays& a) { a.charBox.pop_back(); }},
        Hostile{"StrokeTheWordHasNot", "char_strokes", [](InkArrays& a) { a.charStrokes[1] = 2; }},
        Hostile{"NegativeStroke", "char_strokes", [](InkArrays& a) { a.charStrokes[0] = -1; }},
        Hostile{"CharactersOfAnUnsegmentedWord", "char_offsets",
                [](InkArrays& a) {
                    a.segmented[0] = 0;
                }},
        Hostile{"RecordFieldsOfAWordWithoutARecord", "sdx_reserved", [](InkArrays& a) { a.sdxReserved.back() = 428; }},
        Hostile{"RecordOswOfAWordWithoutARecord", "sdx_osw", [](InkArrays& a) { a.sdxOsw.back() = 7; }},
        Hostile{"SegmentationAfterAGap", "segmented",
                [](InkArrays& a) {
                    a.segmented[2] = 1;
                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko::test
