#pragma once
// An SVG picture of one word, its strokes as polylines (a dot as a circle).

#include <string>

#include "formats/interchange/ExportWord.h"

namespace virko {

std::string SvgPicture(const ExportWord& w);

}  // namespace virko
