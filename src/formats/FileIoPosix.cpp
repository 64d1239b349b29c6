// The file I/O of a POSIX system: CFile and the system calls of CFileOps.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

#include "FileIo.h"

namespace virko {

namespace {

// Wraps the POSIX file calls in two layers. CFile owns one open descriptor, closes it when
// destroyed, and reads and writes at given offsets. CFileOps offers single steps on bare handles,
// such as create, write, sync, rename and lock, and leaves closing to the caller. Its steps return
// the errno in a SysError, where zero means success. CFile::Open and ReadAll turn that into an
// Error for a path through ErrorFromSystem, while several other CFile methods return false and
// keep the errno in m_error.
ErrorCode CodeOf(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR: return ErrorCode::FileNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return ErrorCode::AccessDenied;
        case EISDIR:
        case ENXIO: return ErrorCode::NotRegularFile;
        case EEXIST: return ErrorCode::NameTaken;
        default: return ErrorCode::SystemFailed;
    }
}

}  // namespace

Error ErrorFromSystem(SysError err, const std::string& path) {
    // CodeOf has no case for ELOOP and would report it as SystemFailed.
    if (err.code == ELOOP) return FileError(ErrorCode::LinkLoop, path, err.code);
    return FileError(CodeOf(err.code), path, err.code);
}

// Narrower than CodeOf: ENOTDIR becomes FileNotFound there but does not count here.
bool IsNotFound(SysError e) { return e.code == ENOENT; }
bool IsTaken(SysError e) { return e.code == EEXIST; }
// flock with LOCK_NB gives this code when another open of the file holds the lock.
bool IsBusy(SysError e) { return e.code == EWOULDBLOCK; }
// RenameNoReplace and Exchange return ENOSYS when built without their flag, so this test covers
// that case as well as a file system that refuses the flag.
bool IsUnsupported(SysError e) { return e.code == EINVAL || e.code == ENOSYS || e.code == EOPNOTSUPP; }
// link() gives EPERM on a file system without hard links, so EPERM counts here as well as in
// IsNoPermission. Which test fits depends on the call that failed.
bool IsNoHardLinks(SysError e) { return e.code == EPERM || e.code == EOPNOTSUPP || e.code == ENOSYS; }
// readlink gives EINVAL for a name that is not a symbolic link.
bool IsNoLink(SysError e) { return e.code == EINVAL; }
bool IsReadOnlyFileSystem(SysError e) { return e.code == EROFS; }
bool IsNoPermission(SysError e) { return e.code == EACCES || e.code == EPERM; }
// A transfer that stops at zero bytes sets no errno, so EIO is supplied for it.
SysError ShortWrite() { return {EIO}; }

namespace {

int Fd(SysFile f) { return static_cast<int>(f.Native()); }
SysFile FileOf(int fd) { return fd >= 0 ? SysFile::FromNative(fd) : SysFile(); }
// A zero code would read as success, so a failure that left errno at 0 becomes EIO.
SysError Errno() { return {errno ? errno : EIO}; }
SysError Result(int r) { return r == 0 ? SysError{} : Errno(); }

// Times become whole nanoseconds: 2 s and 5 ns give 2000000005. The seconds are widened to 64 bits
// before the multiplication.
FileIdentity IdentityFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace

// stat follows symbolic links, so this is the identity of the target, and a dangling link gives
// nullopt.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityFrom(st);
}

// lstat looks at the name itself, so a dangling link still exists here. Any failure of the call
// reads as false.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// ---- CFile ----

CFile::~CFile() { Close(); }

// The other object is left with an empty handle, so its destructor does not close the descriptor
// taken here.
CFile::CFile(CFile&& other) noexcept
    : m_file(std::exchange(other.m_file, SysFile())), m_path(std::move(other.m_path)), m_error(other.m_error) {}

CFile& CFile::operator=(CFile&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is about to keep.
    if (this != &other) {
        Close();
        m_file = std::exchange(other.m_file, SysFile());
        m_path = std::move(other.m_path);
        m_error = other.m_error;
    }
    return *this;
}

