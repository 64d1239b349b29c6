// A collection whose files are symbolic links to files kept elsewhere: every
// save replaces the file a link names, keeps that file's backup beside it as
// a file of its own, and leaves the link a link. The lock and the checks
// against other programs go with the files, and a link that names nothing is
// refused with nothing written.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "DocFixture.h"
#include "FileSizeLimit.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

const char* const kExtensions[] = {"IDX", "DAT", "SDX", "SGM"};

// Which of the collection's files are links, and how they name their files.
enum class Style {
    AbsoluteElsewhere,   // "/…/store/Real.IDX"
    RelativeElsewhere,   // "../store/Real.IDX"
    RelativeBesideIt,    // "Real.IDX", in the collection's own folder
};

struct LinkLayout {
    const char* name;
    std::set<std::string> linked;  // extensions
    Style style;
};

void PrintTo(const LinkLayout& l, std::ostream* os) { *os << l.name; }

ino_t InodeAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A two-character word of two strokes, one per character, at a place of its own.
WordRecord TwoStrokes(const std::string& utf8, std::uint16_t at) {
    return MakeWord(Gbk(utf8), {{{at, 10}, {static_cast<std::uint16_t>(at + 8), 30}},
                                {{static_cast<std::uint16_t>(at + 40), 12}, {static_cast<std::uint16_t>(at + 50), 34}}});
}

class LinkedSaves : public DocFixture {
protected:
    // TestWord.* in `folder`: five words, the first three with their boxes recorded.
    void WriteSet(const fs::path& folder) {
        fs::create_directories(folder);
        const char* texts[] = {"我们", "中国", "人民", "大家", "学生"};
        std::vector<WordRecord> words;
        for (int i = 0; i < 5; ++i) words.push_back(TwoStrokes(texts[i], static_cast<std::uint16_t>(10 + 100 * i)));
        WriteCollection(BuildCollection(words, {0, 1, 2, 3, 4}), (folder / "TestWord.IDX").string(),
                        (folder / "TestWord.DAT").string());
        Bytes sgm;
        std::vector<std::int32_t> offsets;
        for (int i = 0; i < 3; ++i) {
            const std::int32_t at = 10 + 100 * i;
            offsets.push_back(static_cast<std::int32_t>(sgm.size()));
            const Bytes block = SgmWordBytes({{0, 10, 31, at, at + 9, {0}}, {1, 12, 35, at + 40, at + 51, {1}}});
            sgm.insert(sgm.end(), block.begin(), block.end());
        }
        WriteFile((folder / "TestWord.SDX").string(), SdxBytes(offsets, {0, 1, 2, 3, 4}));
        WriteFile((folder / "TestWord.SGM").string(), sgm);
    }

    // The same set in set/, the files of `layout` moved to where their links name them.
    void MakeLinked(const LinkLayout& layout) {
        linked = layout.linked;
        const fs::path set = dir.path() / "set";
        WriteSet(set);
        const fs::path store = layout.style == Style::RelativeBesideIt ? set : dir.path() / "store";
        fs::create_directories(store);
        fs::create_directories(dir.path() / "store");
        for (const std::string& ext : linked) {
            const fs::path link = set / ("TestWord." + ext);
            targets[ext] = (store / ("Real." + ext)).string();
            fs::rename(link, targets[ext]);
            texts[ext] = layout.style == Style::AbsoluteElsewhere   ? targets[ext]
                         : layout.style == Style::RelativeElsewhere ? "../store/Real." + ext
                                                                    : "Real." + ext;
            fs::create_symlink(texts[ext], link);
        }
        index = (set / "TestWord.IDX").string();
    }

    std::string Named(const std::string& ext) const { return dir / ("set/TestWord." + ext); }
    // Where a file of the collection really is.
    std::string FileOf(const std::string& ext) const {
        return linked.count(ext) ? targets.at(ext) : Named(ext);
    }

    // The sample of a new word at x, on the pad, and its boxes drawn as the pad's box view would.
    SgmWord BoxedSample(CReadQTMData_V02Doc& d, std::uint16_t at) {
        const WordRecord w = TwoStrokes("新字", at);
        FillWord(d.m_newSample, std::vector<std::vector<Point16>>(w.strokes.begin(), w.strokes.end()));
        EXPECT_TRUE(d.BeginSampleBoxes(Gbk("新字")));
        EXPECT_EQ(d.DrawNextBox(0, 0, at + 9, 60), BoxDraw::Drawn);
        EXPECT_EQ(d.DrawNextBox(at + 39, 0, at + 55, 60), BoxDraw::Drawn);
        EXPECT_TRUE(d.CheckBoxesForRecording());
        const SgmWord block = d.Boxes().ToBlock();
        d.EndSampleBoxes();
        return block;
    }

