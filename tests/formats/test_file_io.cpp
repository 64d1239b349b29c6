// The file-I/O module: only regular files, sizes checked before reading, and
// the backup rewrite that never loses the file's content, whichever of its
// steps fails.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "CollectionBuilder.h"
#include "FileSizeLimit.h"
#include "OrdinaryUser.h"
#include "formats/FileIo.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;


// The inode at the name itself, a link not followed; 0 when there is nothing.
ino_t InodeAt(const std::string& path) {
    struct stat st {};
    // A failed lstat of whatever kind gives 0, so comparing two results also covers a name that
    // stays empty: 0 before and 0 after counts as unchanged. Callers that want a real file must
    // test for 0 first.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Copies the bytes out, so the result outlives f. With size 0 both pointers are equal and the
// result is empty, even if data is null.
Bytes Content(const FileBytes& f) { return Bytes(f.data.get(), f.data.get() + f.size); }

// ---- reading ----

class Reading : public ::testing::Test {
protected:
    TempDir dir;
};

// ReadWholeFile returns an optional error, so EXPECT_FALSE means it succeeded. The limit passed is
// exactly the file's size, which shows that the limit is inclusive; the tooLarge case, 1001 bytes
// against 1000, stands just past it.
TEST_F(Reading, AWholeRegularFile) {
    const Bytes bytes = Cat({LE32(7), Bytes(70000, 0xAB), LE16(3)});
    WriteFile(dir / "a.IDX", bytes);
    FileBytes f;
    EXPECT_FALSE(ReadWholeFile(dir / "a.IDX", bytes.size(), Access::ReadWrite, f));
    EXPECT_EQ(Content(f), bytes);

    WriteFile(dir / "empty.IDX", {});
    // The FileBytes from the first read is used again, so the read of an empty file must also
    // reset the size left over from the big one. A limit of 0 still admits a file of 0 bytes.
    EXPECT_FALSE(ReadWholeFile(dir / "empty.IDX", 0, Access::ReadOnly, f));
    EXPECT_EQ(f.size, 0u);
}

// make is a plain function pointer, so the lambdas in the table cannot capture anything and get
// the path as their argument. It may also leave the path empty, as the missing case does.
struct RefusalCase {
    const char* name;
    void (*make)(const std::string& path);
    ErrorCode code;
};

class Refusal : public Reading, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, IsAnErrorValueAndNoRead) {
    const std::string path = dir / "x.DAT";
    GetParam().make(path);
    // The kind of file has to decide the code, not the way it is opened. On Linux, opening a
    // folder for writing fails with EISDIR, yet the folder case expects NotRegularFile under both
    // accesses.
    for (Access access : {Access::ReadOnly, Access::ReadWrite}) {
        FileBytes f;
        const auto error = ReadWholeFile(path, 1000, access, f);
        // An assertion that stops the test, because the lines below dereference error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, GetParam().code);
        EXPECT_EQ(error->path, path);
        EXPECT_FALSE(f.data);
    }
}

