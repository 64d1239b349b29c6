// A complete segmentation loaded back into each word's boxes, and what
// damaged segmentation files get.

#include <gtest/gtest.h>

#include "DocFixture.h"

namespace virko::test {
namespace {

// Fixture that writes the IDX, SGM and SDX files of one set and hands back the IDX path, which a
// test then opens through the document. The SDX holds offsets into the SGM, and the boxes read
// there appear in doc->Boxes(). Expected dialogs are queued in ui before the command that raises
// them.
class Loaded : public DocFixture {
protected:
    // A complete set: 8888 records, record k pointing at blocks[k] (or the first block).
    std::string Complete(const std::vector<WordRecord>& words, const std::vector<Bytes>& blocks,
                         const std::vector<std::int32_t>& osw = {}, std::int32_t sdxRecords = 8888) {
        const auto path = Write("Word.IDX", words, osw);
        Bytes sgm;
        std::vector<std::int32_t> offsets;
        for (const Bytes& b : blocks) {
            offsets.push_back(static_cast<std::int32_t>(sgm.size()));
            sgm.insert(sgm.end(), b.begin(), b.end());
        }
        // Padding with 0 makes the remaining records point at the first block. With sdxRecords at
        // 2 the list ends after two offsets, while the count passed to SdxBytes below stays 8888.
        offsets.resize(static_cast<std::size_t>(sdxRecords), 0);
        WriteFile(dir / "Word.SGM", sgm);
        WriteFile(dir / "Word.SDX", SdxBytes(offsets, {}, 8888));
        return path;
    }
    static WordRecord TwoChars() { return Word("我们", 3); }
};

// Each character in a block is given as index, top, bottom, left, right and strokes, so {0, 1, 20,
// 2, 30} is expected back as left 2, top 1, right 30, bottom 20. The four edges differ so that a
// swapped pair shows.
TEST_F(Loaded, BoxesComeFromTheSgm) {
    Open(Complete({TwoChars(), TwoChars()},
                  {SgmWordBytes({{0, 1, 20, 2, 30, {0, 2}}, {1, 5, 25, 40, 60, {1}}}),
                   SgmWordBytes({{0, 7, 8, 9, 10, {}}, {1, 0, 0, 0, 0, {0, 1, 2}}})}));
    ASSERT_TRUE(doc->GetCollection().SegLoaded());
    const CWordSegArea& a = doc->Boxes().m_pSegAreas[0];
    EXPECT_EQ((std::vector<int>{a.left, a.top, a.right, a.bottom}), (std::vector<int>{2, 1, 30, 20}));
    ASSERT_EQ(a.m_nStrokeCount, 2);
    EXPECT_EQ(a.m_pStrokeList[1], 2);
    // Loading fills the areas but draws nothing: the count of drawn boxes and the state of the
    // first character are both 0.
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 0);
    EXPECT_EQ(doc->Boxes().m_pCharState[0], 0);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].left, 9);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[1].m_nStrokeCount, 3);
}

TEST_F(Loaded, NothingIsRecordedInACompleteSet) {
    Open(Complete({TwoChars(), TwoChars()}, {SgmWordBytes({{0, 1, 2, 3, 4, {}}, {1, 1, 2, 3, 4, {}}})}));
    // Read before segmentation is switched on, so that a write by the switch or by leaving the
    // word would show.
    const Bytes sdx = ReadFile(dir / "Word.SDX");
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    EXPECT_EQ(ReadFile(dir / "Word.SDX"), sdx);
}

struct FaultCase {
    const char* name;
    Bytes block;
    const char* message;
    int boxesLoaded;  // boxes before the fault keep what was read
};

