#pragma once
// The data file: word records back to back, found through the index entries'
// offsets. One walker (RecordWalker.h) reads a record's fields in their
// order, bounds-checked; every way of reading a record below is that walker
// with another visitor.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "CurrentWord.h"
#include "RecordWalker.h"

namespace virko {

// A stroke of a record where it lies in the data buffer.
struct InkStroke {
    std::uint16_t pointCount = 0;
    const std::uint8_t* xy = nullptr;  // pointCount (x, y), little-endian uint16 each
    Point16 PointOf(int p) const {
        const std::uint8_t* at = xy + 4 * static_cast<std::size_t>(p);
        return {record_walk::U16At(at), record_walk::U16At(at + 2)};
    }
};

// What a picture of a record needs, read straight from the data buffer: its
// strokes point into it, so that drawing a page copies no points.
struct RecordInk {
    std::string_view content;  // inside the buffer
    std::uint16_t pointCount = 0;
    std::uint16_t strokeCount = 0;
    std::vector<InkStroke> strokes;
};

// Where the fields of a record lie in the buffer it was read from, for
// readers that judge a record where it lies instead of decoding it: what a
// CurrentWord decoded from it would hold, in the record's own byte order.
struct RecordLayout {
    const std::uint8_t* start = nullptr;    // the record's first byte
    const std::uint8_t* content = nullptr;  // contentLength bytes
    std::uint8_t contentLength = 0;
    std::uint16_t pointCount = 0;  // as the record states it
    std::uint16_t strokeCount = 0;
    std::uint16_t markCount = 0;
    const std::uint8_t* markPointIndices = nullptr;  // markCount little-endian uint16
    const std::uint8_t* markDelays = nullptr;        // markCount little-endian uint32
    struct StrokeAt {
        std::uint16_t pointCount = 0;
        const std::uint8_t* xy = nullptr;  // pointCount (x, y), little-endian uint16 each
    };
    StrokeAt strokes[kMaxStrokes];  // the first strokeCount of them: the rest are not this record's

    std::uint16_t MarkPointIndex(std::size_t k) const { return record_walk::U16At(markPointIndices + 2 * k); }
    std::uint32_t MarkDelay(std::size_t k) const { return record_walk::U32At(markDelays + 4 * k); }
    // Where the fields lie from the record's first byte, for what names an offset.
    std::int64_t ContentAt() const { return content - start; }
    std::int64_t PointCountAt() const { return content + contentLength - start; }
    std::int64_t MarkPointIndexAt(std::size_t k) const {
        return markPointIndices + 2 * static_cast<std::ptrdiff_t>(k) - start;
    }
    // Whether the marks' point indices rise strictly and all lie below
    // `total`, as those of nearly every word do; quick, for a check of many.
    bool MarksRiseBelow(std::int64_t total) const;
    Point16 PointOf(int s, int p) const {
        const std::uint8_t* at = strokes[s].xy + 4 * static_cast<std::size_t>(p);
        return {record_walk::U16At(at), record_walk::U16At(at + 2)};
    }
};

class DatFile {
public:
    using Decode = RecordDecode;

    // Decodes the record at `offset` into `out`, which is zeroed first. On any
    // failure `out` is left all zero and nothing outside the buffer is read.
    static Decode DecodeRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset, CurrentWord& out);
    // The same for a word that only this function and DecodeRecord have
    // written since it was all zero: only what the word before used is
    // zeroed, not the whole word, and `out` ends exactly as DecodeRecord
    // leaves it. For readers that decode one word after another into one
    // CurrentWord.
    static Decode DecodeRecordReusing(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                      CurrentWord& out);
    // Where the fields of the record at `offset` lie: the same checks as
    // DecodeRecord, and on any failure a layout of nothing. The layout points
    // into `buf`.
    static Decode LayOut(const std::uint8_t* buf, std::size_t size, std::int64_t offset, RecordLayout& out);
    // What DecodeRecord would say of the record at `offset`, without decoding
    // it: the same checks, its content bytes (inside `buf`) when it is Ok, and
    // which field is beyond the capacities when it is OverCapacity.
    static Decode CheckRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                              std::string_view* content = nullptr, CapacityFault* fault = nullptr);
    // The text, counts and strokes of the record at `offset`, without the
    // capacities of CurrentWord. False when the record is cut short; what was
    // read before stays in `out`. `out` keeps the room its strokes had.
    static bool ReadInk(const std::uint8_t* buf, std::size_t size, std::int64_t offset, RecordInk& out);
    // The content bytes of the record at `offset` (inside `buf`), read no
    // further: nothing when its length is beyond the capacity or the bytes
    // are not all there.
    static std::optional<std::string_view> PeekContent(const std::uint8_t* buf, std::size_t size, std::int64_t offset) {
        record_walk::PeekVisitor v;
        if (record_walk::WalkRecord(buf, size, offset, true, v) != Decode::Ok || !v.content) return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(v.content), v.length);
    }
};

}  // namespace virko
