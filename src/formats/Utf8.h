#pragma once
// Well-formed UTF-8, for text made of bytes that may be anything (file
// names above all): what is not UTF-8 must be told apart before it is
// written where only UTF-8 may stand (JSON, XML).

#include <cstddef>

namespace virko {

// The length of the well-formed UTF-8 sequence at p (n bytes left, n > 0):
// shortest form, no surrogates, nothing past U+10FFFF; 0 when there is none.
inline std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // what the second byte may be
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c == 0xE0)
        len = 3, lo = 0xA0;
    else if (c == 0xED)
        len = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF)
        len = 3;
    else if (c == 0xF0)
        len = 4, lo = 0x90;
    else if (c == 0xF4)
        len = 4, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
    else
        return 0;
    if (n < len || p[1] < lo || p[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return len;
}

}  // namespace virko
