// A new collection written front to back: byte for byte what the formats lay
// out, the counts last, nothing at the files' names before Finish, and
// nothing written over without being asked to.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "CollectionBuilder.h"
#include "FileSizeLimit.h"
#include "collection/CollectionWriter.h"
#include "collection/Validation.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// Drives CollectionWriter in temporary folders and compares what lands on disk with bytes built by
// the CollectionBuilder helpers. A writer goes through Create, then AddWord for each entry, then
// Finish; a set optional Error means refusal, so ASSERT_FALSE stands for success. Until Finish
// succeeds the output lives in temporary files, and a listing of the folder shows whether a
// stopped, failed or refused writer took them away. TakenName puts a file or a link at one of the
// four names, before Create or between AddWord and Finish, and checks that it is left as it was.
const std::set<std::string> kFourFiles = {"TestWord.IDX", "TestWord.DAT", "TestWord.SDX", "TestWord.SGM"};

class Writer : public ::testing::Test {
protected:
    FileSet Set(const std::string& stem) const {
        return {dir / (stem + ".IDX"), dir / (stem + ".DAT"), dir / (stem + ".SDX"), dir / (stem + ".SGM"), true};
    }
    TempDir dir;
};

TEST_F(Writer, WordsAndTheirSegmentationAreWhatTheFormatsLayOut) {
    const std::vector<WordRecord> words = {Word("我们", 2), Word("中", 1)};
    // Fields run index, top, bottom, left, right, strokes. The first word has two characters side
    // by side, 10 to 12 and 30 to 32, and stroke numbers count within the word.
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

    const CollectionBytes expected = BuildCollection(words, {30, 31});
    EXPECT_EQ(ReadFile(dir / "TestWord.IDX"), expected.idx);
    EXPECT_EQ(ReadFile(dir / "TestWord.DAT"), expected.dat);
    const Bytes first = SgmWordBytes(boxes[0]);
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM"), Cat({first, SgmWordBytes(boxes[1])}));
    // The second word's SDX record points past the first word's block in the SGM, hence the offset
    // first.size(); the numbers 30 and 31 are repeated there.
    EXPECT_EQ(ReadFile(dir / "TestWord.SDX"), SdxBytes({0, static_cast<std::int32_t>(first.size())}, {30, 31}));
    // The total covers all four files. The SDX part is spelled out: a 4-byte count and two records
    // of 16 bytes, 36 in all.
    EXPECT_EQ(w.BytesWritten(), static_cast<std::int64_t>(expected.idx.size() + expected.dat.size() +
                                                          ReadFile(dir / "TestWord.SGM").size() + 4 + 2 * 16));
    std::vector<Finding> findings;
    ValidateCollection(dir / "TestWord.IDX", {}, [&](const Finding& f) { findings.push_back(f); });
    // gtest evaluates the streamed part only when the check fails, so findings[0] is never read
    // from an empty vector.
    EXPECT_TRUE(findings.empty()) << findings[0].check;
}

TEST_F(Writer, AWriterStoppedHalfWayLeavesNothing) {
    {
        CollectionWriter w;
        ASSERT_FALSE(w.Create(Set("TestWord"), {true, true}));
        SgmWord block;
        block.characters.push_back({0, 1, 2, 1, 2, {0}});
        // Enough to be written before the end, so that bytes lie in the files.
        for (int k = 0; k < 90000; ++k) ASSERT_FALSE(w.AddWord(RecordBytes(Word("我")), k, &block));
        ASSERT_GT(w.BytesWritten(), 0);
        // Meanwhile only hidden temporary files, one for each, and the
        // collection's journal, which keeps other writers away.
        auto names = Listing(dir.path());
        // erase returns how many names it removed, so this proves the journal is there and also
        // leaves just the temporary files to count.
        EXPECT_EQ(names.erase("TestWord.IDX-journal"), 1u);
        EXPECT_EQ(names.size(), 4u);
        for (const std::string& n : names) EXPECT_EQ(n[0], '.') << n;
        // Stopped here: no Finish.
    }
    EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST_F(Writer, AWriterThatFailsHalfWayLeavesNothing) {
    CollectionWriter w;
    ASSERT_FALSE(w.Create(Set("TestWord"), {true, true}));
    SgmWord block;
    block.characters.push_back({0, 1, 2, 1, 2, {0}});
    std::optional<Error> error;
    {
        FileSizeLimit full(100000);  // the largest file runs out of room part way
        for (int k = 0; k < 90000 && !error; ++k) error = w.AddWord(RecordBytes(Word("我")), k, &block);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->system, EFBIG);
    EXPECT_EQ(kFourFiles.count(fs::path(error->path).filename().string()), 1u)
        << error->path << ": the error names the file, not its temporary one";
    // w is still alive here, so the clean-up belongs to the failing AddWord, not to the
    // destructor.
    EXPECT_TRUE(Listing(dir.path()).empty()) << "its temporary files went at once";
    // A failure is final: outside the limit's scope AddWord and Finish still return an error and
    // bring no file back.
    EXPECT_TRUE(w.AddWord(RecordBytes(Word("我")), 0, &block));
    EXPECT_TRUE(w.Finish());
    EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST_F(Writer, FinishPutsEveryFileAtItsName) {
    CollectionWriter w;
    ASSERT_FALSE(w.Create(Set("TestWord"), {true, true}));
    SgmWord block;
    block.characters.push_back({0, 1, 2, 1, 2, {0}});
    ASSERT_FALSE(w.AddWord(RecordBytes(Word("我")), 7, &block));
    EXPECT_TRUE(std::none_of(kFourFiles.begin(), kFourFiles.end(),
                             [&](const std::string& n) { return PathExists(dir / n); }))
        << "nothing at the names before Finish";
    ASSERT_FALSE(w.Finish());
    EXPECT_EQ(Listing(dir.path()), kFourFiles) << "and no temporary file after it";
    EXPECT_EQ(ReadFile(dir / "TestWord.IDX"), BuildCollection({Word("我")}, {7}).idx);
    // symlink_status does not follow links, so a link at one of the names would not pass for a
    // regular file.
    for (const std::string& n : kFourFiles) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / n))) << n;
}

