#include "DatFile.h"

#include <cstring>

#include "ByteReader.h"

namespace virko {

namespace {

std::uint16_t U16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The walk of one record, field by field in the order they are stored. The
// visitor hears of each part once it lies wholly inside the buffer; a part
// that returns false ends the walk there (Ok). With `capped` a count beyond
// the capacities of CurrentWord ends it as OverCapacity, told to Over first.
//
//   bool Content(const std::uint8_t* bytes, std::uint8_t length)
//   bool Counts(std::uint16_t points, std::uint16_t strokes, std::uint16_t marks)
//   void Marks(const std::uint8_t* pointIndices, const std::uint8_t* delays, std::uint16_t marks)
//   void Stroke(int s, std::uint16_t points, const std::uint8_t* xy)
//   void Over(const CapacityFault& fault)
template <class Visitor>
DatFile::Decode Walk(const std::uint8_t* buf, std::size_t size, std::int64_t offset, bool capped, Visitor& v) {
    using D = DatFile::Decode;
    using F = CapacityFault::Field;
    if (!buf || offset < 0 || static_cast<std::uint64_t>(offset) >= size) return D::OffsetOutside;
    ByteReader r(buf, size, static_cast<std::size_t>(offset));
    std::uint8_t len = 0;
    if (!r.u8(len)) return D::Truncated;
    if (capped && len > kMaxContentBytes) {
        v.Over({F::Content, -1, len});
        return D::OverCapacity;
    }
    const std::uint8_t* content = buf + r.pos();
    if (!r.skip(len)) return D::Truncated;
    if (!v.Content(content, len)) return D::Ok;

    std::uint16_t points = 0, strokes = 0, marks = 0;
    if (!(r.u16(points) && r.u16(strokes) && r.u16(marks))) return D::Truncated;
    if (capped && strokes > kMaxStrokes) {
        v.Over({F::Strokes, -1, strokes});
        return D::OverCapacity;
    }
    if (capped && marks > kMaxMarks) {
        v.Over({F::Marks, -1, marks});
        return D::OverCapacity;
    }
    if (!v.Counts(points, strokes, marks)) return D::Ok;
    const std::uint8_t* indices = buf + r.pos();
    if (!r.skip(2 * std::size_t{marks})) return D::Truncated;
    const std::uint8_t* delays = buf + r.pos();
    if (!r.skip(4 * std::size_t{marks})) return D::Truncated;
    v.Marks(indices, delays, marks);

    for (int s = 0; s < strokes; ++s) {
        std::uint16_t n = 0;
        if (!r.u16(n)) return D::Truncated;
        if (capped && n > kMaxStrokePoints) {
            v.Over({F::StrokePoints, s, n});
            return D::OverCapacity;
        }
        const std::uint8_t* xy = buf + r.pos();
        if (!r.skip(4 * std::size_t{n})) return D::Truncated;
        v.Stroke(s, n, xy);
    }
    return D::Ok;
}

// Reads nothing out: what the walk itself finds.
struct CheckVisitor {
    const std::uint8_t* content = nullptr;
    std::uint8_t length = 0;
    CapacityFault fault;
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        content = bytes;
        length = n;
        return true;
    }
    bool Counts(std::uint16_t, std::uint16_t, std::uint16_t) { return true; }
    void Marks(const std::uint8_t*, const std::uint8_t*, std::uint16_t) {}
    void Stroke(int, std::uint16_t, const std::uint8_t*) {}
    void Over(const CapacityFault& f) { fault = f; }
};

struct PeekVisitor : CheckVisitor {
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        CheckVisitor::Content(bytes, n);
        return false;
    }
};

struct DecodeVisitor {
    CurrentWord& out;
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        std::memcpy(out.content, bytes, n);
        out.contentLength = n;
        return true;
    }
    bool Counts(std::uint16_t points, std::uint16_t strokes, std::uint16_t marks) {
        out.pointCount = points;
        out.strokeCount = strokes;
        out.markCount = marks;
        return true;
    }
    void Marks(const std::uint8_t* indices, const std::uint8_t* delays, std::uint16_t marks) {
        for (int k = 0; k < marks; ++k) {
            out.markPointIndex[k] = U16At(indices + 2 * k);
            out.markDelayMs[k] = U32At(delays + 4 * k);
        }
    }
    void Stroke(int s, std::uint16_t n, const std::uint8_t* xy) {
        virko::Stroke& st = out.strokes[s];
        st.pointCount = n;
        for (int p = 0; p < n; ++p) st.points[p] = {U16At(xy + 4 * p), U16At(xy + 4 * p + 2)};
    }
    void Over(const CapacityFault&) {}
};

struct InkVisitor {
    RecordInk& out;
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        out.content = std::string_view(reinterpret_cast<const char*>(bytes), n);
        return true;
    }
    bool Counts(std::uint16_t points, std::uint16_t strokes, std::uint16_t) {
        out.pointCount = points;
        out.strokeCount = strokes;
        return true;
    }
    void Marks(const std::uint8_t*, const std::uint8_t*, std::uint16_t) {}
    void Stroke(int, std::uint16_t n, const std::uint8_t* xy) {
        auto& stroke = out.strokes.emplace_back(n);
        for (int p = 0; p < n; ++p) stroke[static_cast<std::size_t>(p)] = {U16At(xy + 4 * p), U16At(xy + 4 * p + 2)};
    }
    void Over(const CapacityFault&) {}
};

}  // namespace

DatFile::Decode DatFile::DecodeRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                      CurrentWord& out) {
    out.Clear();
    DecodeVisitor v{out};
    const Decode r = Walk(buf, size, offset, true, v);
    if (r != Decode::Ok) out.Clear();
    return r;
}

DatFile::Decode DatFile::CheckRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                     std::string_view* content, CapacityFault* fault) {
    CheckVisitor v;
    const Decode r = Walk(buf, size, offset, true, v);
    if (r == Decode::Ok && content) *content = std::string_view(reinterpret_cast<const char*>(v.content), v.length);
    if (fault) *fault = v.fault;
    return r;
}

bool DatFile::ReadInk(const std::uint8_t* buf, std::size_t size, std::int64_t offset, RecordInk& out) {
    out = RecordInk{};
    InkVisitor v{out};
    return Walk(buf, size, offset, false, v) == Decode::Ok;
}

std::optional<std::string_view> DatFile::PeekContent(const std::uint8_t* buf, std::size_t size, std::int64_t offset) {
    PeekVisitor v;
    if (Walk(buf, size, offset, true, v) != Decode::Ok || !v.content) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(v.content), v.length);
}

}  // namespace virko
