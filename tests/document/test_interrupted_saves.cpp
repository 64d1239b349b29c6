// A save of segmentation cut short, by a kill or a full disk: the record count
// is the commit point, so whatever lies past it is cut off at the next open
// and recording goes on from the count.

#include <gtest/gtest.h>

#include <filesystem>

#include "DocFixture.h"
#include "FileSizeLimit.h"
#include "formats/SdxFile.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

class Interrupted : public DocFixture {
protected:
    // Three words of two strokes each, and the boxes that record them.
    std::vector<WordRecord> Words() const {
        return {StrokesAt("我们", {{10, 10}, {60, 10}}), StrokesAt("中国", {{10, 20}, {60, 20}}),
                StrokesAt("人民", {{10, 30}, {60, 30}}), StrokesAt("大", {{10, 40}})};
    }
    void OpenRecording(bool create) {
        ui.ExpectChoice(dir / "Word.IDX");
        if (create) ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
        doc->OnCommand(ID_OPEN_IDX);
        ui.VerifyAndClear();
        ASSERT_TRUE(doc->GetCollection().SegFilesOpen());
        if (!doc->m_bSegmentationState) doc->OnCommand(ID_SEGMENTATION_STATE);
    }
    // Boxes the current word and goes on to the next one, which records it.
    void Record() {
        ASSERT_EQ(doc->DrawNextBox(0, 0, 40, 60), BoxDraw::Drawn);
        ASSERT_EQ(doc->DrawNextBox(50, 0, 90, 60), BoxDraw::Drawn);
        doc->OnCommand(ID_NEXT_WORD);
    }
    void GoTo(int i) {
        while (doc->m_nCurrentIndex < i) {
            doc->OnCommand(ID_SEGMENTATION_STATE);
            doc->OnCommand(ID_NEXT_WORD);
            doc->OnCommand(ID_SEGMENTATION_STATE);
        }
    }
    Bytes Sdx() const { return ReadFile(dir / "Word.SDX"); }
    Bytes Sgm() const { return ReadFile(dir / "Word.SGM"); }
    static Bytes Append(Bytes b, const Bytes& tail) {
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }

    void SetUp() override {
        DocFixture::SetUp();
        Write("Word.IDX", Words());
        // What three uninterrupted saves write, as the reference.
        OpenRecording(true);
        for (int k = 0; k < 3; ++k) Record();
        sdx3 = Sdx();
        sgm3 = Sgm();
        fs::remove(dir / "Word.SDX");
        fs::remove(dir / "Word.SGM");
        // Two committed words.
        OpenRecording(true);
        Record();
        Record();
        sdx2 = Sdx();
        sgm2 = Sgm();
        ASSERT_EQ(sdx2.size(), 4u + 2 * 16);
    }

    Bytes sdx2, sgm2, sdx3, sgm3;
};

struct TearCase {
    const char* name;
    bool sdxTail;  // the third record was written (whole or in part)
    int sdxBytes;  // how much of it
    int sgmBytes;  // how much of the third block; -1 all of it
};

class Torn : public Interrupted, public ::testing::WithParamInterface<TearCase> {};

TEST_P(Torn, TheTailIsCutOffAndRecordingGoesOn) {
    const TearCase& c = GetParam();
    const Bytes third(sgm3.begin() + static_cast<std::ptrdiff_t>(sgm2.size()), sgm3.end());
    const Bytes block = c.sgmBytes < 0 ? third : Bytes(third.begin(), third.begin() + c.sgmBytes);
    const Bytes record(sdx3.begin() + 4 + 32, sdx3.begin() + 4 + 32 + c.sdxBytes);
    doc->CloseFileSet();
    WriteFile(dir / "Word.SGM", Append(sgm2, block));
    WriteFile(dir / "Word.SDX", c.sdxTail ? Append(sdx2, record) : sdx2);

    ui.Expect("上次保存切分时被中断：SDX和SGM文件末尾没有保存完的部分已删除，已保存的2个词组的切分完好无损，"
              "切分将从第3个词组继续记录。");
    OpenRecording(false);
    EXPECT_EQ(doc->GetCollection().SdxCount(), 2);
    EXPECT_EQ(Sdx(), sdx2);
    EXPECT_EQ(Sgm(), sgm2);
    EXPECT_EQ(doc->GetCollection().Segmentation(), SegmentationState::Recording);

    GoTo(2);
    Record();
    EXPECT_EQ(Sdx(), sdx3) << "as if the save had never been interrupted";
    EXPECT_EQ(Sgm(), sgm3);
}