TEST_F(Writer, BlocksComeForALeadingRunOfEntries) {
    const std::vector<WordRecord> words = {Word("我"), Word("中"), Word("人")};
    const std::vector<SgmBox> box = {{0, 10, 12, 10, 12, {0}}};
    SgmWord block;
    block.characters.push_back({0, 10, 12, 10, 12, {0}});
    {
        CollectionWriter w;
        ASSERT_FALSE(w.Create(Set("TestWord"), {true, true}));
        ASSERT_FALSE(w.AddWord(RecordBytes(words[0]), 0, &block));
        // An entry without a block ends the run; from here on a block is refused, since an SDX
        // record belongs to the entry at its own place.
        ASSERT_FALSE(w.AddWord(RecordBytes(words[1]), 1));
        // A record for entry 2 would stand at place 1 of the SDX, where entry 1's belongs.
        EXPECT_TRUE(w.AddWord(RecordBytes(words[2]), 2, &block));
    }
    EXPECT_TRUE(Listing(dir.path()).empty());

    CollectionWriter recording;
    ASSERT_FALSE(recording.Create(Set("TestWord"), {true, true}));
    ASSERT_FALSE(recording.AddWord(RecordBytes(words[0]), 0, &block));
    // Entries after the run still go into the IDX and DAT; the SDX and SGM stop at one record for
    // three entries.
    for (std::size_t k = 1; k < words.size(); ++k) ASSERT_FALSE(recording.AddWord(RecordBytes(words[k]), static_cast<std::int32_t>(k)));
    ASSERT_FALSE(recording.Finish());
    EXPECT_EQ(ReadFile(dir / "TestWord.IDX"), BuildCollection(words).idx);
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM"), SgmWordBytes(box));
    EXPECT_EQ(ReadFile(dir / "TestWord.SDX"), SdxBytes({0}, {0}));
    std::vector<Finding> findings;
    ValidateCollection(dir / "TestWord.IDX", {}, [&](const Finding& f) { findings.push_back(f); });
    EXPECT_TRUE(findings.empty()) << findings[0].check;
}

TEST_F(Writer, SegmentationAloneAndAnEmptyOne) {
    FileSet only;
    only.sdxPath = dir / "Only.SDX";
    only.sgmPath = dir / "Only.SGM";
    CollectionWriter w;
    // The two flags choose the IDX with its DAT and the SDX with its SGM; with the first off, the
    // index and data paths may stay unset.
    ASSERT_FALSE(w.Create(only, {false, true}));
    ASSERT_FALSE(w.Finish());
    // With no words the SDX is just its 4-byte count of zero, and the SGM, which has no count, is
    // empty.
    EXPECT_EQ(ReadFile(only.sdxPath), LE32(0));
    EXPECT_EQ(ReadFile(only.sgmPath), Bytes{});
    EXPECT_FALSE(fs::exists(dir / "Only.IDX"));
}

