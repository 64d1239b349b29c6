/*
 * Reads, writes and replaces files through POSIX calls and turns errno values into IoError. CFile
 * owns the descriptor of one regular file, and its positioned reads and writes either finish in
 * full or report failure. The rewrites go through CFileOps instead, whose calls return a negative
 * errno on failure. RewriteWithBackup and AppendWithBackup complete the new content in a temporary
 * file beside the old one, then ReplaceKeepingBackup gives the old content the backup name and the
 * new content the file's name. Until that last rename, the file's name still leads to the old
 * content.
 */
#include "FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>

namespace virko {

namespace {

// Groups the errno values by what a user can be told. EISDIR comes from opening a folder for
// writing and ENXIO from opening a socket, so both count as not being a regular file.
IoFailure FailureOf(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return IoFailure::NotFound;
        case EACCES:
        case EPERM:
        case EROFS: return IoFailure::Denied;
        case EISDIR:
        case ENXIO: return IoFailure::NotRegular;
        default: return IoFailure::Failed;
    }
}

IoError SystemError(int err, const std::string& path) { return {FailureOf(err), err, path}; }

// Six characters for a temporary name that nothing else in the folder uses.
std::string UniqueSuffix() {
    // The counter gives successive calls different seeds, also across threads, and the process id
    // separates a forked child that inherited the same random seed. A name can still be taken, so
    // the callers create it exclusively and try again on EEXIST.
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::minstd_rand gen(seed ^ (static_cast<unsigned>(::getpid()) << 16) ^ counter.fetch_add(1));
    std::string s(6, 'a');
    for (char& c : s) c = kChars[gen() % 36];
    return s;
}

// The folder whose entries a rename changes: "a/b" gives "a", "/b" gives "/", and a bare "b" gives
// ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns 0 or a positive errno, the reverse sign of what ops.Write reports. A write may take only
// part of the data, so the loop goes on with the rest; one that takes nothing becomes EIO, as it
// could otherwise repeat forever.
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

// malloc(0) may return null, so an empty buffer asks for one byte and null always means that
// memory ran out.
ByteBuffer AllocateBytes(std::size_t n) { return ByteBuffer(static_cast<std::uint8_t*>(std::malloc(n ? n : 1))); }

bool GrowBytes(ByteBuffer& b, std::size_t n) {
    // Large blocks are moved by the system's page tables, not copied.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(b.get(), n ? n : 1));
    // On failure realloc leaves the old block alone, and b still owns it with its content.
    if (!grown) return false;
    // realloc has already disposed of the old block, so b must let go of the pointer first; reset
    // alone would free it a second time.
    b.release();
    b.reset(grown);
    return true;
}

// ---- CFile ----

CFile::~CFile() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
CFile::CFile(CFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

CFile& CFile::operator=(CFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void CFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::optional<IoError> CFile::Open(const std::string& path, Mode mode, CFile& out) {
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO opens at once instead of waiting for a writer
    switch (mode) {
        case Mode::ReadOnly: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::AppendRead: flags |= O_RDWR | O_CREAT | O_APPEND; break;
        // O_EXCL makes the open fail when the name exists, so CreateNew never takes over another
        // file's content.
        case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemError(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        return SystemError(err, path);
    }
    // The type is asked of the open descriptor, not of the path, so the answer holds for the very
    // file that will be used. A folder opened for reading gets past open and is turned away here.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return IoError{IoFailure::NotRegular, 0, path};
    }
    // Regular files never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Only now is `out` changed: after any failure above it still holds the file it had.
    out.Close();
    out.m_fd = fd;
    out.m_path = path;
    return std::nullopt;
}

std::int64_t CFile::Size() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// True only when all n bytes arrived; reaching the end of the file first is a failure, and buf may
// then be partly filled. The offset goes with each call, so the descriptor's own position is
// neither used nor moved.
bool CFile::ReadAt(std::int64_t offset, void* buf, std::size_t n) const {
    if (m_fd < 0 || offset < 0) return false;
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(m_fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
    }
    return true;
}

bool CFile::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
    if (m_fd < 0 || offset < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(m_fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        // Bytes written by earlier rounds stay in the file when a later one fails.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += w;
    }
    return true;
}

bool CFile::Truncate(std::int64_t size) {
    if (m_fd < 0 || size < 0) return false;
    int r;
    do {
        r = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool CFile::Append(const void* data, std::size_t n, std::int64_t* at) {
    // The end is where a file opened for appending writes whatever the offset says.
    const std::int64_t end = Size();
    if (end < 0) return false;
    // The position is handed out before the write, so the caller knows where the new data begins
    // even when only part of it was written.
    if (at) *at = end;
    return WriteAt(end, data, n);
}

std::optional<IoError> CFile::ReadAll(std::uint64_t maxSize, FileBytes& out) const {
    const std::int64_t size = Size();
    if (size < 0) return SystemError(errno, m_path);
    // The limit is checked before any memory is requested, so an oversized file costs nothing.
    if (static_cast<std::uint64_t>(size) > maxSize)
        return IoError{IoFailure::TooLarge, 0, m_path, static_cast<std::uint64_t>(size), maxSize};
    FileBytes bytes;
    bytes.size = static_cast<std::size_t>(size);
    bytes.data = AllocateBytes(bytes.size);
    if (!bytes.data) return IoError{IoFailure::Failed, ENOMEM, m_path};
    auto* p = bytes.data.get();
    std::size_t left = bytes.size;
    off_t at = 0;
    while (left > 0) {
        const ssize_t r = ::pread(m_fd, p, left, at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return SystemError(errno, m_path);
        // The size was measured once at the start. A file that shrinks meanwhile ends here, while
        // bytes added to it meanwhile are not read.
        if (r == 0) return IoError{IoFailure::ShortRead, 0, m_path};
        p += r;
        left -= static_cast<std::size_t>(r);
        at += r;
    }
    out = std::move(bytes);
    return std::nullopt;
}

// With Access::ReadWrite a file that may not be written is refused already at this reading,
// although nothing is written here. The descriptor is closed on return.
std::optional<IoError> ReadWholeFile(const std::string& path, std::uint64_t maxSize, Access access, FileBytes& out) {
    CFile f;
    if (auto err = CFile::Open(path, access == Access::ReadWrite ? CFile::Mode::ReadWrite : CFile::Mode::ReadOnly, f))
        return err;
    return f.ReadAll(maxSize, out);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as a
    // taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// ---- the system calls of a rewrite ----

int CFileOps::CreateUnique(const std::string& pattern, std::string& path) {
    std::string name = pattern;
    // The last six characters are replaced in each attempt, so a pattern without that ending is
    // refused before part of the real name is overwritten.
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0) return -EINVAL;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.replace(name.size() - 6, 6, UniqueSuffix());
        // Only the owner can open the file while it is being filled; FinishNewFile gives it its
        // final permissions. Any error but a taken name ends the attempts at once.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = name;
            return fd;
        }
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

// Returns the number of bytes taken, possibly fewer than n, or a negative errno. Interrupted calls
// are repeated here, so WriteFully need not know of them.
long CFileOps::Write(int fd, const void* data, std::size_t n) {
    for (;;) {
        const ssize_t w = ::write(fd, data, n);
        if (w >= 0) return static_cast<long>(w);
        if (errno != EINTR) return -errno;
    }
}

int CFileOps::Sync(int fd) { return ::fdatasync(fd) == 0 ? 0 : -errno; }
int CFileOps::SetMode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : -errno; }
int CFileOps::Close(int fd) { return ::close(fd) == 0 ? 0 : -errno; }
int CFileOps::Link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}
int CFileOps::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}
int CFileOps::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -errno; }
int CFileOps::SyncFolder(const std::string& folder) {
    // A folder can be opened only for reading, which is enough for fsync to bring its changed
    // entries to disk.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int r = ::fsync(fd) == 0 ? 0 : -errno;
    ::close(fd);
    return r;
}

int CFileOps::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    return fd >= 0 ? fd : -errno;
}

// Copies the first n bytes of `from` to the current position of `to`. The source offset is kept in
// `in` and the target advances by its own position, so a switch from the kernel copy to the buffer
// continues where the former stopped.
int CFileOps::CopyPrefix(int from, int to, std::uint64_t n) {
    loff_t in = 0;
    bool inKernel = true;
    while (n > 0) {
        if (inKernel) {
            const ssize_t c = ::copy_file_range(from, &in, to, nullptr, n, 0);
            if (c > 0) {
                n -= static_cast<std::uint64_t>(c);
                continue;
            }
            if (c == 0) return -EIO;  // the file ended early
            if (errno == EINTR) continue;
            // These codes mean that this kind of copy is not available for the two files; any
            // other error would hit the buffered copy as well and is returned.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return -errno;
            inKernel = false;  // this file system cannot: through a buffer
        }
        char buf[1 << 16];
        // At most 65536 bytes a round: 150000 bytes take rounds of 65536, 65536 and 18928 when
        // every read comes back full.
        const ssize_t r = ::pread(from, buf, std::min<std::uint64_t>(n, sizeof buf), in);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r == 0 ? -EIO : -errno;
        if (const int err = WriteFully(*this, to, reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(r)))
            return -err;
        in += r;
        n -= static_cast<std::uint64_t>(r);
    }
    return 0;
}

CFileOps& CFileOps::System() {
    static CFileOps ops;
    return ops;
}

// ---- the backup rewrite ----

std::string BackupPathOf(const std::string& path) { return path + ".bak"; }

namespace {

// What a rewrite needs of the file it replaces: it exists, is a regular file
// and may be written; `mode` receives its permissions.
std::optional<IoError> CheckReplaceable(const std::string& path, unsigned& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return SystemError(errno, path);
    if (!S_ISREG(st.st_mode)) return IoError{IoFailure::NotRegular, 0, path};
    // A file its owner made read-only is not replaced behind that protection.
    if (::access(path.c_str(), W_OK) != 0) return SystemError(errno, path);
    // Keeps the permission bits, with set-id and sticky, and leaves out the file type, so that the
    // replacement can be given the same mode.
    mode = st.st_mode & 07777;
    return std::nullopt;
}

// Closes the new file, complete and on disk, or removes it; 0 or an errno.
int FinishNewFile(CFileOps& ops, int fd, int err, unsigned mode, const std::string& made) {
    // `err` brings in the result of filling the file. The first error is the one reported, and
    // later steps are skipped, but the descriptor is closed in every case.
    if (!err) err = -ops.SetMode(fd, mode);
    if (!err) err = -ops.Sync(fd);
    const int closed = -ops.Close(fd);
    // A failed close counts too, since some file systems report a lost write only then.
    if (!err) err = closed;
    if (err) ops.Remove(made);
    return err;
}

// Steps 2 to 4 of a rewrite, once the new content is complete in `fresh`:
// the old content becomes the backup, the new one takes the file's name.
std::optional<IoError> ReplaceKeepingBackup(CFileOps& ops, const std::string& path, unsigned mode,
                                            const std::string& fresh) {
    // The old content under a temporary name: a second link to it, or a copy
    // where the file system has no links.
    std::string kept;
    // Starting from EEXIST lets the loop run at all; afterwards only a name already taken leads to
    // another attempt.
    int linkErr = EEXIST;
    for (int attempt = 0; attempt < 100 && linkErr == EEXIST; ++attempt) {
        kept = path + ".bak-" + UniqueSuffix();
        // A link leaves the file under its own name as well, so there is no moment at which that
        // name is missing.
        linkErr = -ops.Link(path, kept);
    }
    if (linkErr) {
        const int from = ops.Open(path);
        int err = from < 0 ? -from : 0;
        if (!err) {
            struct stat st {};
            const int to = ops.CreateUnique(path + ".bak-XXXXXX", kept);
            err = to < 0 ? -to : ::fstat(from, &st) != 0 ? errno : -ops.CopyPrefix(from, to, st.st_size);
            // Skipped when no copy could be created, as there is then nothing to close or remove.
            // Otherwise a failed copy is removed here and only `fresh` is left for the step below.
            if (to >= 0) err = FinishNewFile(ops, to, err, mode, kept);
            ops.Close(from);
        }
        if (err) {
            ops.Remove(fresh);
            return SystemError(err, path);
        }
    }

    // The backup replaces any older one in one step.
    if (const int err = -ops.Rename(kept, BackupPathOf(path))) {
        ops.Remove(kept);
        ops.Remove(fresh);
        return SystemError(err, BackupPathOf(path));
    }

    // The new content replaces the old in one step.
    if (const int err = -ops.Rename(fresh, path)) {
        // The file still has its old content here, and the backup name now holds that content too;
        // the older backup is gone.
        ops.Remove(fresh);
        return SystemError(err, path);
    }
    ops.SyncFolder(FolderOf(path));  // the renames themselves reach the disk
    return std::nullopt;
}

}  // namespace

std::optional<IoError> RewriteWithBackup(const std::string& path, const std::uint8_t* data, std::size_t n,
                                         CFileOps& ops) {
    unsigned mode = 0;
    if (auto error = CheckReplaceable(path, mode)) return error;
    // 1. The new content, complete and on disk, under a name of its own.
    std::string fresh;
    // The temporary file lies in the same folder because a rename cannot cross file systems.
    const int fd = ops.CreateUnique(path + ".new-XXXXXX", fresh);
    if (fd < 0) return SystemError(-fd, path);
    if (const int err = FinishNewFile(ops, fd, WriteFully(ops, fd, data, n), mode, fresh)) return SystemError(err, path);
    return ReplaceKeepingBackup(ops, path, mode, fresh);
}

// The new content is the first `keep` bytes of the file followed by `data`; whatever stood after
// `keep` is dropped. With a file of 1000 bytes, keep 900 and n 50, the result has 950 bytes and
// the backup the full 1000.
std::optional<IoError> AppendWithBackup(const std::string& path, std::uint64_t keep, const std::uint8_t* data,
                                        std::size_t n, CFileOps& ops) {
    unsigned mode = 0;
    if (auto error = CheckReplaceable(path, mode)) return error;
    const int from = ops.Open(path);
    if (from < 0) return SystemError(-from, path);
    struct stat st {};
    // A file shorter than the part to keep is refused before any temporary file exists.
    if (::fstat(from, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < keep) {
        ops.Close(from);
        return IoError{IoFailure::ShortRead, 0, path};
    }
    std::string fresh;
    const int fd = ops.CreateUnique(path + ".new-XXXXXX", fresh);
    if (fd < 0) {
        ops.Close(from);
        return SystemError(-fd, path);
    }
    // The copy leaves the position of fd right after the kept bytes, which is where WriteFully
    // then puts the new data.
    int err = -ops.CopyPrefix(from, fd, keep);
    ops.Close(from);
    if (!err) err = WriteFully(ops, fd, data, n);
    if ((err = FinishNewFile(ops, fd, err, mode, fresh))) return SystemError(err, path);
    return ReplaceKeepingBackup(ops, path, mode, fresh);
}

}  // namespace virko