// The last argument turns a case's name into part of the test's name. GoogleTest takes only
// letters, digits and underscores there and wants each name once per suite, so new rows must keep
// to that.
INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    ::testing::Values(
        RefusalCase{"missing", [](const std::string&) {}, ErrorCode::FileNotFound},
        RefusalCase{"folder", [](const std::string& p) { fs::create_directory(p); }, ErrorCode::NotRegularFile},
        // Opening a FIFO for reading would wait for a writer for ever.
        RefusalCase{"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                    ErrorCode::NotRegularFile},
        // Would be read without end.
        RefusalCase{"linkToDevZero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
                    ErrorCode::NotRegularFile},
        RefusalCase{"tooLarge", [](const std::string& p) { WriteFile(p, Bytes(1001, 1)); }, ErrorCode::FileTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reading, AReadOnlyFileIsRefusedForReadWrite) {
    const std::string path = dir / "ro.IDX";
    WriteFile(path, LE32(0));
    // The ordinary user must be able to pass through the folder to reach the file. Otherwise both
    // reads would fail on the folder, and the refusal would say nothing about the file's own mode.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root is not held back by permission bits, so the check has to run as an ordinary user. The
    // lambda joins both halves into one bool: refused with AccessDenied for ReadWrite, and read
    // without error for ReadOnly.
    EXPECT_TRUE(AsOrdinaryUser([&] {
        FileBytes f;
        const auto error = ReadWholeFile(path, 100, Access::ReadWrite, f);
        return error && error->code == ErrorCode::AccessDenied && !ReadWholeFile(path, 100, Access::ReadOnly, f);
    }));
}

TEST_F(Reading, OpenFilesAppendAndReadBack) {
    CFile f;
    // Mind the two senses of the results here: Open returns an optional error, so false is
    // success, while Append and ReadAt return true when they succeed.
    ASSERT_FALSE(CFile::Open(dir / "s.SGM", CFile::Mode::AppendRead, f)) << "created when missing";
    std::int64_t at = -1;
    const Bytes a = LE32(11), b = LE32(22);
    // Append reports the offset at which its block begins, not the one after it. Two blocks of 4
    // bytes thus give 0 and then 4, and the size ends at 8.
    ASSERT_TRUE(f.Append(a.data(), a.size(), &at));
    EXPECT_EQ(at, 0);
    ASSERT_TRUE(f.Append(b.data(), b.size(), &at));
    EXPECT_EQ(at, 4);
    EXPECT_EQ(f.Size(), 8);
    std::uint8_t back[4];
    ASSERT_TRUE(f.ReadAt(4, back, 4));
    EXPECT_EQ(Bytes(back, back + 4), b);
    // Bytes 6 to 9 are asked for and the file ends at 8. Two of them exist, but a read that cannot
    // be filled counts as a failure, not as a short success.
    EXPECT_FALSE(f.ReadAt(6, back, 4)) << "past the end";

    CFile again;
    const auto error = CFile::Open(dir / "s.SGM", CFile::Mode::CreateNew, again);
    ASSERT_TRUE(error) << "CreateNew never opens a file that exists";
    EXPECT_EQ(error->system, EEXIST);
    // The refused CreateNew must not have emptied the file either, so both blocks are still
    // expected.
    EXPECT_EQ(ReadFile(dir / "s.SGM"), Cat({a, b}));
}

// ---- the backup rewrite ----

// Fails one chosen system call of a rewrite, or cuts a write short, and
// otherwise does what the system does.
class CFaultyOps : public CFileOps {
public:
    enum class Call { CreateUnique, Write, Sync, SetMode, Close, Link, Rename, RenameNoReplace, None };

    // nth counts from 1 and counts calls of the chosen kind only. err is the errno value that the
    // failing call reports.
    CFaultyOps(Call call, int nth, int err) : m_call(call), m_nth(nth), m_err(err) {}

    SysError CreateUnique(const std::string& pattern, std::string& path, SysFile& file) override {
        return Fails(Call::CreateUnique) ? SysError{m_err} : CFileOps::CreateUnique(pattern, path, file);
    }
    SysError Write(SysFile fd, const void* data, std::size_t n, std::size_t& written) override {
        // With nth 1 and a write of 1000 bytes, the first call really writes 500 and reports
        // success with written at 500. The caller must then come back for the rest, and that
        // second call fails with m_err and written at 0. A write of a single byte cannot be halved
        // and fails at once.
        if (!Fails(Call::Write)) return CFileOps::Write(fd, data, n, written);
        // The failing write first gets half of its bytes through, as a full disk does.
        if (!m_bCut && n > 1) {
            m_bCut = true;
            // Takes back the count that Fails has just made, so that the caller's next Write is
            // the nth once more. Without this the count would move past m_nth and the rest of the
            // data would go through with no failure at all.
            --m_seen[Call::Write];
            return CFileOps::Write(fd, data, n / 2, written);
        }
        written = 0;
        return {m_err};
    }
    SysError Sync(SysFile fd) override { return Fails(Call::Sync) ? SysError{m_err} : CFileOps::Sync(fd); }
    SysError SetMode(SysFile fd, unsigned mode) override {
        return Fails(Call::SetMode) ? SysError{m_err} : CFileOps::SetMode(fd, mode);
    }
    SysError Close(SysFile fd) override {
        // The descriptor is really closed before the failure is reported, as on Linux, where a
        // close that returns an error has still given the descriptor up. Failing without closing
        // would leak it.
        const SysError r = CFileOps::Close(fd);
        return Fails(Call::Close) ? SysError{m_err} : r;
    }
    SysError Link(const std::string& from, const std::string& to) override {
        return Fails(Call::Link) ? SysError{m_err} : CFileOps::Link(from, to);
    }
    SysError Rename(const std::string& from, const std::string& to) override {
        return Fails(Call::Rename) ? SysError{m_err} : CFileOps::Rename(from, to);
    }
    SysError RenameNoReplace(const std::string& from, const std::string& to) override {
        return Fails(Call::RenameNoReplace) ? SysError{m_err} : CFileOps::RenameNoReplace(from, to);
    }

private:
    // The comparison comes first, so calls of other kinds are not counted. The result is true only
    // when the count equals m_nth: for Rename and 2, the first rename is real, the second fails,
    // and a third would be real again. Each call of this method counts, so an override must ask
    // just once.
    bool Fails(Call c) { return c == m_call && ++m_seen[c] == m_nth; }

    Call m_call;
    int m_nth;
    int m_err;
    bool m_bCut = false;
    // Counts start at 0, since the map's operator[] creates a missing entry with that value. Only
    // the entry for m_call is ever made.
    std::map<Call, int> m_seen;
};

using Call = CFaultyOps::Call;

class Rewrite : public ::testing::Test {
protected:
    // Derived fixtures that override this must call it first, since they rely on path and on the
    // files made here. The mode is set by chmod after the file is written, so the umask of the
    // test run cannot change the 0640 that the tests look for.
    void SetUp() override {
        path = dir / "Set00001.IDX";
        WriteFile(path, oldContent);
        ::chmod(path.c_str(), 0640);
        WriteFile(BackupPathOf(path), olderBackup);
    }

    TempDir dir;
    std::string path;
    // The three contents differ in length and in filling, so a comparison tells exactly which
    // version a name holds. This one has 30 bytes, 4 and 26, which the tests of growing files
    // count on.
    const Bytes oldContent = Cat({LE32(2), Bytes(26, 0x11)});
    const Bytes olderBackup = Cat({LE32(1), Bytes(13, 0x22)});
    const Bytes newContent = Cat({LE32(3), Bytes(200000, 0x33)});  // large enough to be written in parts
};

TEST_F(Rewrite, KeepsThePreviousContentAsTheBackup) {
    ASSERT_FALSE(RewriteWithBackup(path, newContent.data(), newContent.size()));
    EXPECT_EQ(ReadFile(path), newContent);
    EXPECT_EQ(ReadFile(BackupPathOf(path)), oldContent);
    // The whole listing is compared, so a temporary file left under whatever name would make this
    // fail.
    EXPECT_EQ((Listing(dir)), (std::set<std::string>{"Set00001.IDX", "Set00001.IDX.bak"}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the set-id and
    // sticky bits. The new content arrives in a new file, so the old mode has to be carried over
    // on purpose.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";

    // A second rewrite moves the backup on by one.
    const Bytes third = LE32(0);
    // Only 4 bytes follow a file of more than 200000, so a rewrite that failed to drop the old
    // tail would show. There is one backup, not a chain: after this call oldContent is under
    // neither name.
    ASSERT_FALSE(RewriteWithBackup(path, third.data(), third.size()));
    EXPECT_EQ(ReadFile(path), third);
    EXPECT_EQ(ReadFile(BackupPathOf(path)), newContent);
}

TEST_F(Rewrite, WithoutAnOlderBackup) {
    // With no older backup there is nothing to replace, and the step that puts the backup in place
    // must not depend on finding one.
    fs::remove(BackupPathOf(path));
    ASSERT_FALSE(RewriteWithBackup(path, newContent.data(), newContent.size()));
    EXPECT_EQ(ReadFile(BackupPathOf(path)), oldContent);
}

TEST_F(Rewrite, AFileSystemWithoutLinksGetsACopy) {
    // On Linux, link fails with EPERM when the file system has no hard links. The rewrite must
    // take that as a sign to copy the old content into the backup, not as the end of the work. The
    // size of 2 below shows that the copy left no extra file.
    CFaultyOps noLinks(Call::Link, 1, EPERM);
    ASSERT_FALSE(RewriteWithBackup(path, newContent.data(), newContent.size(), noLinks));
    EXPECT_EQ(ReadFile(path), newContent);
    EXPECT_EQ(ReadFile(BackupPathOf(path)), oldContent);
    EXPECT_EQ(Listing(dir).size(), 2u);
}

struct FaultCase {
    const char* name;
    Call call;
    int nth;
    int err;
    bool backupReplaced;  // the failure came after the old content had become the backup
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails.
// Without it the struct would be shown as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RewriteFault : public Rewrite, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RewriteFault, LeavesTheFileAsItWasAndNoTemporaryFile) {
    const FaultCase& c = GetParam();
    CFaultyOps ops(c.call, c.nth, c.err);
    const auto error = RewriteWithBackup(path, newContent.data(), newContent.size(), ops);
    ASSERT_TRUE(error);
    // The errno must come through unchanged, even though removing the temporary file afterwards
    // makes system calls of its own.
    EXPECT_EQ(error->system, c.err);
    EXPECT_EQ(ReadFile(path), oldContent) << "the file's own name still holds its old content";
    // When the last rename fails, the backup step is already done: both names then hold oldContent
    // and the older backup is gone. After a failure at an earlier step the older backup must still
    // be there.
    EXPECT_EQ(ReadFile(BackupPathOf(path)), c.backupReplaced ? oldContent : olderBackup);
    EXPECT_EQ((Listing(dir)), (std::set<std::string>{"Set00001.IDX", "Set00001.IDX.bak"}));
}

// The rows go through the steps of a rewrite. Rename occurs twice, and nth tells the two apart:
// the first puts the old content at the backup's name, the second puts the new content at the
// file's own name. Only a failure of the second finds the backup replaced. The table serves both
// the plain files and those reached through a link.
const FaultCase kFaultCases[] = {
    // A read-only folder: not even the new content can be put down.
    {"readOnlyFolder", Call::CreateUnique, 1, EACCES, false},
    {"diskFullPartWay", Call::Write, 1, ENOSPC, false},
    {"flushFails", Call::Sync, 1, EIO, false},
    {"permissionsFail", Call::SetMode, 1, EPERM, false},
    {"closeFails", Call::Close, 1, EIO, false},
    {"backupRenameFails", Call::Rename, 1, EXDEV, false},
    {"finalRenameFails", Call::Rename, 2, EBUSY, true},
};

INSTANTIATE_TEST_SUITE_P(Steps, RewriteFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rewrite, ACopiedBackupThatFailsKeepsEverything) {
    // Links refused, then the copy's creation refused.
    class NoLinkNoCopy : public CFaultyOps {
    public:
        NoLinkNoCopy() : CFaultyOps(Call::Link, 1, EPERM) {}
        SysError CreateUnique(const std::string& pattern, std::string& path, SysFile& file) override {
            // The first file created takes the new content, the second is the backup's copy that
            // stands in for the refused link. Failing just the second shows that the copy is made
            // under a temporary name: the older backup is still whole afterwards.
            if (++m_creates == 2) return {ENOSPC};
            return CFaultyOps::CreateUnique(pattern, path, file);
        }
        int m_creates = 0;
    } ops;
    ASSERT_TRUE(RewriteWithBackup(path, newContent.data(), newContent.size(), ops));
    EXPECT_EQ(ReadFile(path), oldContent);
    EXPECT_EQ(ReadFile(BackupPathOf(path)), olderBackup);
    EXPECT_EQ(Listing(dir).size(), 2u);
}

// Real failures of the system, no injection.
TEST_F(Rewrite, ABackupNameTakenByAFolderFailsCleanly) {
    fs::remove(BackupPathOf(path));
    fs::create_directory(BackupPathOf(path));
    // A file cannot be renamed over a folder, so the backup step fails in the system itself. The
    // file inside keeps the folder from being removed as an empty one and shows that its contents
    // were left alone.
    WriteFile(BackupPathOf(path) + "/keep", LE32(9));
    const auto error = RewriteWithBackup(path, newContent.data(), newContent.size());
    ASSERT_TRUE(error);
    EXPECT_EQ(ReadFile(path), oldContent);
    EXPECT_EQ(ReadFile(BackupPathOf(path) + "/keep"), LE32(9));
    EXPECT_EQ(Listing(dir).size(), 2u);
}

TEST_F(Rewrite, AReadOnlyFolderFailsCleanly) {
    // Files anyone may write, in a folder no one may change.
    for (const std::string& f : {path, BackupPathOf(path)}) fs::permissions(f, fs::perms::all);
    // Creating and renaming need write permission on the folder, not on the files. As the files
    // themselves are open to everyone, AccessDenied can only come from the folder.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        const auto error = RewriteWithBackup(path, newContent.data(), newContent.size());
        return error && error->code == ErrorCode::AccessDenied;
    }));
    // Write permission is given back so that the folder can be emptied again when the test is
    // over.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(path), oldContent);
    EXPECT_EQ(ReadFile(BackupPathOf(path)), olderBackup);
    EXPECT_EQ(Listing(dir).size(), 2u);
}

TEST_F(Rewrite, OnlyAnExistingRegularFileIsRewritten) {
    EXPECT_EQ(RewriteWithBackup(dir / "Missing.IDX", newContent.data(), newContent.size())->code,
              ErrorCode::FileNotFound);
    fs::create_directory(dir / "Folder.IDX");
    EXPECT_EQ(RewriteWithBackup(dir / "Folder.IDX", newContent.data(), newContent.size())->code,
              ErrorCode::NotRegularFile);
    // A rewrite replaces what exists and never creates: the refused call must not have left a file
    // at the missing name.
    EXPECT_FALSE(fs::exists(dir / "Missing.IDX"));
}

// ---- growing a file with a backup ----

TEST_F(Rewrite, AGrowingFileKeepsItsHeadAndGetsTheTail) {
    const Bytes tail = Cat({LE32(0xABCD), LE16(7)});
    // The second argument is the number of bytes kept from the front, which may be less than the
    // file has. Here 20 of 30 bytes stay, the last 10 are dropped and the tail follows directly
    // after byte 20.
    ASSERT_FALSE(AppendWithBackup(path, 20, tail.data(), tail.size()));
    EXPECT_EQ(ReadFile(path), Cat({Bytes(oldContent.begin(), oldContent.begin() + 20), tail}));
    // The backup is the complete old file, including the 10 bytes that the new one no longer has.
    EXPECT_EQ(ReadFile(BackupPathOf(path)), oldContent);
    EXPECT_EQ(Listing(dir).size(), 2u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Rewrite, AHeadLongerThanTheFileIsRefused) {
    const Bytes tail = LE32(1);
    // One byte more than the file holds, 31 against 30. The refusal has to come before either name
    // is changed, since both are compared below.
    const auto error = AppendWithBackup(path, oldContent.size() + 1, tail.data(), tail.size());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::FileEndedEarly);
    EXPECT_EQ(ReadFile(path), oldContent);
    EXPECT_EQ(ReadFile(BackupPathOf(path)), olderBackup);
}

// Copies through a buffer, as on a file system that cannot copy inside the system, or fails the copy.
class CCopyOps : public CFileOps {
public:
    explicit CCopyOps(int failWith) : m_nFailWith(failWith) {}
    SysError CopyPrefix(SysFile from, SysFile to, std::uint64_t n) override {
        // A value other than 0 is the errno to fail with, and the copy then stops before a single
        // byte is written. With 0 the copy is done through the buffer.
        if (m_nFailWith) return {m_nFailWith};
        std::vector<char> buf(n);
        // pread takes its offset as an argument and leaves the position of from where it was.
        // Fewer bytes than asked for is treated as an error, because a shorter head would put the
        // tail at the wrong place.
        if (::pread(static_cast<int>(from.Native()), buf.data(), n, 0) != static_cast<ssize_t>(n)) return {EIO};
        std::size_t written = 0;
        if (const SysError err = Write(to, buf.data(), n, written)) return err;
        // Write may succeed and still take fewer bytes than offered, so success needs both no
        // error and the full count.
        return written == n ? SysError{} : SysError{EIO};
    }
    int m_nFailWith;
};

TEST_F(Rewrite, GrowingThroughABufferOrFailingToCopy) {
    const Bytes tail = LE32(5);
    CCopyOps buffered(0);
    ASSERT_FALSE(AppendWithBackup(path, oldContent.size(), tail.data(), tail.size(), buffered));
    EXPECT_EQ(ReadFile(path), Cat({oldContent, tail}));

    CCopyOps failing(ENOSPC);
    // The state to return to is that after the first growth, not the one from SetUp: the file is
    // oldContent with one tail, and its backup is oldContent. The failed second growth must change
    // neither.
    const Bytes grown = ReadFile(path);
    const auto error = AppendWithBackup(path, grown.size(), tail.data(), tail.size(), failing);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->system, ENOSPC);
    EXPECT_EQ(ReadFile(path), grown);
    EXPECT_EQ(ReadFile(BackupPathOf(path)), oldContent);
    EXPECT_EQ(Listing(dir).size(), 2u);
}

