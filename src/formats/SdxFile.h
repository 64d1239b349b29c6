#pragma once
// The segmentation index: int32 record count, then 16-byte records. The count
// is the commit point of a save: a record counts only once the count says so.

#include <cstdint>
#include <vector>

#include "FileIo.h"
#include "ReadWindow.h"

namespace virko {

struct SgmWord;

constexpr std::int64_t kSdxHeaderSize = 4;
constexpr std::int64_t kSdxRecordSize = 16;
// The fields of a record, from its first byte (reserved at 0).
constexpr std::int64_t kSdxOswNumberAt = 4;
constexpr std::int64_t kSdxOrdinalAt = 8;
constexpr std::int64_t kSdxSgmOffsetAt = 12;

// Where record k starts, and where its fields lie.
constexpr std::int64_t SdxRecordAt(std::int64_t k) { return kSdxHeaderSize + kSdxRecordSize * k; }
constexpr std::int64_t SdxOswNumberAt(std::int64_t k) { return SdxRecordAt(k) + kSdxOswNumberAt; }
constexpr std::int64_t SdxOrdinalAt(std::int64_t k) { return SdxRecordAt(k) + kSdxOrdinalAt; }
constexpr std::int64_t SdxSgmOffsetAt(std::int64_t k) { return SdxRecordAt(k) + kSdxSgmOffsetAt; }

struct SdxRecord {
    std::int32_t reserved = 0;
    std::int32_t oswNumber = 0;
    std::int32_t ordinal = 0;
    std::int32_t sgmOffset = 0;

    std::vector<std::uint8_t> Encode() const;
};

// What an SDX file holds, as far as its count and its length tell.
struct SdxState {
    std::int64_t size = -1;  // -1 when it cannot be told
    bool countRead = false;  // it is long enough to hold a count
    std::int32_t count = 0;

    // Where the counted records end.
    std::int64_t Committed() const { return kSdxHeaderSize + kSdxRecordSize * count; }
    // Whole records after the header, counted or not.
    std::int64_t Present() const { return size >= kSdxHeaderSize ? (size - kSdxHeaderSize) / kSdxRecordSize : 0; }
    bool Empty() const { return size == 0; }
    // Every record the count names is there (a tail after them may be).
    bool Whole() const { return countRead && count >= 0 && size >= Committed(); }
    // Bytes after the counted records: a save that was cut short.
    bool HasTail() const { return Whole() && size > Committed(); }
};

class SdxFile {
public:
    static SdxState Probe(const CFile& f);
    // Record count at offset 0; false when the file is shorter than 4 bytes.
    static bool ReadCount(const CFile& f, std::int32_t& count);
    // Record k; false when it does not lie wholly inside the file.
    static bool ReadRecord(const CFile& f, std::int32_t k, SdxRecord& out);
    // Record k through a window on the file; false when it cannot be read whole.
    static bool ReadRecord(CReadWindow& window, std::int64_t k, SdxRecord& out);
    // The record whose kSdxRecordSize bytes start at `at`.
    static SdxRecord RecordAt(const std::uint8_t* at);
    // The 4 bytes of an index without records.
    static bool WriteEmpty(CFile& sdx);

    // The count a whole SDX file in memory starts with; -1 when it is too short.
    static std::int32_t CountOf(const std::vector<std::uint8_t>& sdx);
    // Edits of a whole SDX file of `count` records in memory, for a rewrite.
    // A record for a word inserted at position p: the records from p on move
    // one place on, their ordinals raised by 1 and their SGM offsets as they
    // were; the count is raised by 1.
    static void InsertRecord(std::vector<std::uint8_t>& sdx, std::int32_t count, std::int32_t p, const SdxRecord& rec);
    // Points record k at another block.
    static void SetSgmOffset(std::vector<std::uint8_t>& sdx, std::int32_t k, std::int32_t sgmOffset);
    // The writes that record one more word as record `count` of an SDX file
    // in place, its block at `sgmOffset`: the record's bytes at `recordAt`
    // and the new count at `countAt`.
    struct Appended {
        std::int64_t recordAt = 0;
        std::vector<std::uint8_t> record;
        std::int64_t countAt = 0;
        std::vector<std::uint8_t> count;
    };
    static Appended AppendedRecord(std::int32_t count, std::int32_t oswNumber, std::int32_t sgmOffset);
};

}  // namespace virko
