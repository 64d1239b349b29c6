/*
 * Encodes and decodes the index that ties recorded words to their blocks, both in an open file and
 * in a whole image held in memory. Offsets come from SdxRecordAt, and RecordAt and Encode share
 * one field order, so the two must change together. The editing functions do no range checks: the
 * caller passes a count and position that fit the buffer.
 */
#include "SdxFile.h"

#include "ByteReader.h"
#include "SgmFile.h"

namespace virko {

std::vector<std::uint8_t> SdxRecord::Encode() const {
    std::vector<std::uint8_t> out;
    PutI32(out, reserved);
    PutI32(out, oswNumber);
    PutI32(out, ordinal);
    PutI32(out, sgmOffset);
    return out;
}

bool SdxFile::ReadCount(const CFile& f, std::int32_t& count) {
    std::uint8_t b[4];
    if (!f.ReadAt(0, b, 4)) return false;
    ByteReader r(b, 4);
    return r.i32(count);
}

SdxState SdxFile::Probe(const CFile& f) {
    SdxState s;
    s.size = f.Size();
    s.countRead = s.size >= kSdxHeaderSize && ReadCount(f, s.count);
    if (!s.countRead) s.count = 0;
    return s;
}

bool SdxFile::ReadRecord(const CFile& f, std::int32_t k, SdxRecord& out) {
    if (k < 0) return false;
    // Record 2 starts at 4 + 16 * 2 = 36, so the file must hold at least 52 bytes for it. The
    // stored count is not consulted, so a record past the count can be read too.
    const std::int64_t at = kSdxHeaderSize + kSdxRecordSize * k;
    std::uint8_t b[kSdxRecordSize];
    if (f.Size() < at + kSdxRecordSize || !f.ReadAt(at, b, sizeof b)) return false;
    out = RecordAt(b);
    return true;
}

SdxRecord SdxFile::RecordAt(const std::uint8_t* at) {
    ByteReader r(at, kSdxRecordSize);
    SdxRecord rec;
    r.i32(rec.reserved);
    r.i32(rec.oswNumber);
    r.i32(rec.ordinal);
    r.i32(rec.sgmOffset);
    return rec;
}

bool SdxFile::WriteEmpty(CFile& sdx) {
    std::vector<std::uint8_t> header;
    PutI32(header, 0);
    return sdx.WriteAt(0, header.data(), header.size());
}

std::int32_t SdxFile::CountOf(const std::vector<std::uint8_t>& sdx) {
    std::int32_t n = -1;
    ByteReader(sdx.data(), sdx.size()).i32(n);
    return n;
}

void SdxFile::InsertRecord(std::vector<std::uint8_t>& sdx, std::int32_t count, std::int32_t p, const SdxRecord& rec) {
    const std::vector<std::uint8_t> bytes = rec.Encode();
    sdx.insert(sdx.begin() + static_cast<std::ptrdiff_t>(SdxRecordAt(p)), bytes.begin(), bytes.end());
    StoreI32(sdx.data(), count + 1);
    // The new record keeps the ordinal it came with; the moved ones are renumbered. With count 3
    // and p 1, records 2 and 3 get ordinals 2 and 3.
    for (std::int32_t k = p + 1; k <= count; ++k) StoreI32(sdx.data() + SdxRecordAt(k) + kSdxOrdinalAt, k);
}

void SdxFile::SetSgmOffset(std::vector<std::uint8_t>& sdx, std::int32_t k, std::int32_t sgmOffset) {
    StoreI32(sdx.data() + SdxRecordAt(k) + kSdxSgmOffsetAt, sgmOffset);
}

bool SdxFile::ReadRecord(CReadWindow& window, std::int64_t k, SdxRecord& out) {
    std::size_t avail = 0;
    const std::uint8_t* record = window.Fetch(SdxRecordAt(k), kSdxRecordSize, avail);
    if (!record || avail < static_cast<std::size_t>(kSdxRecordSize)) return false;
    out = RecordAt(record);
    return true;
}

SdxFile::Appended SdxFile::AppendedRecord(std::int32_t count, std::int32_t oswNumber, std::int32_t sgmOffset) {
    SdxRecord rec;
    rec.ordinal = count;
    rec.sgmOffset = sgmOffset;
    rec.oswNumber = oswNumber;
    Appended out;
    // With count 5 the record goes to 4 + 16 * 5 = 84 and the new count is 6. Write the record
    // before the count.
    out.recordAt = SdxRecordAt(count);
    out.record = rec.Encode();
    out.countAt = 0;
    PutI32(out.count, count + 1);
    return out;
}

}  // namespace virko
