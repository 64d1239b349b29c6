// Adding and modifying samples keep a collection's segmentation true: record
// k of the SDX file stays the record of entry k, and no stored box names
// strokes of another word or of ink that was replaced.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "DocFixture.h"
#include "collection/CollectionReader.h"
#include "collection/Validation.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// One box as it is compared: edges and strokes.
struct Box {
    std::int32_t left, top, right, bottom;
    std::vector<std::int32_t> strokes;
    bool operator==(const Box&) const = default;
};
using Boxes = std::vector<Box>;

std::ostream& operator<<(std::ostream& os, const Box& b) {
    os << "(" << b.left << "," << b.top << "," << b.right << "," << b.bottom << " {";
    for (std::int32_t s : b.strokes) os << s << " ";
    return os << "})";
}

// A two-character word of two strokes, one per character, at a place of its own.
WordRecord TwoStrokes(const std::string& utf8, std::uint16_t at) {
    return MakeWord(Gbk(utf8), {{{at, 10}, {static_cast<std::uint16_t>(at + 8), 30}},
                                {{static_cast<std::uint16_t>(at + 40), 12}, {static_cast<std::uint16_t>(at + 50), 34}}});
}

// Its boxes, fitted to each stroke as a drawn box is.
Boxes BoxesOf(std::uint16_t at) {
    return {{at, 10, at + 9, 31, {0}}, {at + 40, 12, at + 51, 35, {1}}};
}

class SampleSegmentation : public DocFixture {
protected:
    // TestWord.IDX of five words, the first `recorded` of them with their boxes recorded.
    void WriteSet(int recorded) {
        const char* texts[] = {"我们", "中国", "人民", "大家", "学生"};
        std::vector<WordRecord> words;
        for (int i = 0; i < 5; ++i) {
            const auto at = static_cast<std::uint16_t>(10 + 100 * i);
            words.push_back(TwoStrokes(texts[i], at));
            expected[Gbk(texts[i])] = BoxesOf(at);
        }
        index = Write("TestWord.IDX", words, {0, 1, 2, 3, 4});
        Bytes sgm;
        std::vector<std::int32_t> offsets;
        for (int i = 0; i < recorded; ++i) {
            offsets.push_back(static_cast<std::int32_t>(sgm.size()));
            std::vector<SgmBox> boxes;
            for (std::size_t k = 0; k < 2; ++k) {
                const Box& b = expected[Gbk(texts[i])][k];
                boxes.push_back({static_cast<std::int32_t>(k), b.top, b.bottom, b.left, b.right, b.strokes});
            }
            const Bytes block = SgmWordBytes(boxes);
            sgm.insert(sgm.end(), block.begin(), block.end());
        }
        WriteFile(dir / "TestWord.SDX", SdxBytes(offsets, {0, 1, 2, 3, 4}));
        WriteFile(dir / "TestWord.SGM", sgm);
        Open(index);
        ASSERT_TRUE(doc->m_bFileSetOpen);
    }

    // The sample of a new word "新字" at x, written on the pad.
    void WriteSample(std::uint16_t at) {
        const WordRecord w = TwoStrokes("新字", at);
        std::vector<std::vector<Point16>> strokes(w.strokes.begin(), w.strokes.end());
        FillWord(doc->m_newSample, strokes);
        expected[Gbk("新字")] = BoxesOf(at);
    }

    // Its boxes drawn over the sample as the pad's box view would, and the block.
    SgmWord BoxTheSample() {
        EXPECT_TRUE(doc->BeginSampleBoxes(Gbk("新字")));
        EXPECT_EQ(doc->DrawNextBox(0, 0, static_cast<std::int32_t>(doc->m_newSample.strokes[0].points[1].x) + 1, 60),
                  BoxDraw::Drawn);
        const std::int32_t x = doc->m_newSample.strokes[1].points[0].x;
        EXPECT_EQ(doc->DrawNextBox(x, 0, x + 15, 60), BoxDraw::Drawn);
        EXPECT_TRUE(doc->CheckBoxesForRecording());
        const SgmWord block = doc->Boxes().ToBlock();
        doc->EndSampleBoxes();
        return block;
    }