// ---- rewrites through symbolic links ----

// A collection's file kept in another folder, or under another name, and
// named in the collection's folder set/ by a link.
struct LinkCase {
    const char* name;
    const char* text;           // what the link set/Set00001.IDX says; a leading '@' is the test's folder
    const char* file;           // the file it finally names, in the test's folder
    const char* hop = nullptr;  // what a link on the way, set/Hop.IDX, says
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// A relative link is resolved from the folder that holds the link, so "../store" is reached from
// set/. In the last row the path goes from Set00001.IDX to Hop.IDX and on to store/Real.IDX. Other
// tests pick rows 0 and 1 by index, so new rows belong at the end.
const LinkCase kLinkCases[] = {
    {"absoluteToAnotherFolder", "@/store/Real.IDX", "store/Real.IDX"},
    {"relativeToAnotherFolder", "../store/Real.IDX", "store/Real.IDX"},
    {"relativeInItsOwnFolder", "Real.IDX", "set/Real.IDX"},
    {"throughASecondLink", "Hop.IDX", "store/Real.IDX", "../store/Real.IDX"},
};

class LinkedFile : public Rewrite {
protected:
    void Make(const LinkCase& c) {
        fs::create_directory(dir / "set");
        fs::create_directory(dir / "store");
        // Rewrite::SetUp put a file and its backup straight into the test's folder. They go, so
        // that the collection's file exists only where the case wants it.
        fs::remove(path);
        fs::remove(BackupPathOf(path));
        file = dir / c.file;
        WriteFile(file, oldContent);
        ::chmod(file.c_str(), 0640);
        WriteFile(BackupPathOf(file), olderBackup);
        // The temporary folder's name is known only at run time, so an absolute target cannot
        // stand in the table. "@/store/Real.IDX" becomes the folder's path followed by
        // "/store/Real.IDX"; other texts are used as they are.
        text = c.text[0] == '@' ? dir.path().string() + (c.text + 1) : c.text;
        link = dir / "set/Set00001.IDX";
        fs::create_symlink(text, link);
        if (c.hop) {
            hopText = c.hop;
            fs::create_symlink(hopText, dir / "set/Hop.IDX");
        }
        // Taken last, when the links, the file and its older backup all exist. A rewrite replaces
        // the backup under a name that is already listed, so even a successful one must leave both
        // listings equal to these.
        setBefore = Listing(dir / "set");
        storeBefore = Listing(dir / "store");
    }
    // The links are as they were made, and no file came or went beside them or the file.
    void ExpectLinksAndFoldersKept() const {
        // Checked before the text is read, since read_symlink throws for a name that is not a
        // link. The assertion leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), text);
        if (!hopText.empty()) {
            EXPECT_EQ(fs::read_symlink(dir / "set/Hop.IDX").string(), hopText);
        }
        EXPECT_EQ(Listing(dir / "set"), setBefore);
        EXPECT_EQ(Listing(dir / "store"), storeBefore);
    }
    // The backup beside the file is a file of its own, not a link nor a second name of the file.
    void ExpectBackupIsItsOwnFile() const {
        // symlink_status looks at the name itself. With status, a link leading to a regular file
        // would pass as one.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(BackupPathOf(file))));
        // While a rewrite is under way the backup may be a hard link to the old file. Once the new
        // file has taken the name, the two must be different inodes, or a later write into one
        // would change the other.
        EXPECT_NE(InodeAt(BackupPathOf(file)), InodeAt(file));
    }

