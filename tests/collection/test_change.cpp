// A change of several files committed whole or not at all: every kind of
// step, each system call of it failing or the process stopping there, the
// journal as a reader and a recovery find it, and a journal that names what
// is not the collection's.

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "CollectionBuilder.h"
#include "collection/Change.h"

namespace virko::test {
namespace {

namespace fs = std::filesystem;

// Makes the k-th call that changes something fail (from then on when
// `sticky`), or stops the process there as a crash would.
class CStoppingOps : public CFileOps {
public:
    enum class How { Fail, Kill };
    CStoppingOps(long k, How how, int err, bool sticky = false) : m_k(k), m_how(how), m_err(err), m_bSticky(sticky) {}

    long Calls() const { return m_n; }
    bool Struck() const { return m_bStruck; }

    SysError CreateUnique(const std::string& p, std::string& out, SysFile& f) override {
        return Hit() ? Err() : CFileOps::CreateUnique(p, out, f);
    }
    SysError CreateNew(const std::string& p, SysFile& f) override { return Hit() ? Err() : CFileOps::CreateNew(p, f); }
    SysError Write(SysFile fd, const void* d, std::size_t n, std::size_t& w) override {
        return Hit() ? Err() : CFileOps::Write(fd, d, n, w);
    }
    SysError Sync(SysFile fd) override { return Hit() ? Err() : CFileOps::Sync(fd); }
    SysError SetMode(SysFile fd, unsigned m) override { return Hit() ? Err() : CFileOps::SetMode(fd, m); }
    SysError Close(SysFile fd) override {
        if (!Hit()) return CFileOps::Close(fd);
        CFileOps::Close(fd);
        return Err();
    }
    SysError Link(const std::string& a, const std::string& b) override { return Hit() ? Err() : CFileOps::Link(a, b); }
    SysError Rename(const std::string& a, const std::string& b) override { return Hit() ? Err() : CFileOps::Rename(a, b); }
    SysError RenameNoReplace(const std::string& a, const std::string& b) override {
        return Hit() ? Err() : CFileOps::RenameNoReplace(a, b);
    }
    SysError Remove(const std::string& p) override { return Hit() ? Err() : CFileOps::Remove(p); }
    SysError SyncFolder(const std::string& f) override { return Hit() ? Err() : CFileOps::SyncFolder(f); }
    SysError CopyPrefix(SysFile a, SysFile b, std::uint64_t n) override {
        return Hit() ? Err() : CFileOps::CopyPrefix(a, b, n);
    }
    SysError Lock(SysFile fd) override { return Hit() ? Err() : CFileOps::Lock(fd); }

private:
    SysError Err() const { return {m_err}; }
    bool Hit() {
        ++m_n;
        const bool hit = m_n == m_k || (m_bSticky && m_k > 0 && m_n > m_k);
        if (hit && m_how == How::Kill) ::_exit(137);
        m_bStruck = m_bStruck || hit;
        return hit;
    }

    long m_k;
    How m_how;
    int m_err;
    bool m_bSticky;
    long m_n = 0;
    bool m_bStruck = false;
};

// A collection's four files, and what each holds before and after the change.
class ChangeOfFour : public ::testing::Test {
protected:
    void SetUp() override {
        // Anew each time: a backup may be a second name of a file.
        for (const std::string& name : Listing(dir)) fs::remove(dir / name);
        set = {dir / "SetWord.IDX", dir / "SetWord.DAT", dir / "SetWord.SDX", dir / "SetWord.SGM", true};
        WriteFile(set.idxPath, before[0]);
        WriteFile(set.datPath, before[1]);
        WriteFile(set.sdxPath, before[2]);
        WriteFile(set.sgmPath, before[3]);
        WriteFile(BackupPathOf(set.idxPath), LE32(99));
    }

