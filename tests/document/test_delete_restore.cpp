// Deleting and restoring an entry: one bit of its state byte, the whole index
// file rewritten with the previous one kept as "%s.bak", and nothing lost when
// the rewrite fails.

#include <gtest/gtest.h>

#include <filesystem>

#include "DocFixture.h"
#include "OrdinaryUser.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// Drives SetEntryDeleted on a four-entry set and compares the index file, its backup and the
// loaded buffer byte for byte with a copy kept from the start. SetUp writes the files, opens them
// through the document and leaves that copy in original, so each test begins from a known disk
// state. The failure tests block the rewrite in different ways, by a folder in the backup's place
// or by permissions, and then check that neither the disk nor the document took the change.
class DeleteRestore : public DocFixture {
protected:
    void SetUp() override {
        DocFixture::SetUp();
        CollectionBytes c = BuildCollection({Word("我"), Word("们"), Word("中"), Word("国")});
        // State bytes sit at 4 + 13 * entry, here byte 30. 0x06 has bit 0 clear and other bits
        // set, so a rewrite that stored a plain 0 or 1 would show.
        c.idx[4 + 13 * 2] = 0x06;  // an OSW range code in the state byte of entry 2
        WriteCollection(c, dir / "Set00001.IDX", dir / "Set00001.DAT");
        // Copied after the state byte is patched, so the comparisons include the 0x06.
        original = c.idx;
        Open(dir / "Set00001.IDX");
        ASSERT_TRUE(doc->m_bFileSetOpen);
    }
    std::string Index() const { return dir / "Set00001.IDX"; }
    Bytes OnDisk() const { return ReadFile(Index()); }
    Bytes Backup() const { return ReadFile(Index() + ".bak"); }
    Bytes Loaded() const { return Bytes(doc->GetCollection().IdxBuffer(), doc->GetCollection().IdxBuffer() + doc->GetCollection().IdxSize()); }

    Bytes original;
};

TEST_F(DeleteRestore, DeletingAndRestoringGivesTheIndexBackByteForByte) {
    ASSERT_FALSE(doc->SetEntryDeleted(1, true));
    Bytes deleted = original;
    deleted[4 + 13 * 1] |= 0x01;
    EXPECT_EQ(OnDisk(), deleted);
    EXPECT_EQ(Backup(), original) << "the first backup is the file as it was";
    EXPECT_TRUE(doc->IsEntryDeleted(1));

    // The second rewrite replaces the backup: it now holds the index from just before the restore,
    // not the first original.
    ASSERT_FALSE(doc->SetEntryDeleted(1, false));
    EXPECT_EQ(OnDisk(), original);
    EXPECT_EQ(Backup(), deleted) << "the backup holds the version with the bit set";
    EXPECT_FALSE(doc->IsEntryDeleted(1));
    EXPECT_EQ(ReadFile(dir / "Set00001.DAT"), BuildCollection({Word("我"), Word("们"), Word("中"), Word("国")}).dat)
        << "the data file is never written";
}

TEST_F(DeleteRestore, OnlyBitZeroOfTheStateChanges) {
    ASSERT_FALSE(doc->SetEntryDeleted(2, true));
    EXPECT_EQ(OnDisk()[4 + 13 * 2], 0x07);
    ASSERT_FALSE(doc->SetEntryDeleted(2, false));
    EXPECT_EQ(OnDisk()[4 + 13 * 2], 0x06);
    EXPECT_EQ(doc->m_currentEntry.state, 0) << "the current entry keeps its copy";
}

TEST_F(DeleteRestore, ABackupThatCannotBeReplacedKeepsEverything) {
    // A folder where the backup should go: a real failure of the rename, also for root.
    fs::create_directory(Index() + ".bak");
    // The file makes the folder non-empty, so it can't be dropped as an empty directory, and its
    // survival is checked at the end.
    WriteFile(Index() + ".bak/keep", LE32(1));
    const auto error = doc->SetEntryDeleted(1, true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::IndexRewriteFailed);
    // Only the first line of the message is compared; what follows the line break is left free.
    EXPECT_EQ(error->text.substr(0, error->text.find('\n')), "IDX文件刷新出错！IDX文件保持原样，这次的修改没有保存。");
    EXPECT_EQ(OnDisk(), original);
    EXPECT_EQ(Loaded(), original) << "what is loaded stays what is on disk";
    EXPECT_FALSE(doc->IsEntryDeleted(1));
    EXPECT_TRUE(fs::exists(Index() + ".bak/keep"));
}

struct LockCase {
    const char* name;
    fs::perms folder;
    fs::perms file;
};

class LockedIndex : public DeleteRestore, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedIndex, IsLeftAsItWas) {
    const LockCase& c = GetParam();
    fs::permissions(Index(), c.file);
    // Opened again: permissions changed behind an open window are a change of the file, refused as such.
    Open(Index());
    ASSERT_TRUE(doc->m_bFileSetOpen);
    // Locked only after the set is open, so the refusal comes from the rewrite and not from the
    // opening.
    fs::permissions(dir.path(), c.folder);
    // Root passes over permission bits, so the attempt has to run as an ordinary user for them to
    // count.
    EXPECT_TRUE(AsOrdinaryUser([&] {
        const auto error = doc->SetEntryDeleted(1, true);
        return error && error->code == ErrorCode::IndexRewriteFailed && !doc->IsEntryDeleted(1);
    }));
    // Full access comes back before the checks, so that the folder's contents can be read and
    // removed again.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(OnDisk(), original);
    EXPECT_FALSE(fs::exists(Index() + ".bak"));
}

constexpr fs::perms kReadable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kEnterable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Under POSIX a read-only file in a writable folder can still be renamed over, so the second case
// shows that the file's own permission is respected too.
INSTANTIATE_TEST_SUITE_P(Permissions, LockedIndex,
                         ::testing::Values(LockCase{"readOnlyFolder", kReadable | kEnterable, fs::perms::all},
                                           LockCase{"readOnlyFile", fs::perms::all, kReadable}),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries run from 0 to 3, so 4 is the first index past the end.
TEST_F(DeleteRestore, NoSuchEntry) {
    EXPECT_EQ(doc->SetEntryDeleted(4, true)->code, ErrorCode::NoSuchEntry);
    EXPECT_EQ(doc->SetEntryDeleted(-1, true)->code, ErrorCode::NoSuchEntry);
    EXPECT_EQ(OnDisk(), original);
}

}  // namespace
}  // namespace virko::test