TEST_F(Writer, ExistingFilesAreRefusedUnlessReplaced) {
    // Seven differs from the zero count an empty new index holds, so old and new content can be
    // told apart below.
    WriteFile(dir / "Set00001.IDX", LE32(7));
    FileSet set = Set("Set00001");
    CollectionWriter refused;
    ASSERT_TRUE(refused.Create(set, {true, false}));
    EXPECT_EQ(ReadFile(dir / "Set00001.IDX"), LE32(7));
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"Set00001.IDX"}));
    EXPECT_TRUE(refused.AddWord(RecordBytes(Word("我")), 0)) << "a writer that could not start writes nothing";

    CollectionWriter replacing;
    ASSERT_FALSE(replacing.Create(set, {true, false}, CollectionWriter::Existing::Replace));
    EXPECT_EQ(ReadFile(dir / "Set00001.IDX"), LE32(7)) << "replaced at Finish, not before";
    ASSERT_FALSE(replacing.Finish());
    EXPECT_EQ(ReadFile(dir / "Set00001.IDX"), LE32(0));
    EXPECT_EQ(ReadFile(dir / "Set00001.IDX.bak"), LE32(7)) << "what it replaced is kept";
    // Only the index had a predecessor, so it alone has a .bak; no SDX or SGM comes from {true,
    // false}.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"Set00001.IDX", "Set00001.IDX.bak", "Set00001.DAT"}));
}

// What is at one of a new collection's names when it is started.
struct TakenCase {
    const char* name;
    const char* file;  // the name that is taken
    bool link;         // by a link to a file elsewhere (else by a file)
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

// Runs against one taken name at a time. Take and ExpectIntruderAsItWas read the same parameter,
// so they agree on what was put there.
class TakenName : public Writer, public ::testing::WithParamInterface<TakenCase> {
protected:
    // Puts the intruder at its name; what it is, to compare afterwards.
    void Take() {
        const TakenCase& c = GetParam();
        WriteFile(elsewhere / "outside", LE32(42));
        if (c.link)
            fs::create_symlink(elsewhere / "outside", dir / c.file);
        else
            WriteFile(dir / c.file, LE32(7));
    }
    void ExpectIntruderAsItWas() const {
        const TakenCase& c = GetParam();
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{c.file})) << "no temporary file, no other name";
        EXPECT_EQ(fs::is_symlink(dir / c.file), c.link);
        // ReadFile follows the link, so a link must still lead to 42 while a plain file holds 7.
        EXPECT_EQ(ReadFile(dir / c.file), c.link ? LE32(42) : LE32(7));
        EXPECT_EQ(ReadFile(elsewhere / "outside"), LE32(42));
    }
    // Needs a writer already created. A failed ASSERT_FALSE leaves just this helper, so the
    // calling test goes on.
    void AddOne(CollectionWriter& w) {
        SgmWord block;
        block.characters.push_back({0, 1, 2, 1, 2, {0}});
        ASSERT_FALSE(w.AddWord(RecordBytes(Word("我")), 7, &block));
    }
    // A second folder, so the link's target never shows in the listing of dir.
    TempDir elsewhere;
};

TEST_P(TakenName, IsRefusedBeforeAnythingIsWritten) {
    Take();
    CollectionWriter w;
    const auto error = w.Create(Set("TestWord"), {true, true});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::NameTaken);
    EXPECT_EQ(error->path, dir / GetParam().file);
    EXPECT_EQ(w.BytesWritten(), 0);
    ExpectIntruderAsItWas();
    EXPECT_TRUE(w.Finish());
    ExpectIntruderAsItWas();
}

TEST_P(TakenName, WhileWritingIsNotWrittenOverAndTheOthersAreTakenBack) {
    CollectionWriter w;
    ASSERT_FALSE(w.Create(Set("TestWord"), {true, true}));
    AddOne(w);
    // The name was free at Create, so only Finish can meet the intruder. Whichever of the four
    // names is taken, a file already put at another name must go away again.
    Take();
    const auto error = w.Finish();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::NameTaken);
    EXPECT_EQ(error->path, dir / GetParam().file);
    ExpectIntruderAsItWas();
}

// A suite of its own, since replacing is refused for links but allowed for plain files, and
// TakenName is instantiated with both.
class TakenByALink : public TakenName {};

TEST_P(TakenByALink, IsRefusedWhenReplacingToo) {
    Take();
    CollectionWriter w;
    const auto error = w.Create(Set("TestWord"), {true, true}, CollectionWriter::Existing::Replace);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::LinkAtName);
    ExpectIntruderAsItWas();
}

const TakenCase kLinkedNames[] = {{"indexByALink", "TestWord.IDX", true},
                                   {"dataByALink", "TestWord.DAT", true},
                                   {"sdxByALink", "TestWord.SDX", true},
                                   {"sgmByALink", "TestWord.SGM", true}};

INSTANTIATE_TEST_SUITE_P(Files, TakenName,
                         ::testing::Values(TakenCase{"index", "TestWord.IDX", false},
                                           TakenCase{"data", "TestWord.DAT", false},
                                           TakenCase{"sdx", "TestWord.SDX", false},
                                           TakenCase{"sgm", "TestWord.SGM", false}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Links, TakenName, ::testing::ValuesIn(kLinkedNames),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Links, TakenByALink, ::testing::ValuesIn(kLinkedNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko::test