    std::string file, link, text, hopText;
    std::set<std::string> setBefore, storeBefore;
};

class ThroughLink : public LinkedFile, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        // The base part must run first: Make removes the files it creates, and needs path to be
        // set.
        LinkedFile::SetUp();
        Make(GetParam());
    }
};

TEST_P(ThroughLink, TheFileItNamesIsRewrittenAndTheLinkStays) {
    ASSERT_FALSE(RewriteWithBackup(link, newContent.data(), newContent.size()));
    EXPECT_EQ(ReadFile(file), newContent);
    // The backup belongs beside the real file. One placed beside the link would appear as a new
    // name in set/ and fail the comparison of the listings.
    EXPECT_EQ(ReadFile(BackupPathOf(file)), oldContent);
    ExpectBackupIsItsOwnFile();
    ExpectLinksAndFoldersKept();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const Bytes third = LE32(0);
    ASSERT_FALSE(RewriteWithBackup(link, third.data(), third.size()));
    // Read through the link this time. Each rewrite gives the file a new inode, but a symbolic
    // link holds a name and so still leads to the current one.
    EXPECT_EQ(ReadFile(link), third);
    EXPECT_EQ(ReadFile(BackupPathOf(file)), newContent);
    ExpectLinksAndFoldersKept();
}

TEST_P(ThroughLink, AGrowingFileToo) {
    const Bytes tail = LE32(0xABCD);
    ASSERT_FALSE(AppendWithBackup(link, oldContent.size(), tail.data(), tail.size()));
    EXPECT_EQ(ReadFile(file), Cat({oldContent, tail}));
    EXPECT_EQ(ReadFile(BackupPathOf(file)), oldContent);
    ExpectBackupIsItsOwnFile();
    ExpectLinksAndFoldersKept();
}

TEST_P(ThroughLink, TheLockGoesWithTheNewFile) {
    CFile locked;
    ASSERT_FALSE(CFile::Open(link, CFile::Mode::ReadWrite, locked));
    ASSERT_EQ(locked.TryLock(), CFile::Lock::Held);
    // The rewrite puts a new inode at the name, and a lock on the old one would then guard a file
    // that nobody can open by name. Given the locked file, the rewrite must make it hold the new
    // file, lock included.
    ASSERT_FALSE(RewriteWithBackup(link, newContent.data(), newContent.size(), CFileOps::System(), &locked));
    EXPECT_EQ(locked.Path(), link) << "still called by the name it was opened with";
    const std::optional<FileIdentity> named = IdentityOf(link);
    ASSERT_TRUE(named);
    EXPECT_EQ(locked.Identity(), *named) << "what the link names now is the file that is held";
    for (const std::string& name : {link, file}) {
        CFile second;
        ASSERT_FALSE(CFile::Open(name, CFile::Mode::ReadWrite, second));
        // The second opening is in the same process and must still find the lock taken, so the
        // lock belongs to the open file and not to the process. Both names are tried because they
        // lead to one inode.
        EXPECT_EQ(second.TryLock(), CFile::Lock::Busy) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ThroughLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RewriteFaultThroughLink : public LinkedFile, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        LinkedFile::SetUp();
        // The relative link into store/: the file and the link are in different folders, so a
        // temporary file or backup made in the wrong one would change a listing.
        Make(kLinkCases[1]);
    }
};

