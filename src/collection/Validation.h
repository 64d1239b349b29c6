#pragma once
// Every check a reader can make of a collection's files: the index, the
// records and the segmentation. The files are read a piece at a time and
// each finding is handed on as it is found, so memory stays flat whatever
// the size of the collection.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace virko {

class SampleWordsFile;
struct CurrentWord;
struct IdxStruct;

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
    // The stroke lists of its boxes, one per character, as the SGM block
    // holds them (indices not yet checked against the word); none when the
    // word is not segmented or its block cannot be read through.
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

// The checks of one collection, in three steps so that slices of its entries
// can be checked on several threads: Begin once, CheckEntries for each slice
// (at the same time if wanted), End once with the largest value the slices
// returned.
class CCollectionCheck {
public:
    // The options are copied; what `options.words` points to must outlive the checks.
    CCollectionCheck(std::string indexPath, const ValidationOptions& options);
    ~CCollectionCheck();
    CCollectionCheck(const CCollectionCheck&) = delete;
    CCollectionCheck& operator=(const CCollectionCheck&) = delete;

    // The collection's own checks. Returns the number of entries to check,
    // or -1 when the index file cannot be opened.
    std::int64_t Begin(const FindingSink& report);
    // Checks entries [first, last), handing each word that decodes to `hook`
    // when one is given and to the options' hook when not. Returns where the
    // furthest SGM block it read ends.
    std::int64_t CheckEntries(std::int64_t first, std::int64_t last, const FindingSink& report,
                              const WordHook* hook = nullptr) const;
    void End(std::int64_t sgmEnd, const FindingSink& report) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The three steps on one thread. Returns the number of entries checked, or
// -1 when the index file cannot be opened.
std::int64_t ValidateCollection(const std::string& indexPath, const ValidationOptions& options,
                                const FindingSink& report);

}  // namespace virko
