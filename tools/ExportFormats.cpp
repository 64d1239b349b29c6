/*
 * Turns one handwritten word into InkML text, an SVG picture or binary POT samples, building
 * everything in memory and doing no file work. Counts stored in the word are first limited to the
 * capacity of its arrays, and the writers reach strokes and points only through those limited
 * counts. InkML and POT also use the word's groups, which assign strokes to characters; SVG draws
 * the strokes without them. Text is cut at the first zero byte, converted from GBK to UTF-8, then
 * escaped for XML, while POT keeps the raw code bytes.
 */
#include "ExportFormats.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>

#include "formats/GbkCodec.h"

namespace virko::tool {

namespace {

// Text fit for XML 1.0: markup escaped, control characters (which a damaged
// record may decode to) replaced.
std::string XmlText(std::string_view utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // The byte is unsigned, so the bytes of a multi-byte UTF-8 character, all 0x80 or
                // more, fail this test and pass through unchanged. Tab, line feed and carriage
                // return are the control characters XML 1.0 allows.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    out += "\xEF\xBF\xBD";
                else
                    out += static_cast<char>(c);
        }
    }
    return out;
}

// The length is limited before the search for a zero byte, so neither step reads past the content
// array. Without a zero byte, the whole limited length is converted.
std::string WordText(const CurrentWord& w) {
    const auto* bytes = reinterpret_cast<const char*>(w.content);
    const std::string_view all(bytes, std::min<std::size_t>(w.contentLength, kMaxContentBytes));
    return GbkCodec::ToUtf8(all.substr(0, all.find('\0'))).utf8;
}

// Character k is taken to occupy bytes 2k and 2k+1. With a content length of 5, k = 2 starts at
// byte 4 and gets the single byte left, and k = 3 gives an empty string.
std::string CharacterText(const CurrentWord& w, std::size_t k) {
    const std::size_t at = 2 * k;
    const std::size_t len = std::min<std::size_t>(w.contentLength, kMaxContentBytes);
    if (at >= len) return {};
    const std::size_t n = std::min<std::size_t>(2, len - at);
    std::string_view bytes(reinterpret_cast<const char*>(w.content) + at, n);
    return GbkCodec::ToUtf8(bytes.substr(0, bytes.find('\0'))).utf8;
}

int StrokeCount(const CurrentWord& w) { return std::min<int>(w.strokeCount, kMaxStrokes); }
int PointsOf(const Stroke& s) { return std::min<int>(s.pointCount, kMaxStrokePoints); }

// The typed parameters widen each int to the long long that %lld needs; a format may use fewer
// than three. Output beyond 95 characters is cut off, so text of unbounded length has to be added
// to the string directly.
void Append(std::string& out, const char* fmt, long long a, long long b = 0, long long c = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    out += buf;
}

}  // namespace

// Gives one time per point, counted through all strokes in order, with the first point at 0. Marks
// are taken in stored order, at most one per point, and each delay shifts its point and those
// after it. For two strokes of two points, with marks of 500 ms at point 0 and 30 ms at point 2,
// the running times 500, 500, 530, 530 become 0, 0, 30, 30.
std::vector<std::uint64_t> PointTimes(const CurrentWord& w) {
    std::vector<std::uint64_t> times;
    const int marks = std::min<int>(w.markCount, kMaxMarks);
    int i = 0;  // the next timing mark, as the replay meets them
    std::uint64_t now = 0;
    for (int s = 0; s < StrokeCount(w); ++s) {
        for (int q = 0; q < PointsOf(w.strokes[s]); ++q) {
            const auto j = static_cast<int>(times.size());
            if (i < marks && w.markPointIndex[i] == j) now += w.markDelayMs[i++];
            times.push_back(now);
        }
    }
    if (!times.empty()) {
        const std::uint64_t first = times.front();
        for (auto& t : times) t -= first;
    }
    return times;
}

