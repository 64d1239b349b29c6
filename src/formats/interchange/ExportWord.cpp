/*
 * Derives what an export needs from a decoded word: its text, point times and stroke lists. Counts
 * stored in the word are limited to the array capacities before they bound a loop or a view.
 * WordText and CharacterText convert GBK to UTF-8 but do not escape it; XmlText is a separate step
 * for the caller.
 */
#include "ExportWord.h"

#include <algorithm>
#include <cstdio>

#include "formats/GbkCodec.h"
#include "formats/Utf8.h"

namespace virko {

namespace interchange {

namespace {
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
}  // namespace

std::string XmlText(std::string_view utf8) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const unsigned char c = p[k];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Must come before the length test, which accepts a control character as a
                // one-byte sequence.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    out += kReplacement;
                } else if (const std::size_t len = Utf8SequenceLength(p + k, utf8.size() - k)) {
                    // U+FFFE is EF BF BE and U+FFFF is EF BF BF; the three bytes become one
                    // replacement.
                    const bool nonCharacter = len == 3 && c == 0xEF && p[k + 1] == 0xBF && p[k + 2] >= 0xBE;
                    out += nonCharacter ? std::string_view(kReplacement) : utf8.substr(k, len);
                    // The loop adds the last step, so a 3-byte sequence moves k by 2 here.
                    k += len - 1;
                } else {
                    out += kReplacement;  // a byte that is not UTF-8, as a name from another system may hold
                }
        }
    }
    return out;
}

std::string WordText(const CurrentWord& w) {
    const auto* bytes = reinterpret_cast<const char*>(w.content);
    const std::string_view all(bytes, std::min<std::size_t>(w.contentLength, kMaxContentBytes));
    return GbkCodec::ToUtf8(all.substr(0, all.find('\0'))).utf8;
}

std::string CharacterText(const CurrentWord& w, std::size_t k) {
    // Each character is taken as two bytes. With 5 bytes of content, k = 2 gets the single byte at
    // 4 and k = 3 gets empty text.
    const std::size_t at = 2 * k;
    const std::size_t len = std::min<std::size_t>(w.contentLength, kMaxContentBytes);
    if (at >= len) return {};
    const std::size_t n = std::min<std::size_t>(2, len - at);
    std::string_view bytes(reinterpret_cast<const char*>(w.content) + at, n);
    return GbkCodec::ToUtf8(bytes.substr(0, bytes.find('\0'))).utf8;
}

int StrokeCount(const CurrentWord& w) { return std::min<int>(w.strokeCount, kMaxStrokes); }
int PointsOf(const Stroke& s) { return std::min<int>(s.pointCount, kMaxStrokePoints); }

// The arguments are long long, so `fmt` needs conversions such as %lld; output past 95 characters
// is cut off.
void Append(std::string& out, const char* fmt, long long a, long long b, long long c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    out += buf;
}

}  // namespace interchange

using namespace interchange;

std::vector<std::uint64_t> PointTimes(const CurrentWord& w) {
    std::vector<std::uint64_t> times;
    const int marks = std::min<int>(w.markCount, kMaxMarks);
    int i = 0;  // the next timing mark, as the replay meets them
    std::uint64_t now = 0;
    for (int s = 0; s < StrokeCount(w); ++s) {
        for (int q = 0; q < PointsOf(w.strokes[s]); ++q) {
            const auto j = static_cast<int>(times.size());
            // Marks are used in stored order, at most one per point, so an index that repeats or
            // goes back holds up the marks after it.
            if (i < marks && w.markPointIndex[i] == j) now += w.markDelayMs[i++];
            times.push_back(now);
        }
    }
    // Marks at points 0 and 2 with delays 100 and 30 give four points the times 100, 100, 130,
    // 130, which become 0, 0, 30, 30.
    if (!times.empty()) {
        const std::uint64_t first = times.front();
        for (auto& t : times) t -= first;
    }
    return times;
}

std::vector<int> CharacterStrokes(const ExportWord& w, std::size_t k) {
    std::vector<int> out;
    if (!w.groups || k >= w.groups->size()) return out;
    // In a word of 4 strokes, the list 2, 0, 2, 7 gives 2, 0.
    for (std::int32_t s : (*w.groups)[k])
        if (s >= 0 && s < StrokeCount(w.word) && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

}  // namespace virko
