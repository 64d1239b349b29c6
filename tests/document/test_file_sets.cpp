// Opening a file set: the paths a chosen index brings with it, the
// segmentation files, and what each failure leaves behind.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "DocFixture.h"
#include "collection/FileSet.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// The line under a refusal that says what is wrong with the file.
constexpr const char* kNotRegular = "不是普通文件（而是文件夹、管道或设备）。";
// The first number is 3 * 2^30, the size the "huge" cases give their file, so the two must change
// together. The second is the largest signed 32-bit value.
constexpr const char* kHuge = "有3221225472字节，超过了这种文件最多的2147483647字节，不能打开。";

// An expected path under /old means that the derivation left the previous set's segmentation path
// untouched.
struct DeriveCase {
    const char* chosen;
    const char* dat;
    const char* sdx;
    const char* sgm;
    bool segmentation;
};

class Derivation : public ::testing::TestWithParam<DeriveCase> {};

// The previous set has recognisable segmentation paths, so it shows whether they are carried over
// or replaced. The paths are worked out from text alone, and none of these files needs to exist.
TEST_P(Derivation, PathsFollowFromTheChosenIndex) {
    FileSet previous;
    previous.sdxPath = "/old/Old.SDX";
    previous.sgmPath = "/old/Old.SGM";
    const FileSet s = DeriveFileSet(GetParam().chosen, previous);
    EXPECT_EQ(s.idxPath, GetParam().chosen);
    EXPECT_EQ(s.datPath, GetParam().dat);
    EXPECT_EQ(s.sdxPath, GetParam().sdx);
    EXPECT_EQ(s.sgmPath, GetParam().sgm);
    EXPECT_EQ(s.hasSegmentation, GetParam().segmentation);
}

// The extension is replaced by an upper-case one, even for "word.idx". WordOffset is the
// exception: it takes Sample.DAT from its folder and keeps the old segmentation paths.
// Segmentation is on for exactly Word and TrainWord. Names are compared with case, so "word" and
// "wordoffset" count as ordinary, and Set00003 gets segmentation paths but not the flag.
INSTANTIATE_TEST_SUITE_P(
    Names, Derivation,
    ::testing::Values(
        DeriveCase{"/data/WordOffset.IDX", "/data/Sample.DAT", "/old/Old.SDX", "/old/Old.SGM", false},
        // A Windows path as the host hands it over: separators already '/'.
        DeriveCase{"D:/data/WordOffset.IDX", "D:/data/Sample.DAT", "/old/Old.SDX", "/old/Old.SGM", false},
        DeriveCase{"D:/data/TrainWord.IDX", "D:/data/TrainWord.DAT", "D:/data/TrainWord.SDX", "D:/data/TrainWord.SGM",
                   true},
        DeriveCase{"/data/Word.IDX", "/data/Word.DAT", "/data/Word.SDX", "/data/Word.SGM", true},
        DeriveCase{"/data/TrainWord.IDX", "/data/TrainWord.DAT", "/data/TrainWord.SDX", "/data/TrainWord.SGM", true},
        DeriveCase{"/data/Set00003.IDX", "/data/Set00003.DAT", "/data/Set00003.SDX", "/data/Set00003.SGM", false},
        DeriveCase{"/data/word.idx", "/data/word.DAT", "/data/word.SDX", "/data/word.SGM", false},
        DeriveCase{"/data/wordoffset.IDX", "/data/wordoffset.DAT", "/data/wordoffset.SDX", "/data/wordoffset.SGM",
                   false}));

struct NeighbourCase {
    const char* from;
    int step;
    const char* to;
};

class Neighbour : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(Neighbour, NumberArithmetic) {
    EXPECT_EQ(NeighbourIndexPath(GetParam().from, GetParam().step), GetParam().to);
}

