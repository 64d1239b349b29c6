#pragma once
// The box a group of strokes fills: the one rule by which a box is fitted to
// its strokes, whoever fits it (the mouse, a proposal, virkotool segment, the
// demo) and whatever it is for (a box to record, the frame a recogniser scales).

#include <cstdint>
#include <span>
#include <vector>

#include "CRect.h"
#include "CurrentWord.h"
#include "SgmFile.h"

namespace virko {

// From the least x and y of the strokes' points to one past the greatest, so
// that every point lies inside. Strokes without any point give
// (9999999, 9999999, 1, 1), which holds no point. Indices the word has no
// stroke for count as strokes without points.
CRect BoxOfStrokes(const CurrentWord& word, std::span<const std::int32_t> strokes);
// The same over strokes in a record's loose form, as if it were decoded into
// a CurrentWord first: strokes and points beyond its capacities do not count.
CRect BoxOfStrokes(std::span<const std::vector<Point16>> word, std::span<const std::int32_t> strokes);
// Whether a box holds no point at all, as the box of strokes without points.
inline bool HoldsNoPoint(const CRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The segmentation block of a word cut into groups of strokes, one character
// per group in order, each with the box of its strokes.
SgmWord BlockOfGroups(const CurrentWord& word, const std::vector<std::vector<std::int32_t>>& groups);

}  // namespace virko
