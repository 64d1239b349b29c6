/*
 * Runs a function in a forked child and collects what it sends through a pipe. The child moves its
 * pipe end to a fixed descriptor, closes the others, lowers its limits and calls the work with a
 * sender bound to that descriptor. The parent reads until end of file, reaps the child and only
 * then judges the answer: bytes count only after a zero exit.
 */
#include "collection/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/Compiler.h"

namespace virko {

namespace {

constexpr int kAnswerFd = 3;

// The child's address space as it starts: what the parent had.
std::uint64_t AddressSpaceNow() {
    // The first number in statm is the total size in pages. A failed read gives 0, and the child
    // then sets no address space limit.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    return read ? pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void Limit(int resource, rlim_t value) {
    // Soft and hard limit are both set, so an unprivileged child cannot raise it again.
    const rlimit r{value, value};
    setrlimit(resource, &r);
}

// In the child: only async-safe steps until `work`, which has the process to itself.
[[noreturn]] void BeChild(int writeEnd, const ChildLimits& limits, const std::function<void(const ChildSend&)>& work) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    const std::uint64_t start = AddressSpaceNow();
    // A copy at 10 or above cannot be overwritten by the dup2 calls onto 0 to 3. This has to
    // precede the descriptor limit, which would refuse such a number.
    const int keep = fcntl(writeEnd, F_DUPFD, 10);
    const int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (keep < 0 || nul < 0) _exit(125);
    for (int fd = 0; fd < 3; ++fd)
        if (dup2(nul, fd) < 0) _exit(125);
    if (dup2(keep, kAnswerFd) < 0) _exit(125);
    // Closes the copies made above too, along with whatever was inherited from the parent.
    close_range(kAnswerFd + 1, ~0u, 0);
    // Nothing to open and nothing to write but the pipe; no core file either.
    // (The sanitizers test memory through a pipe of their own: room for it.)
#ifndef VIRKO_ADDRESS_SANITIZER
    Limit(RLIMIT_NOFILE, kAnswerFd + 1);
#else
    Limit(RLIMIT_NOFILE, kAnswerFd + 8);
#endif
    // A write to a file fails, rather than ending the child.
    signal(SIGXFSZ, SIG_IGN);
    Limit(RLIMIT_FSIZE, 0);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_CPU, limits.cpuSeconds);
#ifndef VIRKO_ADDRESS_SANITIZER
    if (start) Limit(RLIMIT_AS, start + limits.memory);
#else
    (void)start;
#endif
    const ChildSend send = [](const void* data, std::size_t n) {
        const char* p = static_cast<const char*>(data);
        // A pipe may take only part of the data, so the rest is offered again.
        while (n) {
            const ssize_t w = write(kAnswerFd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    work(send);
    _exit(0);
}

}  // namespace

ChildAnswer RunInChild(const std::string& what, const ChildLimits& limits, const std::function<void(const ChildSend&)>& work,
                       std::mutex* hold) {
    ChildAnswer answer;
    const auto failed = [&](const char* step) {
        Error e(ErrorCode::SystemFailed, what + ": cannot " + step + ": " + std::strerror(errno));
        e.system = errno;
        answer.error = e;
        return answer;
    };
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) < 0) return failed("make a pipe");
    std::unique_lock<std::mutex> lock;
    if (hold) lock = std::unique_lock<std::mutex>(*hold);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        BeChild(ends[1], limits, work);
    }
    if (lock) lock.unlock();
    // While the parent held a write end, the read below would never see end of file.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return failed("start a process");
    }
    // Read to the end, never more than the child may send.
    bool tooMuch = false;
    char buf[1 << 16];
    for (;;) {
        const ssize_t r = read(ends[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        // Tested before appending: with maxAnswer 100 and 90 bytes held, a read of 20 ends the
        // child and the answer never grows past 100.
        if (answer.bytes.size() + static_cast<std::size_t>(r) > limits.maxAnswer) {
            tooMuch = true;
            kill(pid, SIGKILL);
            break;
        }
        answer.bytes.append(buf, static_cast<std::size_t>(r));
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return failed("wait for its process");
    }
    // The size test comes first, because the kill above would otherwise be reported as a plain
    // signal.
    std::string why;
    if (tooMuch)
        why = "it sent more than the file can give";
    else if (WIFSIGNALED(status))
        why = "it stopped with signal " + std::to_string(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        why = "it stopped with status " + std::to_string(WEXITSTATUS(status));
    else if (answer.bytes.empty())
        why = "it gave nothing back";
    if (!why.empty()) {
        answer.bytes.clear();
        answer.error = Error(ErrorCode::ImportRefused, what + " could not read the file (" + why + ")");
    }
    return answer;
}

}  // namespace virko
