#include "ToolSupport.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace virko::tool {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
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
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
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

std::vector<std::string> CollectIndexFiles(const std::vector<std::string>& paths, std::string& bad) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (ec || !fs::exists(st)) {
            bad = p;
            return {};
        }
        if (!fs::is_directory(st)) {
            if (::access(p.c_str(), R_OK) != 0) {
                bad = p;
                return {};
            }
            out.push_back(DocumentPath(p));
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
        if (ec) {
            bad = p;
            return {};
        }
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::path& f = it->path();
            if (f.extension() == ".IDX" && it->is_regular_file(ec)) found.push_back(DocumentPath(f.string()));
        }
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

void RunInOrder(const OrderedUnits& u) {
    const std::size_t n = u.count;
    unsigned jobs = u.jobs ? u.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(n, 1)));
    const std::size_t ahead = 2 * static_cast<std::size_t>(jobs);
    std::vector<std::FILE*> files(n, nullptr);
    std::vector<char> done(n, 0);
    std::size_t drained = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    const bool progress = u.progress && ::isatty(2);

    auto worker = [&] {
        for (;;) {
            std::size_t k;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return next >= n || next < drained + ahead; });
                if (next >= n) return;
                k = next++;
            }
            std::FILE* f = std::tmpfile();
            if (f) u.work(k, f);
            std::lock_guard lock(mutex);
            files[k] = f;
            done[k] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);

    for (std::size_t k = 0; k < n; ++k) {
        std::FILE* f;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done[k] != 0; });
            f = files[k];
        }
        if (f) std::rewind(f);
        u.drain(k, f);
        if (f) std::fclose(f);
        {
            std::lock_guard lock(mutex);
            drained = k + 1;
            changed.notify_all();
        }
        if (progress) std::fprintf(stderr, "\r%s\x1b[K", u.progress(k + 1).c_str());
    }
    if (progress && n) std::fprintf(stderr, "\n");
    for (std::thread& t : threads) t.join();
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

CollectionPlan PlanCollections(const std::vector<std::string>& indexFiles, std::int64_t sliceSize) {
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
    plan.slices = SliceCollections(entries, sliceSize);
    return plan;
}

void RunCollections(const CollectionPlan& plan, const CollectionRunner& r) {
    std::int64_t done = 0;
    OrderedUnits units;
    units.count = plan.slices.size();
    units.jobs = r.jobs;
    units.work = [&](std::size_t k, std::FILE* out) { r.work(plan.slices[k], out); };
    units.drain = [&](std::size_t k, std::FILE* in) {
        const Slice& s = plan.slices[k];
        if (s.opens && r.begin) r.begin(s.collection);
        r.drain(s, in);
        done += s.last - s.first;
        if (s.closes && r.end) r.end(s.collection);
        std::fflush(stdout);
    };
    units.progress = [&](std::size_t) {
        return std::string(r.what) + ": " + std::to_string(done) + "/" + std::to_string(plan.total) + " entries";
    };
    RunInOrder(units);
}

void ForEachWord(const CollectionShape& shape, const Slice& slice, const std::function<void(const EntryRead&)>& f) {
    CollectionReader reader(shape);
    if (!reader.Begin(slice.first, slice.last)) return;
    EntryRead e;
    while (reader.Next(e))
        if (e.record == EntryRead::Record::Ok) f(e);
}

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, const std::set<std::string>& flags,
                                        const std::set<std::string>& valued) {
    Arguments out;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (flags.count(a)) {
            out.flags.insert(a);
        } else if ((valued.count(a) || a == "--jobs") && k + 1 < args.size()) {
            out.values[a] = args[++k];
        } else if (a.rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            out.paths.push_back(a);
        }
    }
    if (out.values.count("--jobs")) {
        const auto n = ParseCount(out.values["--jobs"]);
        if (!n || *n == 0) return std::nullopt;
    }
    return out;
}

unsigned JobsOf(const Arguments& a) {
    const std::string v = a.Value("--jobs");
    return v.empty() ? 0 : ParseCount(v).value_or(0);
}

std::optional<unsigned> ParseCount(const std::string& s) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

}  // namespace virko::tool
