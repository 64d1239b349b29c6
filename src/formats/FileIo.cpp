#include "FileIo.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace virko {

namespace {

// Six characters for a temporary name that nothing else in the folder uses.
std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::minstd_rand gen(seed ^ (counter.fetch_add(1) * 2654435761u));
    std::string s(6, 'a');
    for (char& c : s) c = kChars[gen() % 36];
    return s;
}

SysError WriteFully(CFileOps& ops, SysFile file, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        std::size_t w = 0;
        if (const SysError err = ops.Write(file, data, n, w)) return err;
        if (w == 0) return ShortWrite();
        data += w;
        n -= w;
    }
    return {};
}

}  // namespace

// ---- byte buffers ----

void FreeBytes::operator()(std::uint8_t* p) const { std::free(p); }

ByteBuffer AllocateBytes(std::size_t n) { return ByteBuffer(static_cast<std::uint8_t*>(std::malloc(n ? n : 1))); }

bool GrowBytes(ByteBuffer& b, std::size_t n) {
    // Large blocks are moved by the system's page tables, not copied.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(b.get(), n ? n : 1));
    if (!grown) return false;
    b.release();
    b.reset(grown);
    return true;
}

std::string IoErrorText(const Error& e) {
    std::string why;
    switch (e.code) {
        case ErrorCode::FileNotFound: why = "no such file or folder"; break;
        case ErrorCode::NotRegularFile: why = "not a regular file (a folder, FIFO, device or socket)"; break;
        case ErrorCode::FileTooLarge:
            why = "too large (" + std::to_string(e.size) + " bytes, at most " + std::to_string(e.limit) + ")";
            break;
        case ErrorCode::AccessDenied: why = e.system == EROFS ? "a read-only file system" : "permission denied"; break;
        case ErrorCode::SystemFailed: why = e.system ? std::strerror(e.system) : "an error of the system"; break;
        case ErrorCode::FileEndedEarly: why = "the file ended before its size said"; break;
        case ErrorCode::NameTaken: why = "something is at this name already; it is not written over"; break;
        case ErrorCode::LinkAtName: why = "a symbolic link is at this name; it is not followed"; break;
        case ErrorCode::HeldByAnother:
            why = "another program is writing it (a window that has it open, or another run); it is not touched";
            break;
        case ErrorCode::UnfinishedChange:
            why = "a change of its collection stopped half way, so its files are partly old and partly new; "
                  "`virkotool recover` (or opening it in the window) undoes the change";
            break;
        case ErrorCode::LinkLoop: why = std::strerror(ELOOP); break;
        case ErrorCode::ChangedBehind: why = "it is not what the change's journal recorded: another program changed it"; break;
        case ErrorCode::NotOurJournal: why = "it names files that are not its collection's; nothing was done by it"; break;
        default: why = e.text.empty() ? std::string("an error of the system") : e.text; break;
    }
    return e.path.empty() ? why : e.path + ": " + why;
}

std::optional<Error> ReadWholeFile(const std::string& path, std::uint64_t maxSize, Access access, FileBytes& out) {
    CFile f;
    if (auto err = CFile::Open(path, access == Access::ReadWrite ? CFile::Mode::ReadWrite : CFile::Mode::ReadOnly, f))
        return err;
    return f.ReadAll(maxSize, out);
}

// ---- temporary files ----

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

constexpr char kUniquePart[] = "XXXXXX";

