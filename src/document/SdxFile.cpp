/*
 * Converts index records to and from bytes. The readers seek for themselves, so the stream's
 * position on entry does not matter, but every successful seek moves it.
 */
#include "SdxFile.h"

#include "ByteReader.h"

namespace virko {

std::vector<std::uint8_t> SdxRecord::Encode() const {
    std::vector<std::uint8_t> out;
    PutI32(out, reserved);
    PutI32(out, oswNumber);
    PutI32(out, ordinal);
    PutI32(out, sgmOffset);
    return out;
}

std::int64_t SdxFile::SizeOf(std::FILE* f) {
    if (!f || std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

bool SdxFile::ReadCount(std::FILE* f, std::int32_t& count) {
    std::uint8_t b[4];
    if (!f || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) return false;
    ByteReader r(b, 4);
    return r.i32(count);
}

bool SdxFile::ReadRecord(std::FILE* f, std::int32_t k, SdxRecord& out) {
    if (!f || k < 0) return false;
    // Record 2 starts at 4 + 16 * 2 = 36, so the file needs at least 52 bytes. The 64-bit
    // constants keep the product from overflowing.
    const std::int64_t at = kSdxHeaderSize + kSdxRecordSize * k;
    const std::int64_t size = SizeOf(f);
    if (size < at + kSdxRecordSize) return false;
    std::uint8_t b[16];
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(b, 1, 16, f) != 16) return false;
    ByteReader r(b, 16);
    SdxRecord rec;
    if (!(r.i32(rec.reserved) && r.i32(rec.oswNumber) && r.i32(rec.ordinal) && r.i32(rec.sgmOffset))) return false;
    // Assigned only after all four fields are read, so a failure leaves the caller's record
    // untouched.
    out = rec;
    return true;
}

}  // namespace virko
