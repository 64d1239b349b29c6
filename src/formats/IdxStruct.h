#pragma once
// One 13-byte index entry.

#include <cstddef>
#include <cstdint>

namespace virko {

constexpr std::size_t kIdxHeaderSize = 4;
constexpr std::size_t kIdxEntrySize = 13;
constexpr std::uint8_t kStateDeleted = 0x01;

struct IdxStruct {
    std::uint8_t state = 0;
    std::int32_t oswNumber = 0;
    std::int32_t idxNumber = 0;
    std::int32_t datOffset = 0;
};

}  // namespace virko
