/*
 * Keeps a character's rectangle and its list of strokes in step with the ink of a word. Init comes
 * first, since it makes the list and sizes it to the word's stroke count; without it no stroke can
 * be added. Touches and Enclosed choose strokes by the rectangle, while FitToStrokes goes the
 * other way and takes the rectangle from the listed strokes. The methods keep distinct stroke
 * numbers at the front of the list and -1 behind them. The word itself is not remembered, so the
 * caller passes the same one again.
 */
#include "CWordSegArea.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "formats/BoxOfStrokes.h"

namespace virko {

namespace {

// The counts of a word come from files: never trust them past the arrays.
std::int32_t StrokesOf(const CurrentWord& word) {
    return std::min<std::int32_t>(word.strokeCount, kMaxStrokes);
}

std::int32_t PointsOf(const Stroke& stroke) {
    return std::min<std::int32_t>(stroke.pointCount, kMaxStrokePoints);
}

// Points of stroke s, none when the word has no such stroke.
std::int32_t PointsOf(const CurrentWord& word, std::int32_t s) {
    if (s < 0 || s >= StrokesOf(word)) return 0;
    return PointsOf(word.strokes[s]);
}

// One point inside is enough, so a stroke crossing the border counts; a stroke without points
// touches nothing.
bool Touches(const CRect& box, const CurrentWord& word, std::int32_t s) {
    const std::int32_t n = PointsOf(word, s);
    for (std::int32_t j = 0; j < n; ++j) {
        const Point16& p = word.strokes[s].points[j];
        if (PtInRect(box, p.x, p.y)) return true;
    }
    return false;
}

// A single point outside decides against the stroke. Without points the loop finds nothing against
// it and the answer is true, the opposite of Touches.
bool Enclosed(const CRect& box, const CurrentWord& word, std::int32_t s) {
    const std::int32_t n = PointsOf(word, s);
    for (std::int32_t j = 0; j < n; ++j) {
        const Point16& p = word.strokes[s].points[j];
        if (!PtInRect(box, p.x, p.y)) return false;
    }
    return true;
}

// m_nStrokeCount is a public field; keep every loop inside the list's room.
std::int32_t UsedOf(const CWordSegArea& a) {
    if (!a.m_pStrokeList) return 0;
    return std::clamp(a.m_nStrokeCount, 0, a.StrokeCapacity());
}

}  // namespace

std::int32_t CWordSegArea::UsedStrokes() const { return UsedOf(*this); }

CWordSegArea::~CWordSegArea() {
    delete[] m_pStrokeList;
}

bool CWordSegArea::Init(const CurrentWord* word) {
    if (!word) return false;
    // The room is the capped stroke count, so each stroke the loops here visit has a place in the
    // list.
    const std::int32_t room = StrokesOf(*word);
    // A list even for a word without strokes: "initialised, room for none".
    auto* list = new std::int32_t[static_cast<std::size_t>(room)];
    // The new list is filled before the old one is deleted: if the allocation throws, the box
    // still has its former list and counts.
    std::fill(list, list + room, -1);
    delete[] m_pStrokeList;
    m_pStrokeList = list;
    m_nStrokeCapacity = room;
    m_nStrokeCount = 0;
    m_nCharIndex = -1;
    return true;
}

bool CWordSegArea::SetBox(const CRect& r) {
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
    return true;
}

bool CWordSegArea::HasStroke(std::int32_t s) const {
    return FindStroke(s) >= 0;
}

std::int32_t CWordSegArea::FindStroke(std::int32_t s) const {
    const std::int32_t used = UsedOf(*this);
    for (std::int32_t i = 0; i < used; ++i) {
        if (m_pStrokeList[i] == s) return i;
    }
    return -1;
}

bool CWordSegArea::AddStroke(std::int32_t s) {
    // The capacity also bounds the stroke numbers, as a word with 5 strokes has only 0 to 4.
    if (!m_pStrokeList || s < 0 || s >= m_nStrokeCapacity) return false;
    if (HasStroke(s)) return false;
    const std::int32_t used = UsedOf(*this);
    if (used >= m_nStrokeCapacity) return false;
    m_pStrokeList[used] = s;
    m_nStrokeCount = used + 1;
    return true;
}

bool CWordSegArea::RemoveStroke(std::int32_t s) {
    const std::int32_t at = FindStroke(s);
    if (at < 0) return false;
    const std::int32_t used = UsedOf(*this);
    // Closes the gap by moving the later strokes one place down: taking 7 out of 4, 7, 9 leaves 4,
    // 9 and a -1 in the freed place.
    std::copy(m_pStrokeList + at + 1, m_pStrokeList + used, m_pStrokeList + at);
    m_pStrokeList[used - 1] = -1;
    m_nStrokeCount = used - 1;
    return true;
}

// Returns how many strokes were added, or -1 without a word or list, so that 0 can mean that
// nothing new was touched. Strokes already listed stay, even when the rectangle no longer reaches
// them; RemoveStrokesOutside drops those.
std::int32_t CWordSegArea::AddTouchingStrokes(const CurrentWord* word) {
    if (!word || !m_pStrokeList) return -1;
    std::int32_t added = 0;
    const std::int32_t n = StrokesOf(*word);
    for (std::int32_t s = 0; s < n; ++s) {
        if (!HasStroke(s) && Touches(*this, *word, s) && AddStroke(s)) ++added;
    }
    return added;
}

bool CWordSegArea::AddEnclosedStrokes(const CurrentWord* word) {
    if (!word || !m_pStrokeList) return false;
    const std::int32_t n = StrokesOf(*word);
    for (std::int32_t s = 0; s < n; ++s) {
        if (!HasStroke(s) && Enclosed(*this, *word, s)) AddStroke(s);
    }
    return true;
}

std::int32_t CWordSegArea::RemoveStrokesOutside(const CurrentWord* word) {
    if (!word || !m_pStrokeList) return -1;
    const std::int32_t used = UsedOf(*this);
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < used; ++i) {
        const std::int32_t s = m_pStrokeList[i];
        // Compacts in place: kept never passes i, so no stroke is overwritten before it has been
        // read.
        if (Touches(*this, *word, s)) m_pStrokeList[kept++] = s;
    }
    std::fill(m_pStrokeList + kept, m_pStrokeList + used, -1);
    m_nStrokeCount = kept;
    return used - kept;
}

