#pragma once
// An InkML document of one word: its traces with their times, one trace group
// per segmented character.

#include <string>

#include "formats/interchange/ExportWord.h"

namespace virko {

std::string InkmlDocument(const ExportWord& w);

}  // namespace virko
