/*
 * Finds and names index files, quotes JSON text, and carries two process-wide facts to the end of
 * a run: the stop signal received and the first failure of standard output. The signal handler
 * only stores a number, which StopSignal hands to the code that polls it. FlushStdout records the
 * first write error, StdoutFailure turns it into an Error, and Fail notes once it has been dealt
 * with. FinishOutput must come last, since it reads all of this to choose between returning a
 * status and ending by a signal.
 */
#include "ToolSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace virko::tool {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    char buf[8];
    for (std::size_t k = 0; k < s.size();) {
        const unsigned char c = p[k];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else if (const std::size_t len = Utf8SequenceLength(p + k, s.size() - k)) {
                    out.append(s, k, len);
                    k += len;
                    continue;
                } else {
                    // A byte that is not UTF-8, as a lone low surrogate the way
                    // Python's "surrogateescape" reads it back to the byte.
                    std::snprintf(buf, sizeof buf, "\\udc%02x", c);
                    out += buf;
                }
        }
        ++k;
    }
    return out + "\"";
}

std::string DocumentPath(std::string path) {
#ifdef _WIN32
    // Elsewhere a backslash can be part of a file name, so only Windows paths are changed.
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

namespace {

namespace fs = std::filesystem;

// The index files under `folder`; false, with `failure` said, when a folder cannot be read.
bool SearchFolder(const fs::path& folder, std::vector<std::string>& found, std::string& failure) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code ignored;
        // is_directory follows links, hence the second test: a link back to a parent folder would
        // otherwise recurse without end.
        if (e.is_directory(ignored) && !e.is_symlink(ignored)) {
            if (!SearchFolder(e.path(), found, failure)) return false;
        } else if (e.path().extension() == ".IDX" && e.is_regular_file(ignored)) {
            found.push_back(DocumentPath(e.path().string()));
        }
    }
    // A failed increment also ends the loop, so ec tells an error from the normal end.
    if (ec) failure = "cannot read the folder " + folder.string() + ": " + ec.message();
    return !ec;
}

}  // namespace

std::vector<std::string> CollectIndexFiles(const std::vector<std::string>& paths, std::string& failure) {
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        // A missing path may be reported with or without an error in ec; ENOENT supplies the
        // reason in the second case.
        if (ec || !fs::exists(st)) {
            failure = "cannot read " + p + ": " + (ec ? ec.message() : std::strerror(ENOENT));
            return {};
        }
        if (!fs::is_directory(st)) {
            if (::access(p.c_str(), R_OK) != 0) {
                failure = "cannot read " + p + ": " + std::strerror(errno);
                return {};
            }
            out.push_back(DocumentPath(p));
            continue;
        }
        std::vector<std::string> found;
        if (!SearchFolder(p, found, failure)) return {};
        // A folder with nothing to check is no clean result.
        if (found.empty()) {
            failure = "no index file (*.IDX) in the folder " + p;
            return {};
        }
        // Directory iteration has no fixed order. Each folder is sorted by itself, and the paths
        // keep the order they were given in.
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

namespace {

// A handler may interrupt any instruction, so it writes nothing but this type.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int sig) { g_stopSignal = sig; }

}  // namespace

void StopOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = SA_RESTART;  // a read in progress finishes; the run stops after it
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

int StopSignal() { return g_stopSignal; }

namespace {

int g_stdoutError = 0;  // the first failure of standard output
bool g_stdoutSaid = false;

}  // namespace

bool FlushStdout() {
    // ferror stays set after an earlier failed write, even when there is nothing left to flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Never stores 0, because zero means no failure; later errors do not replace the first.
        if (!g_stdoutError) g_stdoutError = errno ? errno : EIO;
        return false;
    }
    return true;
}

Error StdoutFailure() {
    Error e(ErrorCode::OutputFailed,
            "cannot write the standard output: " + std::string(std::strerror(g_stdoutError ? g_stdoutError : EIO)));
    e.system = g_stdoutError;
    return e;
}

int Fail(const Error& failure, int status) {
    const bool aboutStdout = g_stdoutError && failure.code == ErrorCode::OutputFailed;
    if (aboutStdout) g_stdoutSaid = true;
    // One who stopped the run knows why; a reader gone needs no word.
    if (!(aboutStdout && g_stdoutError == EPIPE) && !StopSignal())
        std::fprintf(stderr, "virkotool: %s\n", failure.text.c_str());
    return status;
}

int FinishOutput(int status) {
    // Flushed before the signal is raised, as a process killed by a signal does not flush its
    // buffers.
    FlushStdout();
    if (const int sig = StopSignal()) {
        // With OnStopSignal still installed, the raise would only set the flag again.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    // Closing can report an error that the flush did not.
    if (std::fclose(stdout) != 0 && !g_stdoutError) g_stdoutError = errno ? errno : EIO;
    if (!g_stdoutError) return status;
    if (g_stdoutError == EPIPE) {
        // What was read of us was all the reader wanted.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    if (!g_stdoutSaid) Fail(StdoutFailure(), 2);
    return 2;
}

std::vector<std::string> OutputNames(const std::vector<std::string>& indexFiles) {
    std::map<std::string, int> seen;
    std::vector<std::string> out;
    for (const std::string& index : indexFiles) {
        std::string name = std::filesystem::path(index).stem().string();
        // The count before the increment decides: three files with the stem "a" give "a", "a-2"
        // and "a-3".
        if (const int n = seen[name]++) name += "-" + std::to_string(n + 1);
        out.push_back(std::move(name));
    }
    return out;
}

bool IsCollectionFolder(const std::string& folder, const std::string& indexPath) {
    namespace fs = std::filesystem;
    const fs::path index(indexPath);
    std::error_code ec;
    // Compares the folders themselves, not their spelling, so "." and a full path can match. An
    // error counts as no match.
    return fs::equivalent(index.has_parent_path() ? index.parent_path() : fs::path("."), folder, ec);
}

ProgressLine::ProgressLine() : m_terminal(::isatty(2)) {}

void ProgressLine::Show(const std::string& text) {
    if (!m_terminal) return;
    // Returns to the line's start and erases what a longer earlier text left at its end.
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    m_shown = true;
}

void ProgressLine::Clear() {
    if (m_shown) std::fputs("\r\x1b[K", stderr);
    m_shown = false;
}

}  // namespace virko::tool
