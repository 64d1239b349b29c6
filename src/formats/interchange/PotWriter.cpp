/*
 * Writes the samples of one word in a single pass over its characters, each measured before its
 * first byte goes out. A character that fails a test is counted as skipped and leaves no trace in
 * the output, so the sizes always lead from one sample to the next.
 */
#include "PotWriter.h"

#include <limits>
#include <vector>

namespace virko {

using namespace interchange;

PotCount AppendPotSamples(const ExportWord& w, std::string& out) {
    PotCount count;
    if (!w.groups) return count;
    const std::size_t chars = std::min<std::size_t>(CharCountOf(w.word), w.groups->size());
    const std::size_t len = std::min<std::size_t>(w.word.contentLength, kMaxContentBytes);
    auto put16 = [](std::string& to, int v) {
        to += static_cast<char>(v & 0xFF);
        to += static_cast<char>((v >> 8) & 0xFF);
    };
    for (std::size_t k = 0; k < chars; ++k) {
        const std::vector<int> strokes = CharacterStrokes(w, k);
        const bool coded = 2 * k + 1 < len && w.word.content[2 * k] >= 0x81;
        // Header and end mark make 12 bytes; each stroke adds 4 per point and 4 for its pen-up.
        // Strokes of 3 and 5 points give 12 + 16 + 24 = 52.
        std::size_t size = 2 + 4 + 2 + 4;
        bool fits = true;
        for (int s : strokes) {
            size += 4 * static_cast<std::size_t>(PointsOf(w.word.strokes[s])) + 4;
            // A larger coordinate would read back as a negative number, which the format keeps for
            // its marks.
            for (int q = 0; q < PointsOf(w.word.strokes[s]); ++q)
                if (w.word.strokes[s].points[q].x > std::numeric_limits<std::int16_t>::max() ||
                    w.word.strokes[s].points[q].y > std::numeric_limits<std::int16_t>::max())
                    fits = false;
        }
        if (strokes.empty() || !coded || !fits || size > 0xFFFF) {
            ++count.skipped;
            continue;
        }
        put16(out, static_cast<int>(size));
        out += static_cast<char>(w.word.content[2 * k + 1]);  // the tag: trail byte, lead byte, 0, 0
        out += static_cast<char>(w.word.content[2 * k]);
        out += '\0';
        out += '\0';
        put16(out, static_cast<int>(strokes.size()));
        for (int s : strokes) {
            const Stroke& st = w.word.strokes[s];
            for (int q = 0; q < PointsOf(st); ++q) {
                put16(out, st.points[q].x);
                put16(out, st.points[q].y);
            }
            put16(out, -1);
            put16(out, 0);
        }
        put16(out, -1);
        put16(out, -1);
        ++count.written;
    }
    return count;
}

}  // namespace virko
