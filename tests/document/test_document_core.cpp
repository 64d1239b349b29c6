// The document's current word: selecting, decoding, the boxes and pages it
// rebuilds, and what damaged collections get.

#include <gtest/gtest.h>

#include <cstring>

#include "DocFixture.h"

namespace virko::test {
namespace {

using Core = DocFixture;

// Constructing the document already creates the check window, once, but leaves it hidden. With no
// set open, selecting and decoding must both return false and refill no page, so code that runs
// before the first open can call them and test the result.
TEST_F(Core, ConstructionState) {
    EXPECT_EQ(ui.checkWindowsCreated, 1);
    EXPECT_EQ(ui.checkWindowsDestroyed, 0);
    EXPECT_FALSE(doc->m_bCheckWindowShown);
    EXPECT_TRUE(doc->m_bStaticDisplay);
    EXPECT_FALSE(doc->m_bDynamicDisplay || doc->m_bFileSetOpen || doc->m_bReplayRunning || doc->m_bHighlight ||
                 doc->m_bSegmentationState || doc->GetCollection().SegFilesOpen() || doc->GetCollection().SegLoaded() || doc->m_bCheckWindowReady);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 0);
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    EXPECT_EQ(doc->m_currentWord.pointCount, 0);
    EXPECT_FALSE(doc->GetCollection().IdxBuffer() || doc->GetCollection().DatBuffer() || doc->GetCollection().SgmBuffer() || doc->GetCollection().SdxFileOpen() || doc->GetCollection().SgmFileOpen());
    EXPECT_FALSE(doc->SelectEntry(0));
    EXPECT_FALSE(doc->DecodeCurrentWord(&doc->m_currentEntry));
    EXPECT_TRUE(seen->refills.empty());
}

TEST_F(Core, OpenShowsTheFirstWordAndRefillsThePages) {
    // The second list gives the entries their oswNumber values, 41 and 42. They are unrelated to
    // idxNumber, which is 0 for the first entry, so mixing the two up fails below.
    const auto path = Write("Set00001.IDX", {Word("我们", 12), Word("中国", 3)}, {41, 42});
    Open(path);
    ASSERT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 2);
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 41);
    ASSERT_EQ(seen->refills.size(), 1u);
    const PageContents& p = seen->refills.back();
    EXPECT_EQ(p.contentGbk, Gbk("我们"));
    EXPECT_EQ(p.idxNumber, 0);
    EXPECT_EQ(p.oswNumber, 41);
    EXPECT_EQ(p.strokeCount, 12);
    // Twelve strokes make thirteen list items because item 0 stands for highlighting all strokes.
    // Item n is therefore stroke n with no offset, and numbers below ten are padded with a space
    // to two columns.
    ASSERT_EQ(p.strokeItems.size(), 13u);
    EXPECT_EQ(p.strokeItems[0], " 突显全部笔划！");
    EXPECT_EQ(p.strokeItems[1], "第 1笔");
    EXPECT_EQ(p.strokeItems[9], "第 9笔");
    EXPECT_EQ(p.strokeItems[10], "第10笔");
    EXPECT_EQ(p.strokeItems[12], "第12笔");
    EXPECT_EQ(seen->updatesAll, 1);
    EXPECT_FALSE(doc->m_bCheckWindowShown);
}

// The list keeps its first item even when there is nothing to highlight. The box is still created,
// but with room for zero strokes.
TEST_F(Core, StrokeListOfAWordWithoutStrokesHoldsOnlyTheFirstItem) {
    Open(Write("Set00001.IDX", {MakeWord(Gbk("我"), {})}));
    ASSERT_EQ(seen->refills.size(), 1u);
    EXPECT_EQ(seen->refills[0].strokeItems, std::vector<std::string>{" 突显全部笔划！"});
    ASSERT_EQ(doc->Boxes().m_nCharCount, 1);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].StrokeCapacity(), 0);
}

// The first word fills five strokes of seven points, the second two strokes of three. Each check
// below reads a slot that the first word used and the second does not, so decoding has to clear
// the whole word and not just overwrite what the new one needs.
TEST_F(Core, DecodingZeroesWhatTheOldWordLeft) {
    Open(Write("Set00001.IDX", {Word("我们", 5, 7), Word("中", 2, 3)}));
    doc->OnCommand(ID_NEXT_WORD);
    const CurrentWord& w = doc->m_currentWord;
    EXPECT_EQ(w.strokeCount, 2);
    EXPECT_EQ(w.strokes[2].pointCount, 0);
    EXPECT_EQ(w.strokes[4].points[0].x, 0);
    EXPECT_EQ(w.strokes[0].points[5].x, 0) << "points past the stroke's count";
    // Two strokes of three points give six marks, so index 6 is the first slot left over from the
    // longer word.
    EXPECT_EQ(w.markCount, 6);
    EXPECT_EQ(w.markPointIndex[6], 0);
    // One GBK character takes two bytes, so byte 2 held the start of the old word's second
    // character.
    EXPECT_EQ(w.content[2], 0);
}