// The last five characters before the extension are read as a number and replaced by the result,
// padded to five places. "/Word" reads as 0 and becomes 00001, which swallows the slash; " 0012"
// loses its space and becomes 00013. 99999 + 1 grows to six digits, and 0 - 1 gives -0001, where
// the sign takes one place. A stem shorter than five is replaced whole.
INSTANTIATE_TEST_SUITE_P(Paths, Neighbour,
                         ::testing::Values(NeighbourCase{"/data/Set00003.IDX", +1, "/data/Set00004.IDX"},
                                           NeighbourCase{"/data/Set00003.IDX", -1, "/data/Set00002.IDX"},
                                           NeighbourCase{"/data/Set99999.IDX", +1, "/data/Set100000.IDX"},
                                           NeighbourCase{"/data/Set00000.IDX", -1, "/data/Set-0001.IDX"},
                                           NeighbourCase{"/data/Word.IDX", +1, "/data00001.IDX"},
                                           NeighbourCase{"/data/Set 0012.IDX", +1, "/data/Set00013.IDX"},
                                           NeighbourCase{"A.IDX", +1, "00001.IDX"}));

using Opening = DocFixture;

TEST_F(Opening, TheDialogIsAskedForIndexFiles) {
    // An empty choice stands for cancelling, so the test sees just what the dialog was asked for
    // and no open follows.
    ui.ExpectChoice(std::nullopt);
    doc->OnCommand(ID_OPEN_IDX);
    ASSERT_EQ(ui.choices.size(), 1u);
    EXPECT_EQ(ui.choices[0].defaultExtension, "*.IDX");
    EXPECT_EQ(ui.choices[0].initialName, "WordOffset.IDX");
    EXPECT_EQ(ui.choices[0].filter, "IDX文件(*.IDX)|*.IDX");
    EXPECT_FALSE(doc->m_bFileSetOpen);
}

TEST_F(Opening, CancelLeavesTheOpenSetAsItWas) {
    Open(Write("Set00001.IDX", {Word("我"), Word("们")}));
    doc->OnCommand(ID_NEXT_WORD);
    // Set by hand so that the reset below is visible. The command clears the check window's state
    // before the outcome of the dialog matters, while the set, its index and its entries survive a
    // cancel.
    doc->m_bCheckWindowReady = true;
    ui.ExpectChoice(std::nullopt);
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 2);
    EXPECT_FALSE(doc->m_bCheckWindowReady) << "the command resets the check window whatever the outcome";
    EXPECT_FALSE(doc->m_bCheckWindowShown);
}

// WordOffset.DAT exists and holds the right data, yet the open fails because Sample.DAT is
// missing. Once the same bytes are stored under that name, the same index opens.
TEST_F(Opening, WordOffsetTakesSampleDatEvenBesideItsOwnDat) {
    const auto c = BuildCollection({Word("我")});
    WriteCollection(c, dir / "WordOffset.IDX", dir / "WordOffset.DAT");
    ui.ExpectChoice(dir / "WordOffset.IDX");
    ui.Expect("打开IDX和DAT文件错误！\n找不到文件“" + (dir / "Sample.DAT") + "”。");
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->m_bFileSetOpen);
    // The derived path stays readable after the failure.
    EXPECT_EQ(doc->GetCollection().DatPath(), dir / "Sample.DAT");

    WriteFile(dir / "Sample.DAT", c.dat);
    Open(dir / "WordOffset.IDX");
    EXPECT_TRUE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->GetCollection().SegFilesOpen());
}

// Unlike a cancel, a failed open costs the user the set that was open: its buffers are released
// and the paths already name the missing file. The decoded word remains in memory, but the cleared
// flag makes navigation answer that no index is open.
TEST_F(Opening, AFailedOpenClosesThePreviousSet) {
    Open(Write("Set00001.IDX", {Word("我"), Word("们")}));
    doc->OnCommand(ID_NEXT_WORD);
    ui.ExpectChoice(dir / "Missing.IDX");
    ui.Expect("打开IDX和DAT文件错误！\n找不到文件“" + (dir / "Missing.IDX") + "”。");
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->GetCollection().IdxBuffer());
    EXPECT_EQ(doc->GetCollection().IdxPath(), dir / "Missing.IDX");
    EXPECT_EQ(doc->m_currentWord.content[0], static_cast<std::uint8_t>(Gbk("们")[0])) << "the last word decoded";
    ui.Expect("还没打开IDX文件呢!");
    doc->OnCommand(ID_NEXT_WORD);
}