TEST_P(RewriteFaultThroughLink, LeavesTheFileAndTheLinkAsTheyWere) {
    const FaultCase& c = GetParam();
    CFaultyOps ops(c.call, c.nth, c.err);
    const auto error = RewriteWithBackup(link, newContent.data(), newContent.size(), ops);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->system, c.err);
    EXPECT_EQ(ReadFile(file), oldContent);
    EXPECT_EQ(ReadFile(BackupPathOf(file)), c.backupReplaced ? oldContent : olderBackup);
    ExpectLinksAndFoldersKept();
}

INSTANTIATE_TEST_SUITE_P(Steps, RewriteFaultThroughLink, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkedFile, AGrowthThatFailsThroughALinkKeepsEverything) {
    // Here the head cannot be copied, so the new file is never complete and the backup step is not
    // reached. That is why the older backup, not oldContent, is expected beside the file.
    Make(kLinkCases[0]);
    CCopyOps failing(ENOSPC);
    const Bytes tail = LE32(5);
    const auto error = AppendWithBackup(link, oldContent.size(), tail.data(), tail.size(), failing);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->system, ENOSPC);
    EXPECT_EQ(ReadFile(file), oldContent);
    EXPECT_EQ(ReadFile(BackupPathOf(file)), olderBackup);
    ExpectLinksAndFoldersKept();
}

// Links that name no file.
struct BrokenLinkCase {
    const char* name;
    void (*make)(const fs::path& dir);  // the link is dir/Set.IDX
    ErrorCode code;
    int err;
};

void PrintTo(const BrokenLinkCase& c, std::ostream* os) { *os << c.name; }

class BrokenLink : public ::testing::TestWithParam<BrokenLinkCase> {
protected:
    TempDir dir;
};