    // Every kind of save: a deletion, a modified sample of a recorded word
    // (all four files), a word's boxes recorded in place, and a restore.
    void Saves(const std::string& idx) {
        Open(idx);
        ASSERT_TRUE(doc->m_bFileSetOpen);
        ASSERT_FALSE(doc->GetCollection().IsReadOnly());
        ASSERT_EQ(doc->GetCollection().Segmentation(), SegmentationState::Recording);
        ASSERT_FALSE(doc->SetEntryDeleted(0, true));
        const SgmWord block = BoxedSample(*doc, 300);
        ASSERT_FALSE(doc->SaveSample(SampleMode::Modify, 1, -1, Gbk("中国"), &block));
        ASSERT_TRUE(doc->GoToEntry(3));
        if (!doc->m_bSegmentationState) doc->OnCommand(ID_SEGMENTATION_STATE);
        ASSERT_EQ(doc->DrawNextBox(0, 0, 320, 60), BoxDraw::Drawn);
        ASSERT_EQ(doc->DrawNextBox(349, 0, 365, 60), BoxDraw::Drawn);
        doc->OnCommand(ID_NEXT_WORD);
        ASSERT_EQ(doc->GetCollection().SdxCount(), 4) << "word 3 recorded";
        // A later save is not taken for another program's change.
        ASSERT_FALSE(doc->SetEntryDeleted(0, false));
    }

    std::string index;
    std::set<std::string> linked;
    std::map<std::string, std::string> targets, texts;
};

class ThroughLinks : public LinkedSaves, public ::testing::WithParamInterface<LinkLayout> {};

TEST_P(ThroughLinks, EverySaveReplacesTheFilesTheLinksNameAndKeepsTheLinks) {
    // The same saves on plain files: what each file and backup must hold.
    WriteSet(dir.path() / "plain");
    Saves(dir / "plain/TestWord.IDX");
    doc->CloseFileSet();
    MakeLinked(GetParam());
    const auto setBefore = Listing(dir.path() / "set"), storeBefore = Listing(dir.path() / "store");
    Saves(index);

    for (const char* ext : kExtensions) {
        SCOPED_TRACE(ext);
        const std::string plain = dir / (std::string("plain/TestWord.") + ext);
        EXPECT_EQ(ReadFile(FileOf(ext)), ReadFile(plain));
        EXPECT_EQ(ReadFile(Named(ext)), ReadFile(plain));
        const std::string backup = FileOf(ext) + ".bak";
        ASSERT_EQ(PathExists(backup), PathExists(plain + ".bak"));
        if (PathExists(backup)) {
            EXPECT_EQ(ReadFile(backup), ReadFile(plain + ".bak"));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup))) << "the backup is no link";
            EXPECT_NE(InodeAt(backup), InodeAt(FileOf(ext))) << "nor a second name of the live file";
        }
        if (linked.count(ext)) {
            ASSERT_TRUE(fs::is_symlink(Named(ext))) << "the link is still a link";
            EXPECT_EQ(fs::read_symlink(Named(ext)).string(), texts[ext]);
            EXPECT_FALSE(PathExists(Named(ext) + ".bak")) << "no backup beside the link";
        }
    }
    // Nothing else came: no temporary file in either folder.
    std::set<std::string> set = setBefore, store = storeBefore;
    for (const char* ext : kExtensions) {
        if (!PathExists(FileOf(ext) + ".bak")) continue;
        const fs::path backup = FileOf(ext) + ".bak";
        (backup.parent_path() == dir.path() / "store" ? store : set).insert(backup.filename().string());
    }
    EXPECT_EQ(Listing(dir.path() / "set"), set);
    EXPECT_EQ(Listing(dir.path() / "store"), store);

    // A second window, opening the link, finds the collection held.
    CScriptedUi otherUi;
    {
        CReadQTMData_V02Doc other(otherUi);
        otherUi.ExpectChoice(index);
        otherUi.Expect(ReadOnlyError(index).text);
        other.OnCommand(ID_OPEN_IDX);
        EXPECT_TRUE(other.GetCollection().IsReadOnly());
    }
    otherUi.VerifyAndClear();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ThroughLinks,
    ::testing::Values(LinkLayout{"indexByAnAbsoluteLink", {"IDX"}, Style::AbsoluteElsewhere},
                      LinkLayout{"indexByARelativeLink", {"IDX"}, Style::RelativeElsewhere},
                      LinkLayout{"dataByARelativeLink", {"DAT"}, Style::RelativeElsewhere},
                      LinkLayout{"segmentationByRelativeLinks", {"SDX", "SGM"}, Style::RelativeElsewhere},
                      LinkLayout{"everyFileByAbsoluteLinks", {"IDX", "DAT", "SDX", "SGM"}, Style::AbsoluteElsewhere},
                      LinkLayout{"everyFileByRelativeLinks", {"IDX", "DAT", "SDX", "SGM"}, Style::RelativeElsewhere},
                      LinkLayout{"everyFileByLinksInItsFolder", {"IDX", "DAT", "SDX", "SGM"}, Style::RelativeBesideIt}),
    [](const auto& info) { return std::string(info.param.name); });

