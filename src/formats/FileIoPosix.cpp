// The file I/O of a POSIX system: CFile and the system calls of CFileOps.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

#include "FileIo.h"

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
        case EEXIST: return IoFailure::Exists;
        default: return IoFailure::Failed;
    }
}

}  // namespace

IoError ErrorFromSystem(int err, const std::string& path) { return {FailureOf(err), err, path}; }

namespace {

FileIdentity IdentityFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityFrom(st);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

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

int CFile::Release() { return std::exchange(m_fd, -1); }

void CFile::Adopt(int fd, std::string path) {
    Close();
    m_fd = fd;
    m_path = std::move(path);
}

std::optional<IoError> CFile::Open(const std::string& path, Mode mode, CFile& out) {
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO opens at once instead of waiting for a writer
    switch (mode) {
        case Mode::ReadOnly: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::AppendRead: flags |= O_RDWR | O_CREAT | O_APPEND; break;
        case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
        case Mode::Replace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ErrorFromSystem(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return ErrorFromSystem(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return IoError{IoFailure::NotRegular, 0, path};
    }
    // Regular files never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.Adopt(fd, path);
    return std::nullopt;
}

std::int64_t CFile::Size() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

FileIdentity CFile::Identity() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return {};
    return IdentityFrom(st);
}

bool CFile::Sync() { return m_fd >= 0 && ::fdatasync(m_fd) == 0; }

CFile::Lock CFile::TryLock() {
    if (m_fd < 0) return Lock::Failed;
    const int r = CFileOps::System().Lock(m_fd);
    return r == 0 ? Lock::Held : r == -EWOULDBLOCK ? Lock::Busy : Lock::Failed;
}

bool CFile::ReadAt(std::int64_t offset, void* buf, std::size_t n, std::size_t* done) const {
    if (done) *done = 0;
    if (m_fd < 0 || offset < 0) return false;
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(m_fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
        if (done) *done += static_cast<std::size_t>(r);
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
    if (size < 0) return ErrorFromSystem(errno, m_path);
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
        if (r < 0) return ErrorFromSystem(errno, m_path);
        if (r == 0) return IoError{IoFailure::ShortRead, 0, m_path};
        p += r;
        left -= static_cast<std::size_t>(r);
        at += r;
    }
    out = std::move(bytes);
    return std::nullopt;
}

// ---- the system calls of a rewrite ----

int CFileOps::CreateUnique(const std::string& pattern, std::string& path) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t at = pattern.rfind("XXXXXX");
    if (at == std::string::npos) return -EINVAL;
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    std::minstd_rand gen(seed() ^ (counter.fetch_add(1) * 2654435761u) ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        for (std::size_t k = 0; k < 6; ++k) name[at + k] = kChars[gen() % 36];
        // Only its owner may read it until its permissions are made those of the file it replaces.
        int fd;
        do {
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            path = std::move(name);
            return fd;
        }
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

int CFileOps::CreateNew(const std::string& path) {
    int fd;
    do {
        // 0666: the process's umask makes it what any new file of the user gets.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 ? fd : -errno;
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
int CFileOps::RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : -errno;
#else
    (void)from;
    (void)to;
    return -ENOSYS;
#endif
}
int CFileOps::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -errno; }
int CFileOps::SyncFolder(const std::string& folder) {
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

int CFileOps::CheckWritable(const std::string& path, bool& regular, unsigned& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -errno;
    regular = S_ISREG(st.st_mode);
    mode = st.st_mode & 07777;
    // A file its owner made read-only is not replaced behind that protection.
    if (regular && ::access(path.c_str(), W_OK) != 0) return -errno;
    return 0;
}

int CFileOps::StatName(const std::string& path, bool& link, bool& regular) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -errno;
    link = S_ISLNK(st.st_mode);
    regular = S_ISREG(st.st_mode);
    return 0;
}

int CFileOps::ReadLink(const std::string& path, std::string& text) {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return -errno;
        // A text that fills the buffer may have been cut.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            text = std::move(buf);
            return 0;
        }
        if (buf.size() >= (1u << 16)) return -ENAMETOOLONG;
        buf.resize(buf.size() * 2);
    }
}

std::int64_t CFileOps::SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -errno;
}

int CFileOps::Lock(int fd) {
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -errno;
}

int CFileOps::ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(folder.c_str());
    if (!d) return -errno;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int err = errno;
    ::closedir(d);
    return err ? -err : 0;
}

long CFileOps::NameMax(const std::string& folder) {
    const long n = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? n : 255;
}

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
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return -errno;
            inKernel = false;  // this file system cannot: through a buffer
        }
        char buf[1 << 16];
        const ssize_t r = ::pread(from, buf, std::min<std::uint64_t>(n, sizeof buf), in);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r == 0 ? -EIO : -errno;
        for (const char* p = buf; p < buf + r;) {
            const long w = Write(to, p, static_cast<std::size_t>(buf + r - p));
            if (w <= 0) return w < 0 ? static_cast<int>(w) : -EIO;
            p += w;
        }
        in += r;
        n -= static_cast<std::uint64_t>(r);
    }
    return 0;
}

CFileOps& CFileOps::System() {
    static CFileOps ops;
    return ops;
}

}  // namespace virko
