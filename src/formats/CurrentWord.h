#pragma once
// The fixed-capacity in-memory form of a word record, and the selected entry.

#include <cstdint>

#include "IdxStruct.h"

namespace virko {

constexpr int kMaxContentBytes = 21;
constexpr int kMaxMarks = 5000;
constexpr int kMaxStrokes = 200;
constexpr int kMaxStrokePoints = 200;

struct Point16 {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

struct Stroke {
    std::uint16_t pointCount = 0;
    Point16 points[kMaxStrokePoints];
};

struct CurrentWord {
    std::uint8_t contentLength = 0;
    std::uint8_t content[kMaxContentBytes] = {};
    std::uint16_t pointCount = 0;   // total over all strokes; 0 = no ink
    std::uint16_t strokeCount = 0;
    std::uint16_t markCount = 0;
    std::uint16_t markPointIndex[kMaxMarks] = {};
    std::uint32_t markDelayMs[kMaxMarks] = {};
    Stroke strokes[kMaxStrokes];

    void Clear() { *this = CurrentWord{}; }
};

// How many boxes a word of `contentLength` content bytes gets: one per two, at least one.
inline std::int32_t CharCountOf(std::uint8_t contentLength) { return contentLength <= 1 ? 1 : contentLength / 2; }
inline std::int32_t CharCountOf(const CurrentWord& w) { return CharCountOf(w.contentLength); }
// The code of character k: its two content bytes, the first the low one; 0 past the content's room.
inline std::uint16_t CharCodeOf(const CurrentWord& w, std::int32_t k) {
    const int lo = k >= 0 && 2 * k < kMaxContentBytes ? w.content[2 * k] : 0;
    const int hi = k >= 0 && 2 * k + 1 < kMaxContentBytes ? w.content[2 * k + 1] : 0;
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

// The document's copy of the selected index entry.
using CurrentEntry = IdxStruct;

}  // namespace virko
