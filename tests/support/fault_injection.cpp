// Preloaded into a tool under test to make the system fail where a disk or a
// folder would: VIRKO_FAULT="CALL:SUFFIX:ERRNO[:SKIP[:TIMES]]" makes the
// calls CALL ("open", "read" or "opendir") on paths ending in SUFFIX fail
// with ERRNO, after SKIP of them have succeeded, TIMES times (0: always).
// "read" fails reads of descriptors opened on such a path; "iconv_open"
// fails opening a converter to or from a code named SUFFIX.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
    std::string call, suffix;
    int error = EIO;
    long skip = 0, times = 1;
    bool active = false;
};

const Fault& TheFault() {
    static const Fault fault = [] {
        Fault f;
        const char* env = std::getenv("VIRKO_FAULT");
        if (!env) return f;
        std::string setting = env;
        std::string parts[5];
        int n = 0;
        for (std::size_t at = 0; n < 5; ++n) {
            const std::size_t colon = setting.find(':', at);
            parts[n] = setting.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            if (colon == std::string::npos) {
                ++n;
                break;
            }
            at = colon + 1;
        }
        if (n < 3) return f;
        f.call = parts[0];
        f.suffix = parts[1];
        f.error = std::atoi(parts[2].c_str());
        if (n > 3) f.skip = std::atol(parts[3].c_str());
        if (n > 4) f.times = std::atol(parts[4].c_str());
        f.active = true;
        return f;
    }();
    return fault;
}

std::atomic<long> g_matched{0};
constexpr int kMaxFd = 1 << 16;
std::atomic<bool> g_watched[kMaxFd];  // descriptors opened on the path

bool Matches(const char* path) {
    const Fault& f = TheFault();
    if (!f.active || !path) return false;
    const std::size_t n = std::strlen(path);
    return n >= f.suffix.size() && std::memcmp(path + n - f.suffix.size(), f.suffix.data(), f.suffix.size()) == 0;
}

// Whether this matching call is one that fails.
bool Strikes(const char* call) {
    const Fault& f = TheFault();
    if (f.call != call) return false;
    const long k = g_matched.fetch_add(1);
    return k >= f.skip && (f.times == 0 || k < f.skip + f.times);
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int Opened(const char* path, int fd) {
    if (fd >= 0 && fd < kMaxFd) g_watched[fd] = Matches(path);
    return fd;
}

bool ReadFails(int fd) {
    return fd >= 0 && fd < kMaxFd && g_watched[fd] && Strikes("read");
}

mode_t ModeOf(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0; }

// The open call `name`, or its failure as the fault says; `dir` for the *at calls.
template <typename... Dir>
int Open(const char* name, const char* call, const char* path, int flags, mode_t mode, Dir... dir) {
    if (Matches(path) && Strikes(call)) return errno = TheFault().error, -1;
    return Opened(path, Next<int (*)(Dir..., const char*, int, ...)>(name)(dir..., path, flags, mode));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Open("open", "open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Open("open64", "open", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Open("openat", (flags & O_DIRECTORY) ? "opendir" : "open", path, flags, mode, dir);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeOf(flags, ap);
    va_end(ap);
    return Open("openat64", (flags & O_DIRECTORY) ? "opendir" : "open", path, flags, mode, dir);
}

DIR* opendir(const char* path) {
    if (Matches(path) && Strikes("opendir")) return errno = TheFault().error, nullptr;
    return Next<DIR* (*)(const char*)>("opendir")(path);
}

iconv_t iconv_open(const char* to, const char* from) {
    if ((Matches(to) || Matches(from)) && Strikes("iconv_open")) return errno = TheFault().error, reinterpret_cast<iconv_t>(-1);
    return Next<iconv_t (*)(const char*, const char*)>("iconv_open")(to, from);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    if (ReadFails(fd)) return errno = TheFault().error, -1;
    return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
    if (ReadFails(fd)) return errno = TheFault().error, -1;
    return Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buf, n, at);
}

ssize_t read(int fd, void* buf, size_t n) {
    if (ReadFails(fd)) return errno = TheFault().error, -1;
    return Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

}  // extern "C"
