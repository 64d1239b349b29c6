#include "SgmFile.h"

#include "ByteReader.h"

namespace virko {

std::vector<std::uint8_t> SgmWord::Encode() const {
    std::vector<std::uint8_t> out;
    PutI32(out, static_cast<std::int32_t>(characters.size()));
    for (const SgmCharacter& c : characters) {
        PutI32(out, c.index);
        PutI32(out, c.top);
        PutI32(out, c.bottom);
        PutI32(out, c.left);
        PutI32(out, c.right);
        PutI32(out, static_cast<std::int32_t>(c.strokes.size()));
        for (std::int32_t s : c.strokes) PutI32(out, s);
    }
    return out;
}

bool SgmFile::BlockEnd(const CFile& sgm, std::int64_t offset, std::int64_t& end) {
    const std::int64_t size = sgm.Size();
    if (offset < 0 || size < 0) return false;
    auto readI32 = [&](std::int64_t at, std::int32_t& v) {
        std::uint8_t b[4];
        if (at + 4 > size || !sgm.ReadAt(at, b, 4)) return false;
        ByteReader r(b, 4);
        return r.i32(v);
    };
    std::int32_t n = 0;
    if (!readI32(offset, n) || n < 0) return false;
    std::int64_t at = offset + 4;
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t m = 0;
        if (!readI32(at + 20, m) || m < 0) return false;
        at += 24 + 4 * static_cast<std::int64_t>(m);
        if (at > size) return false;
    }
    end = at;
    return true;
}

SgmFile::Read SgmFile::ReadWord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                std::int32_t charCount, std::int32_t maxStrokes, SgmWord& out) {
    out.characters.clear();
    if (!buf || offset < 0 || static_cast<std::uint64_t>(offset) >= size) return Read::Outside;
    ByteReader r(buf, size, static_cast<std::size_t>(offset));
    std::int32_t n = 0;
    if (!r.i32(n)) return Read::Outside;
    if (n != charCount) return Read::CountMismatch;
    for (std::int32_t k = 0; k < n; ++k) {
        SgmCharacter c;
        std::int32_t m = 0;
        if (!(r.i32(c.index) && r.i32(c.top) && r.i32(c.bottom) && r.i32(c.left) && r.i32(c.right) && r.i32(m)))
            return Read::Outside;
        if (c.index != k) return Read::IndexMismatch;
        if (m < 0 || m > maxStrokes) return Read::TooManyStrokes;
        if (static_cast<std::uint64_t>(m) * 4 > r.remaining()) return Read::Outside;
        c.strokes.resize(static_cast<std::size_t>(m));
        for (std::int32_t& s : c.strokes) r.i32(s);
        out.characters.push_back(std::move(c));
    }
    return Read::Ok;
}

}  // namespace virko