TEST_F(Opening, ANewSetStartsAtItsFirstWord) {
    std::vector<WordRecord> many(120, Word("我"));
    many[0] = Word("中");
    Open(Write("Set00001.IDX", many));
    // A hundred steps bring the index to 100, far past the two entries of the next set. Without a
    // reset to 0 on opening, that index would be out of range there.
    for (int i = 0; i < 100; ++i) doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nCurrentIndex, 100);
    Open(Write("Set00002.IDX", {Word("们"), Word("我")}));
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
    EXPECT_EQ(doc->m_currentEntry.idxNumber, 0);
    EXPECT_EQ(seen->refills.back().contentGbk, Gbk("们"));
}

// The length that counts is that of the file name, not of the whole path: "ab" is shorter than the
// four characters of an extension. The check comes before the old set is closed, so everything
// stays open.
TEST_F(Opening, ANameShorterThanItsExtensionIsRefused) {
    Open(Write("Set00001.IDX", {Word("我")}));
    WriteFile(dir / "ab", {});
    ui.ExpectChoice(dir / "ab");
    ui.Expect("文件名太短，无法由它得到DAT文件名：ab");
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_TRUE(doc->m_bFileSetOpen) << "nothing changed";
    EXPECT_EQ(doc->GetCollection().IdxPath(), dir / "Set00001.IDX");
    EXPECT_TRUE(doc->GetCollection().IdxBuffer());
}

TEST_F(Opening, AnIndexWithoutEntriesShowsNoWord) {
    Open(Write("Set00001.IDX", {Word("我们", 3)}));
    // A count of zero is a valid header, so this opens without a message, unlike an index too
    // short to hold a count.
    WriteFile(dir / "Empty.IDX", LE32(0));
    WriteFile(dir / "Empty.DAT", {});
    Open(dir / "Empty.IDX");
    EXPECT_TRUE(doc->m_bFileSetOpen);
    EXPECT_EQ(doc->GetCollection().EntryCount(), 0);
    EXPECT_EQ(doc->m_currentWord.strokeCount, 0) << "the previous set's word is not shown";
    EXPECT_EQ(doc->m_currentEntry.oswNumber, 0);
    EXPECT_EQ(seen->refills.back().contentGbk, "");
    // The number of updates is noted first because opening causes updates of its own. In an empty
    // set both directions do nothing and show no message.
    const int updates = seen->updatesAll;
    doc->OnCommand(ID_NEXT_WORD);
    doc->OnCommand(ID_PREVIOUS_WORD);
    EXPECT_EQ(seen->updatesAll, updates) << "navigation leaves the document unchanged";
    EXPECT_EQ(doc->m_nCurrentIndex, 0);
}

// ---- segmentation files ----

TEST_F(Opening, AMissingSdxIsCreatedOnRequest) {
    const auto path = Write("Word.IDX", {Word("我们")});
    ui.ExpectChoice(path);
    ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_TRUE(doc->m_bFileSetOpen);
    EXPECT_TRUE(doc->GetCollection().SegFilesOpen());
    // Open and loaded are separate states. A new index has its files open for recording but
    // nothing loaded from them.
    EXPECT_FALSE(doc->GetCollection().SegLoaded());
    EXPECT_EQ(doc->GetCollection().SdxCount(), 0);
    seen.reset();
    doc.reset();  // closes the files and destroys the check window
    EXPECT_EQ(ui.checkWindowsDestroyed, 1);
    // Read after the document is gone, so this is what closing leaves on disk: a bare record count
    // of zero and an empty SGM file.
    EXPECT_EQ(ReadFile(dir / "Word.SDX"), LE32(0));
    EXPECT_EQ(ReadFile(dir / "Word.SGM"), Bytes{});
}

// Two messages come in order, the question and then the failure. The segmentation files are
// settled before the index and data files, so refusing means those are not opened either, and the
// earlier set is gone.
TEST_F(Opening, RefusingToCreateTheSdxFailsTheOpen) {
    Open(Write("Set00001.IDX", {Word("我")}));
    const auto path = Write("TrainWord.IDX", {Word("我们")});
    ui.ExpectChoice(path);
    ui.Expect("SDX File isn't existent!Create it?", MsgAnswer::Cancel);
    ui.Expect("Open or New SDX/SGM File Wrong！");
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->GetCollection().IdxBuffer()) << "the index and data files are not opened";
    EXPECT_EQ(doc->GetCollection().SdxPath(), dir / "TrainWord.SDX");
    EXPECT_FALSE(fs::exists(dir / "TrainWord.SDX"));
}

