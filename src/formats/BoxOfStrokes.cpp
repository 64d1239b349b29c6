#include "BoxOfStrokes.h"

#include <algorithm>

namespace virko {

CRect BoxOfStrokes(const CurrentWord& word, std::span<const std::int32_t> strokes) {
    const std::int32_t count = std::min<std::int32_t>(word.strokeCount, kMaxStrokes);
    std::int32_t minX = 9999999, minY = 9999999, maxX = 0, maxY = 0;
    for (const std::int32_t s : strokes) {
        if (s < 0 || s >= count) continue;
        const Stroke& st = word.strokes[s];
        const int n = std::min<int>(st.pointCount, kMaxStrokePoints);
        for (int j = 0; j < n; ++j) {
            const Point16 p = st.points[j];
            minX = std::min<std::int32_t>(minX, p.x);
            minY = std::min<std::int32_t>(minY, p.y);
            maxX = std::max<std::int32_t>(maxX, p.x);
            maxY = std::max<std::int32_t>(maxY, p.y);
        }
    }
    return CRect{minX, minY, maxX + 1, maxY + 1};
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
