#pragma once
// The samples of a CASIA .pot file: one per segmented character, its strokes
// and its GBK code.

#include <cstddef>
#include <string>

#include "formats/interchange/ExportWord.h"

namespace virko {

struct PotCount {
    std::size_t written = 0;
    std::size_t skipped = 0;  // boxes with no strokes, no two-byte code, or beyond the format
};
// Appends one sample per box of the word to `out`.
PotCount AppendPotSamples(const ExportWord& w, std::string& out);

}  // namespace virko