// FNV-1a of a name: a shortened temporary name still tells whose it is.
std::uint32_t NameHash(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// ".NAME" or its shortened form, for a name of `finalPath`'s folder.
std::string TemporaryStem(const std::string& name, long nameMax) {
    // "." STEM "." XXXXXX SUFFIX
    const std::size_t overhead = 2 + (sizeof kUniquePart - 1) + (sizeof kTemporarySuffix - 1);
    const std::size_t limit = nameMax > 0 ? static_cast<std::size_t>(nameMax) : 255;
    return "." + NameWithin(name, limit > overhead ? limit - overhead : 0);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPrefixOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string NameWithin(const std::string& name, std::size_t room) {
    if (name.size() <= room) return name;
    char hash[10];
    std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(NameHash(name)));
    const std::size_t keep = room > 9 ? room - 9 : 0;
    return name.substr(0, keep) + hash;
}

std::string TemporaryPatternFor(const std::string& finalPath, CFileOps& ops) {
    const std::string stem = TemporaryStem(BaseNameOf(finalPath), ops.NameMax(FolderOf(finalPath)));
    return FolderPrefixOf(finalPath) + stem + "." + kUniquePart + kTemporarySuffix;
}

bool IsTemporaryOf(const std::string& name, const std::string& finalPath, CFileOps& ops) {
    const std::string stem = TemporaryStem(BaseNameOf(finalPath), ops.NameMax(FolderOf(finalPath))) + ".";
    const std::size_t suffix = sizeof kTemporarySuffix - 1, unique = sizeof kUniquePart - 1;
    return name.size() == stem.size() + unique + suffix && name.compare(0, stem.size(), stem) == 0 &&
           name.compare(name.size() - suffix, suffix, kTemporarySuffix) == 0;
}

namespace {

// The temporary files of `file` in its folder removed, folders too when `trees`.
std::optional<Error> RemoveTemporariesBeside(const std::string& file, CFileOps& ops, bool trees) {
    const std::string folder = FolderOf(file);
    std::vector<std::string> names;
    if (const SysError err = ops.ListFolder(folder, names)) {
        if (IsNotFound(err)) return std::nullopt;
        return ErrorFromSystem(err, folder);
    }
    std::optional<Error> first;
    for (const std::string& name : names) {
        if (!IsTemporaryOf(name, file, ops)) continue;
        const std::string path = FolderPrefixOf(file) + name;
        const SysError err = trees ? ops.RemoveAll(path) : ops.Remove(path);
        if (err && !IsNotFound(err) && !first) first = ErrorFromSystem(err, path);
    }
    return first;
}

}  // namespace

std::optional<Error> RemoveTemporariesOf(const std::string& finalPath, CFileOps& ops) {
    std::string file;
    if (auto error = ResolveLinks(finalPath, file, ops)) file = finalPath;  // a dangling link: beside the link
    return RemoveTemporariesBeside(file, ops, false);
}

// ---- the backup rewrite ----

std::string BackupPathOf(const std::string& path) { return path + ".bak"; }

namespace {

// Linux follows no more links than this on one path.
constexpr int kMaxLinks = 40;

// The name a link's text gives: relative texts are read from the link's folder.
std::string BesideLink(const std::string& link, const std::string& text) {
    if (!text.empty() && text[0] == '/') return text;
    const std::size_t slash = link.rfind('/');
    return slash == std::string::npos ? text : link.substr(0, slash + 1) + text;
}

// What a rewrite needs of the file it replaces: it exists, is a regular file
// and may be written; `mode` receives its permissions.
std::optional<Error> CheckReplaceable(CFileOps& ops, const std::string& path, unsigned& mode) {
    bool regular = false;
    if (const SysError err = ops.CheckWritable(path, regular, mode)) return ErrorFromSystem(err, path);
    if (!regular) return FileError(ErrorCode::NotRegularFile, path);
    return std::nullopt;
}

// Makes the new file complete and on disk; on failure it is removed.
SysError CompleteNewFile(CFileOps& ops, SysFile file, SysError err, unsigned mode, const std::string& made) {
    if (!err) err = ops.SetMode(file, mode);
    if (!err) err = ops.Sync(file);
    if (err) {
        ops.Close(file);
        ops.Remove(made);
    }
    return err;
}

// CompleteNewFile, then the new file closed.
SysError FinishNewFile(CFileOps& ops, SysFile file, SysError err, unsigned mode, const std::string& made) {
    if ((err = CompleteNewFile(ops, file, err, mode, made))) return err;
    if ((err = ops.Close(file))) ops.Remove(made);
    return err;
}

}  // namespace

// A rewrite done on the file a link names replaces that file and leaves the
// links as they are; done on the link's name, it would put a regular file in
// the link's place.
std::optional<Error> ResolveLinks(const std::string& path, std::string& file, CFileOps& ops) {
    std::string at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::string text;
        const SysError err = ops.ReadLink(at, text);
        if (IsNoLink(err) || (IsNotFound(err) && hops == 0)) {
            // Not a link (or nothing at all, which the rewrite's own check reports).
            file = at;
            return std::nullopt;
        }
        if (IsNotFound(err)) return FileError(ErrorCode::FileNotFound, path, err.code);  // a link to nothing
        if (err) return ErrorFromSystem(err, path);
        at = BesideLink(at, text);
    }
    return FileError(ErrorCode::LinkLoop, path, ELOOP);
}

