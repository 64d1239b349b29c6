/*
 * Finds a source text's English by binary search, which relies on the table being sorted in the
 * byte order strcmp uses.
 */
#include "TextTable.h"

#include <algorithm>
#include <cstring>

namespace virko::tool {

const char* EnglishText(const char* source) {
    const TextPair* end = kEnglishTexts + kEnglishTextCount;
    const TextPair* it = std::lower_bound(kEnglishTexts, end, source, [](const TextPair& p, const char* s) {
        return std::strcmp(p.source, s) < 0;
    });
    return it != end && std::strcmp(it->source, source) == 0 ? it->english : nullptr;
}

}  // namespace virko::tool
