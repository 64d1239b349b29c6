// Previous and next word, the segmentation checks on the way to the next word,
// and switching to the neighbour collection.

#include <gtest/gtest.h>

#include <filesystem>

#include "DocFixture.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// Drives the document through its commands and compares its state, the recorded segmentation files
// and the changes its observer saw. Each message is queued with its answer before the command that
// raises it, so a test fixes both the wording and the order of the questions. The segmentation
// tests start in OpenRecording, draw boxes with DrawBox and leave the word with the next-word
// command, which runs the checks and records; Sdx and Sgm then read back the bytes on disk. The
// later tests step to a neighbour collection, whose name is derived from the open one's.
class Navigation : public DocFixture {
protected:
    // Draws the next box as the mouse would: snapped to the strokes it touches, confirmed.
    void DrawBox(CRect r) { ASSERT_EQ(doc->DrawNextBox(r.left, r.top, r.right, r.bottom), BoxDraw::Drawn); }
    // Leaves the document on the first word with segmentation on. Answering Ok to the missing-SDX
    // question creates an empty pair: the SDX holds just a zero count (LE32(0)) and the SGM no
    // bytes, which is what later checks for "nothing recorded" compare with.
    void OpenRecording(const std::vector<WordRecord>& words, const std::vector<std::int32_t>& osw = {}) {
        const auto path = Write("Word.IDX", words, osw);
        ui.ExpectChoice(path);
        ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
        doc->OnCommand(ID_OPEN_IDX);
        ASSERT_TRUE(doc->GetCollection().SegFilesOpen());
        // The command is a toggle, so a test that sends it again after this helper turns
        // segmentation off.
        doc->OnCommand(ID_SEGMENTATION_STATE);
    }
    Bytes Sdx() { return ReadFile(dir / "Word.SDX"); }
    Bytes Sgm() { return ReadFile(dir / "Word.SGM"); }
};

TEST_F(Navigation, WithoutASetBothRefuse) {
    for (int id : {ID_PREVIOUS_WORD, ID_NEXT_WORD}) {
        ui.Expect("还没打开IDX文件呢!");
        doc->OnCommand(id);
    }
    EXPECT_EQ(seen->updatesAll, 0);
}

TEST_F(Navigation, ASingleEntryNeverMoves) {
    Open(Write("Set00001.IDX", {Word("我")}));
    ui.Expect("已经到了第一个次了！");
    doc->OnCommand(ID_PREVIOUS_WORD);
    ui.Expect("已经到了最后一个了！");
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    EXPECT_EQ(seen->updatesAll, 1) << "only the open repainted";
}

TEST_F(Navigation, StepsDecodeAndRepaint) {
    Open(Write("Set00001.IDX", {Word("我"), Word("们", 3), Word("中")}, {5, 6, 7}));
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 6);
    EXPECT_EQ(doc->m_currentWord.strokeCount, 3);
    EXPECT_EQ(seen->refills.back().strokeCount, 3);
    doc->OnCommand(ID_NEXT_WORD);
    doc->OnCommand(ID_PREVIOUS_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    // Four repaints: the open, two steps forward and one step back.
    EXPECT_EQ(seen->updatesAll, 4);
    EXPECT_EQ(seen->updatesAllButDynamic, 0);
}

TEST_F(Navigation, GoingBackDiscardsTheBoxesAndRecordsNothing) {
    OpenRecording({StrokesAt("我", {{10, 10}}), StrokesAt("们", {{10, 10}})});
    // One character but no box yet, so the first attempt to move on is stopped by the count check.
    ui.Expect("划定框的数量与目标数量不同！请检查！");
    doc->OnCommand(ID_NEXT_WORD);
    DrawBox({0, 0, 30, 30});
    // The first word is left for the second one without recording: segmentation off on the way.
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_NEXT_WORD);
    doc->OnCommand(ID_SEGMENTATION_STATE);
    DrawBox({0, 0, 30, 30});
    doc->OnCommand(ID_PREVIOUS_WORD);
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 0);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].m_nStrokeCount, 0);
    // Still a zero count: neither the step made with segmentation off nor the step back added a
    // record.
    EXPECT_EQ(Sdx(), LE32(0));
}

