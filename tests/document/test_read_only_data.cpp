// A collection this process may not write (its files' or its folder's
// permissions, a read-only medium) opens read-only, says why once, and
// refuses every change with that reason, as a second window's does.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "DocFixture.h"
#include "OrdinaryUser.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, Bytes> Files(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = ReadFile(e.path().string());
    return out;
}

// The changes a window may try, each refused with `reason` and writing nothing.
testing::AssertionResult EveryChangeRefused(CReadQTMData_V02Doc& doc, const std::string& reason) {
    const std::function<std::optional<Error>()> changes[] = {
        [&] { return doc.SetEntryDeleted(0, true); },
        [&] {
            FillWord(doc.m_newSample, {{{1, 1}, {2, 2}}});
            return doc.SaveSample(SampleMode::Add, 1, 7, Gbk("我"));
        },
        [&] {
            FillWord(doc.m_newSample, {{{1, 1}, {2, 2}}});
            return doc.SaveSample(SampleMode::Modify, 0, -1, Gbk("们"));
        },
    };
    int k = 0;
    for (const auto& change : changes) {
        const std::optional<Error> error = change();
        if (!error || error->code != ErrorCode::ReadOnly || error->text != reason)
            return testing::AssertionFailure() << "change " << k << " said " << (error ? error->text : "nothing");
        ++k;
    }
    return testing::AssertionSuccess();
}

struct PermissionCase {
    const char* name;
    const char* refused;  // the file made read-only, or "" for the folder
};

void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyPermissions : public DocFixture, public ::testing::WithParamInterface<PermissionCase> {};

// As root the check runs as an ordinary user, for whom the permissions count.
TEST_P(ReadOnlyPermissions, OpensReadOnlyAndSaysWhichFile) {
    const std::string index = Write("Word.IDX", {Word("我"), Word("们")});
    WriteFile(dir / "Word.SDX", SdxBytes({}));
    WriteFile(dir / "Word.SGM", {});
    // Everything open to that user, but the one part refused.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::permissions(e.path(), fs::perms::all);
    fs::permissions(dir.path(), fs::perms::all);
    const std::string refused = *GetParam().refused ? dir / GetParam().refused : dir.path().string();
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read |
                               (*GetParam().refused ? fs::perms::none : fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(refused, readable);
    const auto before = Files(dir.path());
    const std::string reason = NoWritePermissionError(index, refused).text;
    EXPECT_TRUE(AsOrdinaryUser([&] {
        CSilentUi silent;
        CReadQTMData_V02Doc reader(silent);
        const bool opened = !reader.OpenIndexPath(index) && reader.m_bFileSetOpen &&
                            reader.GetCollection().IsReadOnly() && reader.m_currentWord.contentLength == 2;
        const bool saidOnce = silent.messages.size() == 1 && silent.messages[0].text == reason;
        reader.OnCommand(ID_NEXT_WORD);  // moving on says nothing more
        return opened && saidOnce && silent.messages.size() == 1 && EveryChangeRefused(reader, reason);
    }));
    fs::permissions(dir.path(), fs::perms::all);
    EXPECT_EQ(Files(dir.path()), before) << "no file, no backup written";
}

INSTANTIATE_TEST_SUITE_P(Each, ReadOnlyPermissions,
                         ::testing::Values(PermissionCase{"indexFile", "Word.IDX"}, PermissionCase{"dataFile", "Word.DAT"},
                                           PermissionCase{"segmentationIndex", "Word.SDX"},
                                           PermissionCase{"segmentationData", "Word.SGM"},
                                           PermissionCase{"folder", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A medium mounted read-only refuses every write, root's too: the system's
// answer stood in for, since a test cannot mount one.
class ReadOnlyMedium : public CFileOps {
public:
    SysError MayWrite(const std::string&) override { return {EROFS}; }
};

class ReadOnlyData : public DocFixture {};

TEST_F(ReadOnlyData, AReadOnlyMediumOpensReadOnlyAndSaysSo) {
    const std::string index = Write("Set00001.IDX", {Word("我"), Word("们")});
    ReadOnlyMedium medium;
    doc->SetOpenFileOps(&medium);
    const std::string reason = ReadOnlyMediumError(index, index).text;
    EXPECT_NE(reason.find(index), std::string::npos);
    ui.Expect(reason);
    Open(index);
    ui.VerifyAndClear();
    ASSERT_TRUE(doc->m_bFileSetOpen);
    EXPECT_TRUE(doc->GetCollection().IsReadOnly());
    const auto before = Files(dir.path());
    EXPECT_TRUE(EveryChangeRefused(*doc, reason));
    EXPECT_EQ(Files(dir.path()), before);

    // Writable again (copied to a disk): the same window writes.
    doc->SetOpenFileOps(nullptr);
    Open(index);
    ui.VerifyAndClear();
    EXPECT_FALSE(doc->GetCollection().IsReadOnly());
    EXPECT_FALSE(doc->SetEntryDeleted(0, true));
}

}  // namespace
}  // namespace virko::test
