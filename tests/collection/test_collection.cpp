// One open collection on its own: how it opens (interactive and read-only,
// over the files a chosen name derives, what it refuses and what it says),
// its lock, every write it makes (the bytes, the backups, the buffers that
// take the change over), the check of each file before a write, and a word
// as it is shown. The journal of a change, its recovery and same-size changes
// of the segmentation files are test_unfinished_change.cpp's and
// test_change.cpp's.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "CollectionBuilder.h"
#include "collection/Collection.h"
#include "collection/FileSet.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// Every collection here holds these words: of two, one and two characters.
std::vector<WordRecord> Words() {
    // The stroke positions matter to RecordedBoxes and the block tests: two strokes, then one,
    // then three. Word 2 has more strokes than characters, so one of its boxes has to own two of
    // them.
    return {StrokesAt("我们", {{10, 10}, {60, 10}}), StrokesAt("中", {{10, 20}}),
            StrokesAt("中国", {{10, 10}, {50, 10}, {90, 10}})};
}

// Word k's boxes as its record stores them.
std::vector<SgmBox> RecordedBoxes(int k) {
    // The fields run index, top, bottom, left, right, strokes. Box 1 of word 0 therefore spans 5
    // to 20 downwards and 55 to 70 across, around the stroke that starts at x 60. Keep these in
    // step with Words().
    switch (k) {
        case 0: return {{0, 5, 20, 5, 20, {0}}, {1, 5, 20, 55, 70, {1}}};
        case 1: return {{0, 15, 30, 5, 20, {0}}};
        // The last character owns strokes 2 and 1, stored in that descending order. ShownWords
        // compares the lists element by element, so a reader that sorted them would fail there.
        default: return {{0, 5, 20, 5, 20, {0}}, {1, 5, 20, 45, 100, {2, 1}}};
    }
}

// SgmWordBytes takes the boxes and the collection's calls take characters, so the same table
// serves both the expected bytes and the input of a write.
std::vector<SgmCharacter> AsCharacters(const std::vector<SgmBox>& boxes) {
    std::vector<SgmCharacter> out;
    for (const SgmBox& b : boxes) out.push_back({b.index, b.top, b.bottom, b.left, b.right, b.strokes});
    return out;
}

// Each character as one row: index, top, bottom, left, right, then its strokes.
std::vector<std::vector<std::int32_t>> Rows(const std::vector<SgmCharacter>& characters) {
    // Plain rows of numbers can be compared and printed by the test framework. The box 0, 20, 27,
    // 20, 26 with stroke 0 becomes the row 0, 20, 27, 20, 26, 0.
    std::vector<std::vector<std::int32_t>> out;
    for (const SgmCharacter& c : characters) {
        out.push_back({c.index, c.top, c.bottom, c.left, c.right});
        out.back().insert(out.back().end(), c.strokes.begin(), c.strokes.end());
    }
    return out;
}

// The sample saved by the writes: two characters of one stroke each.
const std::vector<std::vector<Point16>> kSampleInk = {{{20, 20}, {25, 26}}, {{60, 20}, {64, 27}}};
// Right and bottom lie one past the largest coordinate: the first stroke covers x 20 to 25 and y
// 20 to 26, which gives left 20, right 26, top 20, bottom 27. Change the ink and these numbers
// have to follow.
const std::vector<SgmBox> kSampleBoxes = {{0, 20, 27, 20, 26, {0}}, {1, 20, 28, 60, 65, {1}}};
constexpr std::int32_t kNewOsw = 9000;  // its range code in the state byte: 1

// Its text has two characters to match the two boxes of kSampleBoxes. A text of another length
// would no longer fit the full SampleBlock.
std::unique_ptr<CurrentWord> Sample(const std::string& utf8 = "新字") {
    auto w = std::make_unique<CurrentWord>();
    FillWord(*w, kSampleInk, {{0, 0}, {1, 10}, {2, 10}, {3, 10}});
    SetContent(*w, utf8);
    return w;
}

// The sample's record as the data file holds it, written here without the program's encoder.
Bytes SampleRecord() { return RecordBytes(MakeWord(Gbk("新字"), kSampleInk)); }

// Takes the first `characters` boxes of the sample, so a test can hand over too few. At most two
// may be asked for, as the index into the table is not checked.
SgmWord SampleBlock(std::size_t characters = kSampleBoxes.size()) {
    SgmWord w;
    for (std::size_t k = 0; k < characters; ++k) w.characters.push_back(AsCharacters(kSampleBoxes)[k]);
    return w;
}

// Whether another program could take the index's lock now: flock holds per
// open file, so a descriptor of its own asks as another process would.
bool LockFree(const std::string& path) {
    CFile f;
    // Open gives an error or nothing, so the negation means it succeeded. A file that cannot be
    // opened counts as not free. The probe takes the lock itself and has to lose it when f goes
    // out of scope, since tests open the same collection straight afterwards.
    return !CFile::Open(path, CFile::Mode::ReadOnly, f) && f.TryLock() == CFile::Lock::Held;
}

// A collection's files in a folder of their own.
struct CollectionFiles {
    // NAME.IDX and its data file holding Words(); with `records` >= 0 its
    // SDX file records the first `records` words (its count `count`, by
    // default theirs) and its SGM file holds their blocks.
    void Write(const std::string& name, int records = -1, std::int32_t count = -1) {
        // What is written is whatever `bytes` holds at this moment, so a test that wants other
        // entries changes them before calling Write, as Deleting does.
        set = DeriveFileSet(dir / name);
        WriteCollection(bytes, set.idxPath, set.datPath);
        // Without records neither segmentation file is created, and sgm and offsets stay empty.
        if (records < 0) return;
        sgm.clear();
        offsets.clear();
        for (int k = 0; k < records; ++k) {
            // The offset is taken before the block is added, so offsets[k] is where block k starts
            // and the first is 0. Tests use offsets[2] to cut the file exactly in front of the
            // last block.
            offsets.push_back(static_cast<std::int32_t>(sgm.size()));
            sgm = Cat({sgm, SgmWordBytes(RecordedBoxes(k))});
        }
        WriteFile(set.sgmPath, sgm);
        // A `count` smaller than the number of offsets makes the header disagree with the records
        // behind it, which is how an interrupted save is imitated.
        WriteFile(set.sdxPath, SdxBytes(offsets, osw, count));
    }
    // Every file of the folder and its bytes: what a write left, backups,
    // journals and temporary files included.
    std::map<std::string, Bytes> Files() const {
        std::map<std::string, Bytes> out;
        // Folders are skipped because some cases put a folder where the index or the SGM file
        // belongs, and that has no bytes to compare.
        for (const std::string& name : Listing(dir))
            if (fs::is_regular_file(dir.path() / name)) out[name] = ReadFile(dir / name);
        return out;
    }
    // The keys of Files() are bare file names, while a FileSet holds whole paths; this turns the
    // one into the other.
    static std::string Name(const std::string& path) { return fs::path(path).filename().string(); }
    OpenOutcome Open(Collection& c, OpenMode mode = OpenMode::Interactive, bool createSdx = false) const {
        return c.Open({set, mode, createSdx});
    }

