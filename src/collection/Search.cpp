#include "Search.h"

#include <algorithm>
#include <cctype>

#include "Collection.h"
#include "formats/DatFile.h"
#include "formats/IdxFile.h"

namespace virko {

std::int32_t LeadingNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = std::min<long long>(v * 10 + (s[i++] - '0'), 0x80000000LL);
    }
    if (negative) v = -v;
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

namespace {

// Calls f(i, entry) for every entry i of the loaded index, in order. Straight
// from the buffer: a scan of every entry runs at the speed of the memory only
// while its loop stays this small.
template <class F>
void ForEachEntry(const Collection& collection, F f) {
    const std::uint8_t* idx = collection.IdxBuffer();
    if (!idx || !collection.DatBuffer()) return;
    const auto size = static_cast<std::size_t>(collection.IdxSize());
    for (std::int32_t i = 0; i < collection.EntryCount(); ++i) {
        IdxStruct e;
        if (IdxFile::ReadEntry(idx, size, i, e)) f(i, e);
    }
}

}  // namespace

std::vector<std::int32_t> FindByContent(const Collection& collection, std::string_view gbk) {
    std::vector<std::int32_t> hits;
    const std::uint8_t* dat = collection.DatBuffer();
    const auto size = static_cast<std::size_t>(collection.DatSize());
    ForEachEntry(collection, [&](std::int32_t i, const IdxStruct& e) {
        // The content first: most words differ there, and need no more reading.
        const std::optional<std::string_view> peeked = DatFile::PeekContent(dat, size, e.datOffset);
        if (!peeked) return;
        const std::string_view content = peeked->substr(0, peeked->find('\0'));
        if (content != gbk) return;
        // A record the application would refuse to decode shows an empty word:
        // no match. The collection checks each record once per load.
        if (!collection.RecordAccepted(i, e)) return;
        hits.push_back(e.idxNumber);
    });
    return hits;
}

std::vector<std::int32_t> FindByOsw(const Collection& collection, std::int32_t n) {
    std::vector<std::int32_t> hits;
    ForEachEntry(collection, [&](std::int32_t, const IdxStruct& e) {
        if (e.oswNumber == n) hits.push_back(e.idxNumber);
    });
    return hits;
}

std::optional<Error> CheckIdxNumber(const Collection& collection, std::int32_t n) {
    const std::optional<IdxStruct> first = collection.Entry(0);
    const std::optional<IdxStruct> last = collection.Entry(collection.EntryCount() - 1);
    if (!first || !last || n < first->idxNumber || n > last->idxNumber) return MakeError(ErrorCode::IdxOutOfRange);
    return std::nullopt;
}

}  // namespace virko