// Keeps the group's order but drops repeats and numbers outside the word's strokes, so callers can
// index the stroke array with the results. With three strokes, the group 2, 0, 2, 7, -1 gives 2,
// 0.
std::vector<int> CharacterStrokes(const ExportWord& w, std::size_t k) {
    std::vector<int> out;
    if (!w.groups || k >= w.groups->size()) return out;
    for (std::int32_t s : (*w.groups)[k])
        if (s >= 0 && s < StrokeCount(w.word) && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

std::string InkmlDocument(const ExportWord& w) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ink xmlns=\"http://www.w3.org/2003/InkML\">\n"
        "  <annotation type=\"text\">" + XmlText(WordText(w.word)) + "</annotation>\n";
    Append(out, "  <annotation type=\"oswNumber\">%lld</annotation>\n", w.index.oswNumber);
    Append(out, "  <annotation type=\"idxNumber\">%lld</annotation>\n", w.index.idxNumber);
    out += "  <annotation type=\"collection\">" + XmlText(w.collection) + "</annotation>\n";
    out +=
        "  <definitions>\n"
        "    <context xml:id=\"ctx\">\n"
        "      <traceFormat>\n"
        "        <channel name=\"X\" type=\"integer\"/>\n"
        "        <channel name=\"Y\" type=\"integer\"/>\n"
        "        <channel name=\"T\" type=\"integer\" units=\"ms\"/>\n"
        "      </traceFormat>\n"
        "    </context>\n"
        "  </definitions>\n";
    const std::vector<std::uint64_t> times = PointTimes(w.word);
    // Runs on across strokes to match the numbering in PointTimes. Skipping an empty stroke keeps
    // the two in step, as it has no times either.
    std::size_t j = 0;
    for (int s = 0; s < StrokeCount(w.word); ++s) {
        const Stroke& st = w.word.strokes[s];
        if (PointsOf(st) == 0) continue;  // nothing to trace, and nothing to refer to
        // The id is the stroke's own number, so skipped strokes leave gaps and the group
        // references below need no renumbering.
        Append(out, "  <trace xml:id=\"t%lld\" contextRef=\"#ctx\">", s);
        for (int q = 0; q < PointsOf(st); ++q, ++j)
            Append(out, q ? ", %lld %lld %lld" : "%lld %lld %lld", st.points[q].x, st.points[q].y,
                   static_cast<long long>(times[j]));
        out += "</trace>\n";
    }
    if (w.groups) {
        const std::size_t chars = std::min<std::size_t>(CharCountOf(w.word), w.groups->size());
        for (std::size_t k = 0; k < chars; ++k) {
            out += "  <traceGroup>\n    <annotation type=\"truth\">" + XmlText(CharacterText(w.word, k)) +
                   "</annotation>\n";
            // An empty stroke has no trace element, so a reference to it would point at nothing. A
            // character left without strokes still gets its group and its text.
            for (int s : CharacterStrokes(w, k))
                if (PointsOf(w.word.strokes[s]) > 0) Append(out, "    <traceView traceDataRef=\"#t%lld\"/>\n", s);
            out += "  </traceGroup>\n";
        }
    }
    return out + "</ink>\n";
}

std::string SvgPicture(const ExportWord& w) {
    int right = 0, bottom = 0;
    for (int s = 0; s < StrokeCount(w.word); ++s)
        for (int q = 0; q < PointsOf(w.word.strokes[s]); ++q) {
            right = std::max<int>(right, w.word.strokes[s].points[q].x);
            bottom = std::max<int>(bottom, w.word.strokes[s].points[q].y);
        }
    // The margin of 10 also gives a word without points a picture of 10 by 10. Points reaching x =
    // 200 and y = 120 give 210 by 130.
    const int width = right + 10, height = bottom + 10;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    Append(out, " width=\"%lld\" height=\"%lld\"", width, height);
    Append(out, " viewBox=\"0 0 %lld %lld\">\n", width, height);
    out += "  <title>" + XmlText(WordText(w.word)) + "</title>\n";
    out += "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += "  <g fill=\"none\" stroke=\"black\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (int s = 0; s < StrokeCount(w.word); ++s) {
        const Stroke& st = w.word.strokes[s];
        if (PointsOf(st) == 0) continue;
        if (PointsOf(st) == 1) {
            // A dot: a polyline of one point draws nothing.
            Append(out, "    <circle cx=\"%lld\" cy=\"%lld\" r=\"1\" fill=\"black\" stroke=\"none\"/>\n",
                   st.points[0].x, st.points[0].y);
            continue;
        }
        out += "    <polyline points=\"";
        for (int q = 0; q < PointsOf(st); ++q) Append(out, q ? " %lld,%lld" : "%lld,%lld", st.points[q].x, st.points[q].y);
        out += "\"/>\n";
    }
    return out + "  </g>\n</svg>\n";
}

