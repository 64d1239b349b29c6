#pragma once
// The formats the field's recognisers read, written from one decoded word:
// InkML, SVG and the samples of a .pot file.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/CurrentWord.h"
#include "formats/IdxStruct.h"

namespace virko::tool {

struct ExportWord {
    std::string collection;  // the collection's name, UTF-8
    const IdxStruct& index;
    const CurrentWord& word;
    // Stroke lists of the word's boxes, one per character; null when it has none.
    const std::vector<std::vector<std::int32_t>>* groups;
};

// Each point's time in milliseconds from the word's first point, in the
// order the replay walks them: a point with a timing mark is written the
// mark's delay after the mark before it, a point without one takes the time
// of the last mark before it.
std::vector<std::uint64_t> PointTimes(const CurrentWord& word);

// The strokes of character k as its box lists them, each once and only
// those the word has.
std::vector<int> CharacterStrokes(const ExportWord& w, std::size_t k);

std::string InkmlDocument(const ExportWord& w);
std::string SvgPicture(const ExportWord& w);

struct PotCount {
    std::size_t written = 0;
    std::size_t skipped = 0;  // boxes with no strokes, no two-byte code, or beyond the format
};
// Appends one sample per box of the word to `out`.
PotCount AppendPotSamples(const ExportWord& w, std::string& out);

}  // namespace virko::tool
