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
#include "document/CurrentWord.h"
#include "views/CHighlightSource.h"

namespace virko::uitest {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);

using Marks = QList<QPair<int, quint32>>;  // point index, delay in ms

class CFixedHighlight : public CHighlightSource {
public:
    int HighlightSelection() const override { return selection; }
    int selection = -1;
};

inline void SetWord(CurrentWord& w, const QList<QPolygon>& strokes, const Marks& marks = {}) {
    w.Clear();
    int total = 0;
    for (int s = 0; s < strokes.size(); ++s) {
        w.strokes[s].pointCount = quint16(strokes[s].size());
        for (int j = 0; j < strokes[s].size(); ++j)
            w.strokes[s].points[j] = {quint16(strokes[s][j].x()), quint16(strokes[s][j].y())};
        total += int(strokes[s].size());
    }
    w.strokeCount = quint16(strokes.size());
    w.pointCount = quint16(total);
    w.markCount = quint16(marks.size());
    for (int k = 0; k < marks.size(); ++k) {
        w.markPointIndex[k] = quint16(marks[k].first);
        w.markDelayMs[k] = marks[k].second;
    }
}

inline void SetContent(CurrentWord& w, const std::string& utf8) {
    const std::string gbk = utf8.empty() ? std::string() : test::Gbk(utf8);
    std::fill(std::begin(w.content), std::end(w.content), 0);
    w.contentLength = quint8(gbk.size());
    std::copy(gbk.begin(), gbk.end(), w.content);
}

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
inline QImage TextImage(const QString& text, QRgb colour) {
    const QFontMetrics fm(QApplication::font());
    QImage img(fm.horizontalAdvance(text), fm.height(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(QApplication::font());
    p.setPen(QColor(colour));
    p.drawText(QPoint(0, fm.ascent()), text);
    return img;
}

inline bool HasTextAt(const QImage& pane, const QString& text, QRgb colour, QPoint at) {
    const QImage expected = TextImage(text, colour);
    return pane.copy(QRect(at, expected.size())) == expected;
}

}  // namespace virko::uitest