class LoadFault : public Loaded, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LoadFault, IsReportedAndNothingOutsideTheBufferIsRead) {
    const FaultCase& c = GetParam();
    ui.ExpectChoice(Complete({TwoChars()}, {c.block}));
    ui.Expect(c.message);
    doc->OnCommand(ID_OPEN_IDX);
    ASSERT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(seen->refills.back().contentGbk, Gbk("我们")) << "the word and pages are shown all the same";
    // A nonzero right marks a loaded box: the characters in the cases have right 4, and an area
    // that was not filled has 0. With boxesLoaded 1, box 0 must be filled and box 1 must not.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(doc->Boxes().m_pSegAreas[k].right != 0, k < c.boxesLoaded) << k;
}

// The word has two characters and strokes 0 to 2. A wrong character count is refused before any
// box is filled, while index 7 in place of 1 is found at the second character and leaves the first
// box. The huge count claims 2147483647 strokes with none following it.
INSTANTIATE_TEST_SUITE_P(
    Blocks, LoadFault,
    ::testing::Values(
        FaultCase{"countDiffers", SgmWordBytes({{0, 1, 2, 3, 4, {}}}), "指向的SGM有误，请退出并联系Tarmelo！", 0},
        FaultCase{"indexDiffers", SgmWordBytes({{0, 1, 2, 3, 4, {0}}, {7, 1, 2, 3, 4, {}}}),
                  "读取SGM内容出错，请退出并联系Tarmelo!", 1},
        FaultCase{"moreStrokesThanTheWord", SgmWordBytes({{0, 1, 2, 3, 4, {0}}, {1, 1, 2, 3, 4, {0, 1, 2, 0}}}),
                  "第1个词组的SGM切分数据已损坏，无法显示切分框！", 1},
        FaultCase{"strokeNotOfTheWord", SgmWordBytes({{0, 1, 2, 3, 4, {5}}, {1, 1, 2, 3, 4, {}}}),
                  "第1个词组的SGM切分数据已损坏，无法显示切分框！", 0},
        FaultCase{"cutShort", [] {
                      Bytes b = SgmWordBytes({{0, 1, 2, 3, 4, {0}}, {1, 1, 2, 3, 4, {1, 2}}});
                      // Five bytes less leaves the first character whole and ends the file inside
                      // the second, hence one box.
                      b.resize(b.size() - 5);
                      return b;
                  }(),
                  "第1个词组的SGM切分数据已损坏，无法显示切分框！", 1},
        FaultCase{"hugeStrokeCount", Cat({LE32(2), LE32(0), LE32(1), LE32(2), LE32(3), LE32(4), LE32(0x7FFFFFFF)}),
                  "第1个词组的SGM切分数据已损坏，无法显示切分框！", 0},
        FaultCase{"emptyFile", {}, "第1个词组的SGM切分数据已损坏，无法显示切分框！", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loaded, AnSgmOffsetOutsideTheFile) {
    const auto path = Write("Word.IDX", {TwoChars()});
    WriteFile(dir / "Word.SGM", SgmWordBytes({{0, 1, 2, 3, 4, {}}, {1, 1, 2, 3, 4, {}}}));
    std::vector<std::int32_t> offsets(8888, 0);
    offsets[0] = -20;
    WriteFile(dir / "Word.SDX", SdxBytes(offsets));
    ui.ExpectChoice(path);
    ui.Expect("第1个词组的SGM切分数据已损坏，无法显示切分框！");
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_TRUE(doc->m_bFileSetOpen);
}

// The SDX claims 8888 records but holds two. Words 0 and 1 load without a message; index 2 is the
// first without an offset, and the message counts it from 1 as word 3.
TEST_F(Loaded, AnSdxShorterThanItsCount) {
    ui.ExpectChoice(Complete({TwoChars(), TwoChars(), TwoChars()},
                             {SgmWordBytes({{0, 1, 2, 3, 4, {}}, {1, 1, 2, 3, 4, {}}})}, {}, 2));
    doc->OnCommand(ID_OPEN_IDX);
    doc->OnCommand(ID_NEXT_WORD);
    ui.Expect("SDX文件中没有第3个词组的切分记录，无法显示切分框！");
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 2);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].right, 0);
}

