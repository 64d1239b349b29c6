#pragma once
// One decoded word as the interchange formats are written from it, and what
// its writers share: the times of its points, the strokes of a character,
// its text as UTF-8 fit for XML.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CurrentWord.h"
#include "formats/IdxStruct.h"
#include "formats/SgmFile.h"

namespace virko {

struct ExportWord {
    std::string collection;  // the collection's name, UTF-8
    const IdxStruct& index;
    const CurrentWord& word;
    // Stroke lists of the word's boxes, one per character; null when it has none.
    const std::vector<std::vector<std::int32_t>>* groups;
    // The word's boxes as its block holds them (index, box and stroke list
    // each as stored), for the writers that carry them whole; null when it has none.
    const std::vector<SgmCharacter>* boxes = nullptr;
};

// Each point's time in milliseconds from the word's first point, in the
// order the replay walks them: a point with a timing mark is written the
// mark's delay after the mark before it, a point without one takes the time
// of the last mark before it.
std::vector<std::uint64_t> PointTimes(const CurrentWord& word);

// The strokes of character k as its box lists them, each once and only
// those the word has.
std::vector<int> CharacterStrokes(const ExportWord& w, std::size_t k);

namespace interchange {
// Text fit for XML 1.0 from any bytes: markup escaped; control characters
// (which a damaged record may decode to), U+FFFE and U+FFFF, and each byte
// that is not part of well-formed UTF-8 (a file name from another system)
// replaced by U+FFFD.
std::string XmlText(std::string_view utf8);
// The word's text up to its first zero byte, and the text of character k, as UTF-8.
std::string WordText(const CurrentWord& w);
std::string CharacterText(const CurrentWord& w, std::size_t k);
// The strokes in use and the points of a stroke, never past the capacities.
int StrokeCount(const CurrentWord& w);
int PointsOf(const Stroke& s);
// printf of up to three integers onto `out`.
void Append(std::string& out, const char* fmt, long long a, long long b = 0, long long c = 0);
}  // namespace interchange

}  // namespace virko
