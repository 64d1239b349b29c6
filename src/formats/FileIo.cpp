#include "FileIo.h"

#include <atomic>
#include <cerrno>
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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteFully(CFileOps& ops, int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const long w = ops.Write(fd, data, n);
        if (w < 0) return static_cast<int>(-w);
        if (w == 0) return EIO;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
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

std::string IoErrorText(const IoError& e) {
    std::string why;
    switch (e.failure) {
        case IoFailure::NotFound: why = "no such file or folder"; break;
        case IoFailure::NotRegular: why = "not a regular file (a folder, FIFO, device or socket)"; break;
        case IoFailure::TooLarge:
            why = "too large (" + std::to_string(e.size) + " bytes, at most " + std::to_string(e.limit) + ")";
            break;
        case IoFailure::Denied: why = e.sysError == EROFS ? "a read-only file system" : "permission denied"; break;
        case IoFailure::Failed: why = e.sysError ? std::strerror(e.sysError) : "an error of the system"; break;
        case IoFailure::ShortRead: why = "the file ended before its size said"; break;
        case IoFailure::Exists: why = "something is at this name already; it is not written over"; break;
        case IoFailure::IsLink: why = "a symbolic link is at this name; it is not followed"; break;
    }
    return e.path.empty() ? why : e.path + ": " + why;
}

std::optional<IoError> ReadWholeFile(const std::string& path, std::uint64_t maxSize, Access access, FileBytes& out) {
    CFile f;
    if (auto err = CFile::Open(path, access == Access::ReadWrite ? CFile::Mode::ReadWrite : CFile::Mode::ReadOnly, f))
        return err;
    return f.ReadAll(maxSize, out);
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

// The file `path` finally names through its symbolic links. A rewrite done
// on that name replaces the file and leaves the links as they are; done on
// the link's name, it would put a regular file in the link's place.
std::optional<IoError> FollowLinks(CFileOps& ops, const std::string& path, std::string& file) {
    std::string at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::string text;
        const int err = -ops.ReadLink(at, text);
        if (err == EINVAL || (err == ENOENT && hops == 0)) {
            // Not a link (or nothing at all, which the rewrite's own check reports).
            file = at;
            return std::nullopt;
        }
        if (err == ENOENT) return IoError{IoFailure::NotFound, ENOENT, path};  // a link to nothing
        if (err) return ErrorFromSystem(err, path);
        at = BesideLink(at, text);
    }
    return IoError{IoFailure::Failed, ELOOP, path};
}

// What a rewrite needs of the file it replaces: it exists, is a regular file
// and may be written; `mode` receives its permissions.
std::optional<IoError> CheckReplaceable(CFileOps& ops, const std::string& path, unsigned& mode) {
    bool regular = false;
    if (const int err = -ops.CheckWritable(path, regular, mode)) return ErrorFromSystem(err, path);
    if (!regular) return IoError{IoFailure::NotRegular, 0, path};
    return std::nullopt;
}

// Makes the new file complete and on disk; on failure it is removed. 0 or an errno.
int CompleteNewFile(CFileOps& ops, int fd, int err, unsigned mode, const std::string& made) {
    if (!err) err = -ops.SetMode(fd, mode);
    if (!err) err = -ops.Sync(fd);
    if (err) {
        ops.Close(fd);
        ops.Remove(made);
    }
    return err;
}

// CompleteNewFile, then the new file closed.
int FinishNewFile(CFileOps& ops, int fd, int err, unsigned mode, const std::string& made) {
    if ((err = CompleteNewFile(ops, fd, err, mode, made))) return err;
    if ((err = -ops.Close(fd))) ops.Remove(made);
    return err;
}

// Steps 2 to 4 of a rewrite, once the new content is complete in `fresh`:
// the old content becomes the backup, the new one takes the file's name.
std::optional<IoError> ReplaceKeepingBackup(CFileOps& ops, const std::string& path, unsigned mode,
                                            const std::string& fresh) {
    // The old content under a temporary name: a second link to it, or a copy
    // where the file system has no links.
    std::string kept;
    int linkErr = EEXIST;
    for (int attempt = 0; attempt < 100 && linkErr == EEXIST; ++attempt) {
        kept = path + ".bak-" + UniqueSuffix();
        linkErr = -ops.Link(path, kept);
    }
    if (linkErr) {
        const int from = ops.Open(path);
        int err = from < 0 ? -from : 0;
        if (!err) {
            const int to = ops.CreateUnique(path + ".bak-XXXXXX", kept);
            const std::int64_t size = ops.SizeOf(from);
            err = to < 0 ? -to : size < 0 ? static_cast<int>(-size) : -ops.CopyPrefix(from, to, static_cast<std::uint64_t>(size));
            if (to >= 0) err = FinishNewFile(ops, to, err, mode, kept);
            ops.Close(from);
        }
        if (err) {
            ops.Remove(fresh);
            return ErrorFromSystem(err, path);
        }
    }

    // The backup replaces any older one in one step.
    if (const int err = -ops.Rename(kept, BackupPathOf(path))) {
        ops.Remove(kept);
        ops.Remove(fresh);
        return ErrorFromSystem(err, BackupPathOf(path));
    }

    // The new content replaces the old in one step.
    if (const int err = -ops.Rename(fresh, path)) {
        ops.Remove(fresh);
        return ErrorFromSystem(err, path);
    }
    ops.SyncFolder(FolderOf(path));  // the renames themselves reach the disk
    return std::nullopt;
}

}  // namespace

