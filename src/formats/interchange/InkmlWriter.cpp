#include "InkmlWriter.h"

#include <algorithm>
#include <vector>

namespace virko {

using namespace interchange;

namespace {

// High digit first, two to a byte, as HexBytes reads them: 74 gives "4A".
std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t k = 0; k < n; ++k) {
        out += kDigits[bytes[k] >> 4];
        out += kDigits[bytes[k] & 15];
    }
    return out;
}

// Every annotation carries text, a space where its value is empty: readers
// of the field take each annotation's text and fail on an element without one.
void Note(std::string& out, const char* indent, const char* type, const std::string& text) {
    out += indent;
    out += "<annotation type=\"";
    out += type;
    out += "\">" + (text.empty() ? std::string(" ") : text) + "</annotation>\n";
}

// One space between numbers, as NumberList expects; no values give an empty text.
std::string Numbers(const std::vector<std::int32_t>& values) {
    std::string out;
    for (std::size_t k = 0; k < values.size(); ++k) Append(out, k ? " %lld" : "%lld", values[k]);
    return out;
}

}  // namespace

std::string InkmlDocument(const ExportWord& w, InkmlFlavor flavor) {
    const bool crohme = flavor == InkmlFlavor::Crohme;
    const CurrentWord& word = w.word;
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ink xmlns=\"http://www.w3.org/2003/InkML\">\n"
        "  <definitions>\n"
        "    <inkSource xml:id=\"pad\" description=\"the recording pad: X and Y in its pixels\">\n"
        "      <traceFormat xml:id=\"format\">\n"
        "        <channel name=\"X\" type=\"integer\" units=\"dev\"/>\n"
        "        <channel name=\"Y\" type=\"integer\" units=\"dev\"/>\n"
        "        <channel name=\"T\" type=\"integer\" units=\"ms\"/>\n"
        "      </traceFormat>\n"
        "    </inkSource>\n"
        "    <context xml:id=\"ctx\" inkSourceRef=\"#pad\" traceFormatRef=\"#format\"/>\n"
        "  </definitions>\n";
    Note(out, "  ", "truth", XmlText(WordText(word)));
    Note(out, "  ", "UI", XmlText(w.collection) + "_" + std::to_string(w.index.idxNumber));
    Note(out, "  ", "collection", XmlText(w.collection));
    Note(out, "  ", "oswNumber", std::to_string(w.index.oswNumber));
    Note(out, "  ", "idxNumber", std::to_string(w.index.idxNumber));
    Note(out, "  ", "state", std::to_string(w.index.state));
    // The text above is for people; these are the bytes, whatever they decode to.
    const std::string hex = Hex(word.content, std::min<std::size_t>(word.contentLength, kMaxContentBytes));
    out += "  <annotation type=\"content\" encoding=\"hex\">" + (hex.empty() ? std::string(" ") : hex) +
           "</annotation>\n";
    Note(out, "  ", "pointCount", std::to_string(word.pointCount));
    // T gives each point's time, but not which points were marked nor the
    // marks that wait no time: the marks themselves, "point delay" each.
    std::string marks;
    for (int i = 0; i < std::min<int>(word.markCount, kMaxMarks); ++i)
        Append(marks, i ? ", %lld %lld" : "%lld %lld", word.markPointIndex[i], word.markDelayMs[i]);
    Note(out, "  ", "marks", marks);
    // A stroke without points has no trace (the field's readers take none
    // apart); the traces are numbered over the others.
    std::vector<std::int32_t> traceOf(static_cast<std::size_t>(StrokeCount(word)), -1), empty;
    std::int32_t traces = 0;
    for (int s = 0; s < StrokeCount(word); ++s) {
        if (PointsOf(word.strokes[s]) > 0)
            traceOf[static_cast<std::size_t>(s)] = traces++;
        else
            empty.push_back(s);
    }
    if (!empty.empty()) Note(out, "  ", "emptyStrokes", Numbers(empty));

    const std::vector<std::uint64_t> times = PointTimes(word);
    std::size_t j = 0;
    for (int s = 0; s < StrokeCount(word); ++s) {
        const Stroke& st = word.strokes[s];
        const int n = PointsOf(st);
        if (n == 0) continue;
        if (crohme)
            Append(out, "  <trace id=\"%lld\">", traceOf[static_cast<std::size_t>(s)]);
        else
            Append(out, "  <trace xml:id=\"t%lld\" contextRef=\"#ctx\">", traceOf[static_cast<std::size_t>(s)]);
        for (int q = 0; q < n; ++q, ++j)
            Append(out, q ? ", %lld %lld %lld" : "%lld %lld %lld", st.points[q].x, st.points[q].y,
                   static_cast<long long>(times[j]));
        out += "</trace>\n";
    }

    out += "  <traceGroup xml:id=\"segmentation\">\n";
    Note(out, "    ", "truth", "Segmentation");
    if (w.boxes) {
        Note(out, "    ", "characters", std::to_string(w.boxes->size()));
        for (std::size_t k = 0; k < w.boxes->size(); ++k) {
            const SgmCharacter& c = (*w.boxes)[k];
            Append(out, "    <traceGroup xml:id=\"c%lld\">\n", static_cast<long long>(k));
            Note(out, "      ", "truth",
                 k < static_cast<std::size_t>(CharCountOf(word)) ? XmlText(CharacterText(word, k)) : std::string());
            Note(out, "      ", "index", std::to_string(c.index));
            // The sides as attributes, for us, and as text, for readers that take only the text.
            Append(out, "      <annotation type=\"box\" left=\"%lld\" top=\"%lld\"", c.left, c.top);
            Append(out, " right=\"%lld\" bottom=\"%lld\">", c.right, c.bottom);
            Append(out, "%lld %lld", c.left, c.top);
            Append(out, " %lld %lld</annotation>\n", c.right, c.bottom);
            // As stored, repeats and strokes the word lacks too; the views
            // below name each trace of them once.
            Note(out, "      ", "strokes", Numbers(c.strokes));
            std::vector<bool> seen(traceOf.size(), false);
            for (std::int32_t s : c.strokes) {
                if (s < 0 || s >= static_cast<std::int32_t>(traceOf.size()) || seen[static_cast<std::size_t>(s)]) continue;
                seen[static_cast<std::size_t>(s)] = true;
                const std::int32_t t = traceOf[static_cast<std::size_t>(s)];
                if (t < 0) continue;
                Append(out, crohme ? "      <traceView traceDataRef=\"%lld\"/>\n"
                                   : "      <traceView traceDataRef=\"#t%lld\"/>\n", t);
            }
            out += "    </traceGroup>\n";
        }
    }
    out += "  </traceGroup>\n";
    return out + "</ink>\n";
}

}  // namespace virko
