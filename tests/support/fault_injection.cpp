// Preloaded into a tool under test to make the system fail where a disk or a
// folder would: VIRKO_FAULT="CALL:SUFFIX:ERRNO[:SKIP[:TIMES]]" makes the
// calls CALL ("open", "read" or "opendir") on paths ending in SUFFIX fail
// with ERRNO, after SKIP of them have succeeded, TIMES times (0: always).
// "read" fails reads of descriptors opened on such a path; "iconv_open"
// fails opening a converter to or from a code named SUFFIX.
//
// VIRKO_CRASH stops the process at one of its writing calls, for the crash
// tests: "N" kills it (SIGKILL, before the call is made) at the N-th writing
// call, "N:ERRNO" makes the N-th fail with ERRNO (a number, or ENOSPC, EIO,
// EDQUOT...) and the rest succeed, "N:ERRNO:sticky" makes it and every later
// one fail. Writing calls are those that change files or names: write,
// pwrite, writev, ftruncate, fsync, fdatasync, rename, link, unlink,
// copy_file_range, fchmod, mkdir (and their *at and v2 forms), and an open
// that creates or truncates; writes to descriptors 1 and 2, and to anything
// but a regular file (a pipe, a terminal), are output, not files, and do not
// count. They are caught by a seccomp filter at the system call itself, so
// that the calls glibc makes inside fopen, fwrite, tmpfile or remove count as
// the program's own do, which no interposed symbol would see.
// The count starts when the program calls virko_crash_arm() if
// VIRKO_CRASH_ARM=call, else with the process. When the fault strikes, the
// file VIRKO_CRASH_MARK (if set) gets "N CALL"; a run that ends without it was
// past its last writing call. VIRKO_CRASH_TRACE names a file that gets one
// line "N CALL" per writing call, and VIRKO_CRASH="0" only counts.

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

// ---- VIRKO_CRASH: a stop at the N-th writing call ----

#if defined(__x86_64__) || defined(__aarch64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>

#include <vector>

