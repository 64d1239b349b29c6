// Saving a sample written on the pad: a modified entry gets a new record at
// the end of the data file, an added one a new entry in front of the chosen
// one; both files are rewritten with their backups, and a failure changes
// nothing. A content search after a save finds what the files now hold.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "DocFixture.h"
#include "collection/Search.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from a ten-entry set written to disk and opened in the document, with a
// finished pad sample waiting in m_newSample. A test then calls SaveSample and compares three
// views of the result: the files read back, the document's own buffers, and the bytes kept in c
// from before the save. Since c is never updated, it serves as the baseline for both the unchanged
// parts and the backups. The expected record is built from m_newSample apart from SaveSample, so
// the two must agree byte for byte.
class Samples : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        std::vector<WordRecord> words;
        for (int i = 0; i < 10; ++i) words.push_back(Word(i % 2 ? "中国" : "我们", 2, 3));
        // Entry i carries OSW number 100 + i, so an entry that moved can still be recognised by
        // its number.
        c = BuildCollection(words, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
        WriteCollection(c, Idx(), Dat());
        Open(Idx());
        ASSERT_TRUE(doc->m_bFileSetOpen);
        // What the pad leaves: three strokes of 5, 1 and 4 points, every point timed.
        FillWord(doc->m_newSample, {Line(10, 5), Line(100, 1), Line(200, 4)},
                 {{0, 0}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 300}, {6, 250}, {7, 9}, {8, 9}, {9, 9}});
    }
    // Point k lies at (x + 3k, 50 + k): Line(10, 5) runs from (10, 50) to (22, 54), and Line(100,
    // 1) is the single point (100, 50).
    static std::vector<Point16> Line(int x, int n) {
        std::vector<Point16> pts;
        for (int k = 0; k < n; ++k) pts.push_back({static_cast<std::uint16_t>(x + 3 * k), static_cast<std::uint16_t>(50 + k)});
        return pts;
    }
    std::string Idx() const { return dir / "Set00001.IDX"; }
    std::string Dat() const { return dir / "Set00001.DAT"; }
    // The index is a 4-byte count followed by packed 13-byte entries: state, OSW number, index
    // number and data offset. Entry 3 starts at 4 + 13 * 3 = 43, with its numbers at 44, 48 and
    // 52. The fields are copied one at a time because they are unaligned in the buffer.
    static IdxStruct EntryOf(const Bytes& idx, int i) {
        IdxStruct e;
        e.state = idx[4 + 13 * static_cast<std::size_t>(i)];
        std::memcpy(&e.oswNumber, &idx[4 + 13 * static_cast<std::size_t>(i) + 1], 4);
        std::memcpy(&e.idxNumber, &idx[4 + 13 * static_cast<std::size_t>(i) + 5], 4);
        std::memcpy(&e.datOffset, &idx[4 + 13 * static_cast<std::size_t>(i) + 9], 4);
        return e;
    }
    // The record the pad's sample makes with the text `gbk`, laid out here byte by byte.
    Bytes ExpectedRecord(const std::string& gbk) const { return RecordBytes(MakeWordFromNew(gbk)); }
    // Reads m_newSample at the moment of the call. The tests call it after saving, so it also
    // relies on SaveSample leaving the pad's sample in place.
    WordRecord MakeWordFromNew(const std::string& gbk) const {
        WordRecord w;
        w.content.assign(gbk.begin(), gbk.end());
        const CurrentWord& n = doc->m_newSample;
        w.pointCount = n.pointCount;
        for (int k = 0; k < n.markCount; ++k) {
            w.markPointIndex.push_back(n.markPointIndex[k]);
            w.markDelayMs.push_back(n.markDelayMs[k]);
        }
        for (int s = 0; s < n.strokeCount; ++s)
            w.strokes.emplace_back(n.strokes[s].points, n.strokes[s].points + n.strokes[s].pointCount);
        return w;
    }

    CollectionBytes c;
};

TEST_F(Samples, TheRecordOfThreeStrokesOfFiveOneAndFourPoints) {
    const std::string text = Gbk("我们");
    // SaveSample returns an error only on failure, so a false result means the sample was saved.
    ASSERT_FALSE(doc->SaveSample(SampleMode::Modify, 5, 105, text));
    const Bytes dat = ReadFile(Dat());
    // 7 + L + 60 + 6 + 40: the counts, the text, ten marks, three stroke counts, ten points.
    EXPECT_EQ(dat.size() - c.dat.size(), 7 + text.size() + 60 + 6 + 40);
    // Whatever lies beyond the old length is the appended record. With four bytes of text that is
    // 7 + 4 + 60 + 6 + 40 = 117 bytes.
    EXPECT_EQ(Bytes(dat.begin() + static_cast<std::ptrdiff_t>(c.dat.size()), dat.end()), ExpectedRecord(text));
}