// The codes list needs charCount elements, because the test indexes it by box without a bounds
// check.
struct CharCase {
    const char* name;
    std::string content;
    int charCount;
    std::vector<std::uint16_t> codes;
};

class CharacterCount : public DocFixture, public ::testing::WithParamInterface<CharCase> {};

// There is one box for every two content bytes, rounded down, but at least one. The bytes D6 D0
// are read low byte first and give the code 0xD0D6.
TEST_P(CharacterCount, BoxesFollowTheContentLength) {
    const CharCase& c = GetParam();
    Open(Write("Set00001.IDX", {MakeWord(c.content, {{{1, 1}, {2, 2}}, {{3, 3}}})}));
    ASSERT_EQ(doc->Boxes().m_nCharCount, c.charCount);
    for (int k = 0; k < c.charCount; ++k) {
        const CWordSegArea& b = doc->Boxes().m_pSegAreas[k];
        EXPECT_EQ(b.m_nCharIndex, k);
        EXPECT_EQ(b.m_wCharCode, c.codes[static_cast<std::size_t>(k)]);
        // Each box has room for all strokes of the word, here two, since any of them may end up in
        // it. The count of strokes assigned starts at 0.
        EXPECT_EQ(b.StrokeCapacity(), 2);
        EXPECT_EQ(b.m_nStrokeCount, 0);
        EXPECT_EQ(doc->Boxes().m_pCharState[k], 0);
    }
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 0);
    EXPECT_EQ(seen->refills.back().contentGbk, c.content) << "the text keeps every byte";
}

// Five bytes give 5 / 2 = 2 boxes, and the odd last byte 0x41 gets none although the page text
// keeps it. Empty content and a single byte both fall back to one box, with codes 0 and 0x41.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CharacterCount,
    ::testing::Values(CharCase{"empty", "", 1, {0}}, CharCase{"oneByte", "A", 1, {0x41}},
                      CharCase{"fiveBytes", "\xD6\xD0\xB9\xFA\x41", 2, {0xD0D6, 0xFAB9}},
                      CharCase{"threeChars", "\xD6\xD0\xB9\xFA\xC8\xCB", 3, {0xD0D6, 0xFAB9, 0xCBC8}}),
    [](const auto& info) { return std::string(info.param.name); });

// The explicit length 4 is needed, since building the string from the literal alone would stop at
// the embedded zero. The page text ends at that zero, while the boxes follow the stored length: 4
// / 2 = 2.
TEST_F(Core, PageTextStopsAtAZeroByte) {
    Open(Write("Set00001.IDX", {MakeWord(std::string("\xD6\xD0\0\xB9", 4), {})}));
    EXPECT_EQ(seen->refills.back().contentGbk, "\xD6\xD0");
    EXPECT_EQ(doc->Boxes().m_nCharCount, 2);
}

TEST_F(Core, SelectEntryOutsideTheIndexChangesNothing) {
    Open(Write("Set00001.IDX", {Word("我"), Word("们")}, {7, 8}));
    const CurrentEntry before = doc->m_currentEntry;
    // The entry count is itself the first invalid index. A refused selection must leave the
    // current entry alone, and a valid one afterwards still works.
    EXPECT_FALSE(doc->SelectEntry(doc->GetCollection().EntryCount()));
    EXPECT_FALSE(doc->SelectEntry(-1));
    EXPECT_EQ(doc->m_currentEntry.oswNumber, before.oswNumber);
    EXPECT_TRUE(doc->SelectEntry(1));
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 8);
}

// 0xFF cannot begin a GBK character. Content is carried as raw bytes, so such a word is not
// refused and its text reaches the page unchanged.
TEST_F(Core, BytesThatAreNotGbkStillDecode) {
    Open(Write("Set00001.IDX", {MakeWord("\xD6\xD0\xFF", {{{1, 1}, {5, 5}}})}));
    EXPECT_TRUE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->m_bWordRefused);
    EXPECT_EQ(doc->m_currentWord.pointCount, 2);
    EXPECT_EQ(seen->refills.back().contentGbk, "\xD6\xD0\xFF");
}

