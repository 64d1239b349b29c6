#include "DatFile.h"

#include <cstring>

#include "RecordWalker.h"

namespace virko {

namespace {

using record_walk::U16At;
using record_walk::U32At;
using record_walk::WalkRecord;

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
    const Decode r = WalkRecord(buf, size, offset, true, v);
    if (r != Decode::Ok) out.Clear();
    return r;
}

DatFile::Decode DatFile::CheckRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                     std::string_view* content, CapacityFault* fault) {
    record_walk::CheckVisitor v;
    const Decode r = WalkRecord(buf, size, offset, true, v);
    if (r == Decode::Ok && content) *content = std::string_view(reinterpret_cast<const char*>(v.content), v.length);
    if (fault) *fault = v.fault;
    return r;
}

bool DatFile::ReadInk(const std::uint8_t* buf, std::size_t size, std::int64_t offset, RecordInk& out) {
    out = RecordInk{};
    InkVisitor v{out};
    return WalkRecord(buf, size, offset, false, v) == Decode::Ok;
}


}  // namespace virko
