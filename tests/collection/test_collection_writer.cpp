// A new collection written front to back: byte for byte what the formats lay
// out, the counts last, and nothing written over without being asked to.

#include <gtest/gtest.h>

#include <filesystem>

#include "CollectionBuilder.h"
#include "collection/CollectionWriter.h"
#include "collection/Validation.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

class Writer : public ::testing::Test {
protected:
    FileSet Set(const std::string& stem) const {
        return {dir / (stem + ".IDX"), dir / (stem + ".DAT"), dir / (stem + ".SDX"), dir / (stem + ".SGM"), true};
    }
    TempDir dir;
};

TEST_F(Writer, WordsAndTheirSegmentationAreWhatTheFormatsLayOut) {
    const std::vector<WordRecord> words = {Word("我们", 2), Word("中", 1)};
    const std::vector<std::vector<SgmBox>> boxes = {{{0, 10, 12, 10, 12, {0}}, {1, 10, 12, 30, 32, {1}}},
                                                    {{0, 10, 12, 10, 12, {0}}}};
    CollectionWriter w;
    ASSERT_FALSE(w.Create(Set("TestWord"), {true, true}));
    for (std::size_t k = 0; k < words.size(); ++k) {
        SgmWord block;
        for (const SgmBox& b : boxes[k]) block.characters.push_back({b.index, b.top, b.bottom, b.left, b.right, b.strokes});
        ASSERT_FALSE(w.AddWord(RecordBytes(words[k]), static_cast<std::int32_t>(30 + k), &block));
    }
    ASSERT_FALSE(w.Finish());

    const Collection expected = BuildCollection(words, {30, 31});
    EXPECT_EQ(ReadFile(dir / "TestWord.IDX"), expected.idx);
    EXPECT_EQ(ReadFile(dir / "TestWord.DAT"), expected.dat);
    const Bytes first = SgmWordBytes(boxes[0]);
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM"), Cat({first, SgmWordBytes(boxes[1])}));
    EXPECT_EQ(ReadFile(dir / "TestWord.SDX"), SdxBytes({0, static_cast<std::int32_t>(first.size())}, {30, 31}));
    EXPECT_EQ(w.BytesWritten(), static_cast<std::int64_t>(expected.idx.size() + expected.dat.size() +
                                                          ReadFile(dir / "TestWord.SGM").size() + 4 + 2 * 16));
    std::vector<Finding> findings;
    ValidateCollection(dir / "TestWord.IDX", {}, [&](const Finding& f) { findings.push_back(f); });
    EXPECT_TRUE(findings.empty()) << findings[0].check;
}

TEST_F(Writer, UntilTheCountsAreWrittenTheCollectionHoldsNothing) {
    {
        CollectionWriter w;
        ASSERT_FALSE(w.Create(Set("TestWord"), {true, true}));
        SgmWord block;
        block.characters.push_back({0, 1, 2, 1, 2, {0}});
        // Enough to be written before the end, so that bytes lie past the counts.
        for (int k = 0; k < 90000; ++k) ASSERT_FALSE(w.AddWord(RecordBytes(Word("我")), k, &block));
        // Stopped here: no Finish.
    }
    const Bytes idx = ReadFile(dir / "TestWord.IDX"), sdx = ReadFile(dir / "TestWord.SDX");
    ASSERT_GT(idx.size(), 4u) << "entries were written";
    EXPECT_EQ(Bytes(idx.begin(), idx.begin() + 4), LE32(0));
    EXPECT_EQ(Bytes(sdx.begin(), sdx.begin() + 4), LE32(0));
}

TEST_F(Writer, SegmentationAloneAndAnEmptyOne) {
    FileSet only;
    only.sdxPath = dir / "Only.SDX";
    only.sgmPath = dir / "Only.SGM";
    CollectionWriter w;
    ASSERT_FALSE(w.Create(only, {false, true}));
    ASSERT_FALSE(w.Finish());
    EXPECT_EQ(ReadFile(only.sdxPath), LE32(0));
    EXPECT_EQ(ReadFile(only.sgmPath), Bytes{});
    EXPECT_FALSE(fs::exists(dir / "Only.IDX"));
}

TEST_F(Writer, ExistingFilesAreRefusedUnlessReplaced) {
    WriteFile(dir / "Set00001.IDX", LE32(7));
    FileSet set = Set("Set00001");
    CollectionWriter refused;
    ASSERT_TRUE(refused.Create(set, {true, false}));
    EXPECT_EQ(ReadFile(dir / "Set00001.IDX"), LE32(7));
    EXPECT_TRUE(refused.AddWord(RecordBytes(Word("我")), 0)) << "a writer that could not start writes nothing";

    CollectionWriter replacing;
    ASSERT_FALSE(replacing.Create(set, {true, false}, CollectionWriter::Existing::Replace));
    ASSERT_FALSE(replacing.Finish());
    EXPECT_EQ(ReadFile(dir / "Set00001.IDX"), LE32(0));
}

}  // namespace
}  // namespace virko::test
