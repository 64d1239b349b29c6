#pragma once
// The segmentation index: int32 record count, then 16-byte records.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace virko {

constexpr std::int64_t kSdxHeaderSize = 4;
constexpr std::int64_t kSdxRecordSize = 16;

struct SdxRecord {
    std::int32_t reserved = 0;
    std::int32_t oswNumber = 0;
    std::int32_t ordinal = 0;
    std::int32_t sgmOffset = 0;

    std::vector<std::uint8_t> Encode() const;
};

class SdxFile {
public:
    // Record count at offset 0; false when the file is shorter than 4 bytes.
    static bool ReadCount(std::FILE* f, std::int32_t& count);
    // Record k; false when it does not lie wholly inside the file.
    static bool ReadRecord(std::FILE* f, std::int32_t k, SdxRecord& out);
    static std::int64_t SizeOf(std::FILE* f);
    // Whether a file of `size` bytes holds exactly `count` records.
    static bool Consistent(std::int64_t size, std::int32_t count) {
        return count >= 0 && size == kSdxHeaderSize + kSdxRecordSize * count;
    }
};

}  // namespace virko
