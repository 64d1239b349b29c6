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
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::minstd_rand gen(seed ^ (static_cast<unsigned>(::getpid()) << 16) ^ counter.fetch_add(1));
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

// Writes a complete new file under a unique name from `pattern`; 0 or an errno.
int WriteNewFile(CFileOps& ops, const std::string& pattern, const std::uint8_t* data, std::size_t n, unsigned mode,
                 std::string& made) {
    const int fd = ops.CreateUnique(pattern, made);
    if (fd < 0) return -fd;
    int err = WriteFully(ops, fd, data, n);
    if (!err) err = -ops.SetMode(fd, mode);
    if (!err) err = -ops.Sync(fd);
    const int closed = -ops.Close(fd);
    if (!err) err = closed;
    if (err) ops.Remove(made);
    return err;
}

}  // namespace

// ---- CFile ----

CFile::~CFile() { Close(); }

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
        case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return SystemError(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return SystemError(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return IoError{IoFailure::NotRegular, 0, path};
    }
    // Regular files never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
    if (at) *at = end;
    return WriteAt(end, data, n);
}

std::optional<IoError> CFile::ReadAll(std::uint64_t maxSize, FileBytes& out) const {
    const std::int64_t size = Size();
    if (size < 0) return SystemError(errno, m_path);
    if (static_cast<std::uint64_t>(size) > maxSize)
        return IoError{IoFailure::TooLarge, 0, m_path, static_cast<std::uint64_t>(size), maxSize};
    FileBytes bytes;
    bytes.size = static_cast<std::size_t>(size);
    bytes.data = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size ? bytes.size : 1);
    auto* p = bytes.data.get();
    std::size_t left = bytes.size;
    off_t at = 0;
    while (left > 0) {
        const ssize_t r = ::pread(m_fd, p, left, at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return SystemError(errno, m_path);
        if (r == 0) return IoError{IoFailure::ShortRead, 0, m_path};
        p += r;
        left -= static_cast<std::size_t>(r);
        at += r;
    }
    out = std::move(bytes);
    return std::nullopt;
}

std::optional<IoError> ReadWholeFile(const std::string& path, std::uint64_t maxSize, Access access, FileBytes& out) {
    CFile f;
    if (auto err = CFile::Open(path, access == Access::ReadWrite ? CFile::Mode::ReadWrite : CFile::Mode::ReadOnly, f))
        return err;
    return f.ReadAll(maxSize, out);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// ---- the system calls of a rewrite ----

int CFileOps::CreateUnique(const std::string& pattern, std::string& path) {
    std::string name = pattern;
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0) return -EINVAL;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.replace(name.size() - 6, 6, UniqueSuffix());
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = name;
            return fd;
        }
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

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
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int r = ::fsync(fd) == 0 ? 0 : -errno;
    ::close(fd);
    return r;
}

CFileOps& CFileOps::System() {
    static CFileOps ops;
    return ops;
}

// ---- the backup rewrite ----

std::string BackupPathOf(const std::string& path) { return path + ".bak"; }

std::optional<IoError> RewriteWithBackup(const std::string& path, const std::uint8_t* data, std::size_t n,
                                         CFileOps& ops) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return SystemError(errno, path);
    if (!S_ISREG(st.st_mode)) return IoError{IoFailure::NotRegular, 0, path};
    // A file its owner made read-only is not replaced behind that protection.
    if (::access(path.c_str(), W_OK) != 0) return SystemError(errno, path);
    const unsigned mode = st.st_mode & 07777;

    // 1. The new content, complete and on disk, under a name of its own.
    std::string fresh;
    if (const int err = WriteNewFile(ops, path + ".new-XXXXXX", data, n, mode, fresh))
        return SystemError(err, path);

    // 2. The old content under a temporary name: a second link to it, or a copy
    //    where the file system has no links.
    std::string kept;
    int linkErr = EEXIST;
    for (int attempt = 0; attempt < 100 && linkErr == EEXIST; ++attempt) {
        kept = path + ".bak-" + UniqueSuffix();
        linkErr = -ops.Link(path, kept);
    }
    if (linkErr) {
        FileBytes old;
        if (auto err = ReadWholeFile(path, UINT64_MAX, Access::ReadOnly, old)) {
            ops.Remove(fresh);
            return err;
        }
        if (const int err = WriteNewFile(ops, path + ".bak-XXXXXX", old.data.get(), old.size, mode, kept)) {
            ops.Remove(fresh);
            return SystemError(err, path);
        }
    }

    // 3. The backup replaces any older one in one step.
    if (const int err = -ops.Rename(kept, BackupPathOf(path))) {
        ops.Remove(kept);
        ops.Remove(fresh);
        return SystemError(err, BackupPathOf(path));
    }

    // 4. The new content replaces the old in one step.
    if (const int err = -ops.Rename(fresh, path)) {
        ops.Remove(fresh);
        return SystemError(err, path);
    }
    ops.SyncFolder(FolderOf(path));  // the renames themselves reach the disk
    return std::nullopt;
}

}  // namespace virko
