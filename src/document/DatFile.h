#pragma once
// The data file: word records back to back, found through the index entries' offsets.

#include <cstdint>
#include <string_view>

#include "CurrentWord.h"

namespace virko {

class DatFile {
public:
    enum class Decode { Ok, OffsetOutside, Truncated, OverCapacity };

    // Decodes the record at `offset` into `out`, which is zeroed first. On any
    // failure `out` is left all zero and nothing outside the buffer is read.
    static Decode DecodeRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset, CurrentWord& out);
    // What DecodeRecord would say of the record at `offset`, without decoding
    // it: the same checks, and its content bytes (inside `buf`) when it is Ok.
    static Decode CheckRecord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                              std::string_view* content = nullptr);
};

}  // namespace virko