void CFile::Close() {
    if (m_file) ::close(Fd(m_file));
    m_file = SysFile();
}

// Gives up ownership without closing: the caller must close the handle, and this object's
// destructor then does nothing.
SysFile CFile::Release() { return std::exchange(m_file, SysFile()); }

void CFile::Adopt(SysFile file, std::string path) {
    Close();
    m_file = file;
    m_path = std::move(path);
    m_error = {};
}

// On failure out keeps whatever file it had, as Adopt is reached only after every check has
// passed.
std::optional<Error> CFile::Open(const std::string& path, Mode mode, CFile& out) {
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO opens at once instead of waiting for a writer
    switch (mode) {
        case Mode::ReadOnly: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::AppendRead: flags |= O_RDWR | O_CREAT | O_APPEND; break;
        case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
        // O_TRUNC empties an existing file during the open itself, before the checks below run.
        case Mode::Replace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ErrorFromSystem(Errno(), path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        const SysError err = Errno();
        ::close(fd);
        return ErrorFromSystem(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileError(ErrorCode::NotRegularFile, path);
    }
    // Regular files never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.Adopt(FileOf(fd), path);
    return std::nullopt;
}

std::int64_t CFile::Size() const {
    struct stat st {};
    if (!m_file) return -1;
    if (::fstat(Fd(m_file), &st) != 0) {
        m_error = Errno();
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

FileIdentity CFile::Identity() const {
    struct stat st {};
    if (!m_file || ::fstat(Fd(m_file), &st) != 0) return {};
    return IdentityFrom(st);
}

bool CFile::Sync() {
    if (!m_file) return false;
    // fdatasync flushes the data and what is needed to read it back, such as a new size, but may
    // leave out the times.
    if (::fdatasync(Fd(m_file)) == 0) return true;
    m_error = Errno();
    return false;
}

CFile::Lock CFile::TryLock() {
    if (!m_file) return Lock::Failed;
    const SysError r = CFileOps::System().Lock(m_file);
    return !r ? Lock::Held : IsBusy(r) ? Lock::Busy : Lock::Failed;
}

// Succeeds only when all n bytes arrive. Asking for 100 bytes at offset 50 of a 120-byte file
// returns false with *done at 70 and EIO in m_error. pread leaves the file position alone.
bool CFile::ReadAt(std::int64_t offset, void* buf, std::size_t n, std::size_t* done) const {
    if (done) *done = 0;
    if (!m_file || offset < 0) return false;
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(Fd(m_file), p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            m_error = r < 0 ? Errno() : ShortWrite();
            return false;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
        if (done) *done += static_cast<std::size_t>(r);
    }
    return true;
}

// On false, part of the data may already be in the file, and no count is given.
bool CFile::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
    if (!m_file || offset < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(Fd(m_file), p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            m_error = w < 0 ? Errno() : ShortWrite();
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += w;
    }
    return true;
}

bool CFile::Truncate(std::int64_t size) {
    if (!m_file || size < 0) return false;
    int r;
    do {
        r = ::ftruncate(Fd(m_file), static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    if (r != 0) m_error = Errno();
    return r == 0;
}

bool CFile::Append(const void* data, std::size_t n, std::int64_t* at) {
    // The end is where a file opened for appending writes whatever the offset says.
    const std::int64_t end = Size();
    if (end < 0) return false;
    // Set before the write, so it holds a value even if the write fails. It is the true place of
    // the data only while no other writer grows the file in between.
    if (at) *at = end;
    return WriteAt(end, data, n);
}

std::optional<Error> CFile::ReadAll(std::uint64_t maxSize, FileBytes& out) const {
    const std::int64_t size = Size();
    if (size < 0) return ErrorFromSystem(m_error, m_path);
    // Checked before allocating, so an oversized file costs no memory. A file of exactly maxSize
    // bytes is accepted.
    if (static_cast<std::uint64_t>(size) > maxSize)
        return FileError(ErrorCode::FileTooLarge, m_path, 0, static_cast<std::uint64_t>(size), maxSize);
    FileBytes bytes;
    bytes.size = static_cast<std::size_t>(size);
    bytes.data = AllocateBytes(bytes.size);
    if (!bytes.data) return FileError(ErrorCode::SystemFailed, m_path, ENOMEM);
    auto* p = bytes.data.get();
    std::size_t left = bytes.size;
    off_t at = 0;
    while (left > 0) {
        // Reads just the size measured above: bytes added since are left out, and a file that
        // shrank ends in FileEndedEarly.
        const ssize_t r = ::pread(Fd(m_file), p, left, at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return ErrorFromSystem(Errno(), m_path);
        if (r == 0) return FileError(ErrorCode::FileEndedEarly, m_path);
        p += r;
        left -= static_cast<std::size_t>(r);
        at += r;
    }
    out = std::move(bytes);
    return std::nullopt;
}

// ---- the system calls of the file protocols ----

SysError CFileOps::CreateUnique(const std::string& pattern, std::string& path, SysFile& file) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t at = pattern.rfind("XXXXXX");
    if (at == std::string::npos) return {EINVAL};
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    std::minstd_rand gen(seed() ^ (counter.fetch_add(1) * 2654435761u) ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        // Only the last run of six X is replaced: in "a.XXXXXX.tmp" at is 2, and characters 2 to 7
        // change.
        for (std::size_t k = 0; k < 6; ++k) name[at + k] = kChars[gen() % 36];
        // Only its owner may read it until its permissions are made those of the file it replaces.
        int fd;
        do {
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            path = std::move(name);
            file = FileOf(fd);
            return {};
        }
        // Only a taken name is worth another try; other errors are returned at once.
        if (errno != EEXIST) return Errno();
    }
    return {EEXIST};
}

SysError CFileOps::CreateNew(const std::string& path, SysFile& file) {
    int fd;
    do {
        // 0666: the process's umask makes it what any new file of the user gets.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Errno();
    file = FileOf(fd);
    return {};
}

// A short count is still a success, so callers must loop over the rest as CopyPrefix does. The
// bytes go to the handle's current position.
SysError CFileOps::Write(SysFile file, const void* data, std::size_t n, std::size_t& written) {
    written = 0;
    for (;;) {
        const ssize_t w = ::write(Fd(file), data, n);
        if (w >= 0) {
            written = static_cast<std::size_t>(w);
            return {};
        }
        if (errno != EINTR) return Errno();
    }
}

SysError CFileOps::Sync(SysFile file) { return Result(::fdatasync(Fd(file))); }
SysError CFileOps::SetMode(SysFile file, unsigned mode) { return Result(::fchmod(Fd(file), static_cast<mode_t>(mode))); }
SysError CFileOps::Close(SysFile file) { return Result(::close(Fd(file))); }
SysError CFileOps::Link(const std::string& from, const std::string& to) { return Result(::link(from.c_str(), to.c_str())); }
// An existing target is replaced in one step, while RenameNoReplace fails with EEXIST instead.
SysError CFileOps::Rename(const std::string& from, const std::string& to) {
    return Result(::rename(from.c_str(), to.c_str()));
}
SysError CFileOps::RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    return Result(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
#else
    (void)from;
    (void)to;
    return {ENOSYS};
#endif
}
SysError CFileOps::Remove(const std::string& path) { return Result(::unlink(path.c_str())); }
// A new or renamed entry is stored in its folder, so syncing the file alone does not make its name
// survive a crash.
SysError CFileOps::SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Errno();
    const SysError r = Result(::fsync(fd));
    ::close(fd);
    return r;
}

SysError CFileOps::Open(const std::string& path, SysFile& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Errno();
    file = FileOf(fd);
    return {};
}

// Something other than a regular file still returns success, so the caller must look at regular.
// The mode keeps only the permission bits and the set-id and sticky bits: 0100644 becomes 0644.
SysError CFileOps::CheckWritable(const std::string& path, bool& regular, unsigned& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Errno();
    regular = S_ISREG(st.st_mode);
    mode = st.st_mode & 07777;
    // A file its owner made read-only is not replaced behind that protection.
    if (regular && ::access(path.c_str(), W_OK) != 0) return Errno();
    return {};
}

SysError CFileOps::StatName(const std::string& path, bool& link, bool& regular) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Errno();
    link = S_ISLNK(st.st_mode);
    regular = S_ISREG(st.st_mode);
    return {};
}

SysError CFileOps::ReadLink(const std::string& path, std::string& text) {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return Errno();
        // A text that fills the buffer may have been cut.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            text = std::move(buf);
            return {};
        }
        // The buffer doubles from 256 bytes to 65536. A text of 300 bytes fits on the second try
        // with 512; one that fills 65536 is refused.
        if (buf.size() >= (1u << 16)) return {ENAMETOOLONG};
        buf.resize(buf.size() * 2);
    }
}

SysError CFileOps::SizeOf(SysFile file, std::int64_t& size) {
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0) return Errno();
    size = static_cast<std::int64_t>(st.st_size);
    return {};
}

SysError CFileOps::Lock(SysFile file) {
    int r;
    do {
        r = ::flock(Fd(file), LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return Result(r);
}

SysError CFileOps::ListFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(folder.c_str());
    if (!d) return Errno();
    // readdir returns null both at the end and on an error, and only errno tells them apart. After
    // an error, names keeps the entries read so far.
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int err = errno;
    ::closedir(d);
    return {err};
}

SysError CFileOps::MayWrite(const std::string& path) { return Result(::access(path.c_str(), W_OK)); }

long CFileOps::NameMax(const std::string& folder) {
    const long n = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both for a failure and for no fixed limit; 255 is used for either.
    return n > 0 ? n : 255;
}

SysError CFileOps::MakeFolder(const std::string& path) { return Result(::mkdir(path.c_str(), 0777)); }

SysError CFileOps::Exchange(const std::string& from, const std::string& to) {
#ifdef RENAME_EXCHANGE
    return Result(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE));
#else
    (void)from;
    (void)to;
    return {ENOSYS};
#endif
}

SysError CFileOps::RemoveAll(const std::string& path) {
    std::error_code ec;
    // A path that does not exist is no error here, and a symbolic link is removed without touching
    // its target.
    std::filesystem::remove_all(path, ec);
    return {ec.value()};
}

SysError CFileOps::LockFolder(const std::string& folder, SysFile& held) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Errno();
    if (const SysError err = Lock(FileOf(fd))) {
        ::close(fd);
        return err;
    }
    // The lock lives as long as this descriptor, so the caller keeps it open and closes it to
    // unlock.
    held = FileOf(fd);
    return {};
}

// Copies the first n bytes of the source to the target's current position. The read offset is kept
// in in and the source's own position stays put.
SysError CFileOps::CopyPrefix(SysFile fromFile, SysFile toFile, std::uint64_t n) {
    const int from = Fd(fromFile), to = Fd(toFile);
    loff_t in = 0;
    bool inKernel = true;
    while (n > 0) {
        if (inKernel) {
            const ssize_t c = ::copy_file_range(from, &in, to, nullptr, n, 0);
            if (c > 0) {
                n -= static_cast<std::uint64_t>(c);
                continue;
            }
            if (c == 0) return ShortWrite();  // the file ended early
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return Errno();
            // The switch can come midway: if the kernel copied 40000 of 100000 bytes, in is 40000
            // and n is 60000, and the buffer goes on from there, as both ways advance the target's
            // position.
            inKernel = false;  // this file system cannot: through a buffer
        }
        char buf[1 << 16];
        const ssize_t r = ::pread(from, buf, std::min<std::uint64_t>(n, sizeof buf), in);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r == 0 ? ShortWrite() : Errno();
        for (const char* p = buf; p < buf + r;) {
            std::size_t w = 0;
            if (const SysError err = Write(toFile, p, static_cast<std::size_t>(buf + r - p), w)) return err;
            // Without this, a write that takes nothing would repeat forever.
            if (w == 0) return ShortWrite();
            p += w;
        }
        in += r;
        n -= static_cast<std::uint64_t>(r);
    }
    return {};
}

CFileOps& CFileOps::System() {
    static CFileOps ops;
    return ops;
}

}  // namespace virko