TEST_P(BrokenLink, IsRefusedAndNothingIsWritten) {
    const BrokenLinkCase& c = GetParam();
    c.make(dir.path());
    const std::string link = dir / "Set.IDX";
    const auto before = Listing(dir);
    const Bytes bytes = LE32(1);
    // Kind 0 is a full rewrite and kind 1 a growth that keeps 0 bytes. Both must resolve the link
    // before they create anything, so both give the same error and leave the same listing.
    for (int kind = 0; kind < 2; ++kind) {
        const auto error = kind == 0 ? RewriteWithBackup(link, bytes.data(), bytes.size())
                                     : AppendWithBackup(link, 0, bytes.data(), bytes.size());
        ASSERT_TRUE(error) << kind;
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->system, c.err);
        EXPECT_EQ(error->path, link) << "the name the caller gave";
        EXPECT_EQ(Listing(dir), before) << "no file made where a link points, no backup, no temporary file";
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenLink,
    ::testing::Values(
        BrokenLinkCase{"toNothing", [](const fs::path& d) { fs::create_symlink("Missing.IDX", d / "Set.IDX"); },
                       ErrorCode::FileNotFound, ENOENT},
        BrokenLinkCase{"toALinkToNothing",
                       [](const fs::path& d) {
                           fs::create_symlink("Hop.IDX", d / "Set.IDX");
                           fs::create_symlink("Missing.IDX", d / "Hop.IDX");
                       },
                       ErrorCode::FileNotFound, ENOENT},
        BrokenLinkCase{"inACircle",
                       [](const fs::path& d) {
                           // The two links name each other, so following them never ends at a file
                           // and the system gives up with ELOOP. The next case is the shortest
                           // such circle, a single link.
                           fs::create_symlink("Hop.IDX", d / "Set.IDX");
                           fs::create_symlink("Set.IDX", d / "Hop.IDX");
                       },
                       ErrorCode::LinkLoop, ELOOP},
        BrokenLinkCase{"toItself", [](const fs::path& d) { fs::create_symlink("Set.IDX", d / "Set.IDX"); },
                       ErrorCode::LinkLoop, ELOOP}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- new files, put at their names only when whole ----

class NewFiles : public ::testing::Test {
protected:
    std::string Final() const { return dir / "out.pot"; }
    // Kept in a second temporary folder, so that Listing(dir) shows only what was made for the new
    // file, and a write that followed a link would land in this file and be noticed.
    std::string Outside() const { return elsewhere / "outside.pot"; }

    TempDir dir, elsewhere;
    const Bytes content = Cat({LE32(0x1234), Bytes(5000, 0x5A)});
    const Bytes outsideContent = LE32(99);
};

// What may be at a new file's name, and what each way of putting it there says to it.
struct AtNameCase {
    const char* name;
    void (*make)(const std::string& path, const std::string& outside);
    // Holds the error that Create must give under each way of treating an existing name. An empty
    // value means that the file is created and later published.
    std::optional<ErrorCode> refuse, replace;  // nothing: allowed
};

void PrintTo(const AtNameCase& c, std::ostream* os) { *os << c.name; }

class AtName : public NewFiles, public ::testing::WithParamInterface<AtNameCase> {};

TEST_P(AtName, RefusedOrReplacedButNeverWrittenThrough) {
    const AtNameCase& c = GetParam();
    for (const NewFile::Existing existing : {NewFile::Existing::Refuse, NewFile::Existing::Replace}) {
        const bool refuse = existing == NewFile::Existing::Refuse;
        SCOPED_TRACE(refuse ? "Refuse" : "Replace");
        const fs::path folder = dir.path() / (refuse ? "refuse" : "replace");
        // Each way gets a folder of its own, since make puts something at the name and the first
        // pass may replace it.
        fs::create_directory(folder);
        const std::string path = (folder / "out.pot").string();
        WriteFile(Outside(), outsideContent);
        c.make(path, Outside());
        const auto before = Listing(folder);
        const bool link = fs::is_symlink(path);
        // Empty when the name is not a link; it is compared only where link is true.
        const std::string linkText = link ? fs::read_symlink(path).string() : "";
        const ino_t inode = InodeAt(path);

        NewFile f;
        const auto error = f.Create(path, existing);
        const std::optional<ErrorCode> expected = refuse ? c.refuse : c.replace;
        if (expected) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, *expected);
            EXPECT_EQ(error->path, path);
            if (*expected == ErrorCode::NameTaken) {
                EXPECT_EQ(error->system, EEXIST);
            }
            if (*expected == ErrorCode::LinkAtName) {
                EXPECT_EQ(error->system, ELOOP);
            }
            EXPECT_EQ(Listing(folder), before) << "no temporary file";
            // Publish on a file whose Create failed must report an error, not quietly succeed.
            // Callers that missed the first error still learn that no file was made.
            EXPECT_TRUE(f.Publish()) << "nothing to publish";
            if (link) {
                EXPECT_EQ(fs::read_symlink(path).string(), linkText);
            }
            EXPECT_EQ(InodeAt(path), inode);
        } else {
            ASSERT_FALSE(error) << IoErrorText(*error);
            ASSERT_FALSE(f.Write(content.data(), content.size()));
            EXPECT_EQ(f.Written(), static_cast<std::int64_t>(content.size()));
            // Until Publish the content is under a temporary name. If something was at the final
            // name it is the same inode still, and if nothing was, both values are 0.
            EXPECT_EQ(InodeAt(path), inode) << "the name is not touched before Publish";
            ASSERT_FALSE(f.Publish(true));
            EXPECT_EQ(f.FinalPath(), path);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_EQ(ReadFile(path), content);
            // With nothing there before, inode is 0 and there is no old file to compare with.
            // Otherwise the old and the new file exist side by side until the name changes hands,
            // so their inode numbers must differ.
            if (inode) {
                EXPECT_NE(InodeAt(path), inode) << "a new file in its place, not the old one written over";
            }
            // The set ignores the insertion when the name was there already, so the same
            // expectation serves a new file and a replaced one.
            auto expectedNames = before;
            expectedNames.insert("out.pot");
            EXPECT_EQ(Listing(folder), expectedNames) << "no temporary file left";
        }
        EXPECT_EQ(ReadFile(Outside()), outsideContent) << "the file a link names is never written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, AtName,
    ::testing::Values(
        AtNameCase{"nothing", [](const std::string&, const std::string&) {}, std::nullopt, std::nullopt},
        AtNameCase{"aRegularFile", [](const std::string& p, const std::string&) { WriteFile(p, LE32(7)); },
                   ErrorCode::NameTaken, std::nullopt},
        AtNameCase{"aDanglingLink",
                   [](const std::string& p, const std::string&) { fs::create_symlink("nowhere.pot", p); },
                   ErrorCode::NameTaken, ErrorCode::LinkAtName},
        AtNameCase{"aLinkToAFileOutside",
                   [](const std::string& p, const std::string& outside) { fs::create_symlink(outside, p); },
                   ErrorCode::NameTaken, ErrorCode::LinkAtName},
        AtNameCase{"aFolder", [](const std::string& p, const std::string&) { fs::create_directory(p); },
                   ErrorCode::NameTaken, ErrorCode::NotRegularFile},
        AtNameCase{"aFifo", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                   ErrorCode::NameTaken, ErrorCode::NotRegularFile}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NewFiles, HaveThePermissionsOfAnyNewFile) {
    for (const mode_t mask : {mode_t{027}, mode_t{002}}) {
        // The umask belongs to the whole process. The error is therefore only stored below and
        // checked after the old mask is back, because a failing assertion would leave the test at
        // once with the changed one.
        const mode_t old = ::umask(mask);
        fs::remove(Final());
        const auto error = WriteNewFile(Final(), content.data(), content.size(), NewFile::Existing::Refuse);
        ::umask(old);
        ASSERT_FALSE(error);
        struct stat st {};
        ASSERT_EQ(::stat(Final().c_str(), &st), 0);
        // A mask of 027 gives 0640 and a mask of 002 gives 0664. Two masks are tried so that a
        // fixed mode cannot pass by chance.
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    }
}

TEST_F(NewFiles, AWholeFileAtOnce) {
    ASSERT_FALSE(WriteNewFile(Final(), content.data(), content.size(), NewFile::Existing::Refuse, true));
    EXPECT_EQ(ReadFile(Final()), content);
    // Refuse protects the file just published. The content and the listing further down show that
    // the refused call changed nothing, while Replace then takes the name over.
    const auto again = WriteNewFile(Final(), outsideContent.data(), outsideContent.size(), NewFile::Existing::Refuse);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, ErrorCode::NameTaken);
    EXPECT_EQ(ReadFile(Final()), content);
    ASSERT_FALSE(WriteNewFile(Final(), outsideContent.data(), outsideContent.size(), NewFile::Existing::Replace));
    EXPECT_EQ(ReadFile(Final()), outsideContent);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.pot"}));
}

TEST_F(NewFiles, AFailedWriteLeavesNoFileAndNoTemporaryOne) {
    for (const NewFile::Existing existing : {NewFile::Existing::Refuse, NewFile::Existing::Replace}) {
        const bool replace = existing == NewFile::Existing::Replace;
        if (replace) WriteFile(Final(), outsideContent);
        NewFile f;
        ASSERT_FALSE(f.Create(Final(), existing));
        std::optional<Error> error;
        {
            // The limit is in force only while full exists, and content has more than 5000 bytes.
            // The inner block ends it before the checks, so that nothing else the test writes is
            // held to 100 bytes.
            FileSizeLimit full(100);
            error = f.Write(content.data(), content.size());
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->system, EFBIG);
        EXPECT_EQ(error->path, Final()) << "the error names the file being made";
        EXPECT_EQ(Listing(dir), replace ? std::set<std::string>{"out.pot"} : std::set<std::string>{})
            << "the temporary file went at once";
        // A failed write spends the object: its temporary file is gone, so even one more byte and
        // Publish must report errors. Otherwise a caller that ignored the first error could
        // publish a file with a part missing.
        EXPECT_TRUE(f.Write(content.data(), 1)) << "nothing more is written";
        EXPECT_TRUE(f.Publish());
        if (replace)
            EXPECT_EQ(ReadFile(Final()), outsideContent);
        else
            EXPECT_FALSE(PathExists(Final()));
    }
}

TEST_F(NewFiles, DestroyedUnpublishedTheyLeaveNothing) {
    {
        NewFile f;
        ASSERT_FALSE(f.Create(Final(), NewFile::Existing::Refuse));
        ASSERT_FALSE(f.Write(content.data(), content.size()));
        // The temporary file is in the same folder as the final name, since renames and hard links
        // do not work across file systems.
        const auto names = Listing(dir);
        ASSERT_EQ(names.size(), 1u);
        const std::string temp = *names.begin();
        // rfind with position 0 can match only at the start, so this tests for a prefix. The
        // prefix carries the final name and the ending below, 14 characters long, marks the file
        // as temporary.
        EXPECT_EQ(temp.rfind(".out.pot.", 0), 0u) << temp;
        EXPECT_EQ(temp.substr(temp.size() - 14), ".readvirko-tmp") << temp;
    }
    EXPECT_TRUE(Listing(dir).empty());

    // Moved, the file goes with it: published by the one it went to, given up by an assignment.
    NewFile a;
    ASSERT_FALSE(a.Create(Final(), NewFile::Existing::Refuse));
    NewFile b = std::move(a);
    // After the move only b owns the temporary file. If a still could publish or remove it, b
    // would lose its file before it was written.
    EXPECT_TRUE(a.Publish()) << "the moved-from file holds nothing";
    ASSERT_FALSE(b.Write(content.data(), content.size()));
    ASSERT_FALSE(b.Publish());
    EXPECT_EQ(ReadFile(Final()), content);
    NewFile c;
    ASSERT_FALSE(c.Create(dir / "other.pot", NewFile::Existing::Refuse));
    // Assigning over c must give up the file it held straight away, not merely forget it. Nothing
    // named other.pot was published, so out.pot is all that may remain.
    c = NewFile();
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.pot"}));
}

TEST_F(NewFiles, WritersWithOffsetsUseTheOpenFile) {
    NewFile f;
    ASSERT_FALSE(f.Create(Final(), NewFile::Existing::Refuse));
    ASSERT_FALSE(f.Write(content.data(), content.size()));
    const Bytes head = LE32(0xCAFE);
    // Overwrites the first 4 bytes by offset. It must not move the place where Write goes on: the
    // result is head, the content from its byte 4, and head again at the end.
    ASSERT_TRUE(f.File().WriteAt(0, head.data(), head.size()));
    ASSERT_FALSE(f.Write(head.data(), head.size())) << "Write goes on at the end";
    ASSERT_FALSE(f.Publish());
    EXPECT_EQ(ReadFile(Final()), Cat({head, Bytes(content.begin() + 4, content.end()), head}));
}

// Something put at the name while the file was being written.
struct IntruderCase {
    const char* name;
    NewFile::Existing existing;
    void (*make)(const std::string& path, const std::string& outside);
    ErrorCode code;
};

void PrintTo(const IntruderCase& c, std::ostream* os) { *os << c.name; }

class Intruder : public NewFiles, public ::testing::WithParamInterface<IntruderCase> {};

TEST_P(Intruder, IsNeitherWrittenOverNorWrittenThrough) {
    const IntruderCase& c = GetParam();
    WriteFile(Outside(), outsideContent);
    NewFile f;
    ASSERT_FALSE(f.Create(Final(), c.existing));
    ASSERT_FALSE(f.Write(content.data(), content.size()));
    // What appears here comes after Create has accepted the name, so only a check made by Publish
    // itself can notice it.
    c.make(Final(), Outside());
    const ino_t inode = InodeAt(Final());
    const auto error = f.Publish(true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->path, Final());
    // Compared by inode, since what came may be a link or a folder, which could not be judged by
    // its content.
    EXPECT_EQ(InodeAt(Final()), inode) << "what came is still there";
    EXPECT_EQ(ReadFile(Outside()), outsideContent);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.pot"})) << "and no temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    BeforePublish, Intruder,
    ::testing::Values(
        IntruderCase{"aLinkAtARefusingName", NewFile::Existing::Refuse,
                     [](const std::string& p, const std::string& o) { fs::create_symlink(o, p); }, ErrorCode::NameTaken},
        IntruderCase{"aFileAtARefusingName", NewFile::Existing::Refuse,
                     [](const std::string& p, const std::string&) { WriteFile(p, LE32(3)); }, ErrorCode::NameTaken},
        IntruderCase{"aLinkAtAReplacingName", NewFile::Existing::Replace,
                     [](const std::string& p, const std::string& o) { fs::create_symlink(o, p); }, ErrorCode::LinkAtName},
        IntruderCase{"aFolderAtAReplacingName", NewFile::Existing::Replace,
                     [](const std::string& p, const std::string&) { fs::create_directory(p); },
                     ErrorCode::NotRegularFile}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NewFiles, AReadOnlyFolderIsRefusedAtCreate) {
    // Leaves reading and entering but takes writing from everyone. As the temporary file is made
    // in this same folder, Create already fails, before the caller has written any data.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        NewFile f;
        const auto error = f.Create(Final(), NewFile::Existing::Refuse);
        return error && error->code == ErrorCode::AccessDenied && error->path == Final();
    }));
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_TRUE(Listing(dir).empty());
}

