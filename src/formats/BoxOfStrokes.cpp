#include "BoxOfStrokes.h"

#include <algorithm>

namespace virko {

namespace {

// The rule itself, over any form of strokes: `pointsOf(s)` gives stroke s's
// points, already cut to the capacity.
template <class PointsOf>
CRect Fit(std::int32_t strokeCount, std::span<const std::int32_t> strokes, PointsOf pointsOf) {
    const std::int32_t count = std::min<std::int32_t>(strokeCount, kMaxStrokes);
    std::int32_t minX = 9999999, minY = 9999999, maxX = 0, maxY = 0;
    for (const std::int32_t s : strokes) {
        if (s < 0 || s >= count) continue;
        for (const Point16 p : pointsOf(s)) {
            minX = std::min<std::int32_t>(minX, p.x);
            minY = std::min<std::int32_t>(minY, p.y);
            maxX = std::max<std::int32_t>(maxX, p.x);
            maxY = std::max<std::int32_t>(maxY, p.y);
        }
    }
    return CRect{minX, minY, maxX + 1, maxY + 1};
}

}  // namespace

CRect BoxOfStrokes(const CurrentWord& word, std::span<const std::int32_t> strokes) {
    return Fit(word.strokeCount, strokes, [&](std::int32_t s) {
        const Stroke& st = word.strokes[s];
        return std::span<const Point16>(st.points, std::min<std::size_t>(st.pointCount, kMaxStrokePoints));
    });
}

CRect BoxOfStrokes(std::span<const std::vector<Point16>> word, std::span<const std::int32_t> strokes) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(word.size(), kMaxStrokes));
    return Fit(count, strokes, [&](std::int32_t s) {
        const std::vector<Point16>& st = word[static_cast<std::size_t>(s)];
        return std::span<const Point16>(st.data(), std::min<std::size_t>(st.size(), kMaxStrokePoints));
    });
}

SgmWord BlockOfGroups(const CurrentWord& word, const std::vector<std::vector<std::int32_t>>& groups) {
    SgmWord block;
    block.characters.reserve(groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k) {
        SgmCharacter& c = block.characters.emplace_back();
        c.index = static_cast<std::int32_t>(k);
        c.strokes = groups[k];
        const CRect box = BoxOfStrokes(word, groups[k]);
        c.left = box.left;
        c.top = box.top;
        c.right = box.right;
        c.bottom = box.bottom;
    }
    return block;
}

}  // namespace virko
