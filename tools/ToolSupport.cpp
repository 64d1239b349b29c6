#include "ToolSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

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
        if (e.is_directory(ignored) && !e.is_symlink(ignored)) {
            if (!SearchFolder(e.path(), found, failure)) return false;
        } else if (e.path().extension() == ".IDX" && e.is_regular_file(ignored)) {
            found.push_back(DocumentPath(e.path().string()));
        }
    }
    if (ec) failure = "cannot read the folder " + folder.string() + ": " + ec.message();
    return !ec;
}

}  // namespace

std::vector<std::string> CollectIndexFiles(const std::vector<std::string>& paths, std::string& failure) {
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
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
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::FILE* MakeTemporaryFile(std::string& failure) {
    const char* env = std::getenv("TMPDIR");
    const std::string folder = env && *env ? env : "/tmp";
    // A file without a name where the system has them: nothing to remove, and
    // no entry of the folder written, which many threads would queue for.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/virkotool.XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());  // gone with the descriptor, however the program ends
    }
    if (fd < 0) {
        failure = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        failure = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
        ::close(fd);
    }
    return f;
}

Failure RunInOrder(const OrderedUnits& u) {
    const std::size_t n = u.count;
    const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(Threads(u.jobs), std::max<std::size_t>(n, 1)));
    const std::size_t ahead = 2 * static_cast<std::size_t>(jobs);
    struct Unit {
        std::FILE* file = nullptr;
        Failure failure;
        bool done = false;
    };
    std::vector<Unit> units(n);
    std::size_t drained = 0;
    bool stop = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    const bool progress = u.progress && ::isatty(2);
    bool shown = false;  // a progress line stands on the terminal

    auto worker = [&] {
        for (;;) {
            std::size_t k;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= n || next < drained + ahead; });
                if (stop || next >= n || StopSignal()) return;
                k = next++;
            }
            Unit made;
            std::string why;
            made.file = u.makeTemporary ? u.makeTemporary(why) : MakeTemporaryFile(why);
            if (!made.file) made.failure = why;
            if (!made.failure) made.failure = u.work(k, made.file);
            // What the work wrote must be all there before it is read back.
            if (!made.failure && (std::fflush(made.file) != 0 || std::ferror(made.file)))
                made.failure = "cannot write a temporary file: " + std::string(std::strerror(errno));
            std::lock_guard lock(mutex);
            made.done = true;
            units[k] = made;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);

    Failure failure;
    for (std::size_t k = 0; k < n && !failure; ++k) {
        Unit unit;
        {
            std::unique_lock lock(mutex);
            // A signal wakes nobody: look for one now and then.
            while (!changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return units[k].done; }))
                if (StopSignal()) break;
            if (!units[k].done) {
                failure = "stopped by a signal";
                break;
            }
            unit = units[k];
            units[k].file = nullptr;
        }
        failure = unit.failure;
        if (!failure && StopSignal()) failure = "stopped by a signal";
        if (!failure) {
            if (shown) std::fputs("\r\x1b[K", stderr);  // nothing is written onto the progress line
            std::rewind(unit.file);
            failure = u.drain(k, unit.file);
            if (!failure && std::ferror(unit.file))
                failure = "cannot read a temporary file back: " + std::string(std::strerror(errno));
        }
        if (unit.file) std::fclose(unit.file);
        {
            std::lock_guard lock(mutex);
            drained = k + 1;
            stop = failure.has_value();
            changed.notify_all();
        }
        if (progress && !failure) {
            std::fprintf(stderr, "\r%s\x1b[K", u.progress(k + 1).c_str());
            shown = true;
        }
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : threads) t.join();
    for (Unit& unit : units)
        if (unit.file) std::fclose(unit.file);
    if (shown) std::fputs("\r\x1b[K", stderr);
    return failure;
}

namespace {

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
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (!g_stdoutError) g_stdoutError = errno ? errno : EIO;
        return false;
    }
    return true;
}

std::string StdoutFailure() {
    return "cannot write the standard output: " + std::string(std::strerror(g_stdoutError ? g_stdoutError : EIO));
}

int Fail(const std::string& failure, int status) {
    const bool aboutStdout = g_stdoutError && failure == StdoutFailure();
    if (aboutStdout) g_stdoutSaid = true;
    // One who stopped the run knows why; a reader gone needs no word.
    if (!(aboutStdout && g_stdoutError == EPIPE) && !StopSignal())
        std::fprintf(stderr, "virkotool: %s\n", failure.c_str());
    return status;
}