    // The change a sample's save with its boxes makes, every kind of step in it.
    Change::Result Run(CFileOps& ops, CFile* lock = nullptr) {
        const auto failed = [](Error e) {
            Change::Result r;
            r.error = std::move(e);
            return r;
        };
        Change c(ops);
        if (auto error = c.Begin(set)) return failed(*error);
        if (auto error = c.RewriteGrowing(set.datPath, 6, tail.data(), tail.size())) return failed(*error);
        CFile sgm;
        if (auto error = CFile::Open(set.sgmPath, CFile::Mode::ReadWrite, sgm)) return failed(*error);
        if (auto error = c.WriteInPlace(sgm, set.sgmPath, static_cast<std::int64_t>(before[3].size()), tail)) return failed(*error);
        if (auto error = c.WriteInPlace(sgm, set.sgmPath, 0, LE32(7))) return failed(*error);
        if (auto error = c.Rewrite(set.sdxPath, newSdx.data(), newSdx.size())) return failed(*error);
        if (auto error = c.Rewrite(set.idxPath, newIdx.data(), newIdx.size(), lock)) return failed(*error);
        return c.Commit();
    }

    std::vector<Bytes> Files() const {
        return {ReadFile(set.idxPath), ReadFile(set.datPath), ReadFile(set.sdxPath), ReadFile(set.sgmPath)};
    }
    std::vector<Bytes> After() const {
        Bytes sgm = Cat({before[3], tail});
        std::copy_n(LE32(7).begin(), 4, sgm.begin());
        return {newIdx, Cat({Bytes(before[1].begin(), before[1].begin() + 6), tail}), newSdx, sgm};
    }
    // Nothing but the collection's files and their backups.
    void ExpectNoStrayFile() const {
        for (const std::string& name : Listing(dir)) {
            EXPECT_EQ(name.find("readvirko-tmp"), std::string::npos) << name;
            EXPECT_EQ(name.find("journal"), std::string::npos) << name;
        }
    }