// A folder by that name exists, so the offer to create the file must not appear. Treating "cannot
// be opened" as "missing" would put existing data at risk.
TEST_F(Opening, AnSdxThatExistsButCannotBeOpenedIsNeverReplaced) {
    const auto path = Write("Word.IDX", {Word("我们")});
    fs::create_directory(dir / "Word.SDX");
    ui.ExpectChoice(path);
    ui.Expect("Open or New SDX/SGM File Wrong！\n“" + (dir / "Word.SDX") + "”" + kNotRegular);
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_TRUE(fs::is_directory(dir / "Word.SDX"));
}

TEST_F(Opening, AnSgmThatCannotBeOpenedFailsTheOpen) {
    const auto path = Write("Word.IDX", {Word("我们")});
    // A valid empty index gets the open past the SDX step, so the failure can come from the SGM
    // alone.
    WriteFile(dir / "Word.SDX", LE32(0));
    fs::create_directory(dir / "Word.SGM");
    ui.ExpectChoice(path);
    ui.Expect("Open or New SDX/SGM File Wrong！\n“" + (dir / "Word.SGM") + "”" + kNotRegular);
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->m_bFileSetOpen);
}

// The neighbours 8887 and 8889 show that the comparison is for equality and not a minimum. With
// any other count the set opens for recording and the SGM file is not buffered.
TEST_F(Opening, CompleteOnlyAtExactly8888Records) {
    const auto path = Write("Word.IDX", {Word("我们")});
    WriteFile(dir / "Word.SGM", SgmWordBytes({{0, 1, 5, 2, 9, {0}}, {1, 0, 0, 0, 0, {}}}));
    for (std::int32_t count : {8887, 8888, 8889}) {
        SCOPED_TRACE(count);
        // Each record holds offset 0, so they all share the one block at the start of the SGM
        // file. That keeps the data valid whatever the count.
        WriteFile(dir / "Word.SDX", SdxBytes(std::vector<std::int32_t>(static_cast<std::size_t>(count), 0)));
        Open(path);
        ASSERT_TRUE(doc->m_bFileSetOpen);
        EXPECT_TRUE(doc->GetCollection().SegFilesOpen());
        EXPECT_EQ(doc->GetCollection().SegLoaded(), count == 8888);
        EXPECT_EQ(doc->GetCollection().SdxCount(), count);
        EXPECT_EQ(doc->GetCollection().SgmBuffer() != nullptr, count == 8888);
        // Word 0's record is shown in either state: read from the loaded file, or from the files being recorded.
        EXPECT_EQ(doc->Boxes().m_pSegAreas[0].right, 9);
    }
}

TEST_F(Opening, ADamagedSdxIsNotRecordedInto) {
    const auto path = Write("Word.IDX", {Word("我"), Word("们")});
    // A record takes 16 bytes, so 20 bytes hold one record and 4 bytes of a second, where three
    // would need 48.
    const Bytes damaged = Cat({LE32(3), Bytes(20, 0)});  // three records announced, one and a bit present
    WriteFile(dir / "Word.SDX", damaged);
    ui.ExpectChoice(path);
    ui.Expect("SDX文件已损坏（记录数与文件长度不符），这套数据的切分不会被记录！");
    doc->OnCommand(ID_OPEN_IDX);
    ASSERT_TRUE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->GetCollection().SegFilesOpen());
    // Segmentation is switched on, but with no files to record into, moving on neither asks for
    // boxes nor writes. The damaged file must come out byte for byte the same.
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_NEXT_WORD);  // no box checks
    EXPECT_EQ(doc->m_nCurrentIndex, 1);
    EXPECT_EQ(ReadFile(dir / "Word.SDX"), damaged);
}

// ---- files that are not plain files, or too large ----