TEST_F(Samples, ModifyingAnEntryChangesOnlyItsOffset) {
    // Records are appended, so the old length of the data file is also the offset of the new
    // record.
    const std::size_t oldLength = c.dat.size();
    ASSERT_FALSE(doc->SaveSample(SampleMode::Modify, 5, 105, Gbk("中国")));
    const Bytes idx = ReadFile(Idx());
    ASSERT_EQ(idx.size(), c.idx.size()) << "the index keeps its size";
    Bytes expected = c.idx;
    const Bytes offset = LE32(static_cast<std::uint32_t>(oldLength));
    // The offset of entry 5 takes bytes 78 to 81 (4 + 13 * 5 + 9). Comparing the whole index after
    // patching these four proves that the state and numbers of every entry stayed as they were.
    std::copy(offset.begin(), offset.end(), expected.begin() + 4 + 13 * 5 + 9);
    EXPECT_EQ(idx, expected);
    const Bytes dat = ReadFile(Dat());
    EXPECT_EQ(Bytes(dat.begin(), dat.begin() + static_cast<std::ptrdiff_t>(oldLength)), c.dat)
        << "the old record is still there";
    EXPECT_EQ(ReadFile(Idx() + ".bak"), c.idx);
    EXPECT_EQ(ReadFile(Dat() + ".bak"), c.dat);
    // The document holds what is on disk.
    EXPECT_EQ(Bytes(doc->GetCollection().IdxBuffer(), doc->GetCollection().IdxBuffer() + doc->GetCollection().IdxSize()), idx);
    EXPECT_EQ(Bytes(doc->GetCollection().DatBuffer(), doc->GetCollection().DatBuffer() + doc->GetCollection().DatSize()), dat);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 10);
    EXPECT_FALSE(doc->m_bCheckWindowReady);
}

TEST_F(Samples, AddingInFrontOfAnEntryMovesTheLaterOnes) {
    const auto oldLength = static_cast<std::int32_t>(c.dat.size());
    ASSERT_FALSE(doc->SaveSample(SampleMode::Add, 3, 8888, Gbk("中国")));
    const Bytes idx = ReadFile(Idx());
    ASSERT_EQ(idx.size(), c.idx.size() + 13);
    EXPECT_EQ(LE32(11), Bytes(idx.begin(), idx.begin() + 4));
    const IdxStruct added = EntryOf(idx, 3);
    EXPECT_EQ(added.state, 0x02) << "the OSW range code of 8888";
    EXPECT_EQ(added.oswNumber, 8888);
    EXPECT_EQ(added.idxNumber, 3);
    EXPECT_EQ(added.datOffset, oldLength);
    // Entries 0 to 2 stay put and 3 to 9 move up one place: the former entry 3 is now 4, still
    // with OSW number 103 and its old offset. Only the index number follows the position, and no
    // data record moves.
    for (int i = 0; i < 10; ++i) {
        const IdxStruct before = EntryOf(c.idx, i);
        const IdxStruct now = EntryOf(idx, i < 3 ? i : i + 1);
        EXPECT_EQ(now.idxNumber, i < 3 ? i : i + 1) << i;
        EXPECT_EQ(now.oswNumber, before.oswNumber) << i;
        EXPECT_EQ(now.datOffset, before.datOffset) << i;
    }
    EXPECT_EQ(doc->GetCollection().EntryCount(), 11);
    EXPECT_EQ(ReadFile(Idx() + ".bak"), c.idx);
    EXPECT_EQ(ReadFile(Dat() + ".bak"), c.dat);
    EXPECT_EQ(Bytes(doc->GetCollection().IdxBuffer(), doc->GetCollection().IdxBuffer() + doc->GetCollection().IdxSize()), idx);
}