bool CWordSegArea::FitToStrokes(const CurrentWord* word) {
    if (!word || !m_pStrokeList) return false;
    const std::int32_t used = UsedOf(*this);
    // An empty list gives no extent to fit to, so the rectangle stays as it was.
    if (used == 0) return false;
    SetBox(BoxOfStrokes(*word, std::span<const std::int32_t>(m_pStrokeList, static_cast<std::size_t>(used))));
    return true;
}

bool CWordSegArea::MoveNearestEdge(std::int32_t x, std::int32_t y) {
    // 64-bit: a box loaded from a damaged file may hold any 32-bit edges.
    constexpr std::int64_t kFar = 99999999;
    std::int64_t dLeft = kFar, dRight = kFar, dTop = kFar, dBottom = kFar;
    // The top and bottom edges compete only when x lies between the sides, and the sides only when
    // y lies between top and bottom. In a box with left 10, top 10, right 50, bottom 40, the point
    // (12, 20) is 2, 38, 10 and 20 from left, right, top and bottom, so left becomes 12. At (55,
    // 20) only the sides compete, and right moves out to 55.
    if (left < x && x < right) {
        dTop = std::llabs(std::int64_t{y} - top);
        dBottom = std::llabs(std::int64_t{y} - bottom);
    }
    if (top < y && y < bottom) {
        dLeft = std::llabs(std::int64_t{x} - left);
        dRight = std::llabs(std::int64_t{x} - right);
    }
    // Ties go to the earlier edge: left, right, top, bottom.
    if (dLeft <= dRight && dLeft <= dTop && dLeft <= dBottom) {
        left = x;
    } else if (dRight <= dTop && dRight <= dBottom) {
        right = x;
    } else if (dTop <= dBottom) {
        top = y;
    } else {
        bottom = y;
    }
    return true;
}

bool CWordSegArea::SortStrokes() {
    // Only the used part is sorted; the -1 of the unused places would otherwise come to the front.
    if (m_pStrokeList) std::sort(m_pStrokeList, m_pStrokeList + UsedOf(*this));
    return true;
}

bool CWordSegArea::SetStrokes(const std::int32_t* strokes, std::int32_t count) {
    if (!m_pStrokeList || count < 0 || count > m_nStrokeCapacity) return false;
    if (count > 0 && !strokes) return false;
    // Everything is checked before the first write, which is what leaves the old list whole on a
    // refusal. Comparing each stroke with those before it finds duplicates.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t s = strokes[i];
        if (s < 0 || s >= m_nStrokeCapacity) return false;
        for (std::int32_t j = 0; j < i; ++j) {
            if (strokes[j] == s) return false;
        }
    }
    std::copy(strokes, strokes + count, m_pStrokeList);
    std::fill(m_pStrokeList + count, m_pStrokeList + m_nStrokeCapacity, -1);
    m_nStrokeCount = count;
    return true;
}

}  // namespace virko
