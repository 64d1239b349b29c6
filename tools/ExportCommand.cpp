// virkotool export: the samples of many collections in the formats the
// field's recognisers read. It writes only under the folder it is given,
// never beside a collection, and never over a file without --force.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "formats/interchange/InkmlWriter.h"
#include "formats/interchange/PotWriter.h"
#include "formats/interchange/SvgWriter.h"
#include "ToolSupport.h"

namespace virko::tool {

namespace {

namespace fs = std::filesystem;

int ExportUsage() {
    std::fprintf(stderr,
                 "usage: virkotool export --format inkml|pot|svg --out DIR [--include-deleted] [--force] PATH...\n");
    return 2;
}

enum class Format { Inkml, Pot, Svg };

// Where a collection goes.
struct Target {
    std::string name;  // what its output is called
    fs::path path;     // its folder of words, or its .pot file
};

struct SliceResult {
    std::int64_t words = 0, deleted = 0, damaged = 0, unsegmented = 0;
    std::int64_t characters = 0, charactersSkipped = 0;
    std::int64_t failed = 0;
    std::string failure;  // the first write that failed
    void Add(const SliceResult& o) {
        words += o.words, deleted += o.deleted, damaged += o.damaged, unsegmented += o.unsegmented;
        characters += o.characters, charactersSkipped += o.charactersSkipped, failed += o.failed;
        if (failure.empty()) failure = o.failure;
    }
};

// Writes `data` to a new file at `path` (replacing one only with `force`).
bool WriteNewFile(const fs::path& path, const std::string& data, bool force, std::string& why) {
    std::FILE* f = std::fopen(path.c_str(), force ? "wb" : "wbx");
    if (!f) {
        why = path.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool wrote = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !wrote) {
        why = path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

int Export(const std::vector<std::string>& args) {
    const auto args_ = ParseArguments(args, {"--include-deleted", "--force"}, {"--format", "--out"});
    if (!args_) return ExportUsage();
    const std::string format = args_->Value("--format"), outDir = args_->Value("--out");
    const bool includeDeleted = args_->Has("--include-deleted"), force = args_->Has("--force");
    const unsigned jobs = JobsOf(*args_);
    const std::vector<std::string>& paths = args_->paths;
    Format fmt;
    if (format == "inkml")
        fmt = Format::Inkml;
    else if (format == "pot")
        fmt = Format::Pot;
    else if (format == "svg")
        fmt = Format::Svg;
    else
        return ExportUsage();
    if (outDir.empty() || paths.empty()) return ExportUsage();

    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(paths, bad);
    if (!bad.empty()) {
        std::fprintf(stderr, "virkotool: cannot read %s\n", bad.c_str());
        return 2;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec || !fs::is_directory(outDir)) {
        std::fprintf(stderr, "virkotool: cannot make the folder %s\n", outDir.c_str());
        return 2;
    }

    // Where each collection goes, all refusals before anything is written.
    std::vector<Target> targets;
    const std::vector<std::string> names = OutputNames(indexFiles);
    for (std::size_t c = 0; c < indexFiles.size(); ++c) {
        if (IsCollectionFolder(outDir, indexFiles[c])) {
            std::fprintf(stderr, "virkotool: %s is the folder of %s; export writes nothing beside a collection\n",
                         outDir.c_str(), indexFiles[c].c_str());
            return 2;
        }
        const Target& t = targets.emplace_back(
            Target{names[c], fs::path(outDir) / (fmt == Format::Pot ? names[c] + ".pot" : names[c])});
        const bool taken = fmt == Format::Pot ? fs::exists(t.path, ec) : !fs::is_empty(t.path, ec) && !ec;
        if (taken && !force) {
            std::fprintf(stderr, "virkotool: %s already exists; --force writes over it\n", t.path.c_str());
            return 2;
        }
        if (fmt != Format::Pot) {
            fs::create_directories(t.path, ec);
            if (ec) {
                std::fprintf(stderr, "virkotool: cannot make the folder %s\n", t.path.c_str());
                return 2;
            }
        }
    }
    const CollectionPlan plan = PlanCollections(indexFiles);
    std::vector<SliceResult> results(plan.slices.size());

    int status = 0;
    SliceResult current;
    std::FILE* pot = nullptr;
    CollectionRunner runner;
    runner.what = "export";
    runner.jobs = jobs;
    runner.work = [&](const Slice& s, std::FILE* out) {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        const Target& target = targets[s.collection];
        SliceResult& r = results[s.index];
        if (col.entries <= 0) return;
        std::string bytes;
        ForEachWord(col.shape, s, [&](const EntryRead& e) {
            ++r.words;
            if ((e.index.state & kStateDeleted) && !includeDeleted) {
                ++r.deleted;
                return;
            }
            const ExportWord w{target.name, e.index, *e.word, e.Groups()};
            if (fmt == Format::Pot) {
                if (!e.Groups()) {
                    ++r.unsegmented;
                    return;
                }
                bytes.clear();
                const PotCount n = AppendPotSamples(w, bytes);
                r.characters += static_cast<std::int64_t>(n.written);
                r.charactersSkipped += static_cast<std::int64_t>(n.skipped);
                if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() && r.failure.empty()) {
                    ++r.failed;
                    r.failure = "a temporary file: " + std::string(std::strerror(errno));
                }
                return;
            }
            char file[32];
            std::snprintf(file, sizeof file, "%06lld.%s", static_cast<long long>(e.entry),
                          fmt == Format::Inkml ? "inkml" : "svg");
            std::string why;
            if (!WriteNewFile(target.path / file, fmt == Format::Inkml ? InkmlDocument(w) : SvgPicture(w), force, why)) {
                ++r.failed;
                if (r.failure.empty()) r.failure = why;
            }
        });
        r.damaged = (s.last - s.first) - r.words;
        r.words -= r.deleted + r.unsegmented + r.failed;
    };
    runner.begin = [&](std::size_t c) {
        const Target& target = targets[c];
        current = {};
        if (fmt == Format::Pot && plan.collections[c].entries >= 0) {
            pot = std::fopen(target.path.c_str(), force ? "wb" : "wbx");
            if (!pot) {
                current.failed = 1;
                current.failure = target.path.string() + ": " + std::strerror(errno);
            }
        }
    };
    runner.drain = [&](const Slice& s, std::FILE* in) {
        current.Add(results[s.index]);
        if (pot && in && !CopyRest(in, pot) && current.failure.empty()) {
            ++current.failed;
            current.failure = targets[s.collection].path.string() + ": " + std::strerror(errno);
        }
    };
    runner.end = [&](std::size_t c) {
        const CollectionPlan::Collection& col = plan.collections[c];
        const Target& target = targets[c];
        if (pot && std::fclose(pot) != 0 && current.failure.empty()) {
            ++current.failed;
            current.failure = target.path.string() + ": " + std::strerror(errno);
        }
        pot = nullptr;
        if (col.entries < 0) {
            std::printf("%s: cannot be read\n", col.index.c_str());
            status = 1;
            return;
        }
        std::string line = col.index + ": ";
        if (fmt == Format::Pot)
            line += std::to_string(current.characters) + " characters of " + std::to_string(current.words) +
                    " words written to " + target.path.string() + ", " + std::to_string(current.unsegmented) +
                    " words without segmentation and " + std::to_string(current.charactersSkipped) +
                    " characters without strokes or a code skipped";
        else
            line += std::to_string(current.words) + " words written to " + target.path.string();
        line += ", " + std::to_string(current.deleted) + " deleted and " + std::to_string(current.damaged) +
                " damaged left out";
        std::printf("%s\n", line.c_str());
        if (current.failed) {
            std::printf("%s: %lld not written: %s\n", col.index.c_str(), static_cast<long long>(current.failed),
                        current.failure.c_str());
            status = 1;
        }
    };
    RunCollections(plan, runner);
    return status;
}

}  // namespace virko::tool