// Closing resets the buffers, the entry count and the index, but not the open flag or the decoded
// word. A caller that closes a set has to clear the flag itself.
TEST_F(Core, CloseFileSetReleasesTheSetButKeepsTheWord) {
    Open(Write("Set00001.IDX", {Word("我"), Word("们")}));
    doc->OnCommand(ID_NEXT_WORD);
    doc->CloseFileSet();
    EXPECT_FALSE(doc->GetCollection().IdxBuffer() || doc->GetCollection().DatBuffer());
    EXPECT_EQ(doc->GetCollection().EntryCount(), 0);
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    EXPECT_TRUE(doc->m_bFileSetOpen) << "the flag is the command's business";
    EXPECT_EQ(doc->m_currentWord.content[0], static_cast<std::uint8_t>(Gbk("们")[0]));
    // Selection depends on the entry count and not on the flag, which is still true here.
    EXPECT_FALSE(doc->SelectEntry(0));
}

// ---- damaged collections ----

TEST_F(Core, IndexWhoseCountCannotBeReadIsRefused) {
    const auto path = Write("Set00001.IDX", {Word("我")});
    struct Case { const char* name; Bytes idx; const char* message; };
    const Case cases[] = {
        {"negative", Cat({LE32(0xFFFFFFFE), Bytes(13, 0)}), "IDX文件已损坏：文件头的条目数（-2）与文件长度（17字节）不符！"},
        {"short", {0, 0}, "IDX文件已损坏：文件只有2字节，读不出条目数！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.idx);
        ui.ExpectChoice(path);
        ui.Expect(c.message);
        doc->OnCommand(ID_OPEN_IDX);
        ui.VerifyAndClear();
        EXPECT_FALSE(doc->m_bFileSetOpen);
        EXPECT_FALSE(doc->GetCollection().IdxBuffer());
        EXPECT_EQ(doc->GetCollection().EntryCount(), 0);
    }
}

TEST_F(Core, IndexWhoseCountExceedsTheFileOpensTheEntriesThatFit) {
    // Three entries announced; two whole ones and part of a third are there.
    CollectionBytes c = BuildCollection({Word("我"), Word("们"), Word("中")}, {7, 8, 9});
    // Dropping five bytes leaves the third entry incomplete while the header still says three.
    c.idx.resize(c.idx.size() - 5);
    WriteCollection(c, dir / "Set00001.IDX", dir / "Set00001.DAT");
    ui.ExpectChoice(dir / "Set00001.IDX");
    ui.Expect("IDX文件已损坏：文件头的条目数（3）多于文件中完整的条目数（2），只打开这2个条目！");
    doc->OnCommand(ID_OPEN_IDX);
    ui.VerifyAndClear();
    ASSERT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 2);
    ASSERT_EQ(doc->OpenWarnings().size(), 1u);
    // The problem is kept as a warning as well as shown, because the open succeeds with the
    // entries that are whole.
    EXPECT_EQ(doc->OpenWarnings()[0].code, ErrorCode::IdxCountBeyondFile);
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 7);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 8);
    // Navigation stops at the reduced count of 2. Stepping on by the header's 3 would read the cut
    // entry.
    ui.Expect("已经到了最后一个了！");
    doc->OnCommand(ID_NEXT_WORD);
}

struct RecordCase {
    const char* name;
    Bytes dat;           // the data file
    std::int32_t offset; // entry 1's offset; counted from the end of the good record when dat is not empty
    const char* message;
};

class DamagedRecord : public DocFixture, public ::testing::WithParamInterface<RecordCase> {};

// Entry 0 is sound in each case, so the open succeeds and the damage comes to light on the step to
// entry 1. The index and the entry still move there, which lets the user step past the bad word or
// back.
TEST_P(DamagedRecord, IsRefusedWithAMessageAndShowsAnEmptyWord) {
    const RecordCase& c = GetParam();
    const Bytes good = RecordBytes(Word("我们", 2));
    // Appended data starts where the good record ends, so a case offset of 0 points exactly at it.
    // Without appended data the offset goes in as given, which lets -4 stay negative.
    const std::int32_t offset = c.dat.empty() ? c.offset : static_cast<std::int32_t>(good.size()) + c.offset;
    const Bytes idx = IdxBytes({{0, 10, 0, 0}, {0, 11, 1, offset}});
    WriteFile(dir / "Bad.IDX", idx);
    WriteFile(dir / "Bad.DAT", Cat({good, c.dat}));
    Open(dir / "Bad.IDX");
    ASSERT_TRUE(doc->m_bFileSetOpen);
    ui.Expect(c.message);
    doc->OnCommand(ID_NEXT_WORD);
    ui.VerifyAndClear();
    EXPECT_TRUE(doc->m_bWordRefused);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 11);
    const auto empty = std::make_unique<CurrentWord>();
    // Comparing all bytes catches leftovers of the previous word in any field or array.
    EXPECT_EQ(std::memcmp(&doc->m_currentWord, empty.get(), sizeof(CurrentWord)), 0);
    EXPECT_EQ(seen->refills.back().contentGbk, "");
    EXPECT_EQ(seen->refills.back().oswNumber, 11);
    EXPECT_EQ(doc->Boxes().m_nCharCount, 1);
    // The collection stays usable.
    doc->OnCommand(ID_PREVIOUS_WORD);
    EXPECT_FALSE(doc->m_bWordRefused);
    EXPECT_EQ(doc->m_currentWord.strokeCount, 2);
}