    TempDir dir;
    FileSet set;
    // Must stay declared before `bytes`: members are initialised in the order of their
    // declaration, and `bytes` is built from these numbers.
    const std::vector<std::int32_t> osw = {100, 101, 102};
    CollectionBytes bytes = BuildCollection(Words(), osw);
    Bytes sgm;                          // the blocks of the recorded words
    std::vector<std::int32_t> offsets;  // where each of them starts
};

// ---- opening ----

struct OpenCase {
    const char* name;
    void (*arrange)(CollectionFiles&);  // writes the files, named after the index chosen
    OpenMode mode;
    bool createSdx;
    // None means that the open must succeed. With an error expected, only its code, the warnings,
    // sdxMissing and the files are compared; the segmentation and the counts of the row are then
    // not looked at.
    std::optional<ErrorCode> error;
    bool sdxMissing;
    std::vector<ErrorCode> warnings;
    SegmentationState segmentation;
    std::int32_t entries, sdxCount;
    // What the open leaves of the files, from what they were; none: as they were.
    void (*after)(const CollectionFiles&, std::map<std::string, Bytes>&);
};

// The test framework finds this by the argument's type and prints the row's name in place of its
// raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class Opening : public CollectionFiles, public ::testing::TestWithParam<OpenCase> {};

// The row arranges the files, the open is made once, and its outcome is compared first. The folder
// is then compared as a whole, so a file created, changed or left behind by the open shows even in
// rows that expect an error.
TEST_P(Opening, OpensWhatTheFilesHoldAndSaysWhatItFound) {
    const OpenCase& t = GetParam();
    t.arrange(*this);
    // Taken after arranging and before the open, so that what differs later is the open's own
    // doing.
    const std::map<std::string, Bytes> before = Files();
    Collection c;
    const OpenOutcome out = Open(c, t.mode, t.createSdx);
    EXPECT_EQ(out.sdxMissing, t.sdxMissing);
    std::vector<ErrorCode> said;
    // Only the codes are kept, in the order in which the warnings were given; a row with several
    // would have to list them in that order.
    for (const Error& w : out.warnings) said.push_back(w.code);
    EXPECT_EQ(said, t.warnings);
    if (t.error) {
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->code, *t.error) << out.error->text;
        EXPECT_FALSE(c.IsOpen());
    } else {
        // The text after the arrows is evaluated only when the assertion fails, so the empty
        // optional is not dereferenced when the open went well.
        ASSERT_FALSE(out.error) << out.error->text;
        EXPECT_TRUE(c.IsOpen());
        // Nobody else holds the lock in these rows, so an interactive open must not fall back to
        // read-only.
        EXPECT_EQ(c.IsReadOnly(), t.mode == OpenMode::ReadOnly);
        EXPECT_EQ(c.Segmentation(), t.segmentation);
        // The segmentation counts as loaded only in a complete set; while recording, the blocks
        // are not expected in memory.
        EXPECT_EQ(c.SegLoaded(), t.segmentation == SegmentationState::Complete);
        EXPECT_EQ(c.SdxCount(), t.sdxCount);
        ASSERT_EQ(c.EntryCount(), t.entries);
        EXPECT_EQ(c.DatPath(), set.datPath);
        // The data read is the set's own: every record decodes.
        for (std::int32_t e = 0; e < c.EntryCount(); ++e) {
            // A word is held on the heap here as in the other tests, and a fresh one is used per
            // entry so that nothing of the previous record remains in it.
            auto word = std::make_unique<CurrentWord>();
            EXPECT_EQ(c.Decode(*c.Entry(e), *word), DatFile::Decode::Ok) << "entry " << e;
        }
    }
    std::map<std::string, Bytes> expected = before;
    // The callback edits a copy of the state before the open. A row without one therefore demands
    // that not a single byte in the folder has changed.
    if (t.after) t.after(*this, expected);
    EXPECT_EQ(Files(), expected);
}

// The name decides what is expected of a set: this one opens without segmentation files and
// without complaint, while a TestWord set lacking its SDX file is refused or asks for it.
void Plain(CollectionFiles& f) { f.Write("Set00001.IDX"); }
// Two of the three words are recorded, so word 2 is the next to append and the one that has no
// boxes yet. Several later tests depend on this split.
void Recording(CollectionFiles& f) { f.Write("TestWord.IDX", 2); }
void NoSdxNorSgm(CollectionFiles& f) {
    Recording(f);
    fs::remove(f.set.sdxPath);
    fs::remove(f.set.sgmPath);
}
// Only the SDX file is emptied; the SGM file keeps its two blocks, so the open has to judge by the
// SDX file alone.
void EmptySdx(CollectionFiles& f) {
    Recording(f);
    WriteFile(f.set.sdxPath, {});
}
// A save that stopped after its block and record, before the count.
void UnfinishedSave(CollectionFiles& f) {
    // Three records and three blocks are on the disk but the count says two, so the third belongs
    // to no finished save.
    f.Write("TestWord.IDX", 3, 2);
}