    TempDir dir;
    FileSet set;
    const std::vector<Bytes> before = {Cat({LE32(1), Bytes(12, 1)}), Bytes(40, 2), Cat({LE32(1), Bytes(16, 3)}),
                                       Bytes(30, 4)};
    const Bytes tail = Bytes(20, 5);
    const Bytes newIdx = Cat({LE32(2), Bytes(24, 6)});
    const Bytes newSdx = Cat({LE32(2), Bytes(32, 7)});
};

TEST_F(ChangeOfFour, CommitsEveryStepAndKeepsTheBackups) {
    CFile lock;
    const Change::Result r = Run(CFileOps::System(), &lock);
    ASSERT_TRUE(r.Committed()) << IoErrorText(*r.error);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(Files(), After());
    EXPECT_EQ(ReadFile(BackupPathOf(set.idxPath)), before[0]);
    EXPECT_EQ(ReadFile(BackupPathOf(set.datPath)), before[1]);
    EXPECT_EQ(ReadFile(BackupPathOf(set.sdxPath)), before[2]);
    EXPECT_FALSE(PathExists(BackupPathOf(set.sgmPath))) << "a file written in place keeps no backup";
    ExpectNoStrayFile();
    // The new index is the one locked.
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock.Identity().inode, IdentityOf(set.idxPath)->inode);
    CFile other;
    ASSERT_FALSE(CFile::Open(set.idxPath, CFile::Mode::ReadOnly, other));
    EXPECT_EQ(other.TryLock(), CFile::Lock::Busy);
    EXPECT_EQ(InspectJournal(JournalPathOf(set.idxPath)), JournalState::None);
}

struct FaultCase {
    const char* name;
    int err;
    bool sticky;  // every call fails from the first that does: the undo fails too
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ChangeFault : public ChangeOfFour, public ::testing::WithParamInterface<FaultCase> {};

// Each call in turn fails: the change is whole or not there, never both, and
// a failure is never reported for a change that was committed.
TEST_P(ChangeFault, AtEveryCallTheFilesAreBeforeOrAfter) {
    const FaultCase& c = GetParam();
    for (long k = 1;; ++k) {
        SetUp();
        CStoppingOps ops(k, CStoppingOps::How::Fail, c.err, c.sticky);
        CFile lock;
        const Change::Result r = Run(ops, &lock);
        if (!ops.Struck()) {
            ASSERT_TRUE(r.Committed());
            break;
        }
        // What the next open does first.
        const Recovery rec = RecoverJournal(JournalPathOf(set.idxPath), set);
        ASSERT_FALSE(rec.error) << "call " << k << ": " << IoErrorText(*rec.error);
        // A journal that names changes stays only when the change says so.
        if (rec.found == JournalState::Unfinished) {
            EXPECT_TRUE(r.pending) << "call " << k;
        }
        EXPECT_EQ(Files(), r.Committed() ? After() : before) << "call " << k;
        for (const std::string* p : {&set.idxPath, &set.datPath, &set.sdxPath, &set.sgmPath}) {
            RemoveTemporariesOf(*p);
            RemoveTemporariesOf(BackupPathOf(*p));
        }
        ExpectNoStrayFile();
        ASSERT_LT(k, 200) << "the change never ran to its end";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, ChangeFault,
                         ::testing::Values(FaultCase{"diskFull", ENOSPC, false}, FaultCase{"ioError", EIO, false},
                                           FaultCase{"quota", EDQUOT, false}, FaultCase{"diskGoneBad", EIO, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The process stops at each call in turn; what the next recovery finds is the
// state before the change, or after it when the commit point was passed.
TEST_F(ChangeOfFour, AStopAtEveryCallIsUndoneByTheNextRecovery) {
    int reachedEnd = 0;
    for (long k = 1; k < 200 && !reachedEnd; ++k) {
        SetUp();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CStoppingOps ops(k, CStoppingOps::How::Kill, 0);
            ::_exit(Run(ops).Committed() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_NE(code, 1) << "call " << k << ": a change without faults failed";
        if (code == 0) reachedEnd = 1;
        const Recovery rec = RecoverJournal(JournalPathOf(set.idxPath), set);
        ASSERT_FALSE(rec.error) << "call " << k << ": " << IoErrorText(*rec.error);
        const std::vector<Bytes> now = Files();

        EXPECT_TRUE(now == before || now == After()) << "call " << k;
        if (code == 0) {
            EXPECT_EQ(now, After());
        }
        for (const std::string* p : {&set.idxPath, &set.datPath, &set.sdxPath, &set.sgmPath}) {
            EXPECT_FALSE(RemoveTemporariesOf(*p));
            EXPECT_FALSE(RemoveTemporariesOf(BackupPathOf(*p)));
        }
        ExpectNoStrayFile();
    }
    EXPECT_TRUE(reachedEnd);
}

TEST_F(ChangeOfFour, ANewFileIsPublishedWithTheChangeAndTakenBackWithIt) {
    fs::remove(set.sdxPath);
    // The index's rename fails: the new file, published before it, is taken back.
    class IndexRenameFails : public CFileOps {
    public:
        explicit IndexRenameFails(std::string idx) : m_idx(std::move(idx)) {}
        bool on = true;
        SysError Rename(const std::string& a, const std::string& b) override {
            return on && b == m_idx ? SysError{EIO} : CFileOps::Rename(a, b);
        }

    private:
        std::string m_idx;
    } ops(set.idxPath);
    for (bool fails : {true, false}) {
        ops.on = fails;
        Change c(ops);
        ASSERT_FALSE(c.Begin(set));
        NewFile sdx(ops);
        ASSERT_FALSE(sdx.Create(set.sdxPath, NewFile::Existing::Refuse));
        ASSERT_FALSE(sdx.Write(newSdx.data(), newSdx.size()));
        ASSERT_FALSE(c.Publish(sdx));
        ASSERT_FALSE(c.Rewrite(set.idxPath, newIdx.data(), newIdx.size()));
        const Change::Result r = c.Commit();
        EXPECT_EQ(r.Committed(), !fails);
        EXPECT_FALSE(r.pending);
        EXPECT_EQ(PathExists(set.sdxPath), !fails);
        EXPECT_EQ(ReadFile(set.idxPath), fails ? before[0] : newIdx);
        ExpectNoStrayFile();
    }
    EXPECT_EQ(ReadFile(set.sdxPath), newSdx);
}

// ---- the journal as others find it ----

class JournalFile : public ChangeOfFour {
protected:
    std::string Journal() const { return JournalPathOf(set.idxPath); }
    // A journal as a change that stopped would leave it: the child is stopped after writing it.
    void LeaveUnfinished() {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The first rename of the change: the journal is on the disk by then.
            class AtRename : public CFileOps {
            public:
                SysError Rename(const std::string& a, const std::string& b) override {
                    if (b.find(".bak") == std::string::npos) ::_exit(137);
                    return CFileOps::Rename(a, b);
                }
            } ops;
            Run(ops);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), 137);
    }
};

TEST_F(JournalFile, IsReservedWhileItsWriterPreparesAndUnfinishedWhenItStopped) {
    EXPECT_EQ(InspectJournal(Journal()), JournalState::None);
    {
        Change c;
        ASSERT_FALSE(c.Begin(set));
        EXPECT_EQ(InspectJournal(Journal()), JournalState::Reserved);
        Change second;
        const auto busy = second.Begin(set);
        ASSERT_TRUE(busy) << "a second writer is refused";
        EXPECT_EQ(busy->code, ErrorCode::HeldByAnother);
        EXPECT_EQ(RecoverJournal(Journal(), set).found, JournalState::Reserved) << "never undone by another";
    }
    EXPECT_EQ(InspectJournal(Journal()), JournalState::None) << "given up, it leaves nothing";
    EXPECT_EQ(Files(), before);

    LeaveUnfinished();
    EXPECT_EQ(InspectJournal(Journal()), JournalState::Unfinished);
    // Held by somebody, it is a change under way.
    CFile held;
    ASSERT_FALSE(CFile::Open(Journal(), CFile::Mode::ReadOnly, held));
    ASSERT_EQ(held.TryLock(), CFile::Lock::Held);
    EXPECT_EQ(InspectJournal(Journal()), JournalState::InProgress);
    EXPECT_EQ(RecoverJournal(Journal(), set).found, JournalState::InProgress);
    held.Close();

    const Recovery r = RecoverJournal(Journal(), set);
    EXPECT_EQ(r.found, JournalState::Unfinished);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(InspectJournal(Journal()), JournalState::None);
}

TEST_F(JournalFile, TornOrEmptyItNamesNothingAndGoes) {
    for (const std::string& text : {std::string(), std::string("readvirko-journal 1\nrewrite 5365"),
                                   std::string("readvirko-journal 1\nend 00000000\n")}) {
        WriteFile(Journal(), Bytes(text.begin(), text.end()));
        EXPECT_EQ(InspectJournal(Journal()), JournalState::Void) << text;
        const Recovery r = RecoverJournal(Journal(), set);
        EXPECT_FALSE(r.error);
        EXPECT_FALSE(r.rolledBack);
        EXPECT_FALSE(PathExists(Journal()));
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(JournalFile, OneThatCannotBeReadIsNeitherReadPastNorRemoved) {
    // Whatever it may say, nothing tells that it says nothing.
    fs::create_directories(fs::path(Journal()) / "inside");
    EXPECT_EQ(InspectJournal(Journal()), JournalState::Unfinished);
    const Recovery r = RecoverJournal(Journal(), set);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->path, Journal());
    EXPECT_FALSE(r.rolledBack);
    EXPECT_TRUE(fs::exists(fs::path(Journal()) / "inside"));
    EXPECT_EQ(Files(), before);
}

TEST_F(JournalFile, NamingAFileThatIsNotTheCollectionsItIsRefusedAndNothingIsTouched) {
    LeaveUnfinished();
    const Bytes real = ReadFile(Journal());
    std::string text(real.begin(), real.end());
    // The same journal with the data file's name swapped for another file's.
    const std::string other = dir / "Other.DAT";
    WriteFile(other, Bytes(3, 9));
    const auto hex = [](const std::string& s) {
        std::string h;
        for (unsigned char c : s) h += "0123456789abcdef"[c >> 4], h += "0123456789abcdef"[c & 15];
        return h;
    };
    const std::size_t at = text.find(hex("SetWord.DAT"));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, hex("SetWord.DAT").size(), hex(other));
    // Its checksum made right again, so that only the name is wrong.
    const std::size_t end = text.rfind("\nend ");
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t k = 0; k <= end; ++k) {
        crc ^= static_cast<unsigned char>(text[k]);
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    char tail[32];
    std::snprintf(tail, sizeof tail, "end %08x\n", static_cast<unsigned>(~crc));
    text = text.substr(0, end + 1) + tail;
    WriteFile(Journal(), Bytes(text.begin(), text.end()));
    const std::vector<Bytes> mixed = Files();

    const Recovery r = RecoverJournal(Journal(), set);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->path, Journal());
    EXPECT_EQ(ReadFile(other), Bytes(3, 9));
    EXPECT_EQ(Files(), mixed) << "nothing is undone by a journal that is not the collection's";
    EXPECT_TRUE(PathExists(Journal()));
}

}  // namespace
}  // namespace virko::test
