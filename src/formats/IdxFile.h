#pragma once
// The index file: int32 entryCount, then entryCount packed 13-byte entries.

#include <array>
#include <cstdint>
#include <vector>

#include "FileIo.h"
#include "IdxStruct.h"

namespace virko {

class IdxFile {
public:
    enum class Check { Ok, TooShort, NegativeCount, CountBeyondFile };

    // Whether the header can be read and the entries it announces lie inside the buffer.
    static Check Validate(const std::uint8_t* buf, std::size_t size, std::int32_t* entryCount = nullptr);
    // Entry i, read field by field; false when it does not lie wholly inside the buffer.
    static bool ReadEntry(const std::uint8_t* buf, std::size_t size, std::int64_t i, IdxStruct& out);
    // The entry whose kIdxEntrySize bytes start at `at`.
    static IdxStruct EntryAt(const std::uint8_t* at);
    // Entry k of a run of entries read one after another (IdxEntriesBytes of them).
    static IdxStruct EntryInRun(const std::uint8_t* run, std::int64_t k) {
        return EntryAt(run + IdxEntriesBytes(k));
    }
    // The bytes of one entry.
    static std::array<std::uint8_t, kIdxEntrySize> EntryBytes(const IdxStruct& e);
    // The count an open index file starts with; false when it is too short to hold one.
    static bool ReadCount(const CFile& f, std::int32_t& count);
    static void StoreEntry(std::uint8_t* at, const IdxStruct& e);
    // The 4 bytes of a count, as an index file (and an SDX file) starts.
    static std::vector<std::uint8_t> CountBytes(std::int32_t count);
    // Sets or clears the deleted bit of entry i, the rest of its state byte as it is.
    static void SetDeleted(std::uint8_t* buf, std::int64_t i, bool deleted);
    // Points entry i at the record at `datOffset`.
    static void SetDatOffset(std::uint8_t* buf, std::int64_t i, std::int32_t datOffset);
    // Inserts `entry` at position p of a whole index of `count` entries: the
    // later entries move on one place with their idxNumbers raised by 1, the
    // count by 1.
    static void InsertEntry(std::vector<std::uint8_t>& idx, std::int32_t count, std::int32_t p, const IdxStruct& entry);
    static std::vector<std::uint8_t> Serialize(const std::vector<IdxStruct>& entries);
    // State byte of a newly added entry: the OSW range code in bits 1-3, never deleted.
    static std::uint8_t StateForOswNumber(std::int32_t oswNumber);
};

}  // namespace virko