struct SpecialCase {
    const char* name;
    const char* file;  // which file of the set is special
    const char* kind;  // fifo, folder, zero (a link to /dev/zero), huge (3 GB, sparse)
    const char* message;
    // Expected after the quoted path on the second line of the message; the first line is the
    // message field.
    const char* reason;
};

class SpecialFile : public DocFixture, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialFile, IsRefusedWithAClearMessage) {
    const SpecialCase& c = GetParam();
    // The set's index has the name of the special file, with its own extension.
    const std::string file = c.file;
    // Drops the four characters of the extension. The stem decides what is opened: Set00001
    // reaches the index and data files, TrainWord the segmentation files as well.
    const std::string index = file.substr(0, file.size() - 4) + ".IDX";
    Write(index, {Word("我们")});
    // Without an SDX file the open would stop to ask about creating one and would not reach the
    // SGM file under test.
    if (file == "TrainWord.SGM") WriteFile(dir / "TrainWord.SDX", LE32(0));
    const std::string target = dir / c.file;
    // Clears away the ordinary file that Write made for an IDX or DAT case. For the segmentation
    // files there is nothing to remove, which is not an error.
    fs::remove(target);
    const std::string kind = c.kind;
    if (kind == "fifo") {
        // A plain blocking open of a FIFO for reading waits for a writer, and none comes here. The
        // kind of file has to be found out without such a wait, or the test hangs.
        ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    }
    if (kind == "folder") fs::create_directory(target);
    // The link has to be followed to what it names. The device behind it delivers zeros without
    // end, so reading until the end of the file would not finish.
    if (kind == "zero") fs::create_symlink("/dev/zero", target);
    if (kind == "huge") {
        WriteFile(target, {});
        // Extending the file this way normally takes no disk space for the gap. The wide type is
        // needed because 3 << 30 does not fit a 32-bit int.
        fs::resize_file(target, std::uintmax_t{3} << 30);
    }
    ui.ExpectChoice(dir / index);
    ui.Expect(std::string(c.message) + "\n“" + target + "”" + c.reason);
    doc->OnCommand(ID_OPEN_IDX);
    EXPECT_FALSE(doc->m_bFileSetOpen);
    EXPECT_FALSE(doc->GetCollection().IdxBuffer());
}

// Trouble with the index or data file and trouble with a segmentation file have different first
// lines. The reason below depends on the file alone: all kinds but the oversized one share the
// same text.
INSTANTIATE_TEST_SUITE_P(
    Files, SpecialFile,
    ::testing::Values(SpecialCase{"idxFifo", "Set00001.IDX", "fifo", "打开IDX和DAT文件错误！", kNotRegular},
                      SpecialCase{"idxFolder", "Set00001.IDX", "folder", "打开IDX和DAT文件错误！", kNotRegular},
                      SpecialCase{"idxZero", "Set00001.IDX", "zero", "打开IDX和DAT文件错误！", kNotRegular},
                      SpecialCase{"idxHuge", "Set00001.IDX", "huge", "打开IDX和DAT文件错误！", kHuge},
                      SpecialCase{"datFifo", "Set00001.DAT", "fifo", "打开IDX和DAT文件错误！", kNotRegular},
                      SpecialCase{"datFolder", "Set00001.DAT", "folder", "打开IDX和DAT文件错误！", kNotRegular},
                      SpecialCase{"datZero", "Set00001.DAT", "zero", "打开IDX和DAT文件错误！", kNotRegular},
                      SpecialCase{"datHuge", "Set00001.DAT", "huge", "打开IDX和DAT文件错误！", kHuge},
                      SpecialCase{"sdxFifo", "TrainWord.SDX", "fifo", "Open or New SDX/SGM File Wrong！", kNotRegular},
                      SpecialCase{"sdxZero", "TrainWord.SDX", "zero", "Open or New SDX/SGM File Wrong！", kNotRegular},
                      SpecialCase{"sgmFifo", "TrainWord.SGM", "fifo", "Open or New SDX/SGM File Wrong！", kNotRegular},
                      SpecialCase{"sgmFolder", "TrainWord.SGM", "folder", "Open or New SDX/SGM File Wrong！",
                                  kNotRegular}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko::test