    // Every entry's stored boxes, read from the files, by the entry's text;
    // `recorded` entries are to have them, the rest none. And validate finds nothing.
    void ExpectEveryWordKeepsItsOwnBoxes(std::int64_t recorded) {
        const CollectionShape shape = CollectionShape::Measure(index);
        CollectionReader reader(shape);
        ASSERT_TRUE(reader.Begin(0, shape.entries));
        EntryRead e;
        std::int64_t seen = 0, withBoxes = 0;
        while (reader.Next(e)) {
            ++seen;
            ASSERT_EQ(e.record, EntryRead::Record::Ok);
            const std::string text(reinterpret_cast<const char*>(e.word->content), e.word->contentLength);
            if (!e.Groups()) {
                EXPECT_GE(e.entry, recorded) << "entry " << e.entry << " lost its boxes";
                continue;
            }
            ++withBoxes;
            Boxes got;
            for (const SgmCharacter& c : e.parsed.characters) got.push_back({c.left, c.top, c.right, c.bottom, c.strokes});
            EXPECT_EQ(got, expected[text]) << "entry " << e.entry;
        }
        EXPECT_EQ(withBoxes, recorded);
        std::vector<std::string> findings;
        ValidateCollection(index, {}, [&](const Finding& f) { findings.push_back(f.check + (": " + f.message)); });
        EXPECT_TRUE(findings.empty()) << findings.front();
    }

    std::string index;
    std::map<std::string, Boxes> expected;
};

// Where an Add goes, and what it asks of the segmentation.
struct AddCase {
    const char* name;
    int recorded;    // records before
    int at;          // the entry the new one goes in front of
    bool needsBoxes;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddKeepsSegmentation : public SampleSegmentation, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddKeepsSegmentation, EveryWordShowsItsOwnBoxes) {
    const AddCase& c = GetParam();
    WriteSet(c.recorded);
    EXPECT_EQ(doc->GetCollection().Segmentation(),
              c.recorded == 5 ? SegmentationState::Complete : SegmentationState::Recording);
    WriteSample(300);
    ASSERT_EQ(doc->GetCollection().BoxesForSample(SampleMode::Add, c.at).needed, c.needsBoxes);
    if (c.needsBoxes) {
        // Without its boxes the word is not saved: nothing written.
        const Bytes sdx = ReadFile(dir / "TestWord.SDX");
        const auto refused = doc->SaveSample(SampleMode::Add, c.at, 9, Gbk("新字"));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, ErrorCode::BoxesNeeded);
        EXPECT_EQ(ReadFile(dir / "TestWord.SDX"), sdx);
        EXPECT_FALSE(fs::exists(dir / "TestWord.IDX.bak"));
        const SgmWord block = BoxTheSample();
        ASSERT_FALSE(doc->SaveSample(SampleMode::Add, c.at, 9, Gbk("新字"), &block));
    } else {
        ASSERT_FALSE(doc->SaveSample(SampleMode::Add, c.at, 9, Gbk("新字")));
    }
    EXPECT_EQ(doc->GetCollection().SdxCount(), c.recorded + (c.needsBoxes ? 1 : 0));
    ExpectEveryWordKeepsItsOwnBoxes(c.recorded + (c.needsBoxes ? 1 : 0));
    // Opened again, a complete set is complete still and shows the new word's boxes.
    Open(index);
    if (c.recorded == 5) {
        EXPECT_EQ(doc->GetCollection().Segmentation(), SegmentationState::Complete);
        ASSERT_TRUE(doc->GoToEntry(c.at));
        EXPECT_EQ(doc->Boxes().m_pSegAreas[1].left, 340);
        EXPECT_FALSE(doc->WordError());
    }
}