std::optional<IoError> RewriteWithBackup(const std::string& named, const std::uint8_t* data, std::size_t n,
                                         CFileOps& ops, CFile* locked) {
    std::string path;
    if (auto error = FollowLinks(ops, named, path)) return error;
    unsigned mode = 0;
    if (auto error = CheckReplaceable(ops, path, mode)) return error;
    // 1. The new content, complete and on disk, under a name of its own.
    std::string fresh;
    const int fd = ops.CreateUnique(path + ".new-XXXXXX", fresh);
    if (fd < 0) return ErrorFromSystem(-fd, path);
    if (!locked) {
        if (const int err = FinishNewFile(ops, fd, WriteFully(ops, fd, data, n), mode, fresh))
            return ErrorFromSystem(err, path);
        return ReplaceKeepingBackup(ops, path, mode, fresh);
    }
    // Locked before anyone can open it under the file's name.
    int err = CompleteNewFile(ops, fd, WriteFully(ops, fd, data, n), mode, fresh);
    if (!err && (err = -ops.Lock(fd))) {
        ops.Close(fd);
        ops.Remove(fresh);
    }
    if (err) return ErrorFromSystem(err, path);
    if (auto error = ReplaceKeepingBackup(ops, path, mode, fresh)) {
        ops.Close(fd);
        return error;
    }
    locked->Adopt(fd, named);
    return std::nullopt;
}

std::optional<IoError> AppendWithBackup(const std::string& named, std::uint64_t keep, const std::uint8_t* data,
                                        std::size_t n, CFileOps& ops) {
    std::string path;
    if (auto error = FollowLinks(ops, named, path)) return error;
    unsigned mode = 0;
    if (auto error = CheckReplaceable(ops, path, mode)) return error;
    const int from = ops.Open(path);
    if (from < 0) return ErrorFromSystem(-from, path);
    const std::int64_t size = ops.SizeOf(from);
    if (size < 0 || static_cast<std::uint64_t>(size) < keep) {
        ops.Close(from);
        return IoError{IoFailure::ShortRead, 0, path};
    }
    std::string fresh;
    const int fd = ops.CreateUnique(path + ".new-XXXXXX", fresh);
    if (fd < 0) {
        ops.Close(from);
        return ErrorFromSystem(-fd, path);
    }
    int err = -ops.CopyPrefix(from, fd, keep);
    ops.Close(from);
    if (!err) err = WriteFully(ops, fd, data, n);
    if ((err = FinishNewFile(ops, fd, err, mode, fresh))) return ErrorFromSystem(err, path);
    return ReplaceKeepingBackup(ops, path, mode, fresh);
}

// ---- new files ----

