#pragma once
// The box of one character: a rectangle in the word's pixels, the character it
// stands for and the strokes that belong to it.

#include <cstdint>

#include "formats/CRect.h"
#include "formats/CurrentWord.h"

namespace virko {

class CWordSegArea : public CRect {
public:
    CWordSegArea() = default;
    virtual ~CWordSegArea();
    CWordSegArea(const CWordSegArea&) = delete;
    CWordSegArea& operator=(const CWordSegArea&) = delete;

    bool Init(const CurrentWord* word);
    bool SetBox(const CRect& r);
    bool HasStroke(std::int32_t s) const;
    std::int32_t FindStroke(std::int32_t s) const;
    bool AddStroke(std::int32_t s);
    // Takes s out of the list, the others keeping their order; false when it is not listed.
    bool RemoveStroke(std::int32_t s);
    std::int32_t AddTouchingStrokes(const CurrentWord* word);
    bool AddEnclosedStrokes(const CurrentWord* word);
    std::int32_t RemoveStrokesOutside(const CurrentWord* word);
    bool FitToStrokes(const CurrentWord* word);
    bool MoveNearestEdge(std::int32_t x, std::int32_t y);
    bool SortStrokes();

    // Room of the stroke list (the strokeCount of the word it was last initialised for).
    std::int32_t StrokeCapacity() const { return m_nStrokeCapacity; }
    // How many entries of the list are in use: m_nStrokeCount, but never more than the list holds.
    std::int32_t UsedStrokes() const;
    // Replaces the list with `count` strokes; false (and no change) when they do not fit the room.
    bool SetStrokes(const std::int32_t* strokes, std::int32_t count);

    std::int32_t m_nCharIndex = -1;
    std::int32_t m_nStrokeCount = 0;
    std::int32_t* m_pStrokeList = nullptr;  // owned; m_nStrokeCapacity places, unused ones -1
    std::uint16_t m_wCharCode = 0;

private:
    std::int32_t m_nStrokeCapacity = 0;
};

}  // namespace virko
