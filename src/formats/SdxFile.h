#pragma once
// The segmentation index: int32 record count, then 16-byte records. The count
// is the commit point of a save: a record counts only once the count says so.

#include <cstdint>
#include <vector>

#include "FileIo.h"

namespace virko {

struct SgmWord;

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
    static bool ReadCount(const CFile& f, std::int32_t& count);
    // Record k; false when it does not lie wholly inside the file.
    static bool ReadRecord(const CFile& f, std::int32_t k, SdxRecord& out);
    // Whether a file of `size` bytes holds exactly `count` records.
    static bool Consistent(std::int64_t size, std::int32_t count) {
        return count >= 0 && size == kSdxHeaderSize + kSdxRecordSize * count;
    }
    // The 4 bytes of an index without records.
    static bool WriteEmpty(CFile& sdx);
    // Records one word as record `count`: its block at the end of the SGM file
    // first, then the record, then the new count. A failure part way leaves
    // the committed records as they were.
    static bool AppendWord(CFile& sdx, CFile& sgm, std::int32_t count, std::int32_t oswNumber, const SgmWord& word);
};

}  // namespace virko