TEST_F(Navigation, BoxCountMustMatchTheCharacters) {
    // Three characters need three boxes. The second word is there so that an index staying at 0
    // shows the refusal and not the end of the collection.
    OpenRecording({StrokesAt("中国人", {{10, 10}, {60, 10}, {110, 10}}), StrokesAt("我", {{1, 1}})});
    DrawBox({0, 0, 40, 40});
    DrawBox({50, 0, 90, 40});
    ui.Expect("划定框的数量与目标数量不同！请检查！");
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 2) << "the boxes stay";
    EXPECT_EQ(Sdx(), LE32(0));
    EXPECT_EQ(Sgm(), Bytes{});
}

TEST_F(Navigation, AnUnconfirmedBoxIsReportedAndRecordedOnceConfirmed) {
    OpenRecording({StrokesAt("中国人", {{10, 10}, {60, 10}, {110, 10}}), StrokesAt("我", {{1, 1}})});
    DrawBox({0, 0, 40, 40});
    DrawBox({50, 0, 90, 40});
    DrawBox({100, 0, 140, 40});
    ASSERT_TRUE(doc->MoveLastBoxEdge(112, 11));  // box 3 is (110, 10, 114, 15): its top moves
    ui.Expect("第3个框还没确定，请双击其确定再保存！");
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    EXPECT_EQ(Sdx(), LE32(0));

    ASSERT_TRUE(doc->ConfirmLastBox(112, 12));
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    // An SgmBox reads character, top, bottom, left, right, strokes, with bottom and right one past
    // the last point. The third box keeps the top of 11 that the drag gave it, and still lists its
    // stroke, which starts at y = 10.
    EXPECT_EQ(Sgm(), SgmWordBytes({{0, 10, 15, 10, 14, {0}}, {1, 10, 15, 60, 64, {1}}, {2, 11, 15, 110, 114, {2}}}));
}

TEST_F(Navigation, EveryUnboxedStrokeIsAskedAboutInOrder) {
    // Strokes 2 and 5 (counted from 1) lie outside both boxes.
    const WordRecord w = StrokesAt("我们", {{10, 10}, {300, 300}, {20, 10}, {60, 10}, {310, 300}});
    OpenRecording({w, StrokesAt("中", {{1, 1}})});
    DrawBox({0, 0, 40, 40});
    DrawBox({50, 0, 90, 40});
    ui.Expect("第2笔还没被划定，是否确定要保存？", MsgAnswer::Ok);
    ui.Expect("第5笔还没被划定，是否确定要保存？", MsgAnswer::Cancel);
    doc->OnCommand(ID_NEXT_WORD);
    ui.VerifyAndClear();
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    // The Ok given for stroke 2 is not kept as a partial save; one Cancel drops the whole word's
    // recording.
    EXPECT_EQ(Sdx(), LE32(0)) << "Cancel at the second question records nothing";
    EXPECT_EQ(ui.shown.back().buttons, MsgButtons::OkCancel);

    // The next attempt asks from the first unboxed stroke again, since earlier answers are not
    // remembered.
    ui.Expect("第2笔还没被划定，是否确定要保存？", MsgAnswer::Ok);
    ui.Expect("第5笔还没被划定，是否确定要保存？", MsgAnswer::Ok);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    // 20 bytes are the 4-byte count and one record of four 4-byte numbers.
    EXPECT_EQ(Sdx().size(), 20u);
}

TEST_F(Navigation, AFirstSaveWritesTheRecordAndTheBlock) {
    const WordRecord w = StrokesAt("我们", {{10, 10}, {60, 10}, {20, 12}});
    OpenRecording({w, StrokesAt("中", {{1, 1}})}, {321, 5});
    DrawBox({0, 0, 40, 40});
    DrawBox({50, 0, 90, 40});
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    EXPECT_EQ(doc->GetCollection().SdxCount(), 1);
    EXPECT_FALSE(doc->GetCollection().SdxFileOpen() || doc->GetCollection().SgmFileOpen()) << "a save closes both files";
    // After the count of 1 comes the record: its second number is the word's oswNumber, 321, and
    // its last the offset of its block in the SGM, 0 for the first block written.
    EXPECT_EQ(Sdx(), Cat({LE32(1), LE32(0), LE32(321), LE32(0), LE32(0)}));
    // Box 0 holds strokes 0 and 2 (fitted: x 10..23, y 10..16), box 1 stroke 1.
    EXPECT_EQ(Sgm(), SgmWordBytes({{0, 10, 17, 10, 24, {0, 2}}, {1, 10, 15, 60, 64, {1}}}));
}

