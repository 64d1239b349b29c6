#pragma once
// What the word-view tests share: colours, a fixed highlight selection, words
// built from polygons, and pixel and text probes.

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QPolygon>

#include <algorithm>
#include <string>

#include "CollectionBuilder.h"
#include "formats/CurrentWord.h"
#include "views/CHighlightSource.h"

namespace virko::uitest {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
// The pens of a box: confirmed, and still to be confirmed.
const QRgb kConfirmed = qRgb(0, 0, 138);
const QRgb kOpen = qRgb(0, 255, 138);

using Marks = QList<QPair<int, quint32>>;  // point index, delay in ms

class CFixedHighlight : public CHighlightSource {
public:
    int HighlightSelection() const override { return selection; }
    int selection = -1;
};

// A word from polygons, one per stroke, with its timing marks.
inline void SetWord(CurrentWord& w, const QList<QPolygon>& strokes, const Marks& marks = {}) {
    std::vector<std::vector<Point16>> ink;
    for (const QPolygon& s : strokes) {
        ink.emplace_back();
        for (const QPoint& p : s) ink.back().push_back({quint16(p.x()), quint16(p.y())});
    }
    std::vector<std::pair<int, std::uint32_t>> timing;
    for (const auto& m : marks) timing.emplace_back(m.first, m.second);
    test::FillWord(w, ink, timing);
}

using test::SetContent;

inline int CountColour(const QImage& img, const QRect& area, QRgb c) {
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += img.pixel(x, y) == c;
    return n;
}

inline int CountNotWhite(const QImage& img, const QRect& area) {
    const QRect r = area.intersected(img.rect());
    return r.width() * r.height() - CountColour(img, r, kWhite);
}

// The text as a pane draws it: top-left at the origin, opaque white cell.
inline QImage TextImage(const QString& text, QRgb colour, const QFont& font = QApplication::font()) {
    const QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(text), fm.height(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(colour));
    p.drawText(QPoint(0, fm.ascent()), text);
    return img;
}

inline bool HasTextAt(const QImage& pane, const QString& text, QRgb colour, QPoint at,
                      const QFont& font = QApplication::font()) {
    const QImage expected = TextImage(text, colour, font);
    return pane.copy(QRect(at, expected.size())) == expected;
}

}  // namespace virko::uitest
