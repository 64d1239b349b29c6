#include "WordRecord.h"

#include <algorithm>

#include "ByteReader.h"

namespace virko {

std::uint16_t WordRecord::CountPoints() const {
    std::size_t n = 0;
    for (const auto& s : strokes) n += s.size();
    return static_cast<std::uint16_t>(n);
}

std::size_t WordRecord::EncodedSize() const {
    std::size_t n = 7 + content.size() + 6 * markPointIndex.size();
    for (const auto& s : strokes) n += 2 + 4 * s.size();
    return n;
}

std::vector<std::uint8_t> WordRecord::Encode() const {
    std::vector<std::uint8_t> out;
    out.reserve(EncodedSize());
    out.push_back(static_cast<std::uint8_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    PutU16(out, pointCount);
    PutU16(out, static_cast<std::uint16_t>(strokes.size()));
    PutU16(out, static_cast<std::uint16_t>(markPointIndex.size()));
    for (std::uint16_t p : markPointIndex) PutU16(out, p);
    for (std::size_t k = 0; k < markPointIndex.size(); ++k)
        PutU32(out, k < markDelayMs.size() ? markDelayMs[k] : 0);
    for (const auto& s : strokes) {
        PutU16(out, static_cast<std::uint16_t>(s.size()));
        for (const Point16& p : s) {
            PutU16(out, p.x);
            PutU16(out, p.y);
        }
    }
    return out;
}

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