TEST_F(Samples, TheSavedSampleReadsBackAsItWasWritten) {
    // Adding at entry 0 puts the sample in front of everything, so the reader finds it first and
    // the former first entry at 1.
    ASSERT_FALSE(doc->SaveSample(SampleMode::Add, 0, 7, Gbk("我们")));
    const CurrentWord written = doc->m_newSample;
    // Read as virkotool dump reads it: a read-only open of the files on disk.
    CSilentUi silent;
    // A second document has to take everything from the files, so a save that was right only in
    // the first one's memory would fail here.
    CReadQTMData_V02Doc reader(silent);
    ASSERT_FALSE(reader.OpenIndexPath(Idx(), OpenMode::ReadOnly));
    ASSERT_TRUE(reader.GoToEntry(0));
    const CurrentWord& w = reader.m_currentWord;
    EXPECT_EQ(w.strokeCount, 3);
    EXPECT_EQ(w.pointCount, 10);
    EXPECT_EQ(w.markCount, 10);
    // The arrays are compared whole, including the slots past markCount and strokeCount, so
    // reading must leave unused slots with the same bytes as the pad's sample.
    EXPECT_EQ(std::memcmp(w.markDelayMs, written.markDelayMs, sizeof w.markDelayMs), 0);
    EXPECT_EQ(std::memcmp(w.strokes, written.strokes, sizeof w.strokes), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.content), w.contentLength), Gbk("我们"));
    ASSERT_TRUE(reader.GoToEntry(1));
    EXPECT_EQ(reader.m_currentEntry.oswNumber, 100) << "the former first entry";
}

// One call that must be turned down, with the error it must give.
struct RefusalCase {
    const char* name;
    SampleMode mode;
    int entry;
    int osw;
    std::string text;
    ErrorCode code;
};

class SampleRefusal : public Samples, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SampleRefusal, WritesNothing) {
    const RefusalCase& r = GetParam();
    const auto error = doc->SaveSample(r.mode, r.entry, r.osw, r.text);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, r.code);
    EXPECT_EQ(ReadFile(Idx()), c.idx);
    EXPECT_EQ(ReadFile(Dat()), c.dat);
    // Backups belong to a save that writes, so their absence shows that the refusal came before
    // either file was touched.
    EXPECT_FALSE(fs::exists(Idx() + ".bak") || fs::exists(Dat() + ".bak"));
}

// Each limit is missed by one: 22 bytes against 21, and entry 10 where the last is 9. Add needs an
// existing entry to go in front of, so it cannot be used to append at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleRefusal,
    ::testing::Values(RefusalCase{"textBeyond21Bytes", SampleMode::Modify, 1, 101, std::string(22, 'a'),
                                  ErrorCode::ContentTooLong},
                      RefusalCase{"noOswNumberToAdd", SampleMode::Add, 1, -1, "ab", ErrorCode::OswMissing},
                      RefusalCase{"noSuchEntry", SampleMode::Modify, 10, 1, "ab", ErrorCode::NoSuchEntry},
                      RefusalCase{"noCellAfterTheLast", SampleMode::Add, 10, 1, "ab", ErrorCode::NoSuchEntry}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    const char* blocked;  // the file whose backup name a folder takes
    ErrorCode code;
};

