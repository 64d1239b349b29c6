#pragma once
// A plain rectangle in a word's pixels; right and bottom are exclusive.

#include <cstdint>

namespace virko {

struct CRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// left <= x < right and top <= y < bottom.
inline bool PtInRect(const CRect& r, std::int32_t x, std::int32_t y) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

}  // namespace virko
