// virkotool export/import --format npz|hdf5|jsonl: one container per
// collection, in the output folder, named after the collection; and a new
// collection from one container, through the one CollectionWriter.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportCommand.h"
#include "ToolSupport.h"
#include "collection/InkContainers.h"
#include "formats/FileIo.h"

namespace virko::tool {

namespace {

namespace fs = std::filesystem;

// A container is read whole; none holds more than its collection.
constexpr std::uint64_t kMaxContainerBytes = 1ull << 36;

// Whatever is neither npz nor hdf5 is taken for jsonl, so a name is to pass IsContainerFormat
// before it comes here.
InkFormat FormatOf(const std::string& f) {
    return f == "npz" ? InkFormat::Npz : f == "hdf5" ? InkFormat::Hdf5 : InkFormat::Jsonl;
}
const char* ExtensionOf(InkFormat f) { return f == InkFormat::Npz ? ".npz" : f == InkFormat::Hdf5 ? ".h5" : ".jsonl"; }

}  // namespace

bool IsContainerFormat(const std::string& format) { return format == "npz" || format == "hdf5" || format == "jsonl"; }

// Two passes over the same indexes: the first settles the targets and refuses, the second writes.
// A collection that cannot be gathered or encoded is reported and skipped, with status 1 kept for
// the end; a failing disk ends the run.
int ExportInk(const ExportOptions& o) {
    const InkFormat format = FormatOf(o.format);
    if (o.inkmlFlavor != "standard") return Fail("--inkml-flavor is for --format inkml", 2);
    if (o.compress && format != InkFormat::Npz) return Fail("--compress is for --format npz", 2);
    std::vector<std::string> indexFiles;
    // Lives at function scope so that it outlasts both loops.
    FolderLock lock;
    if (const int status = StartExport(o, indexFiles, lock)) return status;
    // Every refusal before anything is written.
    std::vector<fs::path> targets;
    const std::vector<std::string> names = OutputNames(indexFiles);
    // If the third of three targets is there without --force, the command ends here with the first
    // two not written either.
    for (std::size_t c = 0; c < indexFiles.size(); ++c) {
        const fs::path& t = targets.emplace_back(fs::path(o.out) / (names[c] + ExtensionOf(format)));
        fs::file_status st;
        if (const int status = ClearTarget(o, indexFiles[c], t, st)) return status;
        if (!fs::exists(st)) continue;
        // Holds with --force too: a folder of that name is refused, not replaced.
        if (!fs::is_regular_file(st)) return Fail(t.string() + " is there and is not a file", 2);
        if (!o.force) return Fail(t.string() + " already exists; --force writes over it", 2);
    }
    InkEncodeOptions encode;
    encode.characters = o.unit == "character";
    encode.stroke3 = o.layout == "stroke3";
    encode.deflate = o.compress;
    // Formatting text is the one part worth threads; a few keep up with the disk.
    encode.threads = std::min(Threads(o.jobs), 4u);
    GatherOptions gather;
    gather.includeDeleted = o.includeDeleted;
    // The choice goes to the file as well, because a target may appear between the check above and
    // the moment of writing.
    const NewFile::Existing existing = o.force ? NewFile::Existing::Replace : NewFile::Existing::Refuse;
    ProgressLine line;
    int status = 0;
    for (std::size_t c = 0; c < indexFiles.size(); ++c) {
        // Looked at between collections, so one already begun is carried through to its end.
        if (StopSignal()) break;
        line.Show("export: " + std::to_string(c) + " of " + std::to_string(indexFiles.size()) + " collections");
        const GatherResult g = Gather(indexFiles[c], gather);
        if (g.error) {
            line.Clear();
            // The next collection is still tried, and a later success does not set status back to
            // 0.
            status = Fail(indexFiles[c] + ": " + g.error->text, 1);
            continue;
        }
        for (const Error& w : g.warnings) {
            line.Clear();
            std::fprintf(stderr, "virkotool: warning: %s: %s\n", indexFiles[c].c_str(), w.text.c_str());
        }
        // Written as it is encoded, straight from the columns, and put at its name only when whole.
        NewFile file;
        // Both optionals hold an error, not a success: `written` for the disk, `laidOut` for the
        // encoding. Empty means it went well.
        std::optional<Error> written = file.Create(targets[c].string(), existing);
        std::optional<Error> laidOut;
        if (!written) {
            laidOut = EncodeInk(g.ink, format, encode, file);
            // A write that failed took the temporary file with it: the disk's, not the collection's.
            if (laidOut && file.TemporaryPath().empty()) written = std::move(laidOut);
        }
        // A moved-from optional still holds a value, so `laidOut` stays set after a disk error;
        // testing `written` first keeps the two apart.
        if (!written && laidOut) {
            line.Clear();
            status = Fail(indexFiles[c] + ": " + laidOut->text + "; " + targets[c].string() + " not written", 1);
            continue;
        }
        // Reached with an error only from the disk, so the file is published just when it was
        // created and encoded whole.
        if (!written) written = file.Publish();
        if (written) {
            line.Clear();
            return Fail("cannot write " + IoErrorText(*written), 1);
        }
        line.Clear();
        // What the samples are: words, or the characters of the segmented ones.
        const std::string samples = encode.characters ? std::to_string(g.ink.Characters()) + " characters of " +
                                                            std::to_string(g.ink.Words()) + " words"
                                                      : std::to_string(g.ink.Words()) + " words";
        std::printf("%s: %s written to %s, %lld deleted and %lld damaged left out\n", indexFiles[c].c_str(),
                    samples.c_str(), targets[c].string().c_str(), static_cast<long long>(g.deleted),
                    static_cast<long long>(g.damaged));
        if (!FlushStdout()) return Fail(StdoutFailure(), 2);
    }
    line.Clear();
    // A signal that came during the last collection is reported as well, and takes the place of
    // `status`.
    if (const int signal = StopSignal()) return Fail("stopped by signal " + std::to_string(signal), 1);
    return status;
}

int ImportInk(const ImportOptions& o) {
    if (!o.words.empty()) return Fail("--words is for --format inkml or pot: a container numbers its words", 2);
    if (o.paths.size() != 1) return Fail("one container is imported at a time", 2);
    const std::string in = DocumentPath(o.paths[0]);
    FileBytes file;
    if (auto error = ReadWholeFile(in, kMaxContainerBytes, Access::ReadOnly, file))
        return Fail("cannot read " + IoErrorText(*error) + "; nothing was written", 1);
    InkArrays ink;
    if (auto error = DecodeInk(file.data.get(), file.size, FormatOf(o.format), ink))
        return Fail(in + ": " + error->text + "; nothing was written", 1);
    // Gives up the raw bytes before the writing, so they are not held beside the decoded arrays.
    // This relies on InkArrays having its own copy of what it needs.
    file = {};
    WriteInkOptions options;
    options.out = DocumentPath(o.out);
    options.force = o.force;
    const WriteInkResult r = WriteInkArrays(ink, options);
    // Pending comes first: the plain refusal after it claims that nothing was written, which is
    // not so until the change is taken back.
    if (r.error && r.pending)
        return Fail(r.error->text + "; what was written is taken back by the next open of " + options.out +
                        " (or virkotool recover)",
                    1);
    if (r.error) return Fail(in + ": " + r.error->text + "; nothing was written", 1);
    for (const std::string& w : r.warnings) std::fprintf(stderr, "virkotool: warning: %s\n", w.c_str());
    for (const std::string& note : r.notes) std::printf("note: %s\n", note.c_str());
    std::printf("%s: %lld words of 1 files written, %lld of them segmented\n", options.out.c_str(),
                static_cast<long long>(r.words), static_cast<long long>(r.segmented));
    // The collection is already written at this point; status 2 speaks of the report alone.
    return FlushStdout() ? 0 : Fail(StdoutFailure(), 2);
}

}  // namespace virko::tool