int FinishOutput(int status) {
    FlushStdout();
    if (const int sig = StopSignal()) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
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

bool CopyRest(std::FILE* from, std::FILE* to) {
    char buf[1 << 16];
    for (std::size_t got; from && (got = std::fread(buf, 1, sizeof buf, from)) > 0;)
        if (std::fwrite(buf, 1, got, to) != got) return false;
    return true;
}

std::vector<std::string> OutputNames(const std::vector<std::string>& indexFiles) {
    std::map<std::string, int> seen;
    std::vector<std::string> out;
    for (const std::string& index : indexFiles) {
        std::string name = std::filesystem::path(index).stem().string();
        if (const int n = seen[name]++) name += "-" + std::to_string(n + 1);
        out.push_back(std::move(name));
    }
    return out;
}

bool IsCollectionFolder(const std::string& folder, const std::string& indexPath) {
    namespace fs = std::filesystem;
    const fs::path index(indexPath);
    std::error_code ec;
    return fs::equivalent(index.has_parent_path() ? index.parent_path() : fs::path("."), folder, ec);
}

std::vector<Slice> SliceCollections(const std::vector<std::int64_t>& entries, std::int64_t size) {
    std::vector<Slice> out;
    for (std::size_t c = 0; c < entries.size(); ++c) {
        const std::int64_t n = std::max<std::int64_t>(entries[c], 0);
        std::int64_t first = 0;
        do {
            const std::int64_t last = std::min(n, first + size);
            out.push_back(Slice{out.size(), c, first, last, first == 0, last == n});
            first = last;
        } while (first < n);
    }
    return out;
}

unsigned Threads(unsigned jobs) { return jobs ? jobs : std::max(1u, std::thread::hardware_concurrency()); }

std::int64_t SliceSize(std::int64_t total, unsigned threads, std::int64_t most) {
    // Eight slices a thread even out slices that take longer than others.
    constexpr std::int64_t kPerThread = 8, kFewest = 32;
    const std::int64_t even = (total + kPerThread * threads - 1) / (kPerThread * threads);
    return std::clamp<std::int64_t>(even, std::min(kFewest, most), most);
}

CollectionPlan PlanCollections(const std::vector<std::string>& indexFiles, unsigned jobs, std::int64_t most,
                               std::int64_t fewestPerThread) {
    CollectionPlan plan;
    std::vector<std::int64_t> entries;
    for (const std::string& index : indexFiles) {
        CollectionPlan::Collection& c = plan.collections.emplace_back();
        c.index = index;
        c.shape = CollectionShape::Measure(index);
        c.entries = c.shape.idxOpen ? c.shape.entries : -1;
        entries.push_back(c.entries);
        plan.total += std::max<std::int64_t>(c.entries, 0);
    }
    const std::int64_t worth = (plan.total + fewestPerThread - 1) / std::max<std::int64_t>(fewestPerThread, 1);
    plan.threads = static_cast<unsigned>(std::clamp<std::int64_t>(worth, 1, Threads(jobs)));
    plan.slices = SliceCollections(entries, SliceSize(plan.total, plan.threads, most));
    return plan;
}

Failure RunCollections(const CollectionPlan& plan, const CollectionRunner& r) {
    std::int64_t done = 0;
    OrderedUnits units;
    units.count = plan.slices.size();
    units.jobs = plan.threads;
    units.makeTemporary = r.makeTemporary;
    units.work = [&](std::size_t k, std::FILE* out) { return r.work(plan.slices[k], out); };
    units.drain = [&](std::size_t k, std::FILE* in) -> Failure {
        const Slice& s = plan.slices[k];
        if (s.opens && r.begin)
            if (Failure f = r.begin(s.collection)) return f;
        if (Failure f = r.drain(s, in)) return f;
        done += s.last - s.first;
        if (s.closes && r.end)
            if (Failure f = r.end(s.collection)) return f;
        if (!FlushStdout()) return StdoutFailure();
        return std::nullopt;
    };
    units.progress = [&](std::size_t) {
        return std::string(r.what) + ": " + std::to_string(done) + "/" + std::to_string(plan.total) + " entries";
    };
    return RunInOrder(units);
}

Failure ForEachWord(const CollectionShape& shape, const Slice& slice, const std::function<void(const EntryRead&)>& f) {
    // A file the words or their boxes are in that cannot be opened leaves nothing to go on.
    if (!shape.datOpen) return "cannot read " + IoErrorText(shape.datError.value_or(FileError(ErrorCode::FileNotFound, shape.set.datPath, ENOENT)));
    if (shape.sdxError) return "cannot read " + IoErrorText(*shape.sdxError);
    if (shape.sgmError) return "cannot read " + IoErrorText(*shape.sgmError);
    CollectionReader reader(shape);
    auto unreadable = [&](const std::string& path, std::int64_t entry, int error) {
        return "cannot read " + path + " (entry " + std::to_string(entry) + "): " + std::strerror(error ? error : EIO);
    };
    if (!reader.Begin(slice.first, slice.last)) return unreadable(shape.set.idxPath, slice.first, errno);
    EntryRead e;
    while (reader.Next(e)) {
        if (e.record == EntryRead::Record::ReadFailed) return unreadable(shape.set.datPath, e.entry, e.readError);
        if (e.seg == EntryRead::Seg::RecordUnreadable) return unreadable(shape.set.sdxPath, e.entry, e.readError);
        if (e.block == EntryRead::Block::ReadFailed) return unreadable(shape.set.sgmPath, e.entry, e.readError);
        if (e.record == EntryRead::Record::Ok) f(e);
    }
    if (reader.Failed()) return unreadable(shape.set.idxPath, reader.Position(), 0);
    return std::nullopt;
}

}  // namespace virko::tool