std::optional<Error> KeepBackup(const std::string& path, unsigned mode, CFileOps& ops) {
    // The backup may be this very file already (a rewrite that failed after
    // keeping it): a rename onto a second name of itself would do nothing and
    // leave the temporary name behind.
    const std::optional<FileIdentity> file = IdentityOf(path), backup = IdentityOf(BackupPathOf(path));
    if (file && backup && file->device == backup->device && file->inode == backup->inode) return std::nullopt;
    // The old content under a temporary name: a second link to it, or a copy
    // where the file system has no links.
    const std::string pattern = TemporaryPatternFor(BackupPathOf(path), ops);
    std::string kept;
    SysError linkErr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        kept = pattern;
        kept.replace(kept.rfind(kUniquePart), sizeof kUniquePart - 1, UniqueSuffix());
        linkErr = ops.Link(path, kept);
        if (!IsTaken(linkErr)) break;
    }
    if (linkErr) {
        SysFile from, to;
        SysError err = ops.Open(path, from);
        if (!err) {
            err = ops.CreateUnique(pattern, kept, to);
            std::int64_t size = 0;
            if (!err) err = ops.SizeOf(from, size);
            if (!err) err = ops.CopyPrefix(from, to, static_cast<std::uint64_t>(size));
            if (to) err = FinishNewFile(ops, to, err, mode, kept);
            ops.Close(from);
        }
        if (err) return ErrorFromSystem(err, path);
    }
    // The backup replaces any older one in one step.
    if (const SysError err = ops.Rename(kept, BackupPathOf(path))) {
        ops.Remove(kept);
        return ErrorFromSystem(err, BackupPathOf(path));
    }
    return std::nullopt;
}

std::optional<Error> PrepareReplacement(const std::string& named, std::optional<std::uint64_t> keep,
                                          const std::uint8_t* data, std::size_t n, bool lock, CFileOps& ops,
                                          Replacement& out) {
    out = Replacement{};
    out.named = named;
    if (auto error = ResolveLinks(named, out.target, ops)) return error;
    const std::string& path = out.target;
    if (auto error = CheckReplaceable(ops, path, out.mode)) return error;
    SysFile from;
    if (keep) {
        if (const SysError err = ops.Open(path, from)) return ErrorFromSystem(err, path);
        std::int64_t size = -1;
        if (ops.SizeOf(from, size) || static_cast<std::uint64_t>(size) < *keep) {
            ops.Close(from);
            return FileError(ErrorCode::FileEndedEarly, path);
        }
    }
    // The new content, complete and on disk, under a name of its own.
    std::string fresh;
    SysFile file;
    if (const SysError err = ops.CreateUnique(TemporaryPatternFor(path, ops), fresh, file)) {
        if (from) ops.Close(from);
        return ErrorFromSystem(err, path);
    }
    SysError err;
    if (from) {
        err = ops.CopyPrefix(from, file, *keep);
        ops.Close(from);
    }
    if (!err) err = WriteFully(ops, file, data, n);
    if (!lock) {
        if ((err = FinishNewFile(ops, file, err, out.mode, fresh))) return ErrorFromSystem(err, path);
        out.fresh = fresh;
        return std::nullopt;
    }
    // Locked before anyone can open it under the file's name.
    err = CompleteNewFile(ops, file, err, out.mode, fresh);
    if (!err && (err = ops.Lock(file))) {
        ops.Close(file);
        ops.Remove(fresh);
    }
    if (err) return ErrorFromSystem(err, path);
    out.fresh = fresh;
    out.locked = file;
    return std::nullopt;
}

