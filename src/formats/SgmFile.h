#pragma once
// The segmentation data: one block per recorded word, appended in recording order.

#include <cstdint>
#include <vector>

#include "FileIo.h"

namespace virko {

struct SgmCharacter {
    std::int32_t index = 0;
    std::int32_t top = 0, bottom = 0, left = 0, right = 0;
    std::vector<std::int32_t> strokes;  // 0-based stroke indices, ascending
};

struct SgmWord {
    std::vector<SgmCharacter> characters;

    std::vector<std::uint8_t> Encode() const;
};

class SgmFile {
public:
    enum class Read { Ok, Outside, CountMismatch, IndexMismatch, TooManyStrokes };

    // Reads the block at `offset`, expecting `charCount` characters of at most
    // `maxStrokes` strokes each. Characters read before a failure are kept in `out`.
    static Read ReadWord(const std::uint8_t* buf, std::size_t size, std::int64_t offset, std::int32_t charCount,
                         std::int32_t maxStrokes, SgmWord& out);
    // Where the block at `offset` of the open file ends; false when it does
    // not lie whole inside the file.
    static bool BlockEnd(const CFile& sgm, std::int64_t offset, std::int64_t& end);
};

}  // namespace virko