// Two limits are tried apart. Words 1 and 2 have a small idxNumber and test oswNumber: 8888 is
// read, 8889 refused. Entries 8887 and 8888 have oswNumber 0 and test idxNumber.
TEST_F(Loaded, WordsOutsideTheRecordedRangeAreRefused) {
    std::vector<WordRecord> words(8889, Word("我", 1));
    std::vector<std::int32_t> osw(8889, 0);
    osw[1] = 8888;
    osw[2] = 8889;
    ui.ExpectChoice(Complete(words, {SgmWordBytes({{0, 1, 2, 3, 4, {0}}})}, osw));
    doc->OnCommand(ID_OPEN_IDX);
    doc->OnCommand(ID_NEXT_WORD);  // oswNumber 8888 is still read
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].right, 4);
    ui.Expect("读取SGM出错，请联系Tarmelo！");
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].right, 0);
    doc->GoToEntry(8887);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].right, 4) << "idxNumber 8887 is the last one read";
    ui.Expect("读取SGM出错，请联系Tarmelo！");
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_currentEntry.idxNumber, 8888);
}

// Recording every word of a collection once, in order, gives files that load
// back into the same boxes when the set is opened again.
TEST_F(Loaded, ARecordedCollectionLoadsBackIntoTheSameBoxes) {
    std::vector<WordRecord> words;
    for (int i = 0; i < 8888; ++i) {
        const auto x = static_cast<std::uint16_t>(i % 200);
        // Strokes 0 and 2 start at x and stroke 1 is a single point at x + 50, so the left box
        // takes two strokes that are not neighbours in number. Adjacent words differ in x, so a
        // neighbour's record would show.
        words.push_back(MakeWord(Gbk("我们"), {{{x, 10}, {static_cast<std::uint16_t>(x + 5), 20}},
                                               {{static_cast<std::uint16_t>(x + 50), 12}},
                                               {{x, 30}, {static_cast<std::uint16_t>(x + 2), 31}}}));
    }
    const auto path = Write("Word.IDX", words);
    ui.ExpectChoice(path);
    ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
    doc->OnCommand(ID_OPEN_IDX);
    doc->OnCommand(ID_SEGMENTATION_STATE);

    std::vector<std::vector<int>> recorded;
    for (int i = 0; i < 8888; ++i) {
        ASSERT_EQ(doc->m_nCurrentIndex, i);
        const int x = i % 200;
        CRect rects[2] = {{x, 0, x + 10, 40}, {x + 48, 0, x + 60, 40}};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(doc->DrawNextBox(rects[k].left, rects[k].top, rects[k].right, rects[k].bottom), BoxDraw::Drawn);
            const CWordSegArea& box = doc->Boxes().m_pSegAreas[k];
            // Copied now, because the same areas are used again for the next word.
            recorded.push_back({box.left, box.top, box.right, box.bottom, box.m_nStrokeCount});
        }
        // On the last word the command has nowhere to go and says so, but that word is recorded
        // too: the count below is 8888.
        if (i == 8887) ui.Expect("已经到了最后一个了！");
        doc->OnCommand(ID_NEXT_WORD);
    }
    EXPECT_EQ(doc->GetCollection().SdxCount(), 8888);
    EXPECT_FALSE(doc->GetCollection().SegLoaded()) << "recording does not make a set complete";

    Open(path);
    ASSERT_TRUE(doc->GetCollection().SegLoaded());
    for (int i : {0, 1, 4444, 8887}) {
        doc->GoToEntry(i);
        for (int k = 0; k < 2; ++k) {
            const CWordSegArea& b = doc->Boxes().m_pSegAreas[k];
            // Two entries per word, so word 4444 box 1 is entry 8889.
            EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom, b.m_nStrokeCount}),
                      recorded[static_cast<std::size_t>(2 * i + k)])
                << "word " << i << " box " << k;
        }
        EXPECT_EQ(doc->Boxes().m_pSegAreas[0].m_pStrokeList[1], 2) << "sorted: strokes 0 and 2";
    }
}

}  // namespace
}  // namespace virko::test
