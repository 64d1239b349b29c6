#pragma once
// Every check a reader can make of a collection's files: the index, the
// records and the segmentation. The checks judge what CollectionReader
// reads, a piece at a time, and hand on each finding as it is found, so
// memory stays flat whatever the size of the collection.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collection/CollectionReader.h"

namespace virko {

class SampleWordsFile;

enum class Severity { Error, Warning };

struct Finding {
    std::int64_t entry = -1;   // position of the entry in the index, or -1 for the collection
    const char* file = "IDX";  // "IDX", "DAT", "SDX" or "SGM"
    std::int64_t offset = -1;  // byte offset in that file, or -1
    Severity severity = Severity::Error;
    const char* check = "";    // a short identifier, as "dat.incomplete"
    std::string message;       // UTF-8, a plain sentence
};

using FindingSink = std::function<void(const Finding&)>;

// A word that decodes, as the checks hand it on.
struct CheckedWord {
    std::int64_t entry;
    const IdxStruct& index;
    const CurrentWord& word;
    // The stroke lists of its boxes (EntryRead::Groups); none when the word
    // is not segmented or its block cannot be read through.
    const std::vector<std::vector<std::int32_t>>* groups;
};

using WordHook = std::function<void(const CheckedWord&, const FindingSink&)>;

struct ValidationOptions {
    // With a list: every word's text is compared with the line of its OSW number.
    const SampleWordsFile* words = nullptr;
    // With a hook: called for every word that decodes, after its checks;
    // what it reports is reported with the rest. It is called from the
    // threads that check slices, so it must be safe to call from several.
    WordHook checkWord;
};

// The checks of the collection's own files: the index's count and length,
// the SDX file's count, the files that cannot be opened. Returns the number
// of entries to check, or -1 when the index file cannot be opened.
std::int64_t CheckShape(const CollectionShape& shape, const FindingSink& report);

// The checks of entries [first, last) of a collection. Returns where the
// furthest SGM block they read ends, for CheckSgmTail. Slices may be checked
// on several threads at once.
std::int64_t CheckEntries(const CollectionShape& shape, const ValidationOptions& options, std::int64_t first,
                          std::int64_t last, const FindingSink& report);

// What lies in the SGM file after its furthest block (the largest value the
// slices returned): a save that was cut short.
void CheckSgmTail(const CollectionShape& shape, std::int64_t sgmEnd, const FindingSink& report);

// All of them on one thread. Returns the number of entries checked, or -1
// when the index file cannot be opened.
std::int64_t ValidateCollection(const std::string& indexPath, const ValidationOptions& options,
                                const FindingSink& report);

}  // namespace virko
