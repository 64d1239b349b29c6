/*
 * Checks a zinnia model held in memory or in a file, and builds smaller models from chosen classes
 * of one. ParseModel walks the bytes once and records where each class lies; SubsetModel copies
 * those byte ranges unchanged behind a new header, so it needs the same data the records were made
 * from. ScanModel makes the same checks through ChunkedFile, holding one buffer and one class's
 * kept features at a time, and hands each class to a callback. Both readers return text for a
 * refusal and an empty optional for success.
 */
#include "ZinniaModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "formats/ByteReader.h"
#include "formats/FileIo.h"

namespace virko::zinnia_model {

namespace {

// Lowest byte first whatever the machine's own order, as U32At reads it back: 0x01020304 goes out
// as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::string At(std::size_t k) { return " (class " + std::to_string(k + 1) + ")"; }

// zinnia adds the weights up as they are: one NaN or infinity makes every score NaN.
bool Finite(std::uint32_t bits) { return std::isfinite(std::bit_cast<float>(bits)); }

}  // namespace

// After a refusal `out` still holds the classes read before the bad one, so use it only when
// nullopt comes back.
std::optional<std::string> ParseModel(const std::uint8_t* data, std::size_t size, std::vector<ClassRecord>& out) {
    out.clear();
    ByteReader r(data, size);
    std::uint32_t magic = 0, version = 0, count = 0;
    if (!r.u32(magic) || !r.u32(version) || !r.u32(count)) return "the file is too short for a model";
    // The first word is the file's size XORed with kMagic. Comparing in 64 bits keeps a larger
    // size from matching by its low 32 bits alone.
    if (static_cast<std::uint64_t>(magic ^ kMagic) != size)
        return "the file is not a zinnia model, or it was cut short or extended";
    if (version != kVersion) return "unknown model version " + std::to_string(version);
    // Every class takes at least its name, its bias and the end node.
    if (count > r.remaining() / (kNameBytes + 4 + kNodeBytes)) return "the class count is larger than the file";
    // The check above has bounded the count by the bytes present, so a damaged header cannot ask
    // for a huge reservation.
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        ClassRecord rec;
        rec.offset = r.pos();
        char name[kNameBytes];
        if (!r.bytes(reinterpret_cast<std::uint8_t*>(name), kNameBytes)) return "the file ends inside a class name" + At(k);
        const void* end = std::memchr(name, 0, kNameBytes);
        if (!end) return "a class name is not terminated" + At(k);
        rec.utf8.assign(name, static_cast<std::size_t>(static_cast<const char*>(end) - name));
        std::uint32_t bias = 0;
        if (!r.u32(bias)) return "the file ends inside a class" + At(k);
        if (!Finite(bias)) return "the bias of a class is not a finite number" + At(k);
        // One below the lowest valid index, so a first feature 0 passes. Each index must exceed
        // the last: 3, 7, 7 is refused at the second 7.
        std::int64_t previous = -1;
        for (;;) {
            std::int32_t index = 0;
            std::uint32_t weight = 0;
            if (!r.i32(index) || !r.u32(weight)) return "the file ends inside a class's features" + At(k);
            // The end node is a full node: its weight has already been read, and its value is not
            // checked.
            if (index == -1) break;
            // zinnia stops a class's features at any negative index and merges them as a sorted list.
            if (index < 0 || index <= previous) return "the features of a class are out of order" + At(k);
            previous = index;
            if (!Finite(weight)) return "a feature weight of a class is not a finite number" + At(k);
        }
        // Covers name, bias, features and end node, so the range can be copied as a complete
        // class.
        rec.length = r.pos() - rec.offset;
        out.push_back(std::move(rec));
    }
    if (r.remaining() != 0) return "the file holds more than its classes";
    return std::nullopt;
}

namespace {

// A file read forwards through one buffer: Have(n) makes the next n bytes
// lie at Next() (n no more than the buffer), false at the file's end or a read error.
class ChunkedFile {
public:
    ChunkedFile(const CFile& file, std::uint64_t size, std::size_t bufferBytes, std::optional<Error>& error)
        : m_file(file), m_size(size), m_buffer(std::max<std::size_t>(bufferBytes, 64)), m_error(error) {}