namespace {

// Errors of a file system without hard links, and of one without renames that never replace.
bool NoHardLinks(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }
bool NoExclusiveRename(int err) { return err == EINVAL || err == EOPNOTSUPP || err == ENOSYS; }

// Whether a new file of `existing` may take the name `path`, judged by what is at the name itself.
std::optional<IoError> CheckFinalName(CFileOps& ops, const std::string& path, NewFile::Existing existing) {
    bool link = false, regular = false;
    const int err = -ops.StatName(path, link, regular);
    if (err == ENOENT) return std::nullopt;
    if (err) return ErrorFromSystem(err, path);
    if (existing == NewFile::Existing::Refuse) return IoError{IoFailure::Exists, EEXIST, path};
    if (link) return IoError{IoFailure::IsLink, ELOOP, path};
    if (!regular) return IoError{IoFailure::NotRegular, 0, path};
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
    const int fd = m_file.Release();
    if (fd >= 0) m_ops->Close(fd);
    if (!m_temp.empty()) m_ops->Remove(m_temp);
    m_temp.clear();
}

std::optional<IoError> NewFile::Create(const std::string& finalPath, Existing existing) {
    Abandon();
    m_final = finalPath;
    m_existing = existing;
    m_written = 0;
    const std::size_t slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = finalPath.substr(folder.size());
    if (name.empty() || name == "." || name == "..") return IoError{IoFailure::NotRegular, EISDIR, finalPath};
    if (auto error = CheckFinalName(*m_ops, finalPath, existing)) return error;
    // In the same folder, so that it takes the final name in one step; hidden
    // from a listing while it is being written.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + "." + name + "." + UniqueSuffix() + ".tmp";
        const int fd = m_ops->CreateNew(temp);
        if (fd == -EEXIST) continue;
        if (fd < 0) return ErrorFromSystem(-fd, finalPath);
        m_temp = std::move(temp);
        m_file.Adopt(fd, finalPath);
        return std::nullopt;
    }
    return IoError{IoFailure::Failed, EEXIST, finalPath};
}

std::optional<IoError> NewFile::Write(const void* data, std::size_t n) {
    if (!m_file) return IoError{IoFailure::Failed, EBADF, m_final};
    errno = 0;
    if (!m_file.Append(data, n)) {
        const int err = errno ? errno : EIO;
        // A file that missed some bytes is never published.
        Abandon();
        return ErrorFromSystem(err, m_final);
    }
    m_written += static_cast<std::int64_t>(n);
    return std::nullopt;
}

std::optional<IoError> NewFile::Publish(bool sync) {
    if (!m_file) return IoError{IoFailure::Failed, EBADF, m_final};
    const int fd = m_file.Release();
    int err = sync ? -m_ops->Sync(fd) : 0;
    // A close can report a write that did not reach the disk.
    if (const int closed = -m_ops->Close(fd); !err) err = closed;
    std::optional<IoError> error;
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

std::optional<IoError> NewFile::PutInPlace() {
    if (m_existing == Existing::Replace) {
        // Again: a link put at the name since Create is refused, not replaced.
        // (A rename would replace the link itself, never write where it points.)
        if (auto error = CheckFinalName(*m_ops, m_final, m_existing)) return error;
        if (const int err = -m_ops->Rename(m_temp, m_final)) return ErrorFromSystem(err, m_final);
        m_temp.clear();
        return std::nullopt;
    }
    // A second name, which the system never gives over anything that is there.
    int err = -m_ops->Link(m_temp, m_final);
    if (!err) {
        m_ops->Remove(m_temp);
        m_temp.clear();
        return std::nullopt;
    }
    if (NoHardLinks(err)) {
        err = -m_ops->RenameNoReplace(m_temp, m_final);
        if (NoExclusiveRename(err)) {
            // Neither can be had here: checked, then renamed. Something put at
            // the name between the two would be replaced.
            if (auto error = CheckFinalName(*m_ops, m_final, m_existing)) return error;
            err = -m_ops->Rename(m_temp, m_final);
        }
        if (!err) {
            m_temp.clear();
            return std::nullopt;
        }
    }
    if (err == EEXIST) return IoError{IoFailure::Exists, EEXIST, m_final};
    return ErrorFromSystem(err, m_final);
}

std::optional<IoError> WriteNewFile(const std::string& finalPath, const void* data, std::size_t n,
                                    NewFile::Existing existing, bool sync) {
    NewFile file;
    if (auto error = file.Create(finalPath, existing)) return error;
    if (auto error = file.Write(data, n)) return error;
    return file.Publish(sync);
}

}  // namespace virko