namespace {

// The one place whose system calls the filter lets through: the handler
// makes the calls it lets happen from here.
extern "C" long virko_crash_gate(long nr, long a, long b, long c, long d, long e, long f)
    __attribute__((visibility("hidden")));
extern "C" char virko_crash_gate_end[] __attribute__((visibility("hidden")));

#if defined(__x86_64__)
asm(R"(
    .text
    .p2align 4
    .hidden virko_crash_gate
    .hidden virko_crash_gate_end
    .type virko_crash_gate, @function
virko_crash_gate:
    movq %rdi, %rax
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    movq %r8, %r10
    movq %r9, %r8
    movq 8(%rsp), %r9
    syscall
    ret
virko_crash_gate_end:
    .size virko_crash_gate, virko_crash_gate_end - virko_crash_gate
)");
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
asm(R"(
    .text
    .p2align 4
    .hidden virko_crash_gate
    .hidden virko_crash_gate_end
    .type virko_crash_gate, %function
virko_crash_gate:
    mov x8, x0
    mov x0, x1
    mov x1, x2
    mov x2, x3
    mov x3, x4
    mov x4, x5
    mov x5, x6
    svc #0
    ret
virko_crash_gate_end:
    .size virko_crash_gate, virko_crash_gate_end - virko_crash_gate
)");
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif

// The gate is copied to a page at a fixed address, the same in every process,
// so that a program that executes another with the library preloaded again
// (a shell script's interpreter) finds the filter it inherited letting its
// own gate through. A program started without the library after the filter
// is installed dies at its first writing call.
constexpr std::uintptr_t kGatePage = 0x6a5f0000;
using GateFn = long (*)(long, long, long, long, long, long, long);
GateFn g_gate = virko_crash_gate;
std::uintptr_t g_gateBegin = 0, g_gateEnd = 0;

long Gate(long nr, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    return g_gate(nr, a, b, c, d, e, f);
}

void PlaceGate() {
    const auto from = reinterpret_cast<std::uintptr_t>(&virko_crash_gate);
    const std::size_t n = reinterpret_cast<std::uintptr_t>(virko_crash_gate_end) - from;
    const long page = sysconf(_SC_PAGESIZE);
    void* at = mmap(reinterpret_cast<void*>(kGatePage), static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (at == reinterpret_cast<void*>(kGatePage)) {
        std::memcpy(at, reinterpret_cast<const void*>(from), n);
        __builtin___clear_cache(static_cast<char*>(at), static_cast<char*>(at) + n);
        if (mprotect(at, static_cast<std::size_t>(page), PROT_READ | PROT_EXEC) == 0) {
            g_gate = reinterpret_cast<GateFn>(at);
            g_gateBegin = kGatePage;
            g_gateEnd = kGatePage + n;
            return;
        }
        munmap(at, static_cast<std::size_t>(page));
    } else if (at != MAP_FAILED) {
        munmap(at, static_cast<std::size_t>(page));
    }
    // Taken: the library's own copy, which a program it executes cannot share.
    g_gateBegin = from;
    g_gateEnd = from + n;
}

// How the filter tells a writing call: always, by the descriptor it writes
// to (not 1 or 2), or by its open flags (the argument they are in).
enum class Test { Always, Descriptor, Flags1, Flags2, Flags2Struct };
struct Writing {
    long nr;
    const char* name;
    Test test;
};

const Writing kWriting[] = {
    {SYS_write, "write", Test::Descriptor},
    {SYS_pwrite64, "pwrite64", Test::Descriptor},
    {SYS_writev, "writev", Test::Descriptor},
    {SYS_pwritev, "pwritev", Test::Descriptor},
#ifdef SYS_pwritev2
    {SYS_pwritev2, "pwritev2", Test::Descriptor},
#endif
    {SYS_ftruncate, "ftruncate", Test::Always},
    {SYS_truncate, "truncate", Test::Always},
    {SYS_fallocate, "fallocate", Test::Always},
    {SYS_fsync, "fsync", Test::Always},
    {SYS_fdatasync, "fdatasync", Test::Always},
    {SYS_sync_file_range, "sync_file_range", Test::Always},
    {SYS_renameat, "renameat", Test::Always},
#ifdef SYS_renameat2
    {SYS_renameat2, "renameat2", Test::Always},
#endif
    {SYS_linkat, "linkat", Test::Always},
    {SYS_unlinkat, "unlinkat", Test::Always},
    {SYS_symlinkat, "symlinkat", Test::Always},
    {SYS_copy_file_range, "copy_file_range", Test::Always},
    {SYS_fchmod, "fchmod", Test::Always},
    {SYS_fchmodat, "fchmodat", Test::Always},
    {SYS_mkdirat, "mkdirat", Test::Always},
    {SYS_openat, "openat", Test::Flags2},
#ifdef SYS_openat2
    {SYS_openat2, "openat2", Test::Flags2Struct},
#endif
#ifdef SYS_open  // the calls the newer architectures have only in their *at form
    {SYS_open, "open", Test::Flags1},
    {SYS_creat, "creat", Test::Always},
    {SYS_rename, "rename", Test::Always},
    {SYS_link, "link", Test::Always},
    {SYS_unlink, "unlink", Test::Always},
    {SYS_symlink, "symlink", Test::Always},
    {SYS_rmdir, "rmdir", Test::Always},
    {SYS_chmod, "chmod", Test::Always},
    {SYS_mkdir, "mkdir", Test::Always},
    {SYS_sendfile, "sendfile", Test::Always},
#endif
};

// O_TMPFILE is O_DIRECTORY with a bit of its own: that bit alone tells it.
constexpr unsigned kWritingFlags = O_CREAT | O_TRUNC | (O_TMPFILE & ~O_DIRECTORY);

struct Crash {
    bool active = false;
    bool armOnCall = false;
    long n = 0;     // the call that strikes; 0: none, only counted
    int error = 0;  // 0: SIGKILL
    bool sticky = false;
    char mark[4096] = {};
    int trace = -1;
};

Crash g_crash;
std::atomic<long> g_calls{0};
std::atomic<bool> g_armed{false}, g_killed{false};

int ErrnoNamed(const std::string& s) {
    static const std::pair<const char*, int> kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EDQUOT", EDQUOT},
                                                         {"EROFS", EROFS},   {"EFBIG", EFBIG}, {"EACCES", EACCES},
                                                         {"EPERM", EPERM},   {"EINTR", EINTR}};
    for (const auto& [name, value] : kNames)
        if (s == name) return value;
    return std::atoi(s.c_str());
}

// A decimal number into `out`; its end.
char* PutNumber(char* out, long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// "K NAME\n" to the descriptor, from inside the handler: no libc.
void PutLine(int fd, long k, const char* name) {
    char line[96];
    char* p = PutNumber(line, k);
    *p++ = ' ';
    for (const char* c = name; *c && p < line + sizeof line - 2; ++c) *p++ = *c;
    *p++ = '\n';
    Gate(SYS_write, fd, reinterpret_cast<long>(line), p - line);
}

const char* NameOf(long nr) {
    for (const Writing& w : kWriting)
        if (w.nr == nr) return w.name;
    return "?";
}

void Struck(long k, long nr) {
    if (!g_crash.mark[0]) return;
    const long fd = Gate(SYS_openat, AT_FDCWD, reinterpret_cast<long>(g_crash.mark),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    PutLine(static_cast<int>(fd), k, NameOf(nr));
    Gate(SYS_close, fd);
}

#if defined(__x86_64__)
long Arg(const ucontext_t* uc, int k) {
    static constexpr int kRegs[] = {REG_RDI, REG_RSI, REG_RDX, REG_R10, REG_R8, REG_R9};
    return static_cast<long>(uc->uc_mcontext.gregs[kRegs[k]]);
}
void SetResult(ucontext_t* uc, long v) { uc->uc_mcontext.gregs[REG_RAX] = static_cast<greg_t>(v); }
#else
long Arg(const ucontext_t* uc, int k) { return static_cast<long>(uc->uc_mcontext.regs[k]); }
void SetResult(ucontext_t* uc, long v) { uc->uc_mcontext.regs[0] = static_cast<unsigned long long>(v); }
#endif

// Whether the trapped call is one that counts. The filter tells most; not
// openat2's flags, nor whether a write goes to a file or to a pipe (as the
// sanitisers' probes of memory do).
bool Counts(long nr, const ucontext_t* uc) {
#ifdef SYS_openat2
    if (nr == SYS_openat2) {
        const auto* how = reinterpret_cast<const std::uint64_t*>(Arg(uc, 2));
        return how && (*how & kWritingFlags);
    }
#endif
    for (const Writing& w : kWriting) {
        if (w.nr != nr || w.test != Test::Descriptor) continue;
        struct stat st {};
        return Gate(SYS_fstat, Arg(uc, 0), reinterpret_cast<long>(&st)) != 0 || S_ISREG(st.st_mode);
    }
    return true;
}

void OnWritingCall(int, siginfo_t* info, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    const long nr = info->si_syscall;
    const auto make = [&] {
        SetResult(uc, Gate(nr, Arg(uc, 0), Arg(uc, 1), Arg(uc, 2), Arg(uc, 3), Arg(uc, 4), Arg(uc, 5)));
    };
    if (g_killed) {
        // Another thread got here after the strike: nothing more is written.
        for (;;) Gate(SYS_sched_yield);
    }
    if (!g_armed || !Counts(nr, uc)) return make();
    const long k = g_calls.fetch_add(1) + 1;
    if (g_crash.trace >= 0) PutLine(g_crash.trace, k, NameOf(nr));
    if (g_crash.n <= 0 || k < g_crash.n || (k > g_crash.n && !g_crash.sticky)) return make();
    if (k == g_crash.n) Struck(k, nr);
    if (!g_crash.error) {
        g_killed = true;
        Gate(SYS_kill, Gate(SYS_getpid), SIGKILL);
        for (;;) Gate(SYS_sched_yield);
    }
    SetResult(uc, -g_crash.error);
}

bool InstallFilter() {
    const std::uint64_t gate = g_gateBegin, end = g_gateEnd;
    if ((gate >> 32) != (end >> 32)) return false;
    std::vector<sock_filter> f;
    const auto stmt = [&](std::uint16_t code, std::uint32_t k) { f.push_back(BPF_STMT(code, k)); };
    const auto jump = [&](std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
        f.push_back(BPF_JUMP(code, k, yes, no));
    };
    constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW, kTrap = SECCOMP_RET_TRAP;
    const auto low = [](std::size_t field) { return static_cast<std::uint32_t>(field); };
    stmt(BPF_LD | BPF_W | BPF_ABS, low(offsetof(seccomp_data, arch)));
    jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0);
    stmt(BPF_RET | BPF_K, kAllow);
    // The gate's own calls are made (little-endian: the high half second).
    stmt(BPF_LD | BPF_W | BPF_ABS, low(offsetof(seccomp_data, instruction_pointer) + 4));
    jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(gate >> 32), 0, 4);
    stmt(BPF_LD | BPF_W | BPF_ABS, low(offsetof(seccomp_data, instruction_pointer)));
    jump(BPF_JMP | BPF_JGE | BPF_K, static_cast<std::uint32_t>(gate), 0, 2);
    jump(BPF_JMP | BPF_JGE | BPF_K, static_cast<std::uint32_t>(end), 1, 0);
    stmt(BPF_RET | BPF_K, kAllow);
    stmt(BPF_LD | BPF_W | BPF_ABS, low(offsetof(seccomp_data, nr)));
    // Each call: trapped, or on to the test of its arguments (patched below).
    std::vector<std::pair<std::size_t, Test>> tests;
    for (const Writing& w : kWriting) {
        jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(w.nr), 0, 1);
        if (w.test == Test::Always || w.test == Test::Flags2Struct) {
            stmt(BPF_RET | BPF_K, kTrap);
        } else {
            tests.emplace_back(f.size(), w.test);
            stmt(BPF_JMP | BPF_JA, 0);
        }
    }
    stmt(BPF_RET | BPF_K, kAllow);
    const auto arg = [&](int k) { return low(offsetof(seccomp_data, args) + 8 * k); };
    std::size_t at[3] = {};
    at[0] = f.size();  // a write: not to standard output or error
    stmt(BPF_LD | BPF_W | BPF_ABS, arg(0));
    jump(BPF_JMP | BPF_JEQ | BPF_K, 1, 2, 0);
    jump(BPF_JMP | BPF_JEQ | BPF_K, 2, 1, 0);
    stmt(BPF_RET | BPF_K, kTrap);
    stmt(BPF_RET | BPF_K, kAllow);
    for (int k = 1; k <= 2; ++k) {  // an open: one that creates or truncates
        at[k] = f.size();
        stmt(BPF_LD | BPF_W | BPF_ABS, arg(k));
        jump(BPF_JMP | BPF_JSET | BPF_K, kWritingFlags, 0, 1);
        stmt(BPF_RET | BPF_K, kTrap);
        stmt(BPF_RET | BPF_K, kAllow);
    }
    for (const auto& [where, test] : tests) {
        const std::size_t to = at[test == Test::Descriptor ? 0 : test == Test::Flags1 ? 1 : 2];
        f[where].k = static_cast<std::uint32_t>(to - where - 1);
    }
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &prog) == 0;
}

