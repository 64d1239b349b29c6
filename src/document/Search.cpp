/*
 * Searches the loaded index by word content or by OSW number, and checks a typed number against
 * the index's range. Both searches walk the entries through ForEachEntry and return the idxNumber
 * of each match in index order, duplicates included. No match, or no loaded set, gives an empty
 * list.
 */
#include "Search.h"

#include <algorithm>
#include <cctype>

#include "CReadQTMData_V02Doc.h"
#include "formats/DatFile.h"
#include "formats/IdxFile.h"

namespace virko {

// Skips white space, takes one optional sign and stops at the first non-digit: " -12ab" gives -12,
// and text without leading digits gives 0.
std::int32_t LeadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        // Capping at each digit keeps v * 10 within long long however long the input. The cap is
        // one above INT32_MAX, so that a negated value can still reach INT32_MIN.
        v = std::min<long long>(v * 10 + (s[i++] - '0'), 0x80000000LL);
    }
    if (negative) v = -v;
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

namespace {

// Calls f(entry) for every entry of the loaded index, in order.
template <class F>
void ForEachEntry(const CReadQTMData_V02Doc& doc, F f) {
    if (!doc.m_pIdxBuffer || !doc.m_pDatBuffer) return;
    for (std::int32_t i = 0; i < doc.m_nEntryCount; ++i) {
        IdxStruct e;
        // An entry that cannot be read is skipped, and the walk goes on.
        if (IdxFile::ReadEntry(doc.m_pIdxBuffer.get(), static_cast<std::size_t>(doc.m_nIdxSize), i, e)) f(e);
    }
}

}  // namespace

std::vector<std::int32_t> FindByContent(const CReadQTMData_V02Doc& doc, std::string_view gbk) {
    std::vector<std::int32_t> hits;
    const std::uint8_t* dat = doc.m_pDatBuffer.get();
    const auto size = static_cast<std::size_t>(doc.m_nDatSize);
    ForEachEntry(doc, [&](const IdxStruct& e) {
        // The content first: most words differ there, and need no more reading.
        const std::optional<std::string_view> peeked = DatFile::PeekContent(dat, size, e.datOffset);
        if (!peeked) return;
        // Compares only up to the first zero byte, as padding would defeat the match; without one,
        // find returns npos and substr keeps everything.
        const std::string_view content = peeked->substr(0, peeked->find('\0'));
        if (content != gbk) return;
        // A record the document would refuse to decode shows an empty word: no match.
        if (DatFile::CheckRecord(dat, size, e.datOffset) != DatFile::Decode::Ok) return;
        hits.push_back(e.idxNumber);
    });
    return hits;
}

std::vector<std::int32_t> FindByOsw(const CReadQTMData_V02Doc& doc, std::int32_t n) {
    std::vector<std::int32_t> hits;
    ForEachEntry(doc, [&](const IdxStruct& e) {
        if (e.oswNumber == n) hits.push_back(e.idxNumber);
    });
    return hits;
}

// Compares n with the first and last entries only, which presumes ascending numbers. With entries
// 5, 6 and 9, 7 passes though no entry has it.
std::optional<DocError> CheckIdxNumber(const CReadQTMData_V02Doc& doc, std::int32_t n) {
    IdxStruct first, last;
    const auto size = static_cast<std::size_t>(doc.m_nIdxSize);
    // The order matters: both entries must be read before n is compared with them.
    if (!doc.m_pIdxBuffer || doc.m_nEntryCount <= 0 || !IdxFile::ReadEntry(doc.m_pIdxBuffer.get(), size, 0, first) ||
        !IdxFile::ReadEntry(doc.m_pIdxBuffer.get(), size, doc.m_nEntryCount - 1, last) || n < first.idxNumber ||
        n > last.idxNumber)
        return MakeError(ErrorCode::IdxOutOfRange);
    return std::nullopt;
}

}  // namespace virko
