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
// Where entry i's fields lie in the index file, for what names a byte offset.
constexpr std::int64_t IdxStateAt(std::int64_t i) { return IdxEntryAt(i) + static_cast<std::int64_t>(kIdxStateAt); }
constexpr std::int64_t IdxNumberAt(std::int64_t i) { return IdxEntryAt(i) + static_cast<std::int64_t>(kIdxNumberAt); }
constexpr std::int64_t IdxDatOffsetAt(std::int64_t i) {
    return IdxEntryAt(i) + static_cast<std::int64_t>(kIdxDatOffsetAt);
}
// The whole entries an index file of `size` bytes holds after its header, counted or not.
constexpr std::int64_t IdxEntriesFitting(std::int64_t size) {
    return size >= static_cast<std::int64_t>(kIdxHeaderSize)
               ? (size - static_cast<std::int64_t>(kIdxHeaderSize)) / static_cast<std::int64_t>(kIdxEntrySize)
               : 0;
}
// The bytes of `n` entries one after another.
constexpr std::size_t IdxEntriesBytes(std::int64_t n) { return static_cast<std::size_t>(n) * kIdxEntrySize; }

struct IdxStruct {
    std::uint8_t state = 0;
    std::int32_t oswNumber = 0;
    std::int32_t idxNumber = 0;
    std::int32_t datOffset = 0;
};

}  // namespace virko