INSTANTIATE_TEST_SUITE_P(Kills, Torn,
                         ::testing::Values(TearCase{"blockHalfWritten", false, 0, 9},
                                           TearCase{"blockWritten", false, 0, -1},
                                           TearCase{"recordHalfWritten", true, 7, -1},
                                           TearCase{"recordWritten", true, 16, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Interrupted, ACommittedSetIsNotTouched) {
    doc->CloseFileSet();
    OpenRecording(false);  // no message
    EXPECT_EQ(Sdx(), sdx2);
    EXPECT_EQ(Sgm(), sgm2);
    EXPECT_TRUE(doc->OpenWarnings().empty());
}

TEST_F(Interrupted, ADiskThatFillsUpMidSaveLosesNothingCommitted) {
    // The third save runs out of room a few bytes into its block.
    GoTo(2);
    ASSERT_EQ(doc->DrawNextBox(0, 0, 40, 60), BoxDraw::Drawn);
    ASSERT_EQ(doc->DrawNextBox(50, 0, 90, 60), BoxDraw::Drawn);
    {
        FileSizeLimit full(static_cast<rlim_t>(sgm2.size() + 5));
        ui.Expect("写入SDX或SGM文件出错，这个词组的切分没有保存！");
        doc->OnCommand(ID_NEXT_WORD);
    }
    ui.VerifyAndClear();
    EXPECT_EQ(doc->m_nCurrentIndex, 2) << "the word stays, with its boxes";
    EXPECT_EQ(Sdx(), sdx2);
    EXPECT_EQ(Sgm(), sgm2) << "what got through is taken back at once";

    // The next open finds nothing to cut, and the word is recorded as if nothing had happened.
    OpenRecording(false);
    EXPECT_TRUE(doc->OpenWarnings().empty());
    GoTo(2);
    Record();
    EXPECT_EQ(Sdx(), sdx3);
    EXPECT_EQ(Sgm(), sgm3);
}

// New boxes for a recorded word whose files cannot be replaced (a folder in
// the way of a backup): the record stays as it was, and the next try works.
TEST_F(Interrupted, AReplacementThatFailsLeavesTheRecordAsItWas) {
    doc->CloseFileSet();
    SgmWord word;
    word.characters = {SgmCharacter{0, 5, 25, 8, 62, {0}}, SgmCharacter{1, 5, 25, 60, 70, {1}}};
    const Bytes block = word.Encode();
    struct Blocked {
        const char* backup;  // the backup that cannot be made
    };
    Bytes sgm = sgm2;
    for (const Blocked& b : {Blocked{"Word.SGM.bak"}, Blocked{"Word.SDX.bak"}}) {
        SCOPED_TRACE(b.backup);
        Collection c;
        const OpenOutcome opened = c.Open({DeriveFileSet(dir / "Word.IDX"), OpenMode::Interactive, false});
        ASSERT_FALSE(opened.error);
        EXPECT_TRUE(opened.warnings.empty());
        ASSERT_EQ(c.SdxCount(), 2);
        fs::remove(dir / b.backup);
        fs::create_directories(fs::path(dir / b.backup) / "keep");
        const std::optional<Error> error = c.ReplaceSegmentation(0, word);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::SegmentationRecordFailed);
        EXPECT_EQ(Sdx(), sdx2) << "record 0 still names its old block";
        EXPECT_EQ(Sgm(), sgm);
        fs::remove_all(dir / b.backup);

        // Tried again, it goes through: the block after what the files hold.
        ASSERT_FALSE(c.ReplaceSegmentation(0, word));
        Bytes sdx = sdx2;
        const Bytes at = LE32(static_cast<std::uint32_t>(sgm.size()));
        std::copy(at.begin(), at.end(), sdx.begin() + SdxRecordAt(0) + kSdxSgmOffsetAt);
        sgm = Append(sgm, block);
        EXPECT_EQ(Sdx(), sdx);
        EXPECT_EQ(Sgm(), sgm);
        EXPECT_EQ(c.SdxCount(), 2);
        c.Close();
        sdx2 = sdx;
    }
    // Opened again, nothing is cut and nothing said; the third word is recorded after the blocks.
    OpenRecording(false);
    EXPECT_TRUE(doc->OpenWarnings().empty());
    EXPECT_EQ(Sgm(), sgm);
    GoTo(2);
    Record();
    EXPECT_EQ(doc->GetCollection().SdxCount(), 3);
}

TEST_F(Interrupted, AnIndexShorterThanItsCountStaysRefused) {
    doc->CloseFileSet();
    WriteFile(dir / "Word.SDX", Cat({LE32(3), Bytes(sdx2.begin() + 4, sdx2.end())}));
    ui.ExpectChoice(dir / "Word.IDX");
    ui.Expect("SDX文件已损坏（记录数与文件长度不符），这套数据的切分不会被记录！");
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->GetCollection().SegFilesOpen());
    EXPECT_EQ(Sgm(), sgm2) << "nothing is cut from a damaged set";
}

// ---- the index file's creation ----

using SdxCreation = DocFixture;

TEST_F(SdxCreation, AnEmptyIndexCountsAsMissing) {
    const auto path = Write("Word.IDX", {StrokesAt("我们", {{10, 10}})});
    WriteFile(dir / "Word.SDX", {});
    ui.ExpectChoice(path);
    ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Cancel);
    ui.Expect("Open or New SDX/SGM File Wrong！");
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_EQ(ReadFile(dir / "Word.SDX"), Bytes{}) << "left as it was found";

    ui.ExpectChoice(path);
    ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_TRUE(doc->GetCollection().SegFilesOpen());
    EXPECT_EQ(doc->GetCollection().SdxCount(), 0);
    EXPECT_EQ(ReadFile(dir / "Word.SDX"), LE32(0));
}

TEST_F(SdxCreation, AFailedCreationLeavesNoFileBehind) {
    const auto path = Write("Word.IDX", {StrokesAt("我们", {{10, 10}})});
    {
        FileSizeLimit noRoom(0);
        ui.ExpectChoice(path);
        ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
        ui.Expect("Open or New SDX/SGM File Wrong！");
        doc->OnCommand(ID_OPEN_IDX);
    }
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_FALSE(fs::exists(dir / "Word.SDX"));
}

}  // namespace
}  // namespace virko::test
