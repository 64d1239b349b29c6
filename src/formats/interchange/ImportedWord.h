#pragma once
// One word as an input file gives it, before it becomes an entry of a new
// collection: what the readers of the interchange formats produce and the
// import writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/SgmFile.h"
#include "formats/WordRecord.h"

namespace virko {

struct ImportedWord {
    WordRecord record;                      // its text (GBK), strokes, points and timing marks
    std::optional<std::int32_t> oswNumber;  // when the input says
    std::optional<std::uint8_t> state;      // the entry's state byte, when the input says
    std::optional<SgmWord> boxes;           // its characters' boxes and strokes, when the input has them
    bool pacedTimes = false;                // the input had no times: the marks were made at a fixed pace
    bool scaled = false;                    // its points were moved and scaled into the pad's frame
    double scale = 1;                       // by this, pad pixels a unit of the input, when scaled
    bool rounded = false;                   // fractional values were rounded to whole pixels, kept in place
    std::size_t timesBack = 0;              // points whose time went back, taken as the time before them
    // Why the input's groups gave no boxes, when they did not.
    enum class BoxesDropped { No, NotOneCharacterEach, GroupsDoNotMatch, PartOfAStroke };
    BoxesDropped boxesDropped = BoxesDropped::No;
    std::vector<std::string> droppedAnnotations;  // the input's annotations the collection has no place for
    std::vector<std::string> droppedChannels;     // channels besides X, Y and T, read and left out
    std::string source;                     // the file it came from
    std::size_t sample = 0;                 // its place among the file's samples from 1, or 0: the file is the word
    std::optional<std::int32_t> idxNumber;  // the entry's number, when the input says (our own InkML does)
    bool boxesFitted = false;               // the boxes are the strokes' by the one rule already, indexed in order

    // Where it came from, for messages: "FILE" or "FILE: sample N".
    std::string Where() const { return sample ? source + ": sample " + std::to_string(sample) : source; }
};

}  // namespace virko