// A file system without hard links: a rename that never replaces, or where
// there is none either, a check and a rename.
class CNoHardLinks : public CFileOps {
public:
    explicit CNoHardLinks(bool exclusiveRename) : m_bExclusive(exclusiveRename) {}
    SysError Link(const std::string&, const std::string&) override { return {EPERM}; }
    SysError RenameNoReplace(const std::string& from, const std::string& to) override {
        // EINVAL is what Linux reports when a file system does not know the flag for a rename that
        // never replaces. Together with the refused Link, a false m_bExclusive leaves only the
        // check followed by a plain rename.
        return m_bExclusive ? CFileOps::RenameNoReplace(from, to) : SysError{EINVAL};
    }

private:
    bool m_bExclusive;
};

class WithoutHardLinks : public NewFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(WithoutHardLinks, ARefusingFileIsPublishedAndStillRefuses) {
    CNoHardLinks ops(GetParam());
    NewFile f(ops);
    ASSERT_FALSE(f.Create(Final(), NewFile::Existing::Refuse));
    ASSERT_FALSE(f.Write(content.data(), content.size()));
    ASSERT_FALSE(f.Publish(true));
    EXPECT_EQ(ReadFile(Final()), content);

    const std::string second = dir / "second.pot";
    NewFile g(ops);
    ASSERT_FALSE(g.Create(second, NewFile::Existing::Refuse));
    ASSERT_FALSE(g.Write(content.data(), content.size()));
    // Put there after Create, so it is Publish that must refuse. This is the hard part without
    // hard links, since a plain rename would silently replace the file.
    WriteFile(second, LE32(3));
    const auto error = g.Publish();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::NameTaken);
    EXPECT_EQ(ReadFile(second), LE32(3));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.pot", "second.pot"}));
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, WithoutHardLinks, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "renameThatNeverReplaces" : "checkThenRename");
});

// Published by a second name where the system has no rename that never
// replaces: the temporary name goes, and one that cannot go is an error.
TEST_F(NewFiles, ASecondNameLeftBehindIsAnErrorNeverSuccess) {
    class LinkOnly : public CFileOps {
    public:
        bool removeFails = false;
        SysError RenameNoReplace(const std::string&, const std::string&) override { return {EINVAL}; }
        // With the exclusive rename refused, Publish gives the file its final name by Link and
        // then has to take the temporary name away. Failing this call leaves one file with two
        // names.
        SysError Remove(const std::string& path) override { return removeFails ? SysError{EIO} : CFileOps::Remove(path); }
    };
    for (const bool removeFails : {false, true}) {
        fs::remove(Final());
        // Declared before f, so it is destroyed after it and still exists for whatever cleaning up
        // f does at its end.
        LinkOnly ops;
        ops.removeFails = removeFails;
        NewFile f(ops);
        ASSERT_FALSE(f.Create(Final(), NewFile::Existing::Refuse));
        ASSERT_FALSE(f.Write(content.data(), content.size()));
        // Noted before Publish, because the error must later name exactly this path.
        const std::string temp = f.TemporaryPath();
        const auto error = f.Publish();
        EXPECT_EQ(ReadFile(Final()), content) << "published either way";
        if (!removeFails) {
            EXPECT_FALSE(error);
            EXPECT_EQ(Listing(dir), (std::set<std::string>{"out.pot"}));
            continue;
        }
        ASSERT_TRUE(error);
        // The error names the temporary path, not the final one: the content is in place, and the
        // name left behind is what the caller has to deal with.
        EXPECT_EQ(error->path, temp);
        EXPECT_EQ(error->system, EIO);
    }
}

struct PublishFaultCase {
    const char* name;
    NewFile::Existing existing;
    Call call;
    int err;
};

void PrintTo(const PublishFaultCase& c, std::ostream* os) { *os << c.name; }

class PublishFault : public NewFiles, public ::testing::WithParamInterface<PublishFaultCase> {};

