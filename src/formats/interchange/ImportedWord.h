#pragma once
// One word as an input file gives it, before it becomes an entry of a new
// collection: what the readers of the interchange formats produce and the
// import writes.

#include <cstdint>
#include <optional>
#include <string>

#include "formats/SgmFile.h"
#include "formats/WordRecord.h"

namespace virko {

struct ImportedWord {
    WordRecord record;                      // its text (GBK), strokes, points and timing marks
    std::optional<std::int32_t> oswNumber;  // when the input says
    std::optional<std::uint8_t> state;      // the entry's state byte, when the input says
    std::optional<SgmWord> boxes;           // its characters' boxes and strokes, when the input has them
    bool pacedTimes = false;                // the input had no times: the marks were made at a fixed pace
    bool scaled = false;                    // its points did not fit 16 bits and were scaled into the pad's frame
    std::string source;                     // the file it came from
    std::size_t sample = 0;                 // its place among the file's samples from 1, or 0: the file is the word
    std::optional<std::int32_t> idxNumber;  // the entry's number, when the input says (our own InkML does)
    bool boxesFitted = false;               // the boxes are the strokes' by the one rule already, indexed in order

    // Where it came from, for messages: "FILE" or "FILE: sample N".
    std::string Where() const { return sample ? source + ": sample " + std::to_string(sample) : source; }
};

}  // namespace virko