// The columns are name, arrangement, mode, createSdx, error, sdxMissing, warnings, segmentation,
// entries, sdxCount and after. Many situations stand twice, once interactive and once read-only,
// because only the interactive open may create or repair files.
const OpenCase kOpenCases[] = {
    {"plainSet", Plain, OpenMode::Interactive, false, {}, false, {}, SegmentationState::None, 3, 0, nullptr},
    {"plainSetReadOnly", Plain, OpenMode::ReadOnly, false, {}, false, {}, SegmentationState::None, 3, 0,
     nullptr},
    {"wordOffsetReadsSampleDat",
     [](CollectionFiles& f) {
         // Five bytes that are no record are put under the index's own base name. The entries
         // decode only if the data is read from the differently named file that the set derives.
         f.Write("WordOffset.IDX");
         WriteFile(f.dir / "WordOffset.DAT", Bytes(5, 0xEE));
     },
     OpenMode::Interactive, false, {}, false, {}, SegmentationState::None, 3, 0, nullptr},
    {"recording", Recording, OpenMode::Interactive, false, {}, false, {}, SegmentationState::Recording,
     3, 2, nullptr},
    {"recordingReadOnly", Recording, OpenMode::ReadOnly, false, {}, false, {},
     SegmentationState::Recording, 3, 2, nullptr},
    {"aRecordForEveryWordIsComplete", [](CollectionFiles& f) { f.Write("TestWord.IDX", 3); },
     OpenMode::Interactive, false, {}, false, {}, SegmentationState::Complete, 3, 3, nullptr},
    {"theCompleteCount", [](CollectionFiles& f) { f.Write("TestWord.IDX", 3, kSegmentationComplete); },
     OpenMode::ReadOnly, false, {}, false, {}, SegmentationState::Complete, 3, kSegmentationComplete, nullptr},
    {"aMissingSdxIsAskedFor", NoSdxNorSgm, OpenMode::Interactive, false, ErrorCode::SegFilesFailed,
     true, {}, SegmentationState::None, 0, 0, nullptr},
    {"aMissingSdxIsCreatedWhenAgreed", NoSdxNorSgm, OpenMode::Interactive, true, {}, false, {},
     SegmentationState::Recording, 3, 0,
     [](const CollectionFiles& f, std::map<std::string, Bytes>& files) {
         // A created SDX file is just its count, zero; the SGM file starts out with no bytes at
         // all.
         files[f.Name(f.set.sdxPath)] = LE32(0);
         files[f.Name(f.set.sgmPath)] = {};
     }},
    {"aMissingSdxReadOnlyCreatesNothing", NoSdxNorSgm, OpenMode::ReadOnly, false, {}, false, {},
     SegmentationState::Recording, 3, 0, nullptr},
    {"anEmptySdxIsAsMissing", EmptySdx, OpenMode::Interactive, false, ErrorCode::SegFilesFailed, true,
     {}, SegmentationState::None, 0, 0, nullptr},
    {"anEmptySdxReadOnly", EmptySdx, OpenMode::ReadOnly, false, {}, false, {},
     SegmentationState::Recording, 3, 0, nullptr},
    {"aDamagedSdxIsNotRecordedInto",
     [](CollectionFiles& f) {
         Recording(f);
         // The count claims two records but only one offset and no numbers follow. The collection
         // still opens for its words, with segmentation off and the claimed count of 2 reported.
         WriteFile(f.set.sdxPath, SdxBytes({0}, {}, 2));
     },
     OpenMode::Interactive, false, {}, false, {ErrorCode::SdxDamaged}, SegmentationState::None, 3, 2, nullptr},
    {"anUnfinishedSaveIsCutOff", UnfinishedSave, OpenMode::Interactive, false, {}, false,
     {ErrorCode::UnfinishedSave}, SegmentationState::Recording, 3, 2,
     [](const CollectionFiles& f, std::map<std::string, Bytes>& files) {
         // The SDX file is left with the two records it counts, and the SGM file ends where the
         // third block began. No backup is expected from this repair, otherwise the comparison of
         // the whole folder would fail.
         files[f.Name(f.set.sdxPath)] = SdxBytes({f.offsets[0], f.offsets[1]}, f.osw);
         files[f.Name(f.set.sgmPath)].resize(static_cast<std::size_t>(f.offsets[2]));
     }},
    {"anUnfinishedSaveReadOnlyIsLeft", UnfinishedSave, OpenMode::ReadOnly, false, {}, false, {},
     SegmentationState::Recording, 3, 2, nullptr},
    {"anSgmThatIsAFolder",
     [](CollectionFiles& f) {
         NoSdxNorSgm(f);
         // A valid SDX file with no records gets the open past that step, so that the error comes
         // from the SGM file and sdxMissing stays false.
         WriteFile(f.set.sdxPath, LE32(0));
         fs::create_directory(f.set.sgmPath);
     },
     OpenMode::Interactive, false, ErrorCode::SegFilesFailed, false, {}, SegmentationState::None, 0, 0, nullptr},
    {"noIndex",
     [](CollectionFiles& f) {
         Plain(f);
         fs::remove(f.set.idxPath);
     },
     OpenMode::Interactive, false, ErrorCode::OpenFailed, false, {}, SegmentationState::None, 0, 0, nullptr},
    {"noData",
     [](CollectionFiles& f) {
         Plain(f);
         fs::remove(f.set.datPath);
     },
     OpenMode::ReadOnly, false, ErrorCode::OpenFailed, false, {}, SegmentationState::None, 0, 0, nullptr},
    {"anIndexThatIsAFolder",
     [](CollectionFiles& f) {
         Plain(f);
         fs::remove(f.set.idxPath);
         fs::create_directory(f.set.idxPath);
     },
     OpenMode::ReadOnly, false, ErrorCode::OpenFailed, false, {}, SegmentationState::None, 0, 0, nullptr},
    {"anIndexTooShortForItsCount",
     [](CollectionFiles& f) {
         Plain(f);
         // Three bytes are one fewer than the count itself takes, so there is not even a number to
         // read.
         WriteFile(f.set.idxPath, {3, 0, 0});
     },
     OpenMode::Interactive, false, ErrorCode::IdxTooShort, false, {}, SegmentationState::None, 0, 0, nullptr},
    {"aNegativeCount",
     [](CollectionFiles& f) {
         Plain(f);
         Bytes idx = f.bytes.idx;
         // The count is the first four bytes of the index; all ones read as a signed 32-bit number
         // is -1.
         std::fill(idx.begin(), idx.begin() + 4, 0xFF);  // -1
         WriteFile(f.set.idxPath, idx);
     },
     OpenMode::ReadOnly, false, ErrorCode::IdxCountMismatch, false, {}, SegmentationState::None, 0, 0, nullptr},
    {"aCountBeyondTheFileOpensTheEntriesThatFit",
     [](CollectionFiles& f) {
         Plain(f);
         Bytes idx = f.bytes.idx;
         // The count still says three, but the last entry has lost its end. Two whole entries
         // remain and are opened with a warning, and the file itself is left as it is.
         idx.resize(idx.size() - 5);
         WriteFile(f.set.idxPath, idx);
     },
     OpenMode::Interactive, false, {}, false, {ErrorCode::IdxCountBeyondFile}, SegmentationState::None, 2, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Sets, Opening, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* chosen;
    // The name the message has to show: the part behind the last slash, which is empty when the
    // path ends in one.
    const char* refusedName;  // null: a set is derived
};

class ChosenName : public ::testing::TestWithParam<NameCase> {};

// Only the name is judged here; no file of these names is created.
TEST_P(ChosenName, TooShortToDeriveFromIsRefusedByItsName) {
    const std::optional<Error> refusal = IndexNameRefusal(GetParam().chosen);
    if (!GetParam().refusedName) {
        EXPECT_FALSE(refusal) << refusal->text;
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, ErrorCode::NameTooShort);
    // The whole message is compared, so the name in it must be the bare file name and not the path
    // that was chosen.
    EXPECT_EQ(refusal->text, NameTooShortError(GetParam().refusedName).text);
}

INSTANTIATE_TEST_SUITE_P(Names, ChosenName,
                         ::testing::Values(NameCase{"a.I", "a.I"}, NameCase{"/data/set.IDX/ab", "ab"},
                                           NameCase{"/data/.IDX", nullptr}, NameCase{"IDX", "IDX"},
                                           NameCase{"/data/", ""}));

// ---- the lock ----

class Lock : public CollectionFiles, public ::testing::Test {
protected:
    void SetUp() override { Recording(*this); }
};

// Two collections in one process stand for two windows. This works because flock belongs to the
// open file and not to the process, so the second open meets the lock as a stranger would.
TEST_F(Lock, ASecondWindowOpensReadOnlyAndRefusesEveryWriteWithItsMessage) {
    Collection first;
    ASSERT_FALSE(Open(first).error);
    EXPECT_FALSE(first.IsReadOnly());
    EXPECT_FALSE(LockFree(set.idxPath));

    Collection second;
    const OpenOutcome out = Open(second);
    ASSERT_FALSE(out.error) << out.error->text;
    // Losing the lock is no error: the collection is open and readable, and the one warning
    // carries the message that later refusals repeat.
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0].code, ErrorCode::ReadOnly);
    EXPECT_NE(out.warnings[0].text.find(set.idxPath), std::string::npos) << out.warnings[0].text;
    EXPECT_TRUE(second.IsReadOnly());
    EXPECT_EQ(second.EntryCount(), 3);

    const std::map<std::string, Bytes> before = Files();
    const auto sample = Sample();
    const SgmWord block = SampleBlock();
    // All the calls in the braces run, left to right, before the loop looks at the first answer.
    // The comparison of the files after the loop therefore covers them together.
    for (const std::optional<Error>& refused :
         {second.WriteRefusal(), second.SetDeleted(0, true),
          second.SaveSample(SampleMode::Modify, 0, 0, *sample, &block), second.AppendSegmentation(102, block),
          second.ReplaceSegmentation(0, block)}) {
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, ErrorCode::ReadOnly);
        EXPECT_EQ(refused->text, out.warnings[0].text);
    }
    EXPECT_EQ(Files(), before);
}

