// virkotool export: the samples of many collections in the formats the
// field's recognisers read. It writes only under the folder it is given,
// never beside a collection, and never over a file without --force.

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "formats/interchange/InkmlWriter.h"
#include "formats/interchange/PotWriter.h"
#include "formats/interchange/SvgWriter.h"
#include "ToolSupport.h"

namespace virko::tool {

namespace {

namespace fs = std::filesystem;

enum class Format { Inkml, Pot, Svg };

// Where a collection goes.
struct Target {
    std::string name;  // what its output is called
    fs::path path;     // its folder of words, or its .pot file
};

// What a slice wrote, and of a .pot its samples' bytes, to go to the file in order.
struct SliceResult {
    std::int64_t words = 0, deleted = 0, damaged = 0, unsegmented = 0;
    std::int64_t characters = 0, charactersSkipped = 0;
    std::string pot;
    void Add(const SliceResult& o) {
        words += o.words, deleted += o.deleted, damaged += o.damaged, unsegmented += o.unsegmented;
        characters += o.characters, charactersSkipped += o.charactersSkipped;
    }
};

std::string Why(const Error& e) { return IoErrorText(e); }

// What a word's file is called in its collection's folder.
bool IsWordFileName(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot != 6 || name.find_first_not_of("0123456789") != 6) return false;
    const std::string ext = name.substr(dot + 1);
    return ext == "inkml" || ext == "svg";
}

// What a stopped run left beside `target` (its word folder or its .pot
// file): temporary folders and files, removed; one that cannot go is a failure.
Failure RemoveLeftovers(const fs::path& target) {
    std::error_code ec;
    fs::directory_iterator it(target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (!IsTemporaryOf(it->path().filename().string(), target.string())) continue;
        std::error_code removed;
        fs::remove_all(it->path(), removed);
        if (removed) return "cannot remove " + it->path().string() + ", left by a run that stopped: " + removed.message();
    }
    if (ec) return "cannot read the folder " + target.parent_path().string() + ": " + ec.message();
    return std::nullopt;
}

// One run at a time writes into a folder: the next one would take the
// files the first is writing for a stopped run's leftovers.
Failure LockFolder(const std::string& folder, int& fd) {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open the folder " + folder + ": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::nullopt;
    const int err = errno;
    ::close(fd);
    fd = -1;
    if (err == EWOULDBLOCK) return "another run is writing into " + folder + "; one run at a time writes into a folder";
    return "cannot lock the folder " + folder + ": " + std::strerror(err);
}

// With --force a folder is replaced only when it holds nothing but words
// export wrote: never a collection, a link or anything else of the user's.
Failure OnlyWordFiles(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!IsWordFileName(it->path().filename().string()) || !it->is_regular_file(ignored) ||
            it->is_symlink(ignored))
            return it->path().string() + " is not a word export wrote; --force replaces only a folder of those";
    }
    if (ec) return "cannot read the folder " + folder.string() + ": " + ec.message();
    return std::nullopt;
}

// A collection's folder of words, made beside its name and given it only
// when every word is in it: a run that fails leaves no folder half full.
// With --force it takes the place of the folder a run before wrote.
class WordFolder {
public:
    WordFolder() = default;
    WordFolder(WordFolder&& o) noexcept : m_final(std::move(o.m_final)), m_temp(std::exchange(o.m_temp, {})) {}
    WordFolder& operator=(WordFolder&&) = delete;
    ~WordFolder() { Abandon(); }

    Failure Create(const fs::path& finalPath, ::mode_t umask) {
        m_final = finalPath;
        // Named as every temporary file is, so that what a stopped run left is found again.
        const std::string pattern = TemporaryPatternFor(finalPath.string());
        const std::size_t unique = pattern.rfind("XXXXXX");
        std::random_device random;
        std::string name;
        int err = EEXIST;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            name = pattern;
            for (std::size_t k = 0; k < 6; ++k) name[unique + k] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
            err = ::mkdir(name.c_str(), 0700) == 0 ? 0 : errno;
        }
        if (err) return "cannot make a folder beside " + finalPath.string() + ": " + std::strerror(err);
        m_temp = name;
        // As a folder made the usual way would be, not private to us.
        if (::chmod(m_temp.c_str(), 0777 & ~umask) != 0) return "cannot make " + m_temp.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const fs::path& Path() const { return m_temp; }

