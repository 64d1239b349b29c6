#include "BoxOfStrokes.h"

#include <algorithm>
#include <cstring>

namespace virko {

namespace {

static_assert(sizeof(Point16) == 2 * sizeof(std::uint16_t), "a point is its x then its y");

// The least and greatest x and y of the points given it. Blocks of a fixed
// number of points, their coordinates side by side, so that the compiler's
// cheapest vectorising at -O2 takes the loop over a block; the coordinates are
// held biased to signed, which has a minimum and maximum instruction even
// where unsigned 16 bits has none.
class Extent {
public:
    void Add(std::span<const Point16> points) {
        std::size_t k = 0;
        for (; k + kBlock <= points.size(); k += kBlock) AddBlock(points.data() + k);
        // The rest as the last block, overlapping the one before: a point
        // seen twice leaves the least and greatest as they are.
        if (k < points.size() && points.size() >= kBlock) {
            AddBlock(points.data() + points.size() - kBlock);
            k = points.size();
        }
        for (; k < points.size(); ++k) {
            const Point16 p = points[k];
            m_minX = std::min(m_minX, p.x), m_minY = std::min(m_minY, p.y);
            m_maxX = std::max(m_maxX, p.x), m_maxY = std::max(m_maxY, p.y);
        }
        m_any = m_any || !points.empty();
    }
    bool Any() const { return m_any; }
    // Only when there was a point.
    CRect Box() const {
        std::uint16_t minX = m_minX, minY = m_minY, maxX = m_maxX, maxY = m_maxY;
        for (std::size_t i = 0; i < kLanes; i += 2) {
            minX = std::min(minX, Unbiased(m_lo[i])), minY = std::min(minY, Unbiased(m_lo[i + 1]));
            maxX = std::max(maxX, Unbiased(m_hi[i])), maxY = std::max(maxY, Unbiased(m_hi[i + 1]));
        }
        return CRect{minX, minY, maxX + 1, maxY + 1};
    }

private:
    void AddBlock(const Point16* block) {
        std::uint16_t v[kLanes];
        std::memcpy(v, block, sizeof v);
        for (std::size_t i = 0; i < kLanes; ++i) {
            const auto b = static_cast<std::int16_t>(v[i] ^ 0x8000);
            m_lo[i] = b < m_lo[i] ? b : m_lo[i];
            m_hi[i] = b > m_hi[i] ? b : m_hi[i];
        }
    }
    static constexpr std::size_t kBlock = 8;
    static constexpr std::size_t kLanes = 2 * kBlock;  // x and y in turn
    static std::uint16_t Unbiased(std::int16_t b) { return static_cast<std::uint16_t>(b) ^ 0x8000; }
    std::int16_t m_lo[kLanes] = {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767,
                                 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767};
    std::int16_t m_hi[kLanes] = {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
                                 -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768};
    std::uint16_t m_minX = 0xFFFF, m_minY = 0xFFFF, m_maxX = 0, m_maxY = 0;
    bool m_any = false;
};

// The rule itself, over any form of strokes: `pointsOf(s)` gives stroke s's
// points, already cut to the capacity.
template <class PointsOf>
CRect Fit(std::int32_t strokeCount, std::span<const std::int32_t> strokes, PointsOf pointsOf) {
    const std::int32_t count = std::min<std::int32_t>(strokeCount, kMaxStrokes);
    Extent e;
    for (const std::int32_t s : strokes)
        if (s >= 0 && s < count) e.Add(pointsOf(s));
    return e.Any() ? e.Box() : CRect{9999999, 9999999, 1, 1};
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