// Adds to what the string already holds. Each character is judged in full before its first byte is
// added, so a skipped one leaves no partial sample.
PotCount AppendPotSamples(const ExportWord& w, std::string& out) {
    PotCount count;
    if (!w.groups) return count;
    const std::size_t chars = std::min<std::size_t>(CharCountOf(w.word), w.groups->size());
    const std::size_t len = std::min<std::size_t>(w.word.contentLength, kMaxContentBytes);
    // Writes the low byte first; -1 becomes two 0xFF bytes.
    auto put16 = [](std::string& to, int v) {
        to += static_cast<char>(v & 0xFF);
        to += static_cast<char>((v >> 8) & 0xFF);
    };
    for (std::size_t k = 0; k < chars; ++k) {
        const std::vector<int> strokes = CharacterStrokes(w, k);
        // Both bytes must lie within the content, and GBK lead bytes start at 0x81, so a
        // single-byte character such as an ASCII letter is skipped.
        const bool coded = 2 * k + 1 < len && w.word.content[2 * k] >= 0x81;
        // Size field, tag, stroke count and closing mark make 12 bytes; each stroke adds 4 per
        // point and 4 for its end. Strokes of 3 and 5 points give 12 + 16 + 24 = 52. This sum must
        // follow any change to the writes below.
        std::size_t size = 2 + 4 + 2 + 4;
        bool fits = true;
        for (int s : strokes) {
            size += 4 * static_cast<std::size_t>(PointsOf(w.word.strokes[s])) + 4;
            // A larger coordinate would read back as a negative signed 16-bit number, and 65535
            // would look like the -1 of an end mark.
            for (int q = 0; q < PointsOf(w.word.strokes[s]); ++q)
                if (w.word.strokes[s].points[q].x > std::numeric_limits<std::int16_t>::max() ||
                    w.word.strokes[s].points[q].y > std::numeric_limits<std::int16_t>::max())
                    fits = false;
        }
        // The size limit is that of the 16-bit size field, which counts the whole sample including
        // itself.
        if (strokes.empty() || !coded || !fits || size > 0xFFFF) {
            ++count.skipped;
            continue;
        }
        put16(out, static_cast<int>(size));
        out += static_cast<char>(w.word.content[2 * k + 1]);  // the tag: trail byte, lead byte, 0, 0
        out += static_cast<char>(w.word.content[2 * k]);
        out += '\0';
        out += '\0';
        // Strokes without points are counted here too, and are written as their end mark alone.
        put16(out, static_cast<int>(strokes.size()));
        for (int s : strokes) {
            const Stroke& st = w.word.strokes[s];
            for (int q = 0; q < PointsOf(st); ++q) {
                put16(out, st.points[q].x);
                put16(out, st.points[q].y);
            }
            // The pair -1, 0 ends a stroke; -1, -1 after the last stroke ends the character.
            put16(out, -1);
            put16(out, 0);
        }
        put16(out, -1);
        put16(out, -1);
        ++count.written;
    }
    return count;
}

}  // namespace virko::tool