TEST_F(Navigation, StrokeListsAreWrittenSortedWithoutRemovedEntries) {
    // Three upright strokes at x = 10, 20, 30 and one far away.
    const WordRecord w = MakeWord(Gbk("我"), {{{10, 10}, {10, 60}}, {{20, 10}, {20, 60}}, {{30, 10}, {30, 60}},
                                              {{200, 200}, {201, 201}}});
    // The fourth stroke stays outside the box on purpose, which is why the save below asks about
    // stroke 4, index 3 in the lists.
    OpenRecording({w, StrokesAt("中", {{1, 1}})});
    DrawBox({0, 0, 100, 100});                     // strokes 0, 1, 2; fitted to (10, 10, 31, 61)
    ASSERT_TRUE(doc->MoveLastBoxEdge(15, 35));     // the left edge: stroke 0 leaves, the list is 1, 2
    ASSERT_TRUE(doc->MoveLastBoxEdge(5, 35));      // and back: stroke 0 comes last, the list is 1, 2, 0
    // Makes sure the list really is out of order before the save; otherwise the sorted result
    // below would prove nothing.
    ASSERT_EQ(doc->Boxes().m_pSegAreas[0].m_pStrokeList[2], 0);
    ASSERT_TRUE(doc->ConfirmLastBox(20, 35));
    ui.Expect("第4笔还没被划定，是否确定要保存？", MsgAnswer::Ok);
    doc->OnCommand(ID_NEXT_WORD);
    // The left edge is written as 5, where the drag left it, and not fitted back to the stroke at
    // x = 10.
    EXPECT_EQ(Sgm(), SgmWordBytes({{0, 10, 61, 5, 31, {0, 1, 2}}}));
}

TEST_F(Navigation, ASaveReadsNoMoreStrokeNumbersThanTheListHolds) {
    OpenRecording({StrokesAt("我", {{10, 10}}), StrokesAt("们", {{1, 1}})});
    DrawBox({0, 0, 40, 40});
    doc->Boxes().m_pSegAreas[0].m_nStrokeCount = 1000;  // a count no operation leaves: the list has room for one
    doc->OnCommand(ID_NEXT_WORD);
    // The count of 1000 is cut to the list's single entry, so just stroke 0 is written.
    EXPECT_EQ(Sgm(), SgmWordBytes({{0, 10, 15, 10, 14, {0}}}));
}

TEST_F(Navigation, NextOnTheLastWordRecordsItsOwnRecordAgain) {
    const WordRecord w = StrokesAt("我", {{10, 10}});
    OpenRecording({w});
    // Drawn once for both saves: the word cannot move on, so its box stays and is recorded a
    // second time.
    DrawBox({0, 0, 40, 40});
    ui.Expect("已经到了最后一个了！");
    doc->OnCommand(ID_NEXT_WORD);
    // Asked each time; the record stays the word's, pointed at the newest block.
    ui.Expect("检索号为0的词组“我”已经有切分记录，是否用现在的框替换它？", MsgAnswer::Yes);
    ui.Expect("已经到了最后一个了！");
    doc->OnCommand(ID_NEXT_WORD);
    const Bytes block = SgmWordBytes({{0, 10, 15, 10, 14, {0}}});
    // Still one record. Its last number is now the size of the first block, because the new block
    // is appended to the SGM and the old one stays in front of it, unused by the index.
    EXPECT_EQ(Sdx(), Cat({LE32(1), LE32(0), LE32(0), LE32(0), LE32(static_cast<std::uint32_t>(block.size()))}));
    EXPECT_EQ(Sgm(), Cat({block, block}));
}

TEST_F(Navigation, SegmentationStateWithoutSegmentationFilesMovesWithoutChecks) {
    // Three characters without a box would raise the count message if the checks ran; they depend
    // on open segmentation files, not on the state alone.
    Open(Write("WordOffset.IDX", {Word("中国人"), Word("我")}));
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
}