// A lock sticks to the open file and not to its name. When a rewrite puts a new index at the name,
// the lock has to be on that new file already, or another window could become a second writer.
TEST_F(Lock, StaysThroughEveryRewriteOfTheIndexAndGoesWithClose) {
    Collection c;
    ASSERT_FALSE(Open(c).error);
    const auto sample = Sample();
    const SgmWord block = SampleBlock();
    // The index file at its name is a new one after each of them.
    ASSERT_FALSE(c.SetDeleted(1, true));
    EXPECT_FALSE(LockFree(set.idxPath)) << "after a delete";
    ASSERT_FALSE(c.SaveSample(SampleMode::Modify, 0, 0, *sample, &block));
    EXPECT_FALSE(LockFree(set.idxPath)) << "after a saved sample";
    ASSERT_FALSE(c.ReplaceSegmentation(1, block));
    EXPECT_FALSE(LockFree(set.idxPath)) << "after new boxes";
    // Opening and closing a second collection in between also shows that its Close does not
    // release the first one's lock.
    Collection second;
    ASSERT_FALSE(Open(second).error);
    EXPECT_TRUE(second.IsReadOnly());
    second.Close();

    // The lock is free only from here on. The second collection was closed before, so its next
    // open tries for the lock afresh and becomes the writer.
    c.Close();
    EXPECT_TRUE(LockFree(set.idxPath));
    ASSERT_FALSE(Open(second).error);
    EXPECT_FALSE(second.IsReadOnly());
}

TEST_F(Lock, AReadOnlyOpenTakesNoneAndWritesNothing) {
    Collection tool;
    const OpenOutcome out = Open(tool, OpenMode::ReadOnly);
    ASSERT_FALSE(out.error);
    // Read-only was asked for, so there is nothing to warn about, unlike a window that had to fall
    // back to it.
    EXPECT_TRUE(out.warnings.empty());
    EXPECT_TRUE(LockFree(set.idxPath));
    // Opened while the tool still has the collection open: a reader must not keep a window from
    // writing.
    Collection window;
    ASSERT_FALSE(Open(window).error);
    EXPECT_FALSE(window.IsReadOnly());

    const std::map<std::string, Bytes> before = Files();
    const std::optional<Error> refused = tool.SetDeleted(0, true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::ReadOnly);
    EXPECT_EQ(Files(), before);
}

// ---- the writes ----

struct DeleteCase {
    const char* name;
    std::int32_t entry;
    bool deleted;
    // Bit 0 is the deleted mark and the bits above it hold the range code, so 0x07 is a deleted
    // entry of range 3.
    std::uint8_t stateBefore;
    std::optional<std::uint8_t> stateAfter;  // none: no such entry
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class Deleting : public CollectionFiles, public ::testing::TestWithParam<DeleteCase> {};

TEST_P(Deleting, RewritesTheIndexWithOnlyTheDeletedBitChangedAndKeepsTheOldOne) {
    const DeleteCase& t = GetParam();
    // For the rows with no such entry the index falls back to 0, which keeps the array accesses
    // within the three entries.
    const std::size_t at = t.entry >= 0 && t.entry < 3 ? static_cast<std::size_t>(t.entry) : 0;
    bytes.entries[at].state = t.stateBefore;
    // The index bytes are built again from the changed entries and must be ready before Plain
    // writes them to the disk.
    bytes.idx = IdxBytes(bytes.entries);
    Plain(*this);
    Collection c;
    ASSERT_FALSE(Open(c).error);
    std::map<std::string, Bytes> expected = Files();

    const std::optional<Error> error = c.SetDeleted(t.entry, t.deleted);
    // A refused entry must leave no backup either: `expected` is then still the folder as it was
    // before the call.
    if (!t.stateAfter) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::NoSuchEntry);
    } else {
        ASSERT_FALSE(error) << error->text;
        // The backup holds the index from just before this write, with the old state byte. The row
        // that deletes an already deleted entry expects one too, although both files then have the
        // same bytes.
        expected[Name(set.idxPath) + ".bak"] = bytes.idx;
        std::vector<IdxStruct> after = bytes.entries;
        after[at].state = *t.stateAfter;
        expected[Name(set.idxPath)] = IdxBytes(after);
        EXPECT_EQ(c.IsDeleted(t.entry), t.deleted);
    }
    EXPECT_EQ(Files(), expected);
    // The buffer in memory must equal the index file in both outcomes, so a refusal may not leave
    // a half-made change behind in it.
    EXPECT_EQ(Bytes(c.IdxBuffer(), c.IdxBuffer() + c.IdxSize()), expected[Name(set.idxPath)]);
}

