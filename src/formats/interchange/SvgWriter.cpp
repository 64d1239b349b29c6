/*
 * Draws a word in two passes over its strokes: the first finds the furthest point to the right and
 * below, which sets the size of the picture, and the second writes one element per stroke that has
 * points. Pad coordinates go in unchanged, with the origin at the top left.
 */
#include "SvgWriter.h"

#include <algorithm>

namespace virko {

using namespace interchange;

std::string SvgPicture(const ExportWord& w) {
    int right = 0, bottom = 0;
    for (int s = 0; s < StrokeCount(w.word); ++s)
        for (int q = 0; q < PointsOf(w.word.strokes[s]); ++q) {
            right = std::max<int>(right, w.word.strokes[s].points[q].x);
            bottom = std::max<int>(bottom, w.word.strokes[s].points[q].y);
        }
    // Ten units are left beyond the furthest point, so (300, 120) gives a picture of 310 by 130,
    // and a word without points one of 10 by 10.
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

}  // namespace virko
