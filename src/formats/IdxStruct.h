#pragma once
// One 13-byte index entry, and where everything of an index file lies.

#include <cstddef>
#include <cstdint>

namespace virko {

// int32 entryCount, then the entries.
constexpr std::size_t kIdxHeaderSize = 4;
constexpr std::size_t kIdxEntrySize = 13;
// The fields of an entry, from its first byte.
constexpr std::size_t kIdxStateAt = 0;      // uint8
constexpr std::size_t kIdxOswNumberAt = 1;  // int32
constexpr std::size_t kIdxNumberAt = 5;     // int32
constexpr std::size_t kIdxDatOffsetAt = 9;  // int32

constexpr std::uint8_t kStateDeleted = 0x01;

// Where entry i starts in the index file.
constexpr std::int64_t IdxEntryAt(std::int64_t i) {
    return static_cast<std::int64_t>(kIdxHeaderSize) + static_cast<std::int64_t>(kIdxEntrySize) * i;
}

struct IdxStruct {
    std::uint8_t state = 0;
    std::int32_t oswNumber = 0;
    std::int32_t idxNumber = 0;
    std::int32_t datOffset = 0;
};

}  // namespace virko