bool DiscardReplacement(Replacement& r, CFileOps& ops) {
    if (r.locked) ops.Close(r.locked);
    r.locked = SysFile();
    bool removed = true;
    if (!r.fresh.empty()) {
        const SysError err = ops.Remove(r.fresh);
        removed = !err || IsNotFound(err);
    }
    r.fresh.clear();
    return removed;
}

namespace {

// The last phases of a single file's rewrite: the backup, then the new
// content at the file's name, in one step each.
std::optional<Error> PutReplacement(CFileOps& ops, Replacement& r, CFile* locked) {
    if (auto error = KeepBackup(r.target, r.mode, ops)) {
        DiscardReplacement(r, ops);
        return error;
    }
    if (const SysError err = ops.Rename(r.fresh, r.target)) {
        DiscardReplacement(r, ops);
        return ErrorFromSystem(err, r.target);
    }
    r.fresh.clear();
    ops.SyncFolder(FolderOf(r.target));  // the renames themselves reach the disk
    if (locked && r.locked) locked->Adopt(r.locked, r.named);
    r.locked = SysFile();
    return std::nullopt;
}

}  // namespace

std::optional<Error> RewriteWithBackup(const std::string& named, const std::uint8_t* data, std::size_t n,
                                         CFileOps& ops, CFile* locked) {
    Replacement r;
    if (auto error = PrepareReplacement(named, std::nullopt, data, n, locked != nullptr, ops, r)) return error;
    return PutReplacement(ops, r, locked);
}

std::optional<Error> AppendWithBackup(const std::string& named, std::uint64_t keep, const std::uint8_t* data,
                                        std::size_t n, CFileOps& ops) {
    Replacement r;
    if (auto error = PrepareReplacement(named, keep, data, n, false, ops, r)) return error;
    return PutReplacement(ops, r, nullptr);
}

// ---- new files ----

namespace {

// Whether a new file of `existing` may take the name `path`, judged by what is at the name itself.
std::optional<Error> CheckFinalName(CFileOps& ops, const std::string& path, NewFile::Existing existing) {
    bool link = false, regular = false;
    const SysError err = ops.StatName(path, link, regular);
    if (IsNotFound(err)) return std::nullopt;
    if (err) return ErrorFromSystem(err, path);
    if (existing == NewFile::Existing::Refuse) return FileError(ErrorCode::NameTaken, path, EEXIST);
    if (link) return FileError(ErrorCode::LinkAtName, path, ELOOP);
    if (!regular) return FileError(ErrorCode::NotRegularFile, path);
    return std::nullopt;
}

}  // namespace

NewFile::~NewFile() { Abandon(); }

NewFile::NewFile(NewFile&& other) noexcept
    : m_ops(other.m_ops),
      m_file(std::move(other.m_file)),
      m_final(std::exchange(other.m_final, {})),
      m_temp(std::exchange(other.m_temp, {})),
      m_existing(other.m_existing),
      m_written(std::exchange(other.m_written, 0)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        Abandon();
        m_ops = other.m_ops;
        m_file = std::move(other.m_file);
        m_final = std::exchange(other.m_final, {});
        m_temp = std::exchange(other.m_temp, {});
        m_existing = other.m_existing;
        m_written = std::exchange(other.m_written, 0);
    }
    return *this;
}

