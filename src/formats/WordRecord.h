#pragma once
// A word record in the loose form used to write one: vectors instead of the
// fixed capacities of CurrentWord.

#include <cstdint>
#include <vector>

#include "CurrentWord.h"

namespace virko {

struct WordRecord {
    std::vector<std::uint8_t> content;          // GBK bytes
    std::uint16_t pointCount = 0;                // as stored; usually the sum over the strokes
    std::vector<std::uint16_t> markPointIndex;
    std::vector<std::uint32_t> markDelayMs;      // same length as markPointIndex
    std::vector<std::vector<Point16>> strokes;

    // Sum of the strokes' point counts.
    std::uint16_t CountPoints() const;
    // Bytes as stored in a data file (counts are truncated to their field widths).
    std::vector<std::uint8_t> Encode() const;
    // The same bytes into `out`, replacing what it held and keeping its memory.
    void EncodeInto(std::vector<std::uint8_t>& out) const;
    // The same bytes at `at`, which has room for EncodedSize() of them.
    void EncodeTo(std::uint8_t* at) const;
    // Byte length of Encode().
    std::size_t EncodedSize() const;
    static WordRecord FromCurrentWord(const CurrentWord& w);
};

}  // namespace virko
