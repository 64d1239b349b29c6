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

// What a picture of a record needs, read straight from the data buffer.
struct RecordInk {
    std::string_view content;  // inside the buffer
    std::uint16_t pointCount = 0;
    std::uint16_t strokeCount = 0;
    std::vector<std::vector<Point16>> strokes;
};

class DatFile {
public:
    using Decode = RecordDecode;

    // Decodes the record at `offset` into `out`, which is zeroed first. On any
    // failure `out` is left all zero and nothing outside the buffer is read.
    static Decode DecodeRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset, CurrentWord& out);
    // What DecodeRecord would say of the record at `offset`, without decoding
    // it: the same checks, its content bytes (inside `buf`) when it is Ok, and
    // which field is beyond the capacities when it is OverCapacity.
    static Decode CheckRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                              std::string_view* content = nullptr, CapacityFault* fault = nullptr);
    // The text, counts and strokes of the record at `offset`, without the
    // capacities of CurrentWord. False when the record is cut short; what was
    // read before stays in `out`.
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
