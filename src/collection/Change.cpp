/*
 * Changes several files of a set together or not at all, through a journal beside the index. A
 * change begins by creating and locking that journal, gathers its steps without touching the
 * files, then on commit keeps backups, writes the journal and syncs it, applies the steps in
 * order, and removes the journal, which is the moment the change counts. A failure before that
 * moment is undone in reverse order. Undoing a running change and recovering a stopped one share
 * the same code, fed from the steps in memory or from the journal's text. The lock on the journal
 * tells a running writer from a stopped one.
 */
#include "Change.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

namespace virko {

namespace {

// Record writes this as the first line and WholeJournal compares it at the start of the text. A
// journal with any other header counts as torn, so RecoverJournal removes it without undoing
// anything: changing this text would drop the changes left unfinished under the old one.
constexpr char kHeader[] = "readvirko-journal 1";
// A journal holds names, identities and the few bytes a change writes over in
// place; anything much larger is not one of ours.
constexpr std::uint64_t kMaxJournal = 16u << 20;

// The reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and complemented at the
// end, so "123456789" gives cbf43926. It goes bit by bit without a table, which is enough for a
// text as short as a journal.
std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const unsigned char b : bytes) {
        c ^= b;
        // The subtraction gives 0 when the low bit is clear and all ones when it is set, so the
        // polynomial is mixed in without a branch, just when a set bit is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Two lower-case digits for each byte, high half first, so that a name with spaces or newlines
// stays one field of a journal line: "a b" becomes 612062.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// The reverse of Hex, and as strict: an odd length, an upper-case digit or any other character
// fails. After a failure `out` may hold the bytes read so far. An empty field succeeds with an
// empty result, so callers that need a name check for that themselves.
bool Unhex(std::string_view hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    out.reserve(hex.size() / 2);
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t k = 0; k < hex.size(); k += 2) {
        const int hi = digit(hex[k]), lo = digit(hex[k + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// A path in a form two spellings of one file share.
std::string Normal(const std::string& path) {
    // The path is made absolute and its dots are folded by text alone, so "a/../b.idx" and "b.idx"
    // compare equal. Links are not followed here, which is why FilesOf adds the resolved paths as
    // well. When the path cannot be made absolute it is used as given.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    return ec ? path : p.lexically_normal().string();
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part is kept with its slash: beside "d/a.idx", "b.dat" gives "d/b.dat". A file named
// without a folder gives the bare name.
std::string Beside(const std::string& file, const std::string& name) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

// How the journal names a file: by its name alone beside the journal (so
// that a folder moved with its files keeps its journal right), else whole.
std::string NameFor(const std::string& journal, const std::string& path) {
    if (Normal(FolderOf(path)) == Normal(FolderOf(journal))) return Hex(BaseName(path));
    return Hex(Normal(path));
}

bool PathOf(const std::string& journal, std::string_view field, std::string& path) {
    std::string name;
    // A zero byte inside a name would cut the path short where it is passed on as a C string, so
    // the path checked and the path used could differ. Such a name is refused, and so is an empty
    // one.
    if (!Unhex(field, name) || name.empty() || name.find('\0') != std::string::npos) return false;
    // Undoes the choice made in NameFor: a name without a slash lies in the journal's folder, one
    // with a slash is a whole path.
    path = name.find('/') == std::string::npos ? Beside(journal, name) : name;
    return true;
}

// A file that is not there matches no inode, so a missing target or temporary file is left out by
// the same test as a stranger's.
bool SameFile(const std::optional<FileIdentity>& now, std::uint64_t inode) { return now && now->inode == inode; }

// The content of `a` and `b` is the same.
bool SameContent(const std::string& a, const std::string& b) {
    CFile x, y;
    // A file that cannot be opened or read counts as different, so UndoEntry reports the target as
    // changed rather than taking it as already put back. Two empty files are equal.
    if (CFile::Open(a, CFile::Mode::ReadOnly, x) || CFile::Open(b, CFile::Mode::ReadOnly, y)) return false;
    const std::int64_t size = x.Size();
    if (size < 0 || size != y.Size()) return false;
    std::vector<char> p(1 << 16), q(1 << 16);
    for (std::int64_t at = 0; at < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, 1 << 16));
        if (!x.ReadAt(at, p.data(), n) || !y.ReadAt(at, q.data(), n) || std::memcmp(p.data(), q.data(), n) != 0)
            return false;
        at += static_cast<std::int64_t>(n);
    }
    return true;
}

// Removes `path` when it is still the file `inode`.
SysError RemoveIfSame(CFileOps& ops, const std::string& path, std::uint64_t inode) {
    // A name that cannot be looked up, a link, or a different file is left alone and reported as
    // success, as is one gone by the time of the removal. This lets an undo run a second time over
    // names the first run already removed.
    bool link = false, regular = false;
    if (ops.StatName(path, link, regular) || link) return {};
    if (!SameFile(IdentityOf(path), inode)) return {};
    const SysError err = ops.Remove(path);
    return IsNotFound(err) ? SysError{} : err;
}

// The content of `backup` put back at `target` in one step, through a copy so
// that the backup stays a file of its own; locked first when `index` is given.
std::optional<Error> PutBack(CFileOps& ops, const std::string& backup, const std::string& target, CFile* index) {
    // The copy is made under a temporary name beside the target, given the backup's mode and
    // synced before it is renamed, so the target's name leads to the old file or to the complete
    // new one. The backup is read and not moved: an undo stopped here can start again from it.
    SysFile from, to;
    if (const SysError err = ops.Open(backup, from)) return ErrorFromSystem(err, backup);
    bool regular = false;
    unsigned mode = 0644;
    ops.CheckWritable(backup, regular, mode);
    std::string made;
    if (const SysError err = ops.CreateUnique(TemporaryPatternFor(target, ops), made, to)) {
        ops.Close(from);
        return ErrorFromSystem(err, target);
    }
    std::int64_t size = 0;
    SysError err = ops.SizeOf(from, size);
    if (!err) err = ops.CopyPrefix(from, to, static_cast<std::uint64_t>(size));
    ops.Close(from);
    if (!err) err = ops.SetMode(to, mode);
    if (!err) err = ops.Sync(to);
    // The lock is taken before the rename, so the index does not appear under its name unlocked,
    // which would let another writer in between.
    if (!err && index) err = ops.Lock(to);
    if (!err && !index) {
        err = ops.Close(to);
        if (err) {
            ops.Remove(made);
            return ErrorFromSystem(err, target);
        }
    }
    if (!err) err = ops.Rename(made, target);
    if (err) {
        if (index) ops.Close(to);
        ops.Remove(made);
        return ErrorFromSystem(err, target);
    }
    // The holder now refers to the file just put in place, while keeping the path it was opened
    // by. That path can differ from `target` when the index is reached through a link.
    if (index) index->Adopt(to, index->Path().empty() ? target : index->Path());
    return std::nullopt;
}

// The files a journal of `set` may name: each file of the set as named and
// through its links.
std::set<std::string> FilesOf(const FileSet& set, CFileOps& ops) {
    // ParseJournal refuses a journal that names a target outside this list, which keeps a recovery
    // from writing or removing files that are not the set's. Both spellings are entered because
    // Rewrite records the resolved target, while in-place writes and published files are recorded
    // as the caller named them.
    std::set<std::string> files;
    // Also the segmentation files named after the index, which a writer of
    // segmentation alone makes beside it.
    const std::string sdx = set.idxPath.size() > 4 ? ReplaceExtension(set.idxPath, ".SDX") : std::string();
    const std::string sgm = set.idxPath.size() > 4 ? ReplaceExtension(set.idxPath, ".SGM") : std::string();
    for (const std::string* p : {&set.idxPath, &set.datPath, &set.sdxPath, &set.sgmPath, &sdx, &sgm}) {
        if (p->empty()) continue;
        files.insert(Normal(*p));
        std::string file;
        if (!ResolveLinks(*p, file, ops)) files.insert(Normal(file));
    }
    return files;
}

// One step read back from a journal.
struct Entry {
    // The target's inode, size and time are those from before the change, `fresh` is the temporary
    // file with the new content, and `covered` holds offsets with the old bytes found there. Which
    // fields are filled depends on the kind: an in-place step has no backup and no fresh file, a
    // created one has no earlier state.
    Change::Step::Kind kind = Change::Step::Kind::Rewrite;
    std::string target, backup, fresh;
    std::uint64_t inode = 0, backupInode = 0, freshInode = 0;
    std::int64_t size = 0, modified = 0, backupSize = 0, backupModified = 0;
    std::vector<std::pair<std::int64_t, std::string>> covered;
};

bool ReadNumber(std::istringstream& in, std::int64_t& v) { return static_cast<bool>(in >> v); }
bool ReadNumber(std::istringstream& in, std::uint64_t& v) { return static_cast<bool>(in >> v); }

enum class Parse { Whole, Torn, Foreign };

// Whether the text is a whole journal: its header, its lines, and an end line whose checksum is theirs.
bool WholeJournal(const std::string& text) {
    // The last end line is the one that counts. Names and bytes are written in hex, so no step
    // line can itself begin with "end ".
    const std::size_t endAt = text.rfind("\nend ");
    if (text.compare(0, sizeof kHeader - 1, kHeader) != 0 || endAt == std::string::npos) return false;
    unsigned crc = 0;
    char tail = 0, more = 0;
    // Exactly two conversions mean eight digits at most, a newline and nothing after it, and the
    // size check then demands all eight digits. The checksum covers everything up to and including
    // the newline before the end line, as in Record. With that newline at 100, 101 bytes are
    // summed and the text must be 114 long: 100, 5 for the marker, 8 digits and a newline.
    return std::sscanf(text.c_str() + endAt + 5, "%8x%c%c", &crc, &tail, &more) == 2 && tail == '\n' &&
           text.size() == endAt + 5 + 9 && Crc32(std::string_view(text).substr(0, endAt + 1)) == crc;
}

// A journal's text: Torn when it is not whole (its writer stopped while
// writing it, before anything was changed), Foreign when it is whole but
// names what a journal of this set never would.
Parse ParseJournal(const std::string& journal, const std::string& text, const std::set<std::string>& files,
                   CFileOps& ops, std::vector<Entry>& out) {
    if (!WholeJournal(text)) return Parse::Torn;
    const std::size_t endAt = text.rfind("\nend ");
    std::istringstream lines(text.substr(0, endAt + 1));
    std::string line;
    std::getline(lines, line);  // the header
    const auto ours = [&](const std::string& path) { return files.count(Normal(path)) > 0; };
    // UndoEntry removes the fresh file, so the journal may name only one that lies in the target's
    // folder and is named as a temporary file of that target.
    const auto tempOf = [&](const std::string& temp, const std::string& of) {
        return Normal(FolderOf(temp)) == Normal(FolderOf(of)) && IsTemporaryOf(BaseName(temp), of, ops);
    };
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind, target;
        in >> kind >> target;
        Entry e;
        if (!PathOf(journal, target, e.target) || !ours(e.target)) return Parse::Foreign;
        if (kind == "rewrite") {
            std::string backup, fresh;
            if (!ReadNumber(in, e.inode) || !ReadNumber(in, e.size) || !ReadNumber(in, e.modified) || !(in >> backup) ||
                !ReadNumber(in, e.backupInode) || !ReadNumber(in, e.backupSize) || !ReadNumber(in, e.backupModified) ||
                !(in >> fresh) || !ReadNumber(in, e.freshInode))
                return Parse::Foreign;
            if (!PathOf(journal, backup, e.backup) || !PathOf(journal, fresh, e.fresh)) return Parse::Foreign;
            // The backup's path follows from the target, so any other path here means the journal
            // was not written for this set. Accepting it would put unrelated content in the
            // target's place.
            if (Normal(e.backup) != Normal(BackupPathOf(e.target)) || !tempOf(e.fresh, e.target)) return Parse::Foreign;
        } else if (kind == "inplace") {
            std::int64_t n = 0;
            if (!ReadNumber(in, e.inode) || !ReadNumber(in, e.size) || !ReadNumber(in, n) || n < 0 || n > 1000)
                return Parse::Foreign;
            for (std::int64_t k = 0; k < n; ++k) {
                std::int64_t at = 0;
                std::string hex, bytes;
                // Old bytes must lie within the old size, as Commit clips them to it. With a size
                // of 100, four bytes at 96 are accepted and five are not: written back after the
                // truncation, they would make the file longer than it was.
                if (!ReadNumber(in, at) || !(in >> hex) || !Unhex(hex, bytes) || at < 0 ||
                    at + static_cast<std::int64_t>(bytes.size()) > e.size)
                    return Parse::Foreign;
                e.covered.emplace_back(at, std::move(bytes));
            }
            e.kind = Change::Step::Kind::InPlace;
        } else if (kind == "create") {
            std::string fresh;
            if (!(in >> fresh) || !ReadNumber(in, e.freshInode) || !PathOf(journal, fresh, e.fresh) ||
                !tempOf(e.fresh, e.target))
                return Parse::Foreign;
            e.kind = Change::Step::Kind::Create;
        } else {
            return Parse::Foreign;
        }
        out.push_back(std::move(e));
    }
    return Parse::Whole;
}

// Puts one file back as the journal says it was; idempotent, so that an undo
// stopped half way is finished by the next one.
std::optional<Error> UndoEntry(CFileOps& ops, const Entry& e, const std::string& idx, CFile* index) {
    using Kind = Change::Step::Kind;
    // What to do is decided by comparing the file now under the name with the identities recorded
    // before the change, so a step that was not applied, was applied, or was already undone is
    // each recognised without a record of progress.
    const std::optional<FileIdentity> now = IdentityOf(e.target);
    switch (e.kind) {
        case Kind::Rewrite: {
            if (now && now->inode == e.inode && now->size == e.size) {
                // Never replaced: only its new content beside it goes.
                if (const SysError err = RemoveIfSame(ops, e.fresh, e.freshInode)) return ErrorFromSystem(err, e.fresh);
                return std::nullopt;
            }
            const std::optional<FileIdentity> backup = IdentityOf(e.backup);
            // Inode, size and time must all match. A backup made or altered since then holds some
            // other state, and putting it back would overwrite the target with the wrong content.
            if (!backup || backup->inode != e.backupInode || backup->size != e.backupSize ||
                backup->modifiedNs != e.backupModified)
                return FileError(ErrorCode::ChangedBehind, e.backup);
            if (!now || now->inode == e.freshInode) {
                CFile* lock = index && Normal(e.target) == idx ? index : nullptr;
                if (auto error = PutBack(ops, e.backup, e.target, lock)) return error;
            } else if (!SameContent(e.target, e.backup)) {
                // Neither its old file, nor the change's, nor put back: somebody else's.
                return FileError(ErrorCode::ChangedBehind, e.target);
            }
            if (const SysError err = RemoveIfSame(ops, e.fresh, e.freshInode)) return ErrorFromSystem(err, e.fresh);
            return std::nullopt;
        }
        case Kind::InPlace: {
            // A longer file is expected, since the change may have appended, but a shorter one or
            // another inode was not left by this change.
            if (!now || now->inode != e.inode || now->size < e.size) return FileError(ErrorCode::ChangedBehind, e.target);
            CFile f;
            if (auto error = CFile::Open(e.target, CFile::Mode::ReadWrite, f)) return error;
            // Cutting first removes what was appended, then the old bytes go back over what was
            // overwritten. Both can be repeated with the same outcome, and the sync makes them
            // last before the journal is removed.
            bool ok = f.Truncate(e.size);
            for (const auto& [at, bytes] : e.covered)
                ok = ok && f.WriteAt(at, bytes.data(), bytes.size());
            if (!ok || !f.Sync()) return ErrorFromSystem(f.LastError() ? f.LastError() : ShortWrite(), e.target);
            return std::nullopt;
        }
        case Kind::Create: {
            // Either name is removed only while it leads to the file this change made. Both can
            // exist at once when the file was published through a second name, as Commit does
            // where a rename without replacing is unsupported.
            if (const SysError err = RemoveIfSame(ops, e.target, e.freshInode)) return ErrorFromSystem(err, e.target);
            if (const SysError err = RemoveIfSame(ops, e.fresh, e.freshInode)) return ErrorFromSystem(err, e.fresh);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Error> UndoEntries(CFileOps& ops, const std::vector<Entry>& entries, const std::string& journal,
                                   const FileSet& set, CFile* index) {
    std::string idx;
    // A true result from ResolveLinks is a failure, and then the path as named is used. UndoEntry
    // compares this with each target to find the one whose new file must be handed to the open
    // index.
    if (!set.idxPath.empty() && ResolveLinks(set.idxPath, idx, ops)) idx = set.idxPath;
    idx = idx.empty() ? std::string() : Normal(idx);
    std::set<std::string> folders{FolderOf(journal)};
    // The last step is undone first, so that each finds the files as they were right after it. The
    // first error ends the loop, and since the steps can be undone repeatedly, a later attempt may
    // start over from the end.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (auto error = UndoEntry(ops, *e, idx, index)) return error;
        folders.insert(FolderOf(e->target));
    }
    // The restored names must be on the disk before the caller removes the journal. Otherwise a
    // crash could keep the removal and lose the restoring, with nothing left to describe it.
    for (const std::string& folder : folders)
        if (const SysError err = ops.SyncFolder(folder)) return ErrorFromSystem(err, folder);
    return std::nullopt;
}

// Opens the journal and takes its lock; what it is, and its text when it is
// ours now. One that is there but cannot be read is Unfinished, with `error`:
// it may describe a change, so it is neither read past nor removed.
JournalState Take(const std::string& journal, CFile& held, std::string* text, std::optional<Error>* error) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (auto failed = CFile::Open(journal, CFile::Mode::ReadOnly, held)) {
            if (failed->code == ErrorCode::FileNotFound && !PathExists(journal)) return JournalState::None;
            if (error) *error = failed;
            return JournalState::Unfinished;
        }
        const std::int64_t size = held.Size();
        // A lock held by someone else means a live writer. With the file still empty it has just
        // claimed the name and written no steps, so it is reported apart from one whose change may
        // be under way.
        if (held.TryLock() != CFile::Lock::Held) return size == 0 ? JournalState::Reserved : JournalState::InProgress;
        // Removed and made anew while this waited for it: the new one is what counts.
        const std::optional<FileIdentity> named = IdentityOf(journal);
        const FileIdentity mine = held.Identity();
        if (!named || named->inode != mine.inode || named->device != mine.device) {
            held.Close();
            continue;
        }
        // The lock was free and nothing is written: the writer stopped between creating the
        // journal and filling it, so no file was changed.
        if (held.Size() == 0) return JournalState::Void;
        FileBytes bytes;
        if (auto failed = held.ReadAll(kMaxJournal, bytes)) {
            if (error) *error = failed->code == ErrorCode::FileTooLarge ? FileError(ErrorCode::NotOurJournal, journal) : *failed;
            return JournalState::Unfinished;
        }
        const std::string all(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
        if (text) *text = all;
        // Torn: stopped while it was written, before anything changed.
        return WholeJournal(all) ? JournalState::Unfinished : JournalState::Void;
    }
    // Ten times the name led to another file than the one locked. Others are plainly at work here,
    // so the journal counts as busy rather than being judged on an outdated copy.
    if (error) *error = FileError(ErrorCode::HeldByAnother, journal);
    return JournalState::InProgress;
}

}  // namespace

std::string JournalPathOf(const std::string& idxPath) {
    // An index named as long as its folder allows gets a journal named shorter, never none.
    constexpr std::size_t kSuffix = sizeof "-journal" - 1;
    const std::size_t slash = idxPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : idxPath.substr(0, slash + 1);
    const std::string base = idxPath.substr(folder.size());
    const long nameMax = CFileOps::System().NameMax(FolderOf(idxPath));
    // The suffix takes 8 characters, so under a limit of 255 the index's name is brought within
    // 247. The limit is asked of the folder, and 255 stands in when the answer is not positive.
    const std::size_t limit = nameMax > 0 ? static_cast<std::size_t>(nameMax) : 255;
    return folder + NameWithin(base, limit > kSuffix ? limit - kSuffix : 0) + "-journal";
}

JournalState InspectJournal(const std::string& journalPath) {
    CFile held;
    // Looking takes the journal's lock for a moment, so a writer arriving just then can find it
    // held. Begin allows for this by trying a few times.
    return Take(journalPath, held, nullptr, nullptr);
}

JournalState AwaitJournal(const std::string& journalPath, int milliseconds) {
    // At least one look is taken even with a wait of 0. Just the running state is waited out,
    // every 10 milliseconds; a reserved journal is returned at once. The steady clock keeps the
    // wait right when the system time is set.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const JournalState state = InspectJournal(journalPath);
        if (state != JournalState::InProgress || std::chrono::steady_clock::now() >= until) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Leaves the journal in place unless it was void or fully undone. `held` keeps the lock through
// the undo and the removal, so two programs cannot recover the same journal together.
Recovery RecoverJournal(const std::string& journal, const FileSet& set, CFile* index, CFileOps& ops) {
    Recovery r;
    CFile held;
    std::string text;
    r.found = Take(journal, held, &text, &r.error);
    if (r.error || r.found == JournalState::None || r.found == JournalState::Reserved ||
        r.found == JournalState::InProgress)
        return r;
    std::vector<Entry> entries;
    if (r.found == JournalState::Unfinished) {
        switch (ParseJournal(journal, text, FilesOf(set, ops), ops, entries)) {
            case Parse::Whole: break;
            case Parse::Torn: r.found = JournalState::Void; break;
            case Parse::Foreign: r.error = FileError(ErrorCode::NotOurJournal, journal); return r;
        }
        if (r.found == JournalState::Unfinished) {
            // On an error the journal stays, although some steps may be undone already; the next
            // recovery goes through all of them again.
            if ((r.error = UndoEntries(ops, entries, journal, set, index))) return r;
            r.rolledBack = true;
        }
    }
    if (const SysError err = ops.Remove(journal); err && !IsNotFound(err)) {
        r.error = ErrorFromSystem(err, journal);
        return r;
    }
    ops.SyncFolder(FolderOf(journal));
    return r;
}

// ---- a change ----

Change::~Change() { Abandon(); }

// Without a journal there is nothing open, so this does nothing after a commit or a second call.
// When the undo fails, the steps are dropped without Discard, because the journal and the files it
// names are what the next recovery works from.
void Change::Abandon() {
    if (m_journal.empty()) return;
    std::optional<Error> error;
    // An undo that fails leaves the journal for the next open.
    if (!m_steps.empty() && !Undo(error)) {
        m_steps.clear();
        m_journalFile.Close();
        m_journal.clear();
        return;
    }
    Discard();
    m_bFailed = false;
}

std::optional<Error> Change::Begin(const FileSet& set, bool* recovered, CFile* index) {
    if (recovered) *recovered = false;
    m_set = set;
    const std::string journal = JournalPathOf(set.idxPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        SysFile fd;
        // Creating the name exclusively is what settles which writer goes first. The name stays
        // taken until the change is committed or discarded, and the lock on it shows that its
        // writer is still alive.
        const SysError made = m_ops->CreateNew(journal, fd);
        if (!made) {
            m_journalFile.Adopt(fd, journal);
            if (const SysError err = m_ops->Lock(fd)) {
                m_journalFile.Close();
                m_ops->Remove(journal);
                return ErrorFromSystem(err, journal);
            }
            m_journal = journal;
            return std::nullopt;
        }
        if (!IsTaken(made)) return ErrorFromSystem(made, journal);
        // A name already taken is either a leftover, which is undone or removed here so that the
        // next round can create it, or the journal of a live writer.
        const Recovery r = RecoverJournal(journal, set, index, *m_ops);
        if (r.error) return r.error;
        if (r.rolledBack && recovered) *recovered = true;
        if (r.found == JournalState::Reserved || r.found == JournalState::InProgress) {
            // Another writer's, refused; only a reader looking at a stopped
            // one holds it, for the moment its look takes.
            if (attempt >= 3) return FileError(ErrorCode::HeldByAnother, set.idxPath);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return FileError(ErrorCode::HeldByAnother, set.idxPath);
}

// One step that cannot be prepared ends the whole change: the steps before it are thrown away and
// the journal is removed, so a caller that overlooks the error cannot commit half of what it meant
// to.
std::optional<Error> Change::Prepared(std::optional<Error> error) {
    if (error) {
        m_bFailed = true;
        Discard();
    }
    return error;
}

std::optional<Error> Change::Rewrite(const std::string& path, const std::uint8_t* data, std::size_t n,
                                       CFile* locked) {
    // Needs a successful Begin and no failed step before it. The new content is written beside the
    // file now, so lack of space shows here and not during the commit. With `locked` the new file
    // is locked too, and that object, which must outlive the change, takes it over on success.
    if (m_journal.empty() || m_bFailed) return FileError(ErrorCode::SystemFailed, path, EBADF);
    Step s;
    s.named = path;
    s.locked = locked;
    auto error = PrepareReplacement(path, std::nullopt, data, n, locked != nullptr, *m_ops, s.fresh);
    if (!error) {
        s.target = s.fresh.target;
        m_steps.push_back(std::move(s));
    }
    return Prepared(std::move(error));
}

std::optional<Error> Change::RewriteGrowing(const std::string& path, std::uint64_t keep, const std::uint8_t* data,
                                              std::size_t n) {
    // As Rewrite, but `keep` is passed on for the part of the old file that stays in front of the
    // new data, and no holder takes over the new file.
    if (m_journal.empty() || m_bFailed) return FileError(ErrorCode::SystemFailed, path, EBADF);
    Step s;
    s.named = path;
    auto error = PrepareReplacement(path, keep, data, n, false, *m_ops, s.fresh);
    if (!error) {
        s.target = s.fresh.target;
        m_steps.push_back(std::move(s));
    }
    return Prepared(std::move(error));
}

std::optional<Error> Change::WriteInPlace(CFile& file, const std::string& path, std::int64_t at,
                                            std::vector<std::uint8_t> bytes) {
    if (m_journal.empty() || m_bFailed || !file || at < 0) return FileError(ErrorCode::SystemFailed, path, EBADF);
    // Writes through the same open file join one step, so its old size and bytes are read once,
    // before any of them is made, and it is synced once. The step points at `file`, which must
    // stay open until the commit. Nothing is written yet.
    for (Step& s : m_steps) {
        if (s.kind == Step::Kind::InPlace && s.open == &file) {
            s.writes.emplace_back(at, std::move(bytes));
            return std::nullopt;
        }
    }
    Step s;
    s.kind = Step::Kind::InPlace;
    s.named = s.target = path;
    s.open = &file;
    s.writes.emplace_back(at, std::move(bytes));
    m_steps.push_back(std::move(s));
    return std::nullopt;
}

std::optional<Error> Change::Publish(NewFile& file) {
    // The step keeps a pointer to `file`, so it must live until the change ends. It is entered as
    // a creation; Commit turns it into a rewrite when replacing is allowed and the name is taken
    // by then.
    if (m_journal.empty() || m_bFailed || !file.File()) return FileError(ErrorCode::SystemFailed, file.FinalPath(), EBADF);
    Step s;
    s.kind = Step::Kind::Create;
    s.named = s.target = file.FinalPath();
    s.file = &file;
    m_steps.push_back(std::move(s));
    return std::nullopt;
}

// One line a step, in the field order ParseJournal reads. Four bytes about to be overwritten at 96
// in a.idx, of inode 7 and size 100, give "inplace 612e696478 7 100 1 96 0a0b0c0d". The identities
// must be filled in already, so this runs after the first phase of Commit.
std::string Change::Record() const {
    std::string out = std::string(kHeader) + "\n";
    const auto name = [&](const std::string& p) { return NameFor(m_journal, p); };
    for (const Step& s : m_steps) {
        char buf[160];
        switch (s.kind) {
            case Step::Kind::Rewrite:
                out += "rewrite " + name(s.target);
                std::snprintf(buf, sizeof buf, " %llu %lld %lld ", static_cast<unsigned long long>(s.before.inode),
                              static_cast<long long>(s.before.size), static_cast<long long>(s.before.modifiedNs));
                out += buf + name(BackupPathOf(s.target));
                std::snprintf(buf, sizeof buf, " %llu %lld %lld ", static_cast<unsigned long long>(s.backup.inode),
                              static_cast<long long>(s.backup.size), static_cast<long long>(s.backup.modifiedNs));
                out += buf + name(s.fresh.fresh);
                std::snprintf(buf, sizeof buf, " %llu\n", static_cast<unsigned long long>(s.made.inode));
                out += buf;
                break;
            case Step::Kind::InPlace:
                out += "inplace " + name(s.target);
                std::snprintf(buf, sizeof buf, " %llu %lld %zu", static_cast<unsigned long long>(s.before.inode),
                              static_cast<long long>(s.before.size), s.covered.size());
                out += buf;
                for (const auto& [at, bytes] : s.covered) {
                    out += " " + std::to_string(at) + " ";
                    out += Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                }
                out += "\n";
                break;
            case Step::Kind::Create:
                out += "create " + name(s.target) + " " + name(s.file->TemporaryPath());
                std::snprintf(buf, sizeof buf, " %llu\n", static_cast<unsigned long long>(s.made.inode));
                out += buf;
                break;
        }
    }
    char end[32];
    std::snprintf(end, sizeof end, "end %08x\n", static_cast<unsigned>(Crc32(out)));
    return out + end;
}

// Meant for when the files are untouched or already put back, since it removes the journal that
// could restore them. Temporary content of published files is left to their own objects. False
// means the journal is still there, which Commit reports as pending.
bool Change::Discard() {
    for (Step& s : m_steps) {
        if (s.kind == Step::Kind::Rewrite && !s.file) DiscardReplacement(s.fresh, *m_ops);
    }
    m_steps.clear();
    bool removed = true;
    if (!m_journal.empty()) {
        const SysError err = m_ops->Remove(m_journal);
        removed = !err || IsNotFound(err);
        m_journalFile.Close();
        m_journal.clear();
    }
    return removed;
}

// Turns the steps into the entries a journal would give, so that an undo now and one after a crash
// do the same. Steps that did not get far enough to be recorded are skipped. On failure the steps
// stay as they are and the caller leaves the journal behind.
bool Change::Undo(std::optional<Error>& error) {
    std::vector<Entry> entries;
    for (const Step& s : m_steps) {
        Entry e;
        e.kind = s.kind;
        e.target = s.target;
        e.inode = s.before.inode;
        e.size = s.before.size;
        e.modified = s.before.modifiedNs;
        e.freshInode = s.made.inode;
        if (s.kind == Step::Kind::Rewrite) {
            if (!s.backupKept) {
                // Never named: its new content beside it is all there is.
                if (!s.file) DiscardReplacement(const_cast<Replacement&>(s.fresh), *m_ops);
                continue;
            }
            e.backup = BackupPathOf(s.target);
            e.backupInode = s.backup.inode;
            e.backupSize = s.backup.size;
            e.backupModified = s.backup.modifiedNs;
            e.fresh = s.file ? s.file->TemporaryPath() : s.fresh.fresh;
        } else if (s.kind == Step::Kind::Create) {
            if (!s.file) continue;
            e.fresh = s.file->TemporaryPath();
            if (e.fresh.empty() || !e.freshInode) continue;
        } else {
            if (s.before.size < 0) continue;
            for (const auto& [at, bytes] : s.covered) e.covered.emplace_back(at, std::string(bytes.begin(), bytes.end()));
        }
        entries.push_back(std::move(e));
    }
    // The open index has to follow the file put back under its name, or it would go on holding the
    // replaced one. UndoEntries passes it along just for the target that is the index.
    CFile* index = nullptr;
    for (const Step& s : m_steps)
        if (s.locked) index = s.locked;
    if (auto failed = UndoEntries(*m_ops, entries, m_journal, m_set, index)) {
        if (!error) error = failed;
        return false;
    }
    for (Step& s : m_steps) {
        if (s.file && s.kind != Step::Kind::InPlace) s.file->Released();
        if (s.fresh.locked) m_ops->Close(s.fresh.locked);
        s.fresh.locked = SysFile();
        s.fresh.fresh.clear();
    }
    m_steps.clear();
    return true;
}

Change::Result Change::Commit() {
    Result r;
    if (m_journal.empty() || m_bFailed) {
        r.error = FileError(ErrorCode::SystemFailed, m_journal, EBADF);
        return r;
    }
    // For use before the third phase only: it discards the journal, which is right as long as no
    // file of the set has been touched.
    const auto fail = [&](Error e) {
        r.error = std::move(e);
        // A journal that stays is undone by the next open: nothing was changed.
        r.pending = !Discard();
        return r;
    };
    // 1. Everything beside the files: the new files closed on the disk, the
    //    old contents kept as backups, what in-place writes cover read.
    for (Step& s : m_steps) {
        if (s.kind == Step::Kind::Create) {
            bool link = false, regular = false;
            // StatName gives no error when the name exists. With nothing there the step stays a
            // creation, even if replacing was allowed, and undoing it then means removing the
            // file.
            if (s.file->ExistingMode() == NewFile::Existing::Replace && !m_ops->StatName(s.target, link, regular)) {
                // Replacing: its old content is kept as a rewrite keeps it. A
                // link there is refused, never written through.
                if (link) return fail(FileError(ErrorCode::LinkAtName, s.target));
                unsigned mode = 0;
                if (const SysError err = m_ops->CheckWritable(s.target, regular, mode))
                    return fail(ErrorFromSystem(err, s.target));
                if (!regular) return fail(FileError(ErrorCode::NotRegularFile, s.target));
                s.kind = Step::Kind::Rewrite;
                s.fresh.target = s.target;
                s.fresh.mode = mode;
            }
            if (auto error = s.file->Complete()) return fail(*error);
            s.fresh.fresh = s.file->TemporaryPath();
        }
        if (s.kind == Step::Kind::Rewrite) {
            if (auto error = KeepBackup(s.target, s.fresh.mode, *m_ops)) return fail(*error);
            s.backupKept = true;
            // Read after the backup is made and while the target is still the old file. After a
            // crash these three identities are what tells whether the rename took place.
            const std::optional<FileIdentity> before = IdentityOf(s.target), backup = IdentityOf(BackupPathOf(s.target));
            const std::optional<FileIdentity> made = IdentityOf(s.fresh.fresh);
            if (!before || !backup || !made) return fail(FileError(ErrorCode::ChangedBehind, s.target));
            s.before = *before, s.backup = *backup, s.made = *made;
        } else if (s.kind == Step::Kind::Create) {
            const std::optional<FileIdentity> made = IdentityOf(s.fresh.fresh);
            if (!made) return fail(FileError(ErrorCode::ChangedBehind, s.target));
            s.made = *made;
        } else {
            s.before = s.open->Identity();
            if (s.before.size < 0) return fail(ErrorFromSystem(s.open->LastError(), s.target));
            for (const auto& [at, bytes] : s.writes) {
                // Only bytes that exist already can be lost. Writing 8 bytes at 96 into a file of
                // 100 keeps the 4 from 96 to 100, and the rest goes when an undo cuts the file
                // back to 100. A write starting at the end or beyond keeps nothing.
                const std::int64_t end = std::min<std::int64_t>(s.before.size, at + static_cast<std::int64_t>(bytes.size()));
                if (end <= at) continue;
                std::vector<std::uint8_t> old(static_cast<std::size_t>(end - at));
                if (!s.open->ReadAt(at, old.data(), old.size())) return fail(ErrorFromSystem(s.open->LastError(), s.target));
                s.covered.emplace_back(at, std::move(old));
            }
        }
    }
    // 2. The journal, on the disk with its name, before anything changes.
    const std::string record = Record();
    if (!m_journalFile.WriteAt(0, record.data(), record.size()))
        return fail(ErrorFromSystem(m_journalFile.LastError(), m_journal));
    {
        // Synced through the same calls as the files, and taken back.
        const SysFile fd = m_journalFile.Release();
        // The handle is given back to m_journalFile before the result is looked at, so a failure
        // still finds it there to be closed, and the lock is held throughout.
        const SysError err = m_ops->Sync(fd);
        m_journalFile.Adopt(fd, m_journal);
        if (err) return fail(ErrorFromSystem(err, m_journal));
    }
    // Syncing the file alone does not secure its name. Without this a crash could leave changed
    // files and no journal to undo them by.
    if (const SysError err = m_ops->SyncFolder(FolderOf(m_journal)))
        return fail(ErrorFromSystem(err, FolderOf(m_journal)));

    // 3. The changes, in the order of the steps, and their names on the disk.
    std::optional<Error> error;
    std::set<std::string> folders;
    for (Step& s : m_steps) {
        folders.insert(FolderOf(s.target));
        if (s.kind == Step::Kind::Rewrite) {
            if (const SysError err = m_ops->Rename(s.fresh.fresh, s.target)) error = ErrorFromSystem(err, s.target);
        } else if (s.kind == Step::Kind::Create) {
            // Never over what is there: a rename that does not replace, or a second name.
            SysError err = m_ops->RenameNoReplace(s.fresh.fresh, s.target);
            // A link also fails when the name is taken, so nothing is overwritten either way. Both
            // names then lead to one inode, which lets an undo remove both and makes the temporary
            // one superfluous after the commit.
            if (IsUnsupported(err)) {
                err = m_ops->Link(s.fresh.fresh, s.target);
                s.linked = !err;
            }
            if (err) error = IsTaken(err) ? FileError(ErrorCode::NameTaken, s.target, err.code) : ErrorFromSystem(err, s.target);
        } else {
            for (const auto& [at, bytes] : s.writes)
                if (!error && !s.open->WriteAt(at, bytes.data(), bytes.size()))
                    error = ErrorFromSystem(s.open->LastError(), s.target);
            if (!error && !s.open->Sync()) error = ErrorFromSystem(s.open->LastError(), s.target);
        }
        // Later steps are not tried. Undo still goes over them, and finds their targets with the
        // old inode and just their new content to remove.
        if (error) break;
    }
    if (!error) {
        // The new names must be on the disk before the journal goes, or a crash could lose a
        // rename after its record was already removed.
        for (const std::string& folder : folders)
            if (const SysError err = m_ops->SyncFolder(folder); err && !error) error = ErrorFromSystem(err, folder);
    }
    // 4. The commit point: the journal removed.
    if (!error) {
        if (const SysError err = m_ops->Remove(m_journal)) error = ErrorFromSystem(err, m_journal);
    }
    if (error) {
        r.error = error;
        std::optional<Error> undone;
        // The steps are dropped without Discard when the undo fails, and closing the journal frees
        // its lock, so that the next open sees a stopped writer and finishes the work.
        if (!Undo(undone)) {
            // Left for the next open, which finds the journal nobody holds any more.
            r.pending = true;
            for (Step& s : m_steps) {
                if (s.fresh.locked) m_ops->Close(s.fresh.locked);
                s.fresh.locked = SysFile();
            }
            m_steps.clear();
            m_journalFile.Close();
            m_journal.clear();
            return r;
        }
        r.pending = !Discard();
        return r;
    }
    // Emptying m_journal first marks the change as over: a later Abandon, also from the
    // destructor, does nothing. From here on trouble is returned as a warning, because the files
    // already hold the new content and nothing is undone.
    const std::string journal = std::exchange(m_journal, {});
    if (const SysError err = m_ops->SyncFolder(FolderOf(journal)))
        r.warnings.push_back(ErrorFromSystem(err, FolderOf(journal)));
    m_journalFile.Close();
    // 5. The new files are their names' now; a locked one goes to its holder.
    for (Step& s : m_steps) {
        if (s.linked) {
            // Published by a second name: the first one goes.
            if (const SysError err = m_ops->Remove(s.fresh.fresh); err && !IsNotFound(err))
                r.warnings.push_back(ErrorFromSystem(err, s.fresh.fresh));
        }
        if (s.file) s.file->Released();
        // The holder gets the new file with its lock still held, under the path the caller gave
        // and not the resolved one. The step's own handle is cleared next, since it belongs to the
        // holder now.
        if (s.locked && s.fresh.locked) s.locked->Adopt(s.fresh.locked, s.named);
        s.fresh.locked = SysFile();
    }
    m_steps.clear();
    return r;
}

}  // namespace virko