TEST_P(PublishFault, LeavesTheNameAsItWasAndNoTemporaryFile) {
    const PublishFaultCase& c = GetParam();
    const bool replace = c.existing == NewFile::Existing::Replace;
    if (replace) WriteFile(Final(), outsideContent);
    // The chosen step fails at its first call. Create and Write below must still succeed, which
    // shows that flushing, closing and renaming all wait for Publish.
    CFaultyOps ops(c.call, 1, c.err);
    NewFile f(ops);
    ASSERT_FALSE(f.Create(Final(), c.existing));
    ASSERT_FALSE(f.Write(content.data(), content.size()));
    const auto error = f.Publish(true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->system, c.err);
    // Flushing and closing act on the temporary file, but the error still names the file the
    // caller asked for.
    EXPECT_EQ(error->path, Final());
    if (replace)
        EXPECT_EQ(ReadFile(Final()), outsideContent);
    else
        EXPECT_FALSE(PathExists(Final()));
    EXPECT_EQ(Listing(dir), replace ? std::set<std::string>{"out.pot"} : std::set<std::string>{});
}

// EIO from the exclusive rename is a real failure, unlike the EINVAL of a system that lacks it. It
// must end the publishing with that error and not lead to the fallback through a hard link, which
// would succeed here.
INSTANTIATE_TEST_SUITE_P(
    Steps, PublishFault,
    ::testing::Values(PublishFaultCase{"flushFails", NewFile::Existing::Refuse, Call::Sync, EIO},
                      PublishFaultCase{"closeFails", NewFile::Existing::Refuse, Call::Close, EIO},
                      PublishFaultCase{"exclusiveRenameFails", NewFile::Existing::Refuse, Call::RenameNoReplace, EIO},
                      PublishFaultCase{"flushFailsReplacing", NewFile::Existing::Replace, Call::Sync, EIO},
                      PublishFaultCase{"renameFails", NewFile::Existing::Replace, Call::Rename, EXDEV}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IoErrorText, NamesThePathAndTheReason) {
    // The text depends on the code first and the errno second. ELOOP reads as a link at the name
    // under LinkAtName but as the system's own message under SystemFailed, and AccessDenied tells
    // EACCES from EROFS. The last two numbers in the FileTooLarge case are the actual size and the
    // limit.
    const std::pair<Error, std::string> cases[] = {
        {FileError(ErrorCode::LinkAtName, "out/x.pot", ELOOP), "out/x.pot: a symbolic link is at this name; it is not followed"},
        {FileError(ErrorCode::NameTaken, "out/x.pot", EEXIST), "out/x.pot: something is at this name already; it is not written over"},
        {FileError(ErrorCode::FileNotFound, "a.IDX", ENOENT), "a.IDX: no such file or folder"},
        {FileError(ErrorCode::NotRegularFile, "a.IDX", 0), "a.IDX: not a regular file (a folder, FIFO, device or socket)"},
        {FileError(ErrorCode::FileTooLarge, "m.bin", 0, 5000, 4096), "m.bin: too large (5000 bytes, at most 4096)"},
        {FileError(ErrorCode::AccessDenied, "a.IDX", EACCES), "a.IDX: permission denied"},
        {FileError(ErrorCode::AccessDenied, "a.IDX", EROFS), "a.IDX: a read-only file system"},
        {FileError(ErrorCode::SystemFailed, "a.IDX", ELOOP), std::string("a.IDX: ") + std::strerror(ELOOP)},
        {FileError(ErrorCode::FileEndedEarly, "a.DAT", 0), "a.DAT: the file ended before its size said"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(IoErrorText(error), text);
}

}  // namespace
}  // namespace virko::test

namespace virko::test {
namespace {

// ---- new folders and the lock of an output folder ----

class NewFolders : public ::testing::Test {
protected:
    std::string Final() const { return dir / "words"; }
    TempDir dir;
};

TEST_F(NewFolders, AreFilledBesideTheirNameAndReplaceAnOldOneOnlyWhenAllowed) {
    {
        // The inner block destroys f without publishing it, which must remove the temporary folder
        // together with the file inside.
        NewFolder f;
        ASSERT_FALSE(f.Create(Final()));
        // Files are written under Path(), the temporary folder, and get to their final place when
        // the whole folder is published.
        WriteFile(f.Path() + "/000000.svg", Bytes(3, 1));
        EXPECT_FALSE(PathExists(Final())) << "nothing at its name until it is whole";
    }
    EXPECT_TRUE(Listing(dir).empty()) << "given up, it leaves nothing";

    NewFolder first;
    ASSERT_FALSE(first.Create(Final()));
    WriteFile(first.Path() + "/000000.svg", Bytes(3, 1));
    ASSERT_FALSE(first.Publish());
    EXPECT_EQ(ReadFile(Final() + "/000000.svg"), Bytes(3, 1));

    // Over the folder there: refused when the check says so, else in its place.
    for (const bool allowed : {false, true}) {
        NewFolder again;
        ASSERT_FALSE(again.Create(Final()));
        WriteFile(again.Path() + "/000000.svg", Bytes(3, 2));
        // Publish calls this with the path of the folder already there; an error returned refuses
        // the replacement and nullopt allows it. The bytes read below tell the outcome: 1 from the
        // first folder after a refusal, 2 from the new one after consent.
        const auto error = again.Publish([&](const std::string& there) -> std::optional<Error> {
            EXPECT_EQ(there, Final());
            if (allowed) return std::nullopt;
            return Error("not ours");
        });
        EXPECT_EQ(static_cast<bool>(error), !allowed);
        EXPECT_EQ(ReadFile(Final() + "/000000.svg"), Bytes(3, allowed ? 2 : 1));
    }
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"words"})) << "the old folder and every temporary one are gone";
}

TEST_F(NewFolders, WhatAStoppedRunLeftBesideAnOutputGoesFoldersAndAll) {
    fs::create_directories(dir / ".words.abc123.readvirko-tmp/deep");
    WriteFile(dir / ".words.abc123.readvirko-tmp/deep/x", Bytes(1, 1));
    // Leftovers may be plain files as well as folders with contents, and both kinds go. The one
    // for .other. has the same ending but belongs to another output, perhaps of a run still
    // working, so it must stay.
    WriteFile(dir / ".words.zzzzzz.readvirko-tmp", Bytes(1, 1));
    WriteFile(dir / ".other.abc123.readvirko-tmp", Bytes(1, 1));
    EXPECT_FALSE(RemoveTemporaryTreesOf(Final()));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{".other.abc123.readvirko-tmp"}));
}

TEST_F(NewFolders, OneRunAtATimeHoldsAnOutputFolder) {
    FolderLock first, second;
    ASSERT_FALSE(first.Take(dir.path().string()));
    // Both locks are taken in one process, and the second must still be refused at once with an
    // error instead of waiting for the first.
    const auto busy = second.Take(dir.path().string());
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, ErrorCode::HeldByAnother);
    first.Release();
    // The lock that was refused can be taken by the same object once the holder has let go, so a
    // failed Take must leave it usable.
    EXPECT_FALSE(second.Take(dir.path().string()));
}

}  // namespace
}  // namespace virko::test
