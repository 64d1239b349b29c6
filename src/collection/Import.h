#pragma once
// A new collection from files of the interchange formats: every word of the
// inputs, in order, through the one CollectionWriter. Nothing is at the new
// collection's names until every input has been read and every word fits;
// a refusal, a failure or a stop leaves nothing there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/Error.h"
#include "formats/SampleWordsFile.h"
#include "formats/interchange/ImportedWord.h"
#include "formats/interchange/InkmlReader.h"

namespace virko {

enum class ImportFormat { Inkml, Pot };

struct ImportOptions {
    ImportFormat format = ImportFormat::Inkml;
    std::string out;    // the new index file, NAME.IDX; the other files are named from it
    std::string words;  // the sample-words list, or empty
    bool force = false;  // replace the files of a collection of that name
    // Files, taken whatever they are called, and folders, searched
    // recursively for *.inkml or *.pot (any case) in byte order of their
    // paths; links to folders are not followed.
    std::vector<std::string> inputs;
    InkmlReadOptions inkml;  // how InkML is placed in the pad, and where its words and texts are
    // Refuse a word whose input's groups could not be its boxes, into a
    // collection that keeps them; else it comes in without, said.
    bool requireBoxes = false;
};

struct ImportProgress {
    std::size_t filesDone = 0, files = 0;
    std::int64_t words = 0;  // read and checked so far
};
enum class ImportReply { Go, Stop };
using ImportProgressFn = std::function<ImportReply(const ImportProgress&)>;

struct ImportResult {
    // A sentence naming the file and the place (ImportRefused, of the kind of
    // what stood in the way; Stopped): nothing was written (see pending).
    std::optional<Error> error;
    // The write failed and what it had put at the names could not all be
    // taken back at once: the next open of the collection (or the next import
    // of that name, or `virkotool recover`) takes it back.
    bool pending = false;
    bool stopped = false;              // the progress said stop; nothing was written
    std::int64_t words = 0;
    std::int64_t segmented = 0;        // the words the SDX has records for
    std::int64_t files = 0;
    // What the import had to decide or could not keep, in the application's
    // language: the tag order of each .pot file; for each InkML file its
    // scaling, rounding, paced or flattened times, boxes, annotations and
    // channels left out; boxes left out of the collection.
    std::vector<std::string> notes;
    // Written whole, but something failed after the commit: said as warnings.
    std::vector<std::string> warnings;
};

// Reads, checks and writes. The progress is asked after each input file and
// every few thousand words; without one the import runs to its end.
ImportResult ImportCollection(const ImportOptions& options, const ImportProgressFn& progress = {});

// The part after the inputs are read: `words` written as the collection
// options.out names (options.inputs and options.format are not looked at).
// The sample-words list, when given, numbers the words without one.
ImportResult WriteImportedWords(const ImportOptions& options, std::vector<ImportedWord> words,
                                const SampleWordsFile* list = nullptr, const ImportProgressFn& progress = {});

}  // namespace virko
