#pragma once
// The segmentation data: one block per recorded word, appended in recording
// order. One parser reads a block for every reader: the boxes shown with a
// word, where a block ends, and the checks.

#include <cstdint>
#include <optional>
#include <vector>

#include "CurrentWord.h"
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

// A character: index, top, bottom, left, right, stroke count m, then m strokes.
constexpr std::int64_t kSgmCharacterHeaderSize = 24;
constexpr std::int64_t kSgmStrokeCountAt = 20;
// Where the stroke count and the stroke list of the character that starts at `at` lie.
constexpr std::int64_t SgmStrokeCountAt(std::int64_t at) { return at + kSgmStrokeCountAt; }
constexpr std::int64_t SgmStrokeListAt(std::int64_t at) { return at + kSgmCharacterHeaderSize; }
// The most characters a block may hold, and the most bytes such a block takes.
constexpr std::int32_t kMaxSgmCharacters = kMaxContentBytes;
constexpr std::size_t kMaxSgmBlockBytes = 4 + kMaxSgmCharacters * (kSgmCharacterHeaderSize + 4 * kMaxStrokes);

// What the parser read of one block.
struct SgmBlock {
    enum class End {
        Complete,        // read to its end
        Outside,         // the offset lies outside the buffer
        Truncated,       // the buffer ends inside the count or a character's header
        BadCount,        // the count is negative or more than a word holds
        BadStrokeCount,  // a stroke count is negative, over the limit, or runs past the buffer
    };
    End end = End::Outside;
    bool countRead = false;
    std::int32_t count = 0;                 // the character count, as stored
    std::vector<SgmCharacter> characters;   // the characters read whole, in order
    std::vector<std::int64_t> characterAt;  // where each of them starts
    // Where the parse stopped: the character it stopped in (or the block, for
    // the count), that character's index and stroke count when its header was read.
    std::int64_t faultAt = -1;
    std::optional<std::int32_t> faultIndex;
    std::int32_t faultStrokes = 0;
    std::int64_t endAt = 0;  // Complete: one past the block's last byte
};

class SgmFile {
public:
    // Damaged: the block is cut short, its stroke counts do not fit, or the
    // offset lies outside the buffer.
    enum class Read { Ok, CountMismatch, IndexMismatch, Damaged };

    // The block at `offset` of `buf`; stroke counts above `maxStrokes` stop it.
    // Offsets in the result are offsets in `buf`. Every index is read, also
    // after one that differs from its position.
    static SgmBlock ParseBlock(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                               std::int32_t maxStrokes = kMaxStrokes);
    // The same into `out`, whatever it held before, reusing its memory: for
    // readers that parse one block after another.
    static void ParseBlockInto(const std::uint8_t* buf, std::size_t size, std::int64_t offset, SgmBlock& out,
                               std::int32_t maxStrokes = kMaxStrokes);
    // Reads the block at `offset`, expecting `charCount` characters of at most
    // `maxStrokes` strokes each, with character k at position k. Characters
    // read before a failure are kept in `out`.
    static Read ReadWord(const std::uint8_t* buf, std::size_t size, std::int64_t offset, std::int32_t charCount,
                         std::int32_t maxStrokes, SgmWord& out);
    // Where the block at `offset` of the open file ends; false when it does
    // not lie whole inside the file.
    static bool BlockEnd(const CFile& sgm, std::int64_t offset, std::int64_t& end);
};

}  // namespace virko