// A link whose file went away after the collection was opened.
struct DanglingCase {
    const char* name;
    const char* ext;  // the file that went
    bool boxes;       // the save is of a recorded word, with its boxes
    std::function<std::string(const TempDir&)> message;
};

void PrintTo(const DanglingCase& c, std::ostream* os) { *os << c.name; }

class DanglingLink : public LinkedSaves, public ::testing::WithParamInterface<DanglingCase> {};

TEST_P(DanglingLink, IsRefusedWithAMessageAndNothingIsWritten) {
    const DanglingCase& c = GetParam();
    MakeLinked({"all", {"IDX", "DAT", "SDX", "SGM"}, Style::RelativeElsewhere});
    Open(index);
    ASSERT_TRUE(doc->m_bFileSetOpen);
    const SgmWord block = BoxedSample(*doc, 300);
    fs::remove(targets[c.ext]);
    const auto setBefore = Listing(dir.path() / "set"), storeBefore = Listing(dir.path() / "store");
    std::map<std::string, Bytes> before;
    for (const auto& [ext, target] : targets)
        if (PathExists(target)) before[target] = ReadFile(target);

    const auto error = c.boxes ? doc->SaveSample(SampleMode::Modify, 1, -1, Gbk("中国"), &block)
                               : std::string(c.ext) == "IDX" ? doc->SetEntryDeleted(0, true)
                                                             : doc->SaveSample(SampleMode::Modify, 4, -1, Gbk("学生"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, c.message(dir));
    EXPECT_EQ(Listing(dir.path() / "set"), setBefore);
    EXPECT_EQ(Listing(dir.path() / "store"), storeBefore) << "no file made where the link points";
    for (const auto& [target, bytes] : before) EXPECT_EQ(ReadFile(target), bytes) << target;
    EXPECT_TRUE(fs::is_symlink(Named(c.ext)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DanglingLink,
    ::testing::Values(
        DanglingCase{"index", "IDX", false,
                     [](const TempDir& d) { return FileChangedError(d / "set/TestWord.IDX").text; }},
        DanglingCase{"data", "DAT", false,
                     [](const TempDir& d) { return FileChangedError(d / "set/TestWord.DAT").text; }},
        DanglingCase{"sdx", "SDX", true, [](const TempDir&) { return MakeError(ErrorCode::SaveCannotOpen).text; }},
        DanglingCase{"sgm", "SGM", true, [](const TempDir&) { return MakeError(ErrorCode::SaveCannotOpen).text; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkedSaves, ADiskThatFillsUpDuringASaveThroughLinksChangesNothing) {
    MakeLinked({"all", {"IDX", "DAT", "SDX", "SGM"}, Style::RelativeElsewhere});
    Open(index);
    ASSERT_TRUE(doc->m_bFileSetOpen);
    const auto setBefore = Listing(dir.path() / "set"), storeBefore = Listing(dir.path() / "store");
    std::map<std::string, Bytes> before;
    for (const auto& [ext, target] : targets) before[target] = ReadFile(target);
    FillWord(doc->m_newSample, {{{1, 1}, {2, 2}, {3, 3}}});
    std::optional<Error> error;
    {
        FileSizeLimit full(before[targets["DAT"]].size() + 5);  // the new record does not fit
        error = doc->SaveSample(SampleMode::Modify, 4, -1, Gbk("学生"));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::DatWriteFailed);
    for (const auto& [target, bytes] : before) EXPECT_EQ(ReadFile(target), bytes) << target;
    EXPECT_EQ(Listing(dir.path() / "set"), setBefore);
    EXPECT_EQ(Listing(dir.path() / "store"), storeBefore) << "no temporary file, no backup";
    for (const char* ext : kExtensions) EXPECT_TRUE(fs::is_symlink(Named(ext))) << ext;

    // With room again, the same save goes through.
    ASSERT_FALSE(doc->SaveSample(SampleMode::Modify, 4, -1, Gbk("学生")));
    EXPECT_EQ(ReadFile(targets["DAT"] + ".bak"), before[targets["DAT"]]);
    EXPECT_EQ(ReadFile(targets["IDX"] + ".bak"), before[targets["IDX"]]);
}

// What the user is told of a link that a write would not go through.
TEST(LinkMessages, SayWhatWasAtTheName) {
    const std::pair<Error, std::string> cases[] = {
        {FileError(ErrorCode::LinkAtName, "out/Set.IDX", ELOOP), "“out/Set.IDX”是一个符号链接，没有通过它写入。"},
        {FileError(ErrorCode::NameTaken, "out/Set.IDX", EEXIST), "“out/Set.IDX”已经存在，没有被覆盖。"},
        {FileError(ErrorCode::LinkLoop, "Set.IDX", ELOOP), "“Set.IDX”的符号链接绕成了圈（或层数太多），找不到它指向的文件。"},
    };
    for (const auto& [why, reason] : cases)
        EXPECT_EQ(IndexRewriteError(why).text, "IDX文件刷新出错！IDX文件保持原样，这次的修改没有保存。\n" + reason);
}

}  // namespace
}  // namespace virko::test