void NewFile::Abandon() {
    if (const SysFile file = m_file.Release()) m_ops->Close(file);
    if (!m_temp.empty()) m_ops->Remove(m_temp);
    m_temp.clear();
}

std::optional<Error> NewFile::Create(const std::string& finalPath, Existing existing) {
    Abandon();
    m_final = finalPath;
    m_existing = existing;
    m_written = 0;
    const std::size_t slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = finalPath.substr(folder.size());
    if (name.empty() || name == "." || name == "..") return FileError(ErrorCode::NotRegularFile, finalPath, EISDIR);
    if (auto error = CheckFinalName(*m_ops, finalPath, existing)) return error;
    // In the same folder, so that it takes the final name in one step; hidden
    // from a listing while it is being written.
    const std::string pattern = TemporaryPatternFor(finalPath, *m_ops);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = pattern;
        temp.replace(temp.rfind(kUniquePart), sizeof kUniquePart - 1, UniqueSuffix());
        SysFile fd;
        const SysError err = m_ops->CreateNew(temp, fd);
        if (IsTaken(err)) continue;
        if (err) return ErrorFromSystem(err, finalPath);
        m_temp = std::move(temp);
        m_file.Adopt(fd, finalPath);
        return std::nullopt;
    }
    return FileError(ErrorCode::SystemFailed, finalPath, EEXIST);
}

std::optional<Error> NewFile::Write(const void* data, std::size_t n) {
    if (!m_file) return FileError(ErrorCode::SystemFailed, m_final, EBADF);
    if (!m_file.Append(data, n)) {
        const SysError err = m_file.LastError() ? m_file.LastError() : ShortWrite();
        // A file that missed some bytes is never published.
        Abandon();
        return ErrorFromSystem(err, m_final);
    }
    m_written += static_cast<std::int64_t>(n);
    return std::nullopt;
}

std::optional<Error> NewFile::Complete() {
    if (!m_file) return FileError(ErrorCode::SystemFailed, m_final, EBADF);
    const SysFile fd = m_file.Release();
    SysError err = m_ops->Sync(fd);
    // A close can report a write that did not reach the disk.
    if (const SysError closed = m_ops->Close(fd); !err) err = closed;
    if (err) {
        Abandon();
        return ErrorFromSystem(err, m_final);
    }
    return std::nullopt;
}

std::optional<Error> NewFile::Publish(bool sync) {
    if (!m_file) return FileError(ErrorCode::SystemFailed, m_final, EBADF);
    const SysFile fd = m_file.Release();
    SysError err = sync ? m_ops->Sync(fd) : SysError{};
    // A close can report a write that did not reach the disk.
    if (const SysError closed = m_ops->Close(fd); !err) err = closed;
    std::optional<Error> error;
    if (err)
        error = ErrorFromSystem(err, m_final);
    else
        error = PutInPlace();
    if (error) {
        Abandon();
        return error;
    }
    if (sync) m_ops->SyncFolder(FolderOf(m_final));
    return std::nullopt;
}

std::optional<Error> NewFile::PutInPlace() {
    if (m_existing == Existing::Replace) {
        // Again: a link put at the name since Create is refused, not replaced.
        // (A rename would replace the link itself, never write where it points.)
        if (auto error = CheckFinalName(*m_ops, m_final, m_existing)) return error;
        if (const SysError err = m_ops->Rename(m_temp, m_final)) return ErrorFromSystem(err, m_final);
        m_temp.clear();
        return std::nullopt;
    }
    // A rename that never replaces what is there; where the system has none,
    // a second name, which it never gives over anything either.
    SysError err = m_ops->RenameNoReplace(m_temp, m_final);
    if (!err) {
        m_temp.clear();
        return std::nullopt;
    }
    if (IsUnsupported(err)) {
        err = m_ops->Link(m_temp, m_final);
        if (!err) {
            // Published; a second name left behind would be a stray copy of it.
            const std::string temp = std::exchange(m_temp, {});
            if (const SysError removed = m_ops->Remove(temp); removed && !IsNotFound(removed))
                return ErrorFromSystem(removed, temp);
            return std::nullopt;
        }
        if (IsNoHardLinks(err)) {
            // Neither can be had here: checked, then renamed. Something put at
            // the name between the two would be replaced.
            if (auto error = CheckFinalName(*m_ops, m_final, m_existing)) return error;
            err = m_ops->Rename(m_temp, m_final);
            if (!err) {
                m_temp.clear();
                return std::nullopt;
            }
        }
    }
    if (IsTaken(err)) return FileError(ErrorCode::NameTaken, m_final, err.code);
    return ErrorFromSystem(err, m_final);
}

