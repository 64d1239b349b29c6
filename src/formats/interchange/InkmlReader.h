#pragma once
// The words of an InkML document: ours, and the field's layouts (a
// traceGroup wrapping the character groups or flat groups, truth or text
// annotations, traces referred to by xml:id or id, X Y with or without T).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/interchange/ImportedWord.h"

namespace virko {

// Appends the words of the document `bytes` (read from `source`, named in
// every message) to `out`. An error is a sentence naming the source and the
// place (line and column) and the reason; nothing is appended then.
std::optional<std::string> ReadInkml(std::string_view bytes, const std::string& source,
                                     std::vector<ImportedWord>& out);

}  // namespace virko