void Arm() {
    if (!g_crash.active || g_armed.exchange(true)) return;
    if (!InstallFilter()) {
        static const char kWhy[] = "fault_injection: VIRKO_CRASH cannot install its seccomp filter\n";
        Gate(SYS_write, 2, reinterpret_cast<long>(kWhy), sizeof kWhy - 1);
        Gate(SYS_exit_group, 125);
    }
}

__attribute__((constructor)) void StartCrash() {
    const char* env = std::getenv("VIRKO_CRASH");
    if (!env || !*env) return;
    const std::string setting = env;
    const std::size_t colon = setting.find(':');
    g_crash.n = std::atol(setting.substr(0, colon).c_str());
    if (colon != std::string::npos) {
        const std::size_t second = setting.find(':', colon + 1);
        g_crash.error = ErrnoNamed(setting.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                                         : second - colon - 1));
        g_crash.sticky = second != std::string::npos && setting.substr(second + 1) == "sticky";
        if (!g_crash.error) g_crash.error = EIO;
    }
    if (const char* mark = std::getenv("VIRKO_CRASH_MARK"))
        std::strncpy(g_crash.mark, mark, sizeof g_crash.mark - 1);
    // The handler first: a program executed by one under the filter has it from the start.
    PlaceGate();
    struct sigaction sa {};
    sa.sa_sigaction = OnWritingCall;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSYS, &sa, nullptr);
    if (const char* trace = std::getenv("VIRKO_CRASH_TRACE"); trace && *trace) {
        const long fd = Gate(SYS_openat, AT_FDCWD, reinterpret_cast<long>(trace),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        g_crash.trace = fd >= 0 ? static_cast<int>(fd) : -1;
    }
    const char* arm = std::getenv("VIRKO_CRASH_ARM");
    g_crash.armOnCall = arm && std::strcmp(arm, "call") == 0;
    g_crash.active = true;
    if (!g_crash.armOnCall) Arm();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void virko_crash_arm() {
    if (g_crash.armOnCall) Arm();
}

#else
extern "C" __attribute__((visibility("default"))) void virko_crash_arm() {}
#endif
