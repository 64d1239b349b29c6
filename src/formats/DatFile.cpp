#include "DatFile.h"

#include "ByteReader.h"

namespace virko {

DatFile::Decode DatFile::DecodeRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                      CurrentWord& out) {
    out.Clear();
    if (!buf || offset < 0 || static_cast<std::uint64_t>(offset) >= size) return Decode::OffsetOutside;
    ByteReader r(buf, size, static_cast<std::size_t>(offset));
    auto fail = [&](Decode why) {
        out.Clear();
        return why;
    };

    std::uint8_t len = 0;
    if (!r.u8(len)) return fail(Decode::Truncated);
    if (len > kMaxContentBytes) return fail(Decode::OverCapacity);
    if (!r.bytes(out.content, len)) return fail(Decode::Truncated);
    out.contentLength = len;

    std::uint16_t points = 0, strokes = 0, marks = 0;
    if (!(r.u16(points) && r.u16(strokes) && r.u16(marks))) return fail(Decode::Truncated);
    if (strokes > kMaxStrokes || marks > kMaxMarks) return fail(Decode::OverCapacity);
    out.pointCount = points;
    out.strokeCount = strokes;
    out.markCount = marks;
    for (int k = 0; k < marks; ++k)
        if (!r.u16(out.markPointIndex[k])) return fail(Decode::Truncated);
    for (int k = 0; k < marks; ++k)
        if (!r.u32(out.markDelayMs[k])) return fail(Decode::Truncated);
    for (int s = 0; s < strokes; ++s) {
        Stroke& st = out.strokes[s];
        std::uint16_t n = 0;
        if (!r.u16(n)) return fail(Decode::Truncated);
        if (n > kMaxStrokePoints) return fail(Decode::OverCapacity);
        st.pointCount = n;
        for (int p = 0; p < n; ++p)
            if (!(r.u16(st.points[p].x) && r.u16(st.points[p].y))) return fail(Decode::Truncated);
    }
    return Decode::Ok;
}

DatFile::Decode DatFile::CheckRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                     std::string_view* content) {
    if (!buf || offset < 0 || static_cast<std::uint64_t>(offset) >= size) return Decode::OffsetOutside;
    ByteReader r(buf, size, static_cast<std::size_t>(offset));
    std::uint8_t len = 0;
    if (!r.u8(len)) return Decode::Truncated;
    if (len > kMaxContentBytes) return Decode::OverCapacity;
    const std::size_t contentAt = r.pos();
    if (!r.skip(len)) return Decode::Truncated;
    std::uint16_t points = 0, strokes = 0, marks = 0;
    if (!(r.u16(points) && r.u16(strokes) && r.u16(marks))) return Decode::Truncated;
    if (strokes > kMaxStrokes || marks > kMaxMarks) return Decode::OverCapacity;
    if (!r.skip(6 * std::size_t{marks})) return Decode::Truncated;
    for (int s = 0; s < strokes; ++s) {
        std::uint16_t n = 0;
        if (!r.u16(n)) return Decode::Truncated;
        if (n > kMaxStrokePoints) return Decode::OverCapacity;
        if (!r.skip(4 * std::size_t{n})) return Decode::Truncated;
    }
    if (content) *content = std::string_view(reinterpret_cast<const char*>(buf) + contentAt, len);
    return Decode::Ok;
}

bool DatFile::ReadInk(const std::uint8_t* buf, std::size_t size, std::int64_t offset, RecordInk& out) {
    out = RecordInk{};
    if (!buf || offset < 0 || static_cast<std::uint64_t>(offset) >= size) return false;
    ByteReader r(buf, size, static_cast<std::size_t>(offset));
    std::uint8_t len = 0;
    if (!r.u8(len)) return false;
    const std::size_t contentAt = r.pos();
    if (!r.skip(len)) return false;
    out.content = std::string_view(reinterpret_cast<const char*>(buf) + contentAt, len);
    std::uint16_t marks = 0;
    if (!(r.u16(out.pointCount) && r.u16(out.strokeCount) && r.u16(marks))) return false;
    if (!r.skip(6 * std::size_t{marks})) return false;
    for (int s = 0; s < out.strokeCount; ++s) {
        std::uint16_t n = 0;
        if (!r.u16(n) || r.remaining() / 4 < n) return false;
        auto& stroke = out.strokes.emplace_back(n);
        for (Point16& p : stroke) r.u16(p.x), r.u16(p.y);
    }
    return true;
}

}  // namespace virko
