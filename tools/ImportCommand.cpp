// virkotool import: a new collection from InkML or .pot files. What it had to
// decide is said before the summary; a refusal leaves nothing under the name.

#include <cstdio>
#include <string>

#include "Commands.h"
#include "ToolSupport.h"
#include "collection/Import.h"

namespace virko::tool {

int Import(const ImportOptions& o) {
    virko::ImportOptions options;
    // Any name but pot gives InkML; the container formats go through ImportInk.
    options.format = o.format == "pot" ? ImportFormat::Pot : ImportFormat::Inkml;
    options.out = DocumentPath(o.out);
    options.words = o.words;
    options.force = o.force;
    for (const std::string& p : o.paths) options.inputs.push_back(DocumentPath(p));
    using Scale = InkmlReadOptions::Scale;
    using From = InkmlReadOptions::WordsFrom;
    // A word not listed here falls back to Auto, for wordsFrom as well.
    options.inkml.scale = o.scale == "keep" ? Scale::Keep : o.scale == "fit" ? Scale::Fit : Scale::Auto;
    options.inkml.wordsFrom = o.wordsFrom == "groups" ? From::Groups : o.wordsFrom == "document" ? From::Document : From::Auto;
    options.inkml.textAnnotation = o.textAnnotation;
    options.requireBoxes = o.requireBoxes;

    ProgressLine line;
    const ImportResult r = ImportCollection(options, [&](const ImportProgress& p) {
        // A stop request takes effect when the import next reports progress, which is then
        // answered with Stop.
        if (StopSignal()) return ImportReply::Stop;
        line.Show("import: " + std::to_string(p.filesDone) + " of " + std::to_string(p.files) + " files, " +
                  std::to_string(p.words) + " words");
        return ImportReply::Go;
    });
    // Takes the progress line off before messages follow.
    line.Clear();
    // Asked first, since the plain refusal below says nothing was written, which is untrue while a
    // change is pending.
    if (r.error && r.pending)
        return Fail(r.error->text + "; what was written is taken back by the next open of " + options.out +
                        " (or virkotool recover)",
                    1);
    // A stopped import gives its own text alone.
    if (r.error) return Fail(r.error->text + (r.stopped ? "" : "; nothing was written"), 1);
    for (const std::string& w : r.warnings) std::fprintf(stderr, "virkotool: warning: %s\n", w.c_str());
    for (const std::string& note : r.notes) std::printf("note: %s\n", note.c_str());
    std::printf("%s: %lld words of %lld files written, %lld of them segmented\n", options.out.c_str(),
                static_cast<long long>(r.words), static_cast<long long>(r.files), static_cast<long long>(r.segmented));
    // Flushing brings out a full disk or closed pipe that the buffered printf calls had not
    // reported; the collection is already written by then.
    return FlushStdout() ? 0 : Fail(StdoutFailure(), 2);
}

}  // namespace virko::tool
