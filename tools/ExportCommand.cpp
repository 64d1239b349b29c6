// virkotool export: the samples of many collections in the formats the
// field's recognisers read. It writes only under the folder it is given,
// never beside a collection, and never over a file without --force.


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ExportCommand.h"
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


}  // namespace

int StartExport(const ExportOptions& o, std::vector<std::string>& indexFiles, FolderLock& lock) {
    std::string bad;
    indexFiles = CollectIndexFiles(o.paths, bad);
    if (!bad.empty()) return Fail(bad, 2);
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec || !fs::is_directory(o.out)) return Fail("cannot make the folder " + o.out + ": " + ec.message(), 2);
    if (auto error = lock.Take(o.out)) {
        if (error->code == ErrorCode::HeldByAnother)
            return Fail("another run is writing into " + o.out + "; one run at a time writes into a folder", 2);
        return Fail("cannot lock the folder " + IoErrorText(*error), 2);
    }
    return 0;
}

int ClearTarget(const ExportOptions& o, const std::string& indexFile, const fs::path& target, fs::file_status& st) {
    if (IsCollectionFolder(o.out, indexFile))
        return Fail(o.out + " is the folder of " + indexFile + "; export writes nothing beside a collection", 2);
    // What a stopped run left beside it: temporary folders and files.
    if (auto error = RemoveTemporaryTreesOf(target.string()))
        return Fail("cannot remove " + IoErrorText(*error) + ", left by a run that stopped", 2);
    std::error_code ec;
    st = fs::symlink_status(target, ec);
    if (fs::is_symlink(st)) return Fail(target.string() + " is a symbolic link; export does not write through one", 2);
    return 0;
}

int Export(const ExportOptions& o) {
    const Format fmt = o.format == "inkml" ? Format::Inkml : o.format == "pot" ? Format::Pot : Format::Svg;
    const InkmlFlavor flavor = o.inkmlFlavor == "crohme" ? InkmlFlavor::Crohme : InkmlFlavor::Standard;
    const NewFile::Existing existing = o.force ? NewFile::Existing::Replace : NewFile::Existing::Refuse;
    if (o.inkmlFlavor != "standard" && fmt != Format::Inkml) return Fail("--inkml-flavor is for --format inkml", 2);
    if (o.unit != "word" || o.layout != "flat" || o.compress)
        return Fail("--unit, --layout and --compress are for --format npz, hdf5 or jsonl", 2);
    std::vector<std::string> indexFiles;
    FolderLock lock;
    if (const int status = StartExport(o, indexFiles, lock)) return status;

    // Where each collection goes, all refusals before anything is written.
    std::error_code ec;
    std::vector<Target> targets;
    const std::vector<std::string> names = OutputNames(indexFiles);
    for (std::size_t c = 0; c < indexFiles.size(); ++c) {
        const Target& t = targets.emplace_back(
            Target{names[c], fs::path(o.out) / (fmt == Format::Pot ? names[c] + ".pot" : names[c])});
        fs::file_status st;
        if (const int status = ClearTarget(o, indexFiles[c], t.path, st)) return status;
        if (!fs::exists(st)) continue;
        if (fmt == Format::Pot ? !fs::is_regular_file(st) : !fs::is_directory(st))
            return Fail(t.path.string() + " is there and is not a " + (fmt == Format::Pot ? "file" : "folder"), 2);
        if (fmt != Format::Pot && fs::is_empty(t.path, ec)) continue;
        if (!o.force) return Fail(t.path.string() + " already exists; --force writes over it", 2);
        if (fmt != Format::Pot)
            if (Failure f = OnlyWordFiles(t.path)) return Fail(*f, 2);
    }
    // Every folder of words made before the workers start writing into them.
    // A collection's folder of words, made beside its name and given it only
    // when every word is in it: a run that fails leaves no folder half full.
    // With --force it takes the place of the folder a run before wrote.
    std::vector<NewFolder> folders;
    if (fmt != Format::Pot) {
        folders.reserve(targets.size());
        for (const Target& t : targets)
            if (auto error = folders.emplace_back().Create(t.path.string()))
                return Fail("cannot make a folder beside " + IoErrorText(*error), 1);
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
            const fs::path path = fs::path(folders[s.collection].Path()) / file;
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
        } else if (auto error = folders[c].Publish([](const std::string& there) -> std::optional<Error> {
                       // The folder of an earlier run: checked before anything was written, and again now.
                       if (Failure f = OnlyWordFiles(there)) return f;
                       return std::nullopt;
                   })) {
            return Because(IoErrorText(*error), *error);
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