    Failure Publish() {
        if (::rename(m_temp.c_str(), m_final.c_str()) == 0) {
            m_temp.clear();
            return std::nullopt;
        }
        if (errno != ENOTEMPTY && errno != EEXIST)
            return "cannot give " + m_temp.string() + " the name " + m_final.string() + ": " + std::strerror(errno);
        // The folder of an earlier run: checked before anything was written,
        // and again now that it is to go.
        if (Failure f = OnlyWordFiles(m_final)) return f;
        if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_final.c_str(), RENAME_EXCHANGE) != 0)
            return "cannot put " + m_temp.string() + " in the place of " + m_final.string() + ": " + std::strerror(errno);
        // What is under the temporary name now is the old folder; one left
        // behind would be a stray copy, so it is a failure.
        if (Failure f = Abandon()) return m_final.string() + " is written, but " + f->text;
        return std::nullopt;
    }

    Failure Abandon() {
        std::error_code ec;
        if (!m_temp.empty()) fs::remove_all(m_temp, ec);
        const fs::path left = std::exchange(m_temp, {});
        if (ec) return "cannot remove " + left.string() + ": " + ec.message();
        return std::nullopt;
    }

private:
    fs::path m_final, m_temp;
};

::mode_t CurrentUmask() {
    const ::mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

int Export(const ExportOptions& o) {
    const Format fmt = o.format == "inkml" ? Format::Inkml : o.format == "pot" ? Format::Pot : Format::Svg;
    const InkmlFlavor flavor = o.inkmlFlavor == "crohme" ? InkmlFlavor::Crohme : InkmlFlavor::Standard;
    const NewFile::Existing existing = o.force ? NewFile::Existing::Replace : NewFile::Existing::Refuse;
    if (o.inkmlFlavor != "standard" && fmt != Format::Inkml) return Fail("--inkml-flavor is for --format inkml", 2);
    std::string bad;
    const std::vector<std::string> indexFiles = CollectIndexFiles(o.paths, bad);
    if (!bad.empty()) return Fail(bad, 2);
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec || !fs::is_directory(o.out)) return Fail("cannot make the folder " + o.out + ": " + ec.message(), 2);
    int lock = -1;
    if (Failure f = LockFolder(o.out, lock)) return Fail(*f, 2);

    // Where each collection goes, all refusals before anything is written.
    std::vector<Target> targets;
    const std::vector<std::string> names = OutputNames(indexFiles);
    for (std::size_t c = 0; c < indexFiles.size(); ++c) {
        if (IsCollectionFolder(o.out, indexFiles[c]))
            return Fail(o.out + " is the folder of " + indexFiles[c] + "; export writes nothing beside a collection", 2);
        const Target& t = targets.emplace_back(
            Target{names[c], fs::path(o.out) / (fmt == Format::Pot ? names[c] + ".pot" : names[c])});
        if (Failure f = RemoveLeftovers(t.path)) return Fail(*f, 2);
        const fs::file_status st = fs::symlink_status(t.path, ec);
        if (fs::is_symlink(st))
            return Fail(t.path.string() + " is a symbolic link; export does not write through one", 2);
        if (!fs::exists(st)) continue;
        if (fmt == Format::Pot ? !fs::is_regular_file(st) : !fs::is_directory(st))
            return Fail(t.path.string() + " is there and is not a " + (fmt == Format::Pot ? "file" : "folder"), 2);
        if (fmt != Format::Pot && fs::is_empty(t.path, ec)) continue;
        if (!o.force) return Fail(t.path.string() + " already exists; --force writes over it", 2);
        if (fmt != Format::Pot)
            if (Failure f = OnlyWordFiles(t.path)) return Fail(*f, 2);
    }
    // Every folder of words made before the workers start writing into them.
    std::vector<WordFolder> folders;
    if (fmt != Format::Pot) {
        const ::mode_t umask = CurrentUmask();
        for (const Target& t : targets)
            if (Failure f = folders.emplace_back().Create(t.path, umask)) return Fail(*f, 1);
    }
    // A slice's .pot bytes wait in memory for the slices before it: smaller
    // slices keep them to a few hundred kilobytes.
    const CollectionPlan plan = PlanCollections(indexFiles, o.jobs, fmt == Format::Pot ? 256 : 1024, 512);

    int status = 0;
    SliceResult current;
    NewFile pot;
    CollectionRun<SliceResult> run;
    run.work = [&](const Slice& s, SliceResult& r) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        const Target& target = targets[s.collection];
        if (col.entries <= 0) return std::nullopt;
        Failure failure;
        Failure unread = ForEachWord(col.shape, s, [&](const EntryRead& e) {
            if (failure) return;
            ++r.words;
            if ((e.index.state & kStateDeleted) && !o.includeDeleted) {
                ++r.deleted;
                return;
            }
            const ExportWord w{target.name, e.index, *e.word, e.Groups(), e.Groups() ? &e.parsed.characters : nullptr};
            if (fmt == Format::Pot) {
                if (!e.Groups()) {
                    ++r.unsegmented;
                    return;
                }
                const PotCount n = AppendPotSamples(w, r.pot);
                r.characters += static_cast<std::int64_t>(n.written);
                r.charactersSkipped += static_cast<std::int64_t>(n.skipped);
                return;
            }
            char file[32];
            std::snprintf(file, sizeof file, "%06lld.%s", static_cast<long long>(e.entry),
                          fmt == Format::Inkml ? "inkml" : "svg");
            const std::string doc = fmt == Format::Inkml ? InkmlDocument(w, flavor) : SvgPicture(w);
            const fs::path path = folders[s.collection].Path() / file;
            if (auto error = WriteNewFile(path.string(), doc.data(), doc.size(), NewFile::Existing::Refuse))
                failure = Because("cannot write " + Why(*error), *error);
        });
        if (unread) return unread;
        if (failure) return failure;
        r.damaged = (s.last - s.first) - r.words;
        r.words -= r.deleted + r.unsegmented;
        return std::nullopt;
    };
    run.begin = [&](std::size_t c) -> Failure {
        current = {};
        if (fmt != Format::Pot || plan.collections[c].entries < 0) return std::nullopt;
        if (auto error = pot.Create(targets[c].path.string(), existing)) return Because("cannot write " + Why(*error), *error);
        return std::nullopt;
    };
    run.take = [&](const Slice& s, SliceResult&& r) -> Failure {
        current.Add(r);
        if (fmt != Format::Pot || plan.collections[s.collection].entries < 0 || r.pot.empty()) return std::nullopt;
        if (auto error = pot.Write(r.pot.data(), r.pot.size())) return Because("cannot write " + Why(*error), *error);
        return std::nullopt;
    };
    run.end = [&](std::size_t c) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[c];
        const Target& target = targets[c];
        if (col.entries < 0) {
            status = Fail("cannot read " + (col.shape.idxError ? IoErrorText(*col.shape.idxError) : col.index), 1);
            return std::nullopt;
        }
        if (fmt == Format::Pot && current.characters == 0) {
            // A .pot of no sample is no file a reader can tell from a broken one.
            pot = NewFile();
            status = Fail(col.index + ": no character to write: " + std::to_string(current.unsegmented) + " of " +
                              std::to_string(current.words + current.unsegmented) +
                              " words without segmentation and " + std::to_string(current.charactersSkipped) +
                              " characters without strokes or a code; " + target.path.string() + " not written",
                          1);
            return std::nullopt;
        }
        if (fmt == Format::Pot) {
            if (auto error = pot.Publish()) return Because("cannot write " + Why(*error), *error);
        } else if (Failure f = folders[c].Publish()) {
            return f;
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
        return std::nullopt;
    };
    if (const Failure failure = RunCommand("export", plan, std::move(run)))
        return Fail(*failure, StatusOf(*failure, 1));
    return status;
}

}  // namespace virko::tool