TEST_F(Navigation, ASaveThatCannotReopenTheFilesWritesNothing) {
    // The third word keeps index 1 from being the last, so staying there can be due to the failed
    // save alone.
    OpenRecording({StrokesAt("我", {{10, 10}}), StrokesAt("们", {{10, 10}}), StrokesAt("中", {{10, 10}})});
    DrawBox({0, 0, 40, 40});
    doc->OnCommand(ID_NEXT_WORD);  // first save closes the files
    ASSERT_EQ(doc->m_nCurrentIndex, 1);
    fs::remove(dir / "Word.SDX");
    DrawBox({0, 0, 40, 40});
    ui.Expect("无法打开SDX或SGM文件，这个词组的切分没有保存！");
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1) << "the word stays";
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 1);
    EXPECT_FALSE(fs::exists(dir / "Word.SDX")) << "a missing index is not created by a save";
    // The count held in memory keeps the one word saved earlier, although the file is gone.
    EXPECT_EQ(doc->GetCollection().SdxCount(), 1);
}

// ---- neighbour collections ----

TEST_F(Navigation, NextCollectionStartsAtItsFirstWord) {
    std::vector<WordRecord> words(50, Word("我"));
    Open(Write("Set00003.IDX", words));
    Write("Set00004.IDX", {Word("中"), Word("国")}, {900, 901});
    // Moves to entry 40, which the two-word neighbour does not have, so an index carried over
    // would be out of range.
    for (int i = 0; i < 40; ++i) doc->OnCommand(ID_NEXT_WORD);
    doc->OpenNeighbourCollection(+1);
    EXPECT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(doc->GetCollection().IdxPath(), dir / "Set00004.IDX");
    EXPECT_EQ(doc->GetCollection().DatPath(), dir / "Set00004.DAT");
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 2);
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 900);
}

TEST_F(Navigation, AFailedSwitchKeepsTheCollectionAsItWas) {
    std::vector<WordRecord> words(5, Word("我"));
    Open(Write("Set00000.IDX", words));
    doc->OnCommand(ID_NEXT_WORD);
    // Taken after the step to entry 1, so anything added later comes from the failed switches.
    const std::size_t told = seen->changes.size();
    for (int step : {-1, +1}) {
        ui.Expect(step < 0 ? "打开上一套数据出错！" : "打开下一套数据出错！");
        doc->OpenNeighbourCollection(step);
        ui.VerifyAndClear();
        EXPECT_TRUE(doc->m_bFileSetOpen);
        EXPECT_EQ(doc->GetCollection().IdxPath(), dir / "Set00000.IDX");
        EXPECT_EQ(doc->m_nCurrentIndex, 1) << "the same word";
        EXPECT_EQ(doc->GetCollection().EntryCount(), 5);
        EXPECT_EQ(seen->changes.size(), told) << "nothing to repaint";
    }
}

TEST_F(Navigation, SwitchingLeavesSegmentationBehind) {
    OpenRecording({StrokesAt("我", {{10, 10}})});
    // "Word.IDX" + 1 is "<folder>00001.IDX", beside the folder.
    const std::string next = dir.path().string() + "00001.IDX";
    // The last five characters before the extension are replaced by the number. Here they are
    // "/Word", separator included, so the name lands outside the folder.
    WriteCollection(BuildCollection({Word("中国")}), next, dir.path().string() + "00001.DAT");
    doc->OpenNeighbourCollection(+1);
    EXPECT_EQ(doc->GetCollection().IdxPath(), next);
    EXPECT_FALSE(doc->GetCollection().SegFilesOpen());
    EXPECT_FALSE(doc->GetCollection().SegLoaded());
    EXPECT_EQ(doc->GetCollection().SdxPath(), dir / "Word.SDX") << "left as it was";
    ui.Expect("已经到了最后一个了！");  // no segmentation check first
    doc->OnCommand(ID_NEXT_WORD);
    // These two files lie beside the test's folder and not in it, so the test removes them itself.
    fs::remove(next);
    fs::remove(dir.path().string() + "00001.DAT");
}

TEST_F(Navigation, WithoutASetSwitchingCollectionsRefuses) {
    Write("Set00004.IDX", {Word("中")});
    for (int step : {+1, -1}) {
        ui.Expect("还没打开IDX文件呢!");
        doc->OpenNeighbourCollection(step);
    }
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->GetCollection().IdxBuffer());
    EXPECT_EQ(doc->GetCollection().IdxPath(), "");
    EXPECT_TRUE(seen->changes.empty());
}

