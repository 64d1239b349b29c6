/*
 * Lays a word out as one run of little-endian bytes, and builds such a record from a CurrentWord.
 * Encode calls EncodeInto, which sizes the buffer with EncodedSize and has EncodeTo fill it
 * through a moving pointer without bounds checks, so those two must agree on each field's width.
 * The point count written is the pointCount field, not the result of CountPoints.
 */
#include "WordRecord.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>


namespace virko {

// The sum is cut to 16 bits, so 65537 points give 1.
std::uint16_t WordRecord::CountPoints() const {
    std::size_t n = 0;
    for (const auto& s : strokes) n += s.size();
    return static_cast<std::uint16_t>(n);
}

std::size_t WordRecord::EncodedSize() const {
    // 7 is the length byte and three 16-bit counts; 6 is a mark's index and delay. Two content
    // bytes, one mark and one stroke of 3 points take 7 + 2 + 6 + 2 + 12 = 29.
    std::size_t n = 7 + content.size() + 6 * markPointIndex.size();
    for (const auto& s : strokes) n += 2 + 4 * s.size();
    return n;
}

namespace {

// On a little-endian machine marks and points are stored as they lie in memory.
constexpr bool kStoredAsInMemory = std::endian::native == std::endian::little && sizeof(Point16) == 4 &&
                                   offsetof(Point16, y) == 2;

// Low byte first: 0x1234 is stored as 34 12.
std::uint8_t* Store16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    return at + 2;
}

std::uint8_t* Store32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    return at + 4;
}

}  // namespace

std::vector<std::uint8_t> WordRecord::Encode() const {
    std::vector<std::uint8_t> out;
    EncodeInto(out);
    return out;
}

void WordRecord::EncodeInto(std::vector<std::uint8_t>& out) const {
    out.resize(EncodedSize());
    EncodeTo(out.data());
}

void WordRecord::EncodeTo(std::uint8_t* at) const {
    *at++ = static_cast<std::uint8_t>(content.size());
    if (!content.empty()) at = std::copy(content.begin(), content.end(), at);
    at = Store16(at, pointCount);
    at = Store16(at, static_cast<std::uint16_t>(strokes.size()));
    at = Store16(at, static_cast<std::uint16_t>(markPointIndex.size()));
    const std::size_t marks = markPointIndex.size();
    if constexpr (kStoredAsInMemory) {
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (marks) std::memcpy(at, markPointIndex.data(), 2 * marks);
        at += 2 * marks;
        // Each mark takes 4 bytes here whatever the delay list's length: 3 marks with 2 delays
        // copy 8 bytes and zero 4, and surplus delays are left out.
        const std::size_t delays = std::min(marks, markDelayMs.size());
        if (delays) std::memcpy(at, markDelayMs.data(), 4 * delays);
        at += 4 * delays;
        if (marks > delays) std::memset(at, 0, 4 * (marks - delays));
        at += 4 * (marks - delays);
    } else {
        for (std::uint16_t p : markPointIndex) at = Store16(at, p);
        for (std::size_t k = 0; k < marks; ++k) at = Store32(at, k < markDelayMs.size() ? markDelayMs[k] : 0);
    }
    for (const auto& s : strokes) {
        at = Store16(at, static_cast<std::uint16_t>(s.size()));
        if constexpr (kStoredAsInMemory) {
            if (!s.empty()) std::memcpy(at, s.data(), 4 * s.size());
            at += 4 * s.size();
        } else {
            for (const Point16& p : s) at = Store16(Store16(at, p.x), p.y);
        }
    }
}

// Each count is limited to its array's capacity, so one stored too large cannot read past the
// array. pointCount is copied as it stands and may then differ from the sum over the strokes.
WordRecord WordRecord::FromCurrentWord(const CurrentWord& w) {
    WordRecord r;
    const int len = std::min<int>(w.contentLength, kMaxContentBytes);
    r.content.assign(w.content, w.content + len);
    r.pointCount = w.pointCount;
    const int marks = std::min<int>(w.markCount, kMaxMarks);
    r.markPointIndex.assign(w.markPointIndex, w.markPointIndex + marks);
    r.markDelayMs.assign(w.markDelayMs, w.markDelayMs + marks);
    const int strokes = std::min<int>(w.strokeCount, kMaxStrokes);
    for (int s = 0; s < strokes; ++s) {
        const int n = std::min<int>(w.strokes[s].pointCount, kMaxStrokePoints);
        r.strokes.emplace_back(w.strokes[s].points, w.strokes[s].points + n);
    }
    return r;
}

}  // namespace virko