// Clearing the mark turns 0x07 into 0x06 and setting it turns 0x04 into 0x05, so the range bits
// survive both ways. Entries -1 and 3 are the nearest ones outside the three that exist.
INSTANTIATE_TEST_SUITE_P(
    Entries, Deleting,
    ::testing::Values(DeleteCase{"theFirst", 0, true, 0x00, 0x01}, DeleteCase{"restoredKeepsItsRange", 1, false, 0x07, 0x06},
                      DeleteCase{"deletedKeepsItsRange", 2, true, 0x04, 0x05},
                      DeleteCase{"deletedAgain", 1, true, 0x01, 0x01}, DeleteCase{"beforeTheFirst", -1, true, 0, {}},
                      DeleteCase{"pastTheLast", 3, true, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SaveCase {
    const char* name;
    int records;  // -1: a set without segmentation; else that many words recorded
    SampleMode mode;
    // For Modify the entry to change; for Add the place the new entry takes, with the entry there
    // and those behind it moving back by one.
    std::int32_t p;
    bool boxesWritten;  // the sample's boxes go into the segmentation files
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SavingASample : public CollectionFiles, public ::testing::TestWithParam<SaveCase> {};

// The expected folder is worked out here from the old bytes and the rules of the format, then
// compared as a whole. After that the buffers, the decoded word and its boxes are checked, and two
// more writes are made on the same open collection.
TEST_P(SavingASample, AppendsItsRecordAndBoxesRewritesTheRestAndTheBuffersTakeThemOver) {
    const SaveCase& t = GetParam();
    if (t.records < 0) Plain(*this);
    else Write("TestWord.IDX", t.records);
    Collection c;
    ASSERT_FALSE(Open(c).error);
    const std::map<std::string, Bytes> before = Files();
    const bool add = t.mode == SampleMode::Add;
    const auto sample = Sample();
    const SgmWord block = SampleBlock();
    // The boxes are given every time: where the word needs none they are left out.
    ASSERT_FALSE(c.SaveSample(t.mode, t.p, add ? kNewOsw : 0, *sample, &block));

    std::map<std::string, Bytes> expected = before;
    // Appended at the end, the new record starts at the old size of the data file, and that size
    // is the offset its entry must carry.
    const auto oldDat = static_cast<std::int32_t>(bytes.dat.size());
    // A modified sample is appended as well: the old record keeps its bytes in the data file and
    // merely loses the entry that pointed at it.
    expected[Name(set.datPath)] = Cat({bytes.dat, SampleRecord()});
    std::vector<IdxStruct> entries = bytes.entries;
    if (add) {
        // Adding at 1 raises the numbers of the last two entries by one, and the new entry takes
        // number 1. The numbers have to be raised before the insertion, or the new entry would be
        // counted too.
        for (std::size_t i = static_cast<std::size_t>(t.p); i < entries.size(); ++i) ++entries[i].idxNumber;
        // State 0x02 is range code 1 in the bits above the deleted mark, with the mark clear.
        entries.insert(entries.begin() + t.p, IdxStruct{0x02, kNewOsw, t.p, oldDat});
    } else {
        // Only the offset changes; the state, the number and the osw value of a modified entry
        // stay, even though the call passes 0 for the osw.
        entries[static_cast<std::size_t>(t.p)].datOffset = oldDat;
    }
    expected[Name(set.idxPath)] = IdxBytes(entries);
    for (const std::string* path : {&set.idxPath, &set.datPath}) expected[Name(*path) + ".bak"] = before.at(Name(*path));
    if (t.boxesWritten) {
        // As with the data file, the new block begins at the old end of the SGM file.
        const auto oldSgm = static_cast<std::int32_t>(sgm.size());
        expected[Name(set.sgmPath)] = Cat({sgm, SgmWordBytes(kSampleBoxes)});
        // Cut down to the recorded words, because the inserted number has to line up with the
        // offset inserted at the same place.
        std::vector<std::int32_t> at = offsets, numbers(osw.begin(), osw.begin() + t.records);
        if (add) {
            at.insert(at.begin() + t.p, oldSgm);
            numbers.insert(numbers.begin() + t.p, kNewOsw);
        } else {
            at[static_cast<std::size_t>(t.p)] = oldSgm;
        }
        expected[Name(set.sdxPath)] = SdxBytes(at, numbers);
        for (const std::string* path : {&set.sdxPath, &set.sgmPath})
            expected[Name(*path) + ".bak"] = before.at(Name(*path));
    }
    const std::map<std::string, Bytes> files = Files();
    EXPECT_EQ(files, expected);

    // The buffers hold the files as written.
    EXPECT_EQ(Bytes(c.IdxBuffer(), c.IdxBuffer() + c.IdxSize()), files.at(Name(set.idxPath)));
    EXPECT_EQ(Bytes(c.DatBuffer(), c.DatBuffer() + c.DatSize()), files.at(Name(set.datPath)));
    EXPECT_EQ(c.EntryCount(), add ? 4 : 3);
    // The blocks are held in memory only for a complete set, so there is nothing to compare while
    // recording.
    if (c.SegLoaded()) {
        EXPECT_EQ(Bytes(c.SgmBuffer(), c.SgmBuffer() + c.SgmSize()), files.at(Name(set.sgmPath)));
    }
    if (t.records >= 0) {
        // A record is added only by a new entry in front of recorded words: 2 becomes 3 when
        // adding at 1, but stays 2 when adding at 2 or when modifying.
        EXPECT_EQ(c.SdxCount(), t.records + (t.boxesWritten && add ? 1 : 0));
    }
    const IdxStruct saved = *c.Entry(t.p);
    auto word = std::make_unique<CurrentWord>();
    ASSERT_EQ(c.Decode(saved, *word), DatFile::Decode::Ok);
    EXPECT_EQ(std::string(word->content, word->content + word->contentLength), Gbk("新字"));
    EXPECT_EQ(word->strokeCount, 2);
    if (t.boxesWritten) {
        // The word's number is counted from one here and in ReadWord, while Entry counts from
        // zero.
        const StoredBoxes stored = c.BoxesOf(saved, t.p + 1, 2, 2);
        EXPECT_FALSE(stored.error) << stored.error->text;
        EXPECT_EQ(Rows(stored.word.characters), Rows(block.characters));
    }
    // What the next write checks the files against is what this one wrote.
    EXPECT_FALSE(c.SetDeleted(0, true));
    EXPECT_FALSE(c.SaveSample(SampleMode::Modify, t.p, 0, *sample, &block));
}

// The boxes are written exactly where p is smaller than the number of recorded words. With two
// recorded, adding at 1 needs them to keep the records in line with the entries, and adding at 2
// does not, as that word is recorded later.
INSTANTIATE_TEST_SUITE_P(
    Sets, SavingASample,
    ::testing::Values(SaveCase{"modifyWithoutSegmentation", -1, SampleMode::Modify, 1, false},
                      SaveCase{"addWithoutSegmentation", -1, SampleMode::Add, 1, false},
                      SaveCase{"modifyARecordedWord", 2, SampleMode::Modify, 0, true},
                      SaveCase{"modifyAWordNotRecordedYet", 2, SampleMode::Modify, 2, false},
                      SaveCase{"addInFrontOfARecordedWord", 2, SampleMode::Add, 1, true},
                      SaveCase{"addInFrontOfAWordNotRecordedYet", 2, SampleMode::Add, 2, false},
                      SaveCase{"modifyInACompleteSet", 3, SampleMode::Modify, 1, true},
                      SaveCase{"addToACompleteSet", 3, SampleMode::Add, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

enum class SegWrite { Append, Replace };

struct SegmentationCase {
    const char* name;
    int records;
    SegWrite write;
    // For Append it must equal `records`, since a record can only be added for the first word that
    // has none: with 2 recorded that is word 2, osw 102.
    std::int32_t k;  // the record replaced; Append records the next word
};

void PrintTo(const SegmentationCase& c, std::ostream* os) { *os << c.name; }

class RecordingBoxes : public CollectionFiles, public ::testing::TestWithParam<SegmentationCase> {};

// Both ways put the block at the end of the SGM file. Appending adds an offset to the SDX file,
// replacing redirects an existing one, and the index and data files must stay as they were.
TEST_P(RecordingBoxes, AppendTheBlockAndPointTheWordsRecordAtIt) {
    const SegmentationCase& t = GetParam();
    Write("TestWord.IDX", t.records);
    Collection c;
    ASSERT_FALSE(Open(c).error);
    const std::map<std::string, Bytes> before = Files();
    const bool append = t.write == SegWrite::Append;
    const SgmWord block = SampleBlock();
    ASSERT_FALSE(append ? c.AppendSegmentation(osw[static_cast<std::size_t>(t.k)], block)
                        : c.ReplaceSegmentation(t.k, block));

    std::map<std::string, Bytes> expected = before;
    // The block of a replaced word is not removed; it stays in the file with no record pointing at
    // it.
    expected[Name(set.sgmPath)] = Cat({sgm, SgmWordBytes(kSampleBoxes)});
    std::vector<std::int32_t> at = offsets;
    if (append) {
        // No backups are expected on this path, as both files only grow by the new record and its
        // block.
        at.push_back(static_cast<std::int32_t>(sgm.size()));
    } else {
        at[static_cast<std::size_t>(t.k)] = static_cast<std::int32_t>(sgm.size());
        // Rewritten: the files as they were are kept.
        expected[Name(set.sdxPath) + ".bak"] = before.at(Name(set.sdxPath));
        expected[Name(set.sgmPath) + ".bak"] = sgm;
    }
    expected[Name(set.sdxPath)] = SdxBytes(at, osw);
    const std::map<std::string, Bytes> files = Files();
    EXPECT_EQ(files, expected);

    EXPECT_EQ(c.SdxCount(), static_cast<std::int32_t>(at.size()));
    const IdxStruct entry = *c.Entry(t.k);
    // The record is found through the index entry, which shows that the appended osw number
    // matches the one in the index.
    EXPECT_TRUE(c.HasRecord(entry));
    const StoredBoxes stored = c.BoxesOf(entry, t.k + 1, 2, 2);
    EXPECT_FALSE(stored.error) << stored.error->text;
    EXPECT_EQ(Rows(stored.word.characters), Rows(block.characters));
    if (c.SegLoaded()) {
        EXPECT_EQ(Bytes(c.SgmBuffer(), c.SgmBuffer() + c.SgmSize()), files.at(Name(set.sgmPath)));
    }
    // The next write finds the files as this one left them.
    EXPECT_FALSE(c.ReplaceSegmentation(t.k, SampleBlock())) << "again";
}

INSTANTIATE_TEST_SUITE_P(Sets, RecordingBoxes,
                         ::testing::Values(SegmentationCase{"appendTheNextWord", 2, SegWrite::Append, 2},
                                           SegmentationCase{"replaceWhileRecording", 2, SegWrite::Replace, 0},
                                           SegmentationCase{"replaceInACompleteSet", 3, SegWrite::Replace, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write refused before it begins: every file as it was, and the buffers too.
struct RefusedWrite {
    const char* name;
    void (*arrange)(CollectionFiles&);
    OpenMode mode;
    // Takes only the open collection, so the callback must be a lambda without captures; it makes
    // its sample and boxes itself.
    std::optional<Error> (*write)(Collection&);
    ErrorCode code;
};

void PrintTo(const RefusedWrite& c, std::ostream* os) { *os << c.name; }

class Refusing : public CollectionFiles, public ::testing::TestWithParam<RefusedWrite> {};

// The open has to succeed first, which puts the refusal on the write alone. The counts and the
// size of the data buffer are checked besides the files, since a write that failed late could
// already have changed them.
TEST_P(Refusing, WritesNothing) {
    const RefusedWrite& t = GetParam();
    t.arrange(*this);
    Collection c;
    ASSERT_FALSE(Open(c, t.mode).error);
    const std::map<std::string, Bytes> before = Files();
    // Read from the open collection because the rows differ: a damaged SDX file, for one, reports
    // a count without being usable.
    const std::int32_t records = c.SdxCount();
    const std::optional<Error> error = t.write(c);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, t.code) << error->text;
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(c.EntryCount(), 3);
    EXPECT_EQ(c.DatSize(), static_cast<std::int32_t>(bytes.dat.size()));
    EXPECT_EQ(c.SdxCount(), records);
}

void Complete(CollectionFiles& f) { f.Write("TestWord.IDX", 3); }

// A negative `boxes` means that no block is passed at all; otherwise it is the number of boxes
// given, at most two.
std::optional<Error> Save(Collection& c, SampleMode mode, std::int32_t p, std::int32_t osw, int boxes) {
    // Without the lower bound a negative number would turn into a huge unsigned size, and
    // SampleBlock would read far outside its table.
    const SgmWord block = SampleBlock(static_cast<std::size_t>(std::max(boxes, 0)));
    // The temporary sample lives until the end of this full expression, so it is still there while
    // SaveSample runs.
    return c.SaveSample(mode, p, osw, *Sample(), boxes < 0 ? nullptr : &block);
}

// In a Recording set only words 0 and 1 have records, which is why replacing word 2 is refused
// although the index has that entry. The Plain rows pass -1 for the boxes, so the missing boxes
// cannot be the reason for their refusal.
const RefusedWrite kRefusedWrites[] = {
    {"aRecordedWordWithoutItsBoxes", Recording, OpenMode::Interactive,
     [](Collection& c) { return Save(c, SampleMode::Modify, 0, 0, -1); }, ErrorCode::BoxesNeeded},
    {"boxesForFewerCharacters", Recording, OpenMode::Interactive,
     [](Collection& c) { return Save(c, SampleMode::Add, 1, kNewOsw, 1); }, ErrorCode::BoxesNeeded},
    {"aSampleWhereTheSegmentationIsNotOpen",
     [](CollectionFiles& f) {
         Recording(f);
         WriteFile(f.set.sdxPath, SdxBytes({0}, {}, 2));  // damaged: opened without it
     },
     OpenMode::Interactive, [](Collection& c) { return Save(c, SampleMode::Add, 0, kNewOsw, 2); },
     ErrorCode::SegmentationNotOpen},
    {"aTextTooLong", Plain, OpenMode::Interactive,
     [](Collection& c) {
         const auto sample = Sample();
         // Only the length is raised, one byte over the limit; the text itself is not that long.
         // The refusal has to come from the length, before anything is copied by it.
         sample->contentLength = kMaxContentBytes + 1;
         return c.SaveSample(SampleMode::Modify, 0, 0, *sample);
     },
     ErrorCode::ContentTooLong},
    {"aSampleOfNoEntry", Plain, OpenMode::Interactive, [](Collection& c) { return Save(c, SampleMode::Modify, 3, 0, -1); },
     ErrorCode::NoSuchEntry},
    {"aSampleInFrontOfNoEntry", Plain, OpenMode::Interactive,
     [](Collection& c) { return Save(c, SampleMode::Add, -1, kNewOsw, -1); }, ErrorCode::NoSuchEntry},
    {"aNewEntryWithoutItsOswNumber", Plain, OpenMode::Interactive,
     [](Collection& c) { return Save(c, SampleMode::Add, 0, -1, -1); }, ErrorCode::OswMissing},
    {"aSampleReadOnly", Plain, OpenMode::ReadOnly, [](Collection& c) { return Save(c, SampleMode::Modify, 0, 0, -1); },
     ErrorCode::ReadOnly},
    {"appendToACompleteSet", Complete, OpenMode::Interactive,
     [](Collection& c) { return c.AppendSegmentation(7, SampleBlock()); }, ErrorCode::SaveCannotOpen},
    {"appendWithoutSegmentation", Plain, OpenMode::Interactive,
     [](Collection& c) { return c.AppendSegmentation(7, SampleBlock()); }, ErrorCode::SaveCannotOpen},
    {"appendReadOnly", Recording, OpenMode::ReadOnly, [](Collection& c) { return c.AppendSegmentation(7, SampleBlock()); },
     ErrorCode::ReadOnly},
    {"replaceAWordNotRecorded", Recording, OpenMode::Interactive,
     [](Collection& c) { return c.ReplaceSegmentation(2, SampleBlock()); }, ErrorCode::NoSuchEntry},
    {"replaceBeforeTheFirst", Complete, OpenMode::Interactive,
     [](Collection& c) { return c.ReplaceSegmentation(-1, SampleBlock()); }, ErrorCode::NoSuchEntry},
    {"replaceWithoutSegmentation", Plain, OpenMode::Interactive,
     [](Collection& c) { return c.ReplaceSegmentation(0, SampleBlock()); }, ErrorCode::SaveCannotOpen},
    {"replaceReadOnly", Complete, OpenMode::ReadOnly, [](Collection& c) { return c.ReplaceSegmentation(0, SampleBlock()); },
     ErrorCode::ReadOnly},
};

INSTANTIATE_TEST_SUITE_P(Writes, Refusing, ::testing::ValuesIn(kRefusedWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a file changed behind the collection ----

enum class Write { SetDeleted, SaveSample, Append, Replace };
// The order of these enumerators is used as an index into the name tables of CaseName and into the
// paths of ChangedBehind, so the arrays and the enumerators have to change together.
enum class File { Idx, Dat, Sdx, Sgm };
enum class How { SameSize, Grown, Replaced };

struct ChangedCase {
    Write write;
    File file;
    How how;
};

// Puts the three parts together into names such as deleteIdxSameSize, made of letters only because
// the test framework uses them as part of the test's name.
std::string CaseName(const ChangedCase& c) {
    static const char* const writes[] = {"delete", "sample", "append", "replace"};
    static const char* const files[] = {"Idx", "Dat", "Sdx", "Sgm"};
    static const char* const hows[] = {"SameSize", "Grown", "Replaced"};
    return std::string(writes[static_cast<int>(c.write)]) + files[static_cast<int>(c.file)] +
           hows[static_cast<int>(c.how)];
}

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << CaseName(c); }

// Every file each write touches, changed each way; a change of the same
// size to the segmentation files before their own writes is test_unfinished_change.cpp's.
std::vector<ChangedCase> ChangedCases() {
    // Of the 48 combinations 38 remain: deleting drops six with the segmentation files, and Append
    // and Replace drop two each with a change of the same size.
    std::vector<ChangedCase> out;
    for (const Write w : {Write::SetDeleted, Write::SaveSample, Write::Append, Write::Replace})
        for (const File f : {File::Idx, File::Dat, File::Sdx, File::Sgm})
            for (const How h : {How::SameSize, How::Grown, How::Replaced}) {
                const bool segmentation = f == File::Sdx || f == File::Sgm;
                // Deleting is not tested against the segmentation files, but the data file stays
                // in: its change must stop even a write that only rewrites the index.
                if (w == Write::SetDeleted && segmentation) continue;
                if ((w == Write::Append || w == Write::Replace) && segmentation && h == How::SameSize) continue;
                out.push_back({w, f, h});
            }
    return out;
}

class ChangedBehind : public CollectionFiles, public ::testing::TestWithParam<ChangedCase> {};

// The file is changed while the collection is open, as another program might do despite the lock.
// The write must notice it before touching anything, or it would overwrite that change with what
// its own buffers hold.
TEST_P(ChangedBehind, IsRefusedNamingTheFileAndNothingIsWritten) {
    const ChangedCase& t = GetParam();
    Recording(*this);
    Collection c;
    ASSERT_FALSE(Open(c).error);
    const std::string paths[] = {set.idxPath, set.datPath, set.sdxPath, set.sgmPath};
    const std::string& path = paths[static_cast<int>(t.file)];
    Bytes changed = ReadFile(path);
    switch (t.how) {
        case How::SameSize:
            // Its times move on: far enough that the file system's clock tells them apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // One flipped bit in the last byte keeps the size, so the size alone cannot give the
            // change away.
            changed.back() ^= 0x01;
            WriteFile(path, changed);
            break;
        case How::Grown:
            changed.push_back(0);
            WriteFile(path, changed);
            break;
        case How::Replaced:
            // Another file of the same bytes put at its name.
            WriteFile(path + ".new", changed);
            // The name now leads to a different file with identical bytes and size, so only the
            // file's identity or its times can tell.
            fs::rename(path + ".new", path);
            break;
    }
    // Taken after the change: the other program's version is what must survive the refused write.
    std::map<std::string, Bytes> expected = Files();

    const auto sample = Sample();
    const SgmWord block = SampleBlock();
    std::optional<Error> error;
    switch (t.write) {
        // Each of these writes would be accepted on an unchanged set: words 0 and 1 are recorded,
        // and 102 belongs to word 2, the next to append. The change behind the collection is thus
        // the only ground for refusing.
        case Write::SetDeleted: error = c.SetDeleted(0, true); break;
        case Write::SaveSample: error = c.SaveSample(SampleMode::Modify, 0, 0, *sample, &block); break;
        case Write::Append: error = c.AppendSegmentation(102, block); break;
        case Write::Replace: error = c.ReplaceSegmentation(1, block); break;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::FileChanged) << error->text;
    EXPECT_NE(error->text.find(path), std::string::npos) << error->text;
    EXPECT_EQ(Files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedBehind, ::testing::ValuesIn(ChangedCases()),
                         [](const auto& info) { return CaseName(info.param); });

// ---- a word as it is shown ----

struct ShownCase {
    const char* name;
    int records;                // of the words, from the first
    std::vector<SgmBox> block;  // the last word's stored boxes; none: RecordedBoxes(2)
    bool cutRecord;             // the last word's record cut short
    std::optional<ErrorCode> error;
    bool recordShown;
    // Boxes from this one on must come back empty, with a zero rectangle and no strokes, but still
    // with their character's place and code.
    std::size_t boxesShown;  // the first boxes shown with the record's rectangle and strokes
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownWords : public CollectionFiles, public ::testing::TestWithParam<ShownCase> {};

// Entry 2 is read from files whose last block or last record may be spoilt. A bad record refuses
// the word; a bad block only costs boxes, and the word is still shown with an error beside it.
TEST_P(ShownWords, CarryTheirCharactersAndTheStoredBoxesThatFitThem) {
    const ShownCase& t = GetParam();
    Write("TestWord.IDX", t.records);
    const std::vector<SgmBox> stored = t.block.empty() ? RecordedBoxes(2) : t.block;
    if (t.records == 3) {
        // Cuts the blocks in front of the last one and puts the row's own there. It is the last
        // block and starts at the same offset, so the SDX file already written still fits.
        sgm.resize(static_cast<std::size_t>(offsets[2]));
        WriteFile(set.sgmPath, Cat({sgm, SgmWordBytes(stored)}));
    }
    // Three bytes off the end damage only the last record; the offsets in the index stay valid, so
    // the open itself succeeds.
    if (t.cutRecord) WriteFile(set.datPath, Bytes(bytes.dat.begin(), bytes.dat.end() - 3));
    Collection c;
    ASSERT_FALSE(Open(c, OpenMode::ReadOnly).error);

    auto word = std::make_unique<CurrentWord>();
    const ShownWord shown = c.ReadWord(*c.Entry(2), 3, *word);
    EXPECT_EQ(shown.refused, t.cutRecord);
    EXPECT_EQ(shown.recordShown, t.recordShown);
    ASSERT_EQ(shown.error.has_value(), t.error.has_value()) << (shown.error ? shown.error->text : "");
    if (t.error) {
        EXPECT_EQ(shown.error->code, *t.error);
    }
    // A refused word has no boxes to compare.
    if (t.cutRecord) return;

    // One box per character, each with its code; the stored ones as stored.
    const std::string gbk = Gbk("中国");
    // The number of boxes follows the text and not the stored block, so it is two even where the
    // block has a single character or the word has no record.
    ASSERT_EQ(shown.boxes.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const ShownBox& b = shown.boxes[k];
        EXPECT_EQ(b.charIndex, static_cast<std::int32_t>(k));
        // The first GBK byte is the low one: D6 D0 for the first character gives 0xD0D6. The casts
        // keep bytes above 0x7F from being extended with their sign.
        EXPECT_EQ(b.charCode, static_cast<std::uint8_t>(gbk[2 * k]) | static_cast<std::uint8_t>(gbk[2 * k + 1]) << 8);
        const SgmBox empty{0, 0, 0, 0, 0, {}};
        // A stored box is read only below boxesShown, so a block with fewer boxes than characters
        // is not indexed past its end.
        const SgmBox& s = k < t.boxesShown ? stored[k] : empty;
        // The block stores top, bottom, left, right and the rectangle is compared as left, top,
        // right, bottom: 5, 20, 45, 100 becomes 45, 5, 100, 20.
        EXPECT_EQ((std::vector<std::int32_t>{b.rect.left, b.rect.top, b.rect.right, b.rect.bottom}),
                  (std::vector<std::int32_t>{s.left, s.top, s.right, s.bottom}))
            << "box " << k;
        EXPECT_EQ(b.strokes, s.strokes) << "box " << k;
    }
}

// Identical to the first box that word 2 really has, so in the rows using it the fault lies in
// what follows or is missing.
const SgmBox kFirst{0, 5, 20, 5, 20, {0}};

// The word has strokes 0 to 2, so 3 is one it lacks. Reading stops at the first bad box: a fault
// in the second leaves one box shown, and a stroke listed twice in the first leaves none, although
// the second is sound. A wrong number of characters drops all of them, as no box can then be
// matched with certainty.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ShownWords,
    ::testing::Values(
        ShownCase{"asStored", 3, {}, false, {}, true, 2},
        ShownCase{"aStrokeTheWordLacks", 3, {kFirst, {1, 5, 20, 45, 100, {1, 3}}}, false, ErrorCode::SgmDamaged, true, 1},
        ShownCase{"aNegativeStroke", 3, {kFirst, {1, 5, 20, 45, 100, {-1}}}, false, ErrorCode::SgmDamaged, true, 1},
        ShownCase{"aStrokeTwiceInOneBox", 3, {{0, 5, 20, 5, 20, {0, 0}}, {1, 5, 20, 45, 100, {1}}}, false,
                  ErrorCode::SgmDamaged, true, 0},
        ShownCase{"fewerCharactersThanTheWord", 3, {kFirst}, false, ErrorCode::SgmCountMismatch, true, 0},
        ShownCase{"aCharacterOutOfPlace", 3, {kFirst, {5, 5, 20, 45, 100, {1}}}, false, ErrorCode::SgmIndexMismatch,
                  true, 1},
        ShownCase{"aWordNotRecordedYet", 2, {}, false, {}, false, 0},
        ShownCase{"aRecordCutShort", 3, {}, true, ErrorCode::RecordTruncated, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko::test
