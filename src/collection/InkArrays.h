#pragma once
// A whole collection in columns: every point of every word in two arrays, and
// offsets that cut them into strokes, words and characters. What the
// containers (npz, HDF5, JSON Lines) and the Python module hold, and what a
// new collection is written from again. docs/ink-layout.md names each column
// as the containers name it.
//
// The way back gives the files byte for byte for a collection laid out as
// CollectionWriter writes one (entries numbered by their position, records,
// SDX records and SGM blocks back to back in entry order): the demo, an
// import, a set recorded in the application word after word.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/Error.h"

namespace virko {

struct InkArrays {
    std::string collection;  // the collection's name: its index file's name without .IDX, UTF-8 (U+FFFD for a byte that is none)

    // The ink.
    std::vector<std::uint16_t> x, y;               // every point as stored, the words' strokes one after another
    std::vector<std::int64_t> strokeOffsets;      // start of each stroke in x/y; strokes + 1, the last = points
    std::vector<std::int64_t> wordStrokeOffsets;  // start of each word in the strokes; words + 1, the last = strokes
    std::vector<std::int64_t> t;                  // per point, ms from the word's first point (docs/ink-layout.md)

    // Per word.
    std::vector<std::string> text;   // its text up to the first zero byte, UTF-8 (a byte without a character: U+FFFD)
    std::vector<std::string> gbk;    // the stored text bytes where the GBK of `text` is not them, else empty
    std::vector<std::int32_t> osw;   // the entry's OSW number
    std::vector<std::int32_t> idx;   // the entry's IDX number (a new collection numbers by position)
    std::vector<std::uint8_t> state;  // the entry's state byte (bit 0: deleted)
    std::vector<std::uint16_t> pointCount;  // the record's stated point count (mostly the sum of its strokes')

    // The timing marks exactly as stored.
    std::vector<std::int64_t> markOffsets;  // start of each word's marks; words + 1
    std::vector<std::uint16_t> markPoint;   // the point (within its word) each mark is at
    std::vector<std::uint32_t> markDelay;   // each mark's delay, ms

    // Segmentation: a leading run of words has a record (SDX record and SGM block).
    std::vector<std::uint8_t> segmented;     // per word: 1 when it has a record, even one of no characters
    std::vector<std::int32_t> sdxReserved;   // per word, its SDX record's first field (0 without a record)
    std::vector<std::int32_t> sdxOsw;        // per word, the OSW number its SDX record states (0 without one)
    std::vector<std::int64_t> charOffsets;   // start of each word's characters; words + 1
    std::vector<std::string> charText;       // per character, the text of its two bytes of the word, UTF-8
    std::vector<std::int32_t> charIndex;     // per character, the index field of its SGM entry as stored
    std::vector<std::int32_t> charBox;       // per character, left, top, right, bottom: 4 a character
    std::vector<std::int64_t> charStrokeOffsets;  // start of each character's strokes in charStrokes; characters + 1
    std::vector<std::int32_t> charStrokes;   // each character's stroke list as stored (within its word), repeats and all

    std::int64_t Words() const { return wordStrokeOffsets.empty() ? 0 : static_cast<std::int64_t>(wordStrokeOffsets.size()) - 1; }
    std::int64_t Strokes() const { return strokeOffsets.empty() ? 0 : static_cast<std::int64_t>(strokeOffsets.size()) - 1; }
    std::int64_t Characters() const { return static_cast<std::int64_t>(charText.size()); }
    // An empty collection: offsets of one zero each.
    static InkArrays Empty(std::string collection);
};

struct GatherOptions {
    bool includeDeleted = false;  // deleted entries too, their state kept
};

struct GatherResult {
    std::optional<Error> error;  // the collection could not be read: nothing gathered
    InkArrays ink;
    std::int64_t entries = 0;  // the entries read
    std::int64_t deleted = 0;  // left out as deleted
    // Left out as damaged, with its segmentation: the record cannot be
    // decoded, or its block cannot be read or names strokes the word does not
    // have. The words after it keep theirs, which follow the entries in order.
    std::int64_t damaged = 0;
    std::vector<Error> warnings;  // what the open of the collection had to say, in order
};

// The collection of `indexPath`, opened read-only as the commands open one
// (the same derived files, refusals and warnings; no lock, nothing written).
GatherResult Gather(const std::string& indexPath, const GatherOptions& options = {});

// Whether `ink` can become a collection: every length, every offset (from 0,
// never falling, ending at what it cuts), the capacities of a record and of a
// block, the stroke lists within their words, segmentation in a leading run.
// The error names the column as the containers name it (`stroke_offsets`).
std::optional<Error> Validate(const InkArrays& ink);

struct WriteInkOptions {
    std::string out;     // the new index file, NAME.IDX; the other files are named from it
    bool force = false;  // replace the files of a collection of that name (kept as .bak)
};

struct WriteInkResult {
    std::optional<Error> error;  // refused or failed: nothing is at the names (see pending)
    bool pending = false;        // a failure left a journal the next open undoes
    std::int64_t words = 0, segmented = 0;
    std::vector<std::string> notes;     // what could not be kept (segmentation for a set without its files)
    std::vector<std::string> warnings;  // written whole, but something after the commit failed
};

// Validates, then writes every word through one CollectionWriter.
WriteInkResult WriteInkArrays(const InkArrays& ink, const WriteInkOptions& options);

}  // namespace virko
