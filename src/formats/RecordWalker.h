#pragma once
// The one walk of a data record: its fields in the order they are stored,
// each bounds-checked, handed to a visitor. Every way of reading a record
// (DatFile) is this walk with a visitor of its own; it lives in a header so
// that the hottest of them, the content peek of a search, runs inline.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ByteReader.h"
#include "Compiler.h"
#include "CurrentWord.h"

namespace virko {

// What the walk of a record came to.
enum class RecordDecode { Ok, OffsetOutside, Truncated, OverCapacity };

// The first field of a record that does not fit the capacities of CurrentWord.
struct CapacityFault {
    enum class Field { None, Content, Strokes, Marks, StrokePoints };
    Field field = Field::None;
    int stroke = -1;  // StrokePoints: the stroke, counted from 0
    int value = 0;    // what the record holds there
};

namespace record_walk {

inline std::uint16_t U16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t U32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// How much of a record's strokes a visitor with kReadsAhead asks for before
// walking them: a word of about a thousand points.
constexpr std::size_t kReadAheadBytes = 4096;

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
inline RecordDecode WalkRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset, bool capped, Visitor& v) {
    using D = RecordDecode;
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
    if constexpr (requires { Visitor::kReadsAhead; }) {
        // Each stroke's count says where the next one lies: walked alone, one
        // wait on the memory per stroke. The counts say how far the strokes
        // reach, so their lines are asked for at once; only a hint.
        const std::size_t reach = 2 * std::size_t{strokes} + 4 * std::size_t{points};
        const std::size_t span = std::min({reach, size - r.pos(), kReadAheadBytes});
        for (std::size_t at = 0; at < span; at += 64) VIRKO_PREFETCH(buf + r.pos() + at);
    }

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
    static constexpr bool kReadsAhead = true;  // it reads only the stroke counts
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

// The content, and no further.
struct PeekVisitor : CheckVisitor {
    bool Content(const std::uint8_t* bytes, std::uint8_t n) {
        CheckVisitor::Content(bytes, n);
        return false;
    }
};

}  // namespace record_walk

}  // namespace virko