TEST_F(Core, AWordIsNamedByItsPositionCountedFromOne) {
    // The second entry carries idxNumber 7: the message counts positions, as the user steps through them.
    WriteFile(dir / "Odd.IDX", IdxBytes({{0, 10, 0, 0}, {0, 11, 7, 9999}}));
    WriteFile(dir / "Odd.DAT", RecordBytes(Word("我们")));
    Open(dir / "Odd.IDX");
    ui.Expect("第2个词组的数据位置（9999）在DAT文件之外，无法显示这个词组！");
    doc->OnCommand(ID_NEXT_WORD);
}

Bytes Record(const WordRecord& w) { return RecordBytes(w); }
// The argument must not be empty, as pop_back on an empty vector is undefined.
Bytes CutLast(Bytes b) {
    b.pop_back();
    return b;
}
// Builds a record from counts alone. Each stroke gets the same number of points, and the two mark
// lists must have equal length.
WordRecord Over(int content, int strokes, int points, int marks) {
    WordRecord w;
    w.content.assign(static_cast<std::size_t>(content), 'a');
    w.strokes.assign(static_cast<std::size_t>(strokes), std::vector<Point16>(static_cast<std::size_t>(points), {1, 1}));
    w.markPointIndex.assign(static_cast<std::size_t>(marks), 0);
    w.markDelayMs.assign(static_cast<std::size_t>(marks), 0);
    return w;
}

// The text names word 2 because the damaged record belongs to entry 1.
const char* const kCapacity =
    "第2个词组超出了程序的容量（内容最多21字节、最多200笔、每笔最多200点、最多5000个时间标记），无法显示这个词组！";

// Each capacity case goes one past a single limit (22 bytes, 201 strokes, 201 points, 5001 marks)
// and stays within the others. Their records are complete, so the refusal cannot come from the end
// of the file.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecord,
    ::testing::Values(
        RecordCase{"offsetPastTheEnd", {}, 5000, "第2个词组的数据位置（5000）在DAT文件之外，无法显示这个词组！"},
        RecordCase{"negativeOffset", {}, -4, "第2个词组的数据位置（-4）在DAT文件之外，无法显示这个词组！"},
        RecordCase{"runsPastTheEnd", CutLast(Record(Over(2, 1, 3, 0))), 0,
                   "第2个词组的数据不完整（超出了DAT文件的末尾），无法显示这个词组！"},
        RecordCase{"content", Record(Over(22, 0, 0, 0)), 0, kCapacity},
        RecordCase{"strokes", Record(Over(2, 201, 1, 0)), 0, kCapacity},
        RecordCase{"points", Record(Over(2, 1, 201, 0)), 0, kCapacity},
        RecordCase{"marks", Record(Over(2, 0, 0, 5001)), 0, kCapacity}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Core, AMissingSampleWordsListIsNoMessageAndKeepsTheListRead) {
    EXPECT_FALSE(doc->LoadSampleWords(dir / "VIRKO2008-SampleWords.OSW"));
    EXPECT_FALSE(doc->HasSampleWords());
    // A line counts once its CR LF has been read. The bytes give "a" and "b" followed by a stray
    // CR, while the unterminated "c" is dropped, so there are two lines.
    WriteFile(dir / "VIRKO2008-SampleWords.OSW", Cat({Bytes{'a', 13, 10, 'b', 13, 13, 10, 'c'}}));
    EXPECT_TRUE(doc->LoadSampleWords(dir / "VIRKO2008-SampleWords.OSW"));
    EXPECT_EQ(doc->m_nSampleWordLines, 2);
    // A failed load returns false and leaves the list read earlier in place.
    EXPECT_FALSE(doc->LoadSampleWords(dir / "gone.OSW"));
    EXPECT_TRUE(doc->HasSampleWords());
    EXPECT_EQ(doc->m_nSampleWordLines, 2);
    EXPECT_EQ(doc->m_sampleWords.TextOf(1), std::string("b\r"));
}

}  // namespace
}  // namespace virko::test