class SaveFailure : public Samples, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailure, LeavesTheDocumentAsItWas) {
    const FailureCase& f = GetParam();
    const std::string blocked = (std::string(f.blocked) == "DAT" ? Dat() : Idx()) + ".bak";
    // A folder under the backup's name keeps the backup from being made. The file put inside
    // matters too, because a plain remove would delete an empty folder.
    fs::create_directory(blocked);
    WriteFile(blocked + "/keep", {1});
    // The sizes are taken before the attempt. Add would grow both buffers, so a half-applied save
    // shows up in them.
    const std::int32_t datSize = doc->GetCollection().DatSize(), idxSize = doc->GetCollection().IdxSize();
    const auto error = doc->SaveSample(SampleMode::Add, 2, 9, Gbk("中国"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, f.code);
    EXPECT_EQ(ReadFile(Idx()), c.idx) << "the index on disk is as it was";
    EXPECT_EQ(doc->GetCollection().EntryCount(), 10);
    EXPECT_EQ(doc->GetCollection().DatSize(), datSize);
    EXPECT_EQ(doc->GetCollection().IdxSize(), idxSize);
    EXPECT_EQ(Bytes(doc->GetCollection().IdxBuffer(), doc->GetCollection().IdxBuffer() + idxSize), c.idx);
    // No entry points past what is loaded, nor past what is on disk.
    for (int i = 0; i < doc->GetCollection().EntryCount(); ++i) {
        EXPECT_LT(EntryOf(c.idx, i).datOffset, datSize);
        // Visiting each entry shows that the loaded index and data still fit together, with every
        // word readable after the failed save.
        ASSERT_TRUE(doc->GoToEntry(i));
        EXPECT_FALSE(doc->m_bWordRefused);
    }
    const Bytes dat = ReadFile(Dat());
    // Only the first datSize bytes are compared. When the index fails, the data file may already
    // have grown by the new record, which does no harm while no entry points to it.
    EXPECT_EQ(Bytes(dat.begin(), dat.begin() + datSize), c.dat);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveFailure,
                         ::testing::Values(FailureCase{"dataFile", "DAT", ErrorCode::DatWriteFailed},
                                           FailureCase{"indexFile", "IDX", ErrorCode::IdxWriteFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// A content search remembers which records it checked; a save or another
// collection must not leave it answering for records that moved or changed.
struct SearchCase {
    const char* name;
    // OpenOther has no counterpart in SampleMode. It opens a second set instead of saving, so
    // entry and text go unused in that case.
    enum { Add, Modify, OpenOther } action;
    int entry;
    const char* text;
    std::vector<std::int32_t> hits;  // of "中国" afterwards
};

class SearchAfterChange : public DocFixture, public ::testing::WithParamInterface<SearchCase> {
protected:
    // "中国" in 0, 2, 3 and 5: 2 holds more strokes than a word can, and 5 is
    // cut short by the end of the data, so that any record appended makes it whole.
    void SetUp() override {
        DocFixture::SetUp();
        CollectionBytes c = BuildCollection({Word("中国"), Word("我们"), Word("中国"), Word("中国"), Word("我们"), Word("中国")});
        Refuse(c, 2);
        // Four bytes are one point, so the record of entry 5 loses just its last one.
        c.dat.resize(c.dat.size() - 4);
        WriteCollection(c, dir / "Set00001.IDX", dir / "Set00001.DAT");
        Open(dir / "Set00001.IDX");
        ASSERT_TRUE(doc->m_bFileSetOpen);
        FillWord(doc->m_newSample, {{{10, 10}, {20, 20}, {30, 30}}});
    }
    // Entry k's stroke count beyond any word's.
    static void Refuse(CollectionBytes& c, int k) {
        // Skips one byte, the text and two more bytes to reach the stroke count, which is 7 bytes
        // into a record with four bytes of text. The sum holds only for a record whose text is as
        // long as "中国".
        const auto at = static_cast<std::size_t>(c.entries[static_cast<std::size_t>(k)].datOffset) + 1 + Gbk("中国").size() + 2;
        c.dat[at] = c.dat[at + 1] = 0xFF;
    }
    std::vector<std::int32_t> Find() const { return FindByContent(doc->GetCollection(), Gbk("中国")); }
};

TEST_P(SearchAfterChange, FindsWhatTheFilesHoldNow) {
    const SearchCase& t = GetParam();
    // Entries 2 and 5 hold the text as well, but 2 is refused and 5 is incomplete.
    const std::vector<std::int32_t> before{0, 3};
    // The first search fills the memory of checked records and the second runs with it filled, so
    // the change below meets remembered answers.
    ASSERT_EQ(Find(), before);
    ASSERT_EQ(Find(), before) << "a refused record stays refused";
    if (t.action == SearchCase::OpenOther) {
        // The refused word where a hit was, a good one where the refused was.
        CollectionBytes other = BuildCollection({Word("我们"), Word("我们"), Word("中国"), Word("中国"), Word("我们")});
        Refuse(other, 3);
        WriteCollection(other, dir / "Set00002.IDX", dir / "Set00002.DAT");
        Open(dir / "Set00002.IDX");
        // Makes sure the switch took place, as otherwise the hits would be judged against the
        // first set.
        ASSERT_EQ(doc->GetCollection().IdxPath(), dir / "Set00002.IDX");
    } else {
        const SampleMode mode = t.action == SearchCase::Add ? SampleMode::Add : SampleMode::Modify;
        ASSERT_FALSE(doc->SaveSample(mode, t.entry, 900, Gbk(t.text)));
    }
    EXPECT_EQ(Find(), t.hits);
    // Searching again checks the answers remembered since the change, not just those worked out
    // afresh.
    EXPECT_EQ(Find(), t.hits);
}

// Adding at 2 moves the refused word to 3 and the hits 3 and 5 to 4 and 6. The new entry is a hit,
// and the appended bytes complete the last record, which gives 0, 2, 4, 6. Saving "我们" over entry
// 1 adds no hit of its own, yet entry 5 becomes one for the same reason. In the other set entry 2
// is good and 3 refused, the reverse of before, so any answer carried over would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchAfterChange,
    ::testing::Values(SearchCase{"addedInFrontOfTheRefusedWord", SearchCase::Add, 2, "中国", {0, 2, 4, 6}},
                      SearchCase{"theRefusedWordSavedAnew", SearchCase::Modify, 2, "中国", {0, 2, 3, 5}},
                      SearchCase{"anotherWordSaved", SearchCase::Modify, 1, "我们", {0, 3, 5}},
                      SearchCase{"anotherCollectionOpened", SearchCase::OpenOther, 0, "", {2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko::test
