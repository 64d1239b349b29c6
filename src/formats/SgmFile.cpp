/*
 * Writes a word's boxes as a block of 32-bit integers and reads such blocks back with bounds
 * checks. ParseBlockInto resets the result, lets Parse fill it and trims leftovers from an earlier
 * use; ParseBlock does the same with a fresh result. ReadWord compares a parsed block with an
 * expected word, and BlockEnd loads a block from a file to find its length. A parse that stops
 * early still hands over the characters it finished.
 */
#include "SgmFile.h"

#include <algorithm>

#include "ByteReader.h"

namespace virko {

// One character with 3 strokes takes 4 + 24 + 3 * 4 = 40 bytes.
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

namespace {

// The parse proper, into the characters of `b` from the first on, reusing
// their memory; `kept` counts those it filled.
void Parse(const std::uint8_t* buf, std::size_t size, std::int64_t offset, std::int32_t maxStrokes, SgmBlock& b,
           std::size_t& kept) {
    using End = SgmBlock::End;
    if (!buf || offset < 0 || static_cast<std::uint64_t>(offset) >= size) return;
    ByteReader r(buf, size, static_cast<std::size_t>(offset));
    b.faultAt = offset;
    // Set ahead, so that the plain returns after a failed read below report it.
    b.end = End::Truncated;
    if (!r.i32(b.count)) return;
    b.countRead = true;
    if (b.count < 0 || b.count > kMaxSgmCharacters) {
        b.end = End::BadCount;
        return;
    }
    for (std::int32_t k = 0; k < b.count; ++k) {
        const auto at = static_cast<std::int64_t>(r.pos());
        b.faultAt = at;
        std::int32_t index = 0, top = 0, bottom = 0, left = 0, right = 0, m = 0;
        if (!(r.i32(index) && r.i32(top) && r.i32(bottom) && r.i32(left) && r.i32(right) && r.i32(m))) return;
        b.faultIndex = index;
        b.faultStrokes = m;
        // Tested before the resize, so a wild count allocates nothing. With 8 bytes left, m = 3
        // needs 12 and ends as BadStrokeCount, not Truncated; past this test the stroke reads
        // cannot run short.
        if (m < 0 || m > maxStrokes || static_cast<std::uint64_t>(m) * 4 > r.remaining()) {
            b.end = End::BadStrokeCount;
            return;
        }
        // A slot left from an earlier parse is reused along with its stroke memory.
        if (kept == b.characters.size()) b.characters.emplace_back();
        SgmCharacter& c = b.characters[kept];
        c.index = index;
        c.top = top;
        c.bottom = bottom;
        c.left = left;
        c.right = right;
        c.strokes.resize(static_cast<std::size_t>(m));
        for (std::int32_t& s : c.strokes) r.i32(s);
        if (kept == b.characterAt.size())
            b.characterAt.push_back(at);
        else
            b.characterAt[kept] = at;
        ++kept;
        // This character is whole; if left set, its index would pass for that of a next one whose
        // header is cut short.
        b.faultIndex.reset();
    }
    b.faultAt = -1;
    b.end = End::Complete;
    b.endAt = static_cast<std::int64_t>(r.pos());
}

}  // namespace

SgmBlock SgmFile::ParseBlock(const std::uint8_t* buf, std::size_t size, std::int64_t offset, std::int32_t maxStrokes) {
    SgmBlock b;
    ParseBlockInto(buf, size, offset, b, maxStrokes);
    return b;
}

void SgmFile::ParseBlockInto(const std::uint8_t* buf, std::size_t size, std::int64_t offset, SgmBlock& b,
                             std::int32_t maxStrokes) {
    b.end = SgmBlock::End::Outside;
    b.countRead = false;
    b.count = 0;
    b.faultAt = -1;
    b.faultIndex.reset();
    b.faultStrokes = 0;
    b.endAt = 0;
    std::size_t kept = 0;
    Parse(buf, size, offset, maxStrokes, b, kept);
    b.characters.resize(kept);
    b.characterAt.resize(kept);
}

SgmFile::Read SgmFile::ReadWord(const std::uint8_t* buf, std::size_t size, std::int64_t offset,
                                std::int32_t charCount, std::int32_t maxStrokes, SgmWord& out) {
    out.characters.clear();
    SgmBlock b = ParseBlock(buf, size, offset, maxStrokes);
    if (!b.countRead) return Read::Damaged;
    // Comes before the look at b.end, so a count out of range is also a CountMismatch unless
    // charCount equals it.
    if (b.count != charCount) return Read::CountMismatch;
    // Character k must say k: the ones before the first that does not are kept.
    for (std::size_t k = 0; k < b.characters.size(); ++k) {
        if (b.characters[k].index != static_cast<std::int32_t>(k)) return Read::IndexMismatch;
        out.characters.push_back(std::move(b.characters[k]));
    }
    if (b.end == SgmBlock::End::Complete) return Read::Ok;
    // A character whose header was read says first whether it is in its place.
    if (b.faultIndex && *b.faultIndex != static_cast<std::int32_t>(out.characters.size())) return Read::IndexMismatch;
    return Read::Damaged;
}

bool SgmFile::BlockEnd(const CFile& sgm, std::int64_t offset, std::int64_t& end) {
    const std::int64_t size = sgm.Size();
    if (offset < 0 || size < 0 || offset >= size) return false;
    // kMaxSgmBlockBytes covers the largest block the parser accepts, so the rest of a long file
    // need not be read.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::int64_t>(kMaxSgmBlockBytes, size - offset)));
    if (!sgm.ReadAt(offset, block.data(), block.size())) return false;
    const SgmBlock b = ParseBlock(block.data(), block.size(), 0);
    if (b.end != SgmBlock::End::Complete) return false;
    // The buffer begins at `offset`, so endAt counts from there: 100 and 40 give 140.
    end = offset + b.endAt;
    return true;
}

}  // namespace virko
