/*
 * Decodes, checks and edits index entries directly in byte buffers that the caller owns, keeping
 * no state between calls. Reading goes through ByteReader one field at a time, and writing in
 * place goes through StoreEntry or StoreI32 at the offsets IdxStruct.h fixes. Validate and
 * ReadEntry compare against the buffer size, while the calls that edit or insert take the position
 * as given, so it must be known to lie inside the index beforehand.
 */
#include "IdxFile.h"

#include <cstdint>

#include "ByteReader.h"

namespace virko {

IdxFile::Check IdxFile::Validate(const std::uint8_t* buf, std::size_t size, std::int32_t* entryCount) {
    ByteReader r(buf, size);
    std::int32_t n = 0;
    if (!r.i32(n)) return Check::TooShort;
    // Stored before the checks below, so the caller gets the count even when they reject it;
    // ReadCount relies on this.
    if (entryCount) *entryCount = n;
    if (n < 0) return Check::NegativeCount;
    // The subtraction cannot wrap, since four bytes were just read. A count of 2 needs 26 bytes
    // after the header: size 30 passes, 29 does not, and extra bytes at the end are accepted.
    if (static_cast<std::uint64_t>(n) * kIdxEntrySize > size - kIdxHeaderSize) return Check::CountBeyondFile;
    return Check::Ok;
}

bool IdxFile::ReadEntry(const std::uint8_t* buf, std::size_t size, std::int64_t i, IdxStruct& out) {
    if (!buf || i < 0) return false;
    // Keeps 4 + 13 * i within int64 before IdxEntryAt computes it.
    if (i > (INT64_MAX - static_cast<std::int64_t>(kIdxHeaderSize)) / static_cast<std::int64_t>(kIdxEntrySize)) return false;
    const auto at = static_cast<std::uint64_t>(IdxEntryAt(i));
    if (at > size || size - at < kIdxEntrySize) return false;
    out = EntryAt(buf + at);
    return true;
}

IdxStruct IdxFile::EntryAt(const std::uint8_t* at) {
    ByteReader r(at, kIdxEntrySize);
    IdxStruct e;
    r.u8(e.state), r.i32(e.oswNumber), r.i32(e.idxNumber), r.i32(e.datOffset);
    return e;
}

std::array<std::uint8_t, kIdxEntrySize> IdxFile::EntryBytes(const IdxStruct& e) {
    std::array<std::uint8_t, kIdxEntrySize> out{};
    StoreEntry(out.data(), e);
    return out;
}

bool IdxFile::ReadCount(const CFile& f, std::int32_t& count) {
    std::uint8_t head[kIdxHeaderSize];
    if (f.Size() < static_cast<std::int64_t>(kIdxHeaderSize) || !f.ReadAt(0, head, kIdxHeaderSize)) return false;
    // Given the header alone, any positive count yields CountBeyondFile, so the result is ignored;
    // a negative count is passed on too.
    Validate(head, kIdxHeaderSize, &count);
    return true;
}

void IdxFile::StoreEntry(std::uint8_t* at, const IdxStruct& e) {
    at[kIdxStateAt] = e.state;
    StoreI32(at + kIdxOswNumberAt, e.oswNumber);
    StoreI32(at + kIdxNumberAt, e.idxNumber);
    StoreI32(at + kIdxDatOffsetAt, e.datOffset);
}

std::vector<std::uint8_t> IdxFile::CountBytes(std::int32_t count) {
    std::vector<std::uint8_t> out;
    PutI32(out, count);
    return out;
}

void IdxFile::SetDeleted(std::uint8_t* buf, std::int64_t i, bool deleted) {
    std::uint8_t& state = buf[static_cast<std::size_t>(IdxEntryAt(i)) + kIdxStateAt];
    state = deleted ? static_cast<std::uint8_t>(state | kStateDeleted)
                    : static_cast<std::uint8_t>(state & ~kStateDeleted);
}

void IdxFile::SetDatOffset(std::uint8_t* buf, std::int64_t i, std::int32_t datOffset) {
    StoreI32(buf + static_cast<std::size_t>(IdxEntryAt(i)) + kIdxDatOffsetAt, datOffset);
}

void IdxFile::InsertEntry(std::vector<std::uint8_t>& idx, std::int32_t count, std::int32_t p, const IdxStruct& entry) {
    std::uint8_t bytes[kIdxEntrySize];
    StoreEntry(bytes, entry);
    const auto at = static_cast<std::ptrdiff_t>(IdxEntryAt(p));
    idx.insert(idx.begin() + at, bytes, bytes + kIdxEntrySize);
    StoreI32(idx.data(), count + 1);
    // The old entries p to count - 1 now sit at p + 1 to count. With count 3 and p 1, entries 2
    // and 3 are raised, while the new one keeps the idxNumber it came with.
    for (std::int32_t i = p + 1; i <= count; ++i) {
        std::uint8_t* number = idx.data() + static_cast<std::size_t>(IdxEntryAt(i)) + kIdxNumberAt;
        const IdxStruct e = EntryAt(idx.data() + static_cast<std::size_t>(IdxEntryAt(i)));
        StoreI32(number, e.idxNumber + 1);
    }
}

std::vector<std::uint8_t> IdxFile::Serialize(const std::vector<IdxStruct>& entries) {
    std::vector<std::uint8_t> out;
    out.reserve(kIdxHeaderSize + entries.size() * kIdxEntrySize);
    PutI32(out, static_cast<std::int32_t>(entries.size()));
    for (const IdxStruct& e : entries) {
        out.push_back(e.state);
        PutI32(out, e.oswNumber);
        PutI32(out, e.idxNumber);
        PutI32(out, e.datOffset);
    }
    return out;
}

std::uint8_t IdxFile::StateForOswNumber(std::int32_t n) {
    struct Range { std::int32_t lo, hi; std::uint8_t code; };
    static constexpr Range kRanges[] = {
        {0, 8887, 0},         {8888, 10564, 1},     {10565, 13572, 2}, {13573, 13694, 3},
        {13695, 13746, 4},    {13747, 13756, 5},    {13757, 15766, 6}, {15767, 17150, 7},
    };
    // 9000 lies in the second range, code 1, giving state 2; 17150 has code 7, giving 14. Numbers
    // outside the table get 0, as the first range does.
    for (const Range& r : kRanges)
        if (n >= r.lo && n <= r.hi) return static_cast<std::uint8_t>(r.code << 1);
    return 0;
}

}  // namespace virko