INSTANTIATE_TEST_SUITE_P(
    InASet, AddKeepsSegmentation,
    ::testing::Values(AddCase{"RecordingAtTheFirstWord", 3, 0, true}, AddCase{"RecordingInTheMiddle", 3, 1, true},
                      AddCase{"RecordingAfterTheLastRecordedWord", 3, 3, false},
                      AddCase{"RecordingBehindTheUnrecorded", 3, 4, false},
                      AddCase{"CompleteAtTheFirstWord", 5, 0, true}, AddCase{"CompleteInTheMiddle", 5, 2, true},
                      AddCase{"CompleteInFrontOfTheLastWord", 5, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleSegmentation, ModifyOfARecordedWordPointsItsRecordAtItsNewBoxes) {
    WriteSet(3);
    WriteSample(300);
    ASSERT_TRUE(doc->GetCollection().BoxesForSample(SampleMode::Modify, 1).needed);
    const SgmWord block = BoxTheSample();
    const Bytes sgm = ReadFile(dir / "TestWord.SGM");
    // Modify keeps the record's own text: the new ink of "中国" is "中国" still.
    expected[Gbk("中国")] = expected[Gbk("新字")];
    ASSERT_FALSE(doc->SaveSample(SampleMode::Modify, 1, -1, Gbk("中国"), &block));
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM.bak"), sgm);
    EXPECT_GT(ReadFile(dir / "TestWord.SGM").size(), sgm.size()) << "a new block at the end; the old one stays";
    EXPECT_TRUE(fs::exists(dir / "TestWord.SDX.bak"));
    EXPECT_EQ(doc->GetCollection().SdxCount(), 3);
    ExpectEveryWordKeepsItsOwnBoxes(3);
}

TEST_F(SampleSegmentation, ModifyOfAWordWithoutARecordWritesNoSegmentation) {
    WriteSet(3);
    WriteSample(300);
    const Bytes sdx = ReadFile(dir / "TestWord.SDX"), sgm = ReadFile(dir / "TestWord.SGM");
    ASSERT_FALSE(doc->GetCollection().BoxesForSample(SampleMode::Modify, 4).needed);
    ASSERT_FALSE(doc->SaveSample(SampleMode::Modify, 4, -1, Gbk("学生")));
    EXPECT_EQ(ReadFile(dir / "TestWord.SDX"), sdx);
    EXPECT_EQ(ReadFile(dir / "TestWord.SGM"), sgm);
    ExpectEveryWordKeepsItsOwnBoxes(3);
}

TEST_F(SampleSegmentation, BoxingASampleAndGivingItUpChangesNothing) {
    WriteSet(5);
    doc->GoToEntry(2);
    const auto before = doc->Boxes().Snapshot();
    const CurrentWord word = doc->m_currentWord;
    const bool segmentation = doc->m_bSegmentationState;
    WriteSample(300);
    const int replays = seen->Count(kWordChanged | kCollectionChanged | kDisplayChanged);
    ASSERT_TRUE(doc->BeginSampleBoxes(Gbk("新字")));
    EXPECT_TRUE(doc->m_bSegmentationState) << "the sample is boxed in segmentation state";
    EXPECT_EQ(doc->m_currentWord.strokes[0].points[0].x, 300);
    EXPECT_EQ(doc->Boxes().m_nCharCount, 2);
    EXPECT_EQ(seen->Count(kWordChanged | kCollectionChanged | kDisplayChanged), replays) << "no replay starts for it";
    doc->DrawNextBox(0, 0, 320, 60);
    doc->EndSampleBoxes();
    EXPECT_EQ(doc->Boxes().Snapshot(), before);
    EXPECT_EQ(doc->m_currentWord.strokes[0].points[0].x, word.strokes[0].points[0].x);
    EXPECT_EQ(doc->m_bSegmentationState, segmentation);
    ExpectEveryWordKeepsItsOwnBoxes(5);
    EXPECT_FALSE(fs::exists(dir / "TestWord.SDX.bak")) << "nothing was written";
}

TEST_F(SampleSegmentation, ASetWhoseSegmentationIsNotOpenRefusesSamplesThatWouldShiftIt) {
    WriteSet(3);
    doc->CloseFileSet();  // its lock given up
    // TestWord.IDX opened without its segmentation files, as no window opens it.
    FileSet plain = DeriveFileSet(index);
    plain.hasSegmentation = false;
    Collection c;
    ASSERT_FALSE(c.Open({plain, OpenMode::Interactive}).error);
    ASSERT_EQ(c.Segmentation(), SegmentationState::None);
    ASSERT_FALSE(c.IsReadOnly());
    WriteSample(300);
    SetContent(doc->m_newSample, "新字");
    const auto before = ReadFile(index);
    const auto refusal = c.SaveSample(SampleMode::Add, 0, 9, doc->m_newSample);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, ErrorCode::SegmentationNotOpen);
    EXPECT_EQ(ReadFile(index), before);
}

// ---- a neighbour that cannot be opened ----

// What stands at the next collection of TestWord.IDX, Tes00001.IDX.
struct BrokenNeighbourCase {
    const char* name;
    void (*write)(const std::string& idx, const std::string& dat);
};

void PrintTo(const BrokenNeighbourCase& c, std::ostream* os) { *os << c.name; }

class BrokenNeighbour : public SampleSegmentation, public ::testing::WithParamInterface<BrokenNeighbourCase> {};

// The set stays open as it was: complete, locked, at the word shown with the
// boxes being edited on it, and a Modify of a recorded word is saved with its boxes.
TEST_P(BrokenNeighbour, LeavesTheCompleteSetAsItWas) {
    WriteSet(5);
    GetParam().write(dir / "Tes00001.IDX", dir / "Tes00001.DAT");
    doc->OnCommand(ID_SEGMENTATION_STATE);
    ASSERT_TRUE(doc->GoToEntry(2));
    ASSERT_TRUE(doc->ShowsRecordedBoxes());
    ASSERT_TRUE(doc->TakeUpStoredBoxes());
    ASSERT_TRUE(doc->MoveBoxEdge(0, 225, 20));  // box 0 of 人民, (210, 10, 219, 31): its right edge, unrecorded
    const BoxSnapshot boxes = doc->Boxes().Snapshot();
    ASSERT_EQ(boxes.boxes[0].rect.right, 225);
    const std::size_t told = seen->changes.size();

    ui.Expect("打开下一套数据出错！");
    doc->OpenNeighbourCollection(+1);
    ui.VerifyAndClear();
    const Collection& c = doc->GetCollection();
    EXPECT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(c.IdxPath(), index);
    EXPECT_EQ(c.Segmentation(), SegmentationState::Complete);
    EXPECT_TRUE(c.SegLoaded());
    EXPECT_FALSE(c.IsReadOnly());
    EXPECT_TRUE(doc->m_bSegmentationState);
    EXPECT_EQ(doc->m_nCurrentIndex, 2);
    EXPECT_TRUE(doc->ShowsEntry(2));
    EXPECT_TRUE(doc->ShowsRecordedBoxes());
    EXPECT_EQ(doc->Boxes().Snapshot(), boxes);
    EXPECT_EQ(seen->changes.size(), told) << "nothing changed to tell of";
    // Its lock is held still: another window would show it read-only.
    {
        Collection other;
        ASSERT_FALSE(other.Open({DeriveFileSet(index), OpenMode::Interactive}).error);
        EXPECT_TRUE(other.IsReadOnly());
    }

    WriteSample(300);
    ASSERT_TRUE(c.BoxesForSample(SampleMode::Modify, 1).needed);
    const SgmWord block = BoxTheSample();
    EXPECT_EQ(doc->Boxes().Snapshot(), boxes) << "the word's boxes back after the sample's";
    expected[Gbk("中国")] = expected[Gbk("新字")];
    ASSERT_FALSE(doc->SaveSample(SampleMode::Modify, 1, -1, Gbk("中国"), &block));
    EXPECT_EQ(c.SdxCount(), 5);
    ExpectEveryWordKeepsItsOwnBoxes(5);
}

INSTANTIATE_TEST_SUITE_P(
    NextCollection, BrokenNeighbour,
    ::testing::Values(
        BrokenNeighbourCase{"Missing", [](const std::string&, const std::string&) {}},
        BrokenNeighbourCase{"IndexTooShort",
                            [](const std::string& idx, const std::string& dat) {
                                WriteFile(idx, {1, 0});
                                WriteFile(dat, {});
                            }},
        BrokenNeighbourCase{"DataMissing",
                            [](const std::string& idx, const std::string&) {
                                const test::CollectionBytes c = BuildCollection({Word("中")});
                                WriteFile(idx, c.idx);
                            }},
        BrokenNeighbourCase{"IndexIsAFolder",
                            [](const std::string& idx, const std::string& dat) {
                                fs::create_directory(idx);
                                WriteFile(dat, {});
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko::test
