#pragma once
// The English of the application's "Messages" texts, made at build time from
// the same translation file the application loads, sorted by source bytes.

#include <cstddef>

namespace virko::tool {

struct TextPair {
    const char* source;
    const char* english;
};

extern const TextPair kEnglishTexts[];
extern const std::size_t kEnglishTextCount;

// The English of `source`, or null when the table has none.
const char* EnglishText(const char* source);

}  // namespace virko::tool
