#include "InkmlWriter.h"

#include <algorithm>

namespace virko {

using namespace interchange;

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
    std::size_t j = 0;
    for (int s = 0; s < StrokeCount(w.word); ++s) {
        const Stroke& st = w.word.strokes[s];
        if (PointsOf(st) == 0) continue;  // nothing to trace, and nothing to refer to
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
            for (int s : CharacterStrokes(w, k))
                if (PointsOf(w.word.strokes[s]) > 0) Append(out, "    <traceView traceDataRef=\"#t%lld\"/>\n", s);
            out += "  </traceGroup>\n";
        }
    }
    return out + "</ink>\n";
}

}  // namespace virko