// A neighbour whose index is the open one under another name (a link) would
// find its lock taken by the collection open: the open one gives it up first.
TEST_F(Navigation, ANeighbourThatIsTheOpenIndexUnderAnotherNameGetsItsLock) {
    Open(Write("Set00003.IDX", {Word("我"), Word("们")}));
    fs::create_symlink("Set00003.IDX", dir / "Set00004.IDX");
    // The data file is looked for under the neighbour's own name, so the link to the index is not
    // enough for it to load.
    fs::copy_file(dir / "Set00003.DAT", dir / "Set00004.DAT");
    doc->OpenNeighbourCollection(+1);  // and no message that another window has it
    EXPECT_EQ(doc->GetCollection().IdxPath(), dir / "Set00004.IDX");
    EXPECT_FALSE(doc->GetCollection().IsReadOnly());
    EXPECT_EQ(doc->GetCollection().EntryCount(), 2);
}

// Such a neighbour that fails: the set is opened again as it was opened, its
// segmentation with it, at the word shown.
TEST_F(Navigation, SuchANeighbourThatFailsOpensTheSetAgainWhole) {
    const WordRecord word = StrokesAt("我", {{10, 10}});
    const std::string index = Write("TestWord.IDX", {word, word, word});
    const Bytes block = SgmWordBytes({{0, 10, 15, 10, 14, {0}}});
    const auto size = static_cast<std::int32_t>(block.size());
    // One offset per word, each block starting where the one before ends: 0, size, 2 * size. With
    // every word covered the set opens as Complete.
    WriteFile(dir / "TestWord.SDX", SdxBytes({0, size, 2 * size}));
    WriteFile(dir / "TestWord.SGM", Cat({block, block, block}));
    Open(index);
    ASSERT_EQ(doc->GetCollection().Segmentation(), SegmentationState::Complete);
    doc->GoToEntry(2);
    // "TestWord" loses its last five characters to the number, which gives "Tes00001". The index
    // can be reached through the link, and the missing data file makes the switch fail.
    fs::create_symlink("TestWord.IDX", dir / "Tes00001.IDX");  // and no Tes00001.DAT
    ui.Expect("打开下一套数据出错！");
    doc->OpenNeighbourCollection(+1);
    ui.VerifyAndClear();
    EXPECT_EQ(doc->GetCollection().IdxPath(), index);
    EXPECT_EQ(doc->GetCollection().Segmentation(), SegmentationState::Complete);
    EXPECT_TRUE(doc->GetCollection().SegLoaded());
    EXPECT_FALSE(doc->GetCollection().IsReadOnly());
    EXPECT_EQ(doc->m_nCurrentIndex, 2);
    EXPECT_TRUE(doc->ShowsRecordedBoxes());
    // 14 is the right edge stored in the block, so the boxes were loaded again from the files.
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].right, 14);
}

TEST_F(Navigation, WhenNeitherCollectionLoadsNothingIsOpen) {
    Open(Write("Set00003.IDX", {Word("我"), Word("们")}));
    doc->ShowCheckWindow();
    ASSERT_TRUE(doc->m_bCheckWindowShown);
    // A neighbour that is the open index without a data file of its own; the open one's data gone too.
    fs::create_symlink("Set00003.IDX", dir / "Set00004.IDX");
    // Removed while the set is open, so the loss shows when the failed switch tries to load the
    // old set again.
    fs::remove(dir / "Set00003.DAT");
    ui.Expect("打开下一套数据出错！");
    ui.Expect("原来的数据也无法重新打开，现在没有打开任何IDX文件！");
    doc->OpenNeighbourCollection(+1);
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->m_bCheckWindowShown) << "no set open, no check window";
    EXPECT_FALSE(doc->GetCollection().IdxBuffer() || doc->GetCollection().DatBuffer());
    EXPECT_EQ(doc->GetCollection().EntryCount(), 0);
    ui.Expect("还没打开IDX文件呢!");
    doc->OnCommand(ID_NEXT_WORD);
    // With no entries left, even index 0 is out of range and is refused.
    EXPECT_FALSE(doc->SelectEntry(0));
}

}  // namespace
}  // namespace virko::test