    // Unread bytes move to the front and the rest of the buffer is filled behind them, so a
    // pointer taken from Next() earlier must not be used afterwards. With a 64-byte buffer, 60
    // bytes used and Have(8) asked, the last 4 move to the start and up to 60 more are read.
    bool Have(std::size_t n) {
        if (m_end - m_pos >= n) return true;
        const std::size_t kept = m_end - m_pos;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, kept);
        m_pos = 0, m_end = kept;
        // Nothing past m_size is asked for. At the end `want` is 0 and Have fails without setting
        // an error, which lets ScanModel tell a model that stops short from a failed read.
        const std::uint64_t left = m_size - m_read;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size() - kept, left));
        if (want > 0) {
            std::size_t done = 0;
            if (!m_file.ReadAt(static_cast<std::int64_t>(m_read), m_buffer.data() + kept, want, &done)) {
                // A failed read without a system error is reported as the file ending early.
                const SysError e = m_file.LastError();
                m_error = e ? ErrorFromSystem(e, m_file.Path()) : FileError(ErrorCode::FileEndedEarly, m_file.Path());
                return false;
            }
            m_read += want, m_end += want;
        }
        return m_end - m_pos >= n;
    }
    const std::uint8_t* Next() const { return m_buffer.data() + m_pos; }
    // Unchecked: a Have of at least n bytes must have succeeded first, or m_end - m_pos wraps
    // around.
    void Skip(std::size_t n) { m_pos += n; }
    // m_read runs ahead by what is buffered but not yet skipped: 124 bytes read with 64 unread
    // gives position 60.
    std::uint64_t Pos() const { return m_read - (m_end - m_pos); }
    std::uint64_t Remaining() const { return m_size - Pos(); }

private:
    const CFile& m_file;
    std::uint64_t m_size;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0, m_end = 0;
    std::uint64_t m_read = 0;  // of the file, into the buffer
    std::optional<Error>& m_error;
};

// Each byte is widened to unsigned before its shift, as 0x80 or more shifted by 24 does not fit a
// signed int.
std::uint32_t U32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// `each` runs as soon as its class is checked, so it may already have seen classes of a model that
// is refused later. The name and features it gets lie in locals that are reused or gone after the
// call; copy them to keep them. Features below keepFrom are checked but not passed on, and a class
// left with none is still reported, with an empty span. A failed read returns an empty string,
// with the cause in readError.
std::optional<std::string> ScanModel(const CFile& file, std::uint64_t size, std::int32_t keepFrom,
                                     std::size_t bufferBytes,
                                     const std::function<void(std::string_view, std::span<const Feature>)>& each,
                                     std::optional<Error>& readError) {
    readError.reset();
    ChunkedFile r(file, size, bufferBytes, readError);
    // Each refusal below is ParseModel's, in the same order; a read error comes first.
    auto failed = [&](std::string why) -> std::optional<std::string> {
        return readError ? std::optional<std::string>(std::string()) : std::optional<std::string>(std::move(why));
    };
    if (!r.Have(kHeaderBytes)) return failed("the file is too short for a model");
    const std::uint32_t magic = U32At(r.Next()), version = U32At(r.Next() + 4), count = U32At(r.Next() + 8);
    r.Skip(kHeaderBytes);
    if (static_cast<std::uint64_t>(magic ^ kMagic) != size)
        return "the file is not a zinnia model, or it was cut short or extended";
    if (version != kVersion) return "unknown model version " + std::to_string(version);
    if (count > r.Remaining() / (kNameBytes + 4 + kNodeBytes)) return "the class count is larger than the file";
    std::vector<Feature> kept;
    for (std::size_t k = 0; k < count; ++k) {
        if (!r.Have(kNameBytes)) return failed("the file ends inside a class name" + At(k));
        char name[kNameBytes];
        std::memcpy(name, r.Next(), kNameBytes);
        r.Skip(kNameBytes);
        const void* end = std::memchr(name, 0, kNameBytes);
        if (!end) return "a class name is not terminated" + At(k);
        if (!r.Have(4)) return failed("the file ends inside a class" + At(k));
        if (!Finite(U32At(r.Next()))) return "the bias of a class is not a finite number" + At(k);
        r.Skip(4);
        kept.clear();
        std::int64_t previous = -1;
        for (;;) {
            if (!r.Have(kNodeBytes)) return failed("the file ends inside a class's features" + At(k));
            const std::int32_t index = static_cast<std::int32_t>(U32At(r.Next()));
            const std::uint32_t weight = U32At(r.Next() + 4);
            r.Skip(kNodeBytes);
            if (index == -1) break;
            if (index < 0 || index <= previous) return "the features of a class are out of order" + At(k);
            previous = index;
            if (!Finite(weight)) return "a feature weight of a class is not a finite number" + At(k);
            if (index >= keepFrom) kept.push_back(Feature{index, std::bit_cast<float>(weight)});
        }
        each(std::string_view(name, static_cast<std::size_t>(static_cast<const char*>(end) - name)), kept);
    }
    if (r.Remaining() != 0) return "the file holds more than its classes";
    return std::nullopt;
}

// The size is summed first because the header's first word encodes it. Classes come out in the
// order of `records`, and an empty list gives a header with count 0.
std::vector<std::uint8_t> SubsetModel(const std::uint8_t* data, const std::vector<const ClassRecord*>& records) {
    std::size_t size = kHeaderBytes;
    for (const ClassRecord* rec : records) size += rec->length;
    std::vector<std::uint8_t> out;
    out.reserve(size);
    PutU32(out, kMagic ^ static_cast<std::uint32_t>(size));
    PutU32(out, kVersion);
    PutU32(out, static_cast<std::uint32_t>(records.size()));
    for (const ClassRecord* rec : records) out.insert(out.end(), data + rec->offset, data + rec->offset + rec->length);
    return out;
}

}  // namespace virko::zinnia_model