// ---- new folders ----

NewFolder::~NewFolder() { Abandon(); }

NewFolder::NewFolder(NewFolder&& other) noexcept
    : m_ops(other.m_ops), m_final(std::move(other.m_final)), m_temp(std::exchange(other.m_temp, {})) {}

std::optional<Error> NewFolder::Create(const std::string& finalPath) {
    Abandon();
    m_final = finalPath;
    // Named as every temporary file is, so that what a stopped run left is found again.
    const std::string pattern = TemporaryPatternFor(finalPath, *m_ops);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = pattern;
        temp.replace(temp.rfind(kUniquePart), sizeof kUniquePart - 1, UniqueSuffix());
        const SysError err = m_ops->MakeFolder(temp);
        if (IsTaken(err)) continue;
        if (err) return ErrorFromSystem(err, finalPath);
        m_temp = std::move(temp);
        return std::nullopt;
    }
    return FileError(ErrorCode::NameTaken, finalPath);
}

std::optional<Error> NewFolder::Publish(
    const std::function<std::optional<Error>(const std::string& there)>& mayReplace) {
    if (m_temp.empty()) return FileError(ErrorCode::SystemFailed, m_final);
    bool link = false, regular = false;
    if (IsNotFound(m_ops->StatName(m_final, link, regular))) {
        if (const SysError err = m_ops->Rename(m_temp, m_final)) return ErrorFromSystem(err, m_final);
        m_temp.clear();
        return std::nullopt;
    }
    // The folder there, checked again now that it is to go.
    if (mayReplace)
        if (auto refusal = mayReplace(m_final)) return refusal;
    if (const SysError err = m_ops->Exchange(m_temp, m_final)) return ErrorFromSystem(err, m_final);
    // What is under the temporary name now is the old folder; one left
    // behind would be a stray copy, so it is a failure.
    return Abandon();
}

std::optional<Error> NewFolder::Abandon() {
    if (m_temp.empty()) return std::nullopt;
    const std::string temp = std::exchange(m_temp, {});
    if (const SysError err = m_ops->RemoveAll(temp)) return ErrorFromSystem(err, temp);
    return std::nullopt;
}

std::optional<Error> FolderLock::Take(const std::string& folder, CFileOps& ops) {
    Release();
    SysFile held;
    if (const SysError err = ops.LockFolder(folder, held)) {
        if (IsBusy(err)) return FileError(ErrorCode::HeldByAnother, folder, err.code);
        return ErrorFromSystem(err, folder);
    }
    m_ops = &ops;
    m_held = held;
    return std::nullopt;
}

void FolderLock::Release() {
    if (m_held) m_ops->Close(m_held);
    m_held = SysFile();
}

std::optional<Error> RemoveTemporaryTreesOf(const std::string& finalPath, CFileOps& ops) {
    return RemoveTemporariesBeside(finalPath, ops, true);
}

std::optional<Error> WriteNewFile(const std::string& finalPath, const void* data, std::size_t n,
                                    NewFile::Existing existing, bool sync) {
    NewFile file;
    if (auto error = file.Create(finalPath, existing)) return error;
    if (auto error = file.Write(data, n)) return error;
    return file.Publish(sync);
}

}  // namespace virko
