/*
 * Draws the lower-level view of one highlighted stroke: each point as a line of text, with the
 * stroke's ink over the list, or the ink of the whole word when the selection is 0. A document
 * change only schedules a repaint; the paint then reads the highlight flag, the selection and the
 * current word afresh, so no drawing state is kept between paints.
 */
#include "CInfoView.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "DrawWord.h"
#include "document/CReadQTMData_V02Doc.h"
#include "views/CHighlightSource.h"

namespace virko {

namespace {

const QColor kStrokeGreen(0, 255, 0);
const QColor kMarkedLine(255, 0, 0);

}  // namespace

CInfoView::CInfoView(CReadQTMData_V02Doc& doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint fills the whole pane
}

CInfoView::~CInfoView() { m_doc.RemoveObserver(this); }

void CInfoView::OnDocumentChanged(DocChanges what) {
    if (what & kRepaintChanges) OnUpdate();
}

void CInfoView::OnUpdate() { update(); }

void CInfoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    OnDraw(p);
}

// A font that fits is returned untouched. Otherwise its size is fixed in pixels and lowered one
// pixel at a time until a line fits, stopping at 1 because Qt needs a positive pixel size.
QFont CInfoView::ListFont() const {
    QFont f = font();
    if (QFontMetrics(f).height() <= kLineHeight) return f;
    // A taller font would have each line's white cell cover the one above.
    f.setPixelSize(QFontInfo(f).pixelSize());
    while (f.pixelSize() > 1 && QFontMetrics(f).height() > kLineHeight) f.setPixelSize(f.pixelSize() - 1);
    return f;
}

void CInfoView::OnDraw(QPainter& p) {
    p.fillRect(rect(), Qt::white);
    p.setFont(ListFont());
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    DrawTextAt(p, 0, 0, QStringLiteral("This is InfoView!"));
    if (!m_doc.m_bHighlight) return;

    const int s = m_pHighlight ? m_pHighlight->HighlightSelection() : -1;
    if (s == 0) {
        p.setPen(QPen(kStrokeGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        DrawWord(m_doc.m_currentWord, p);
    } else if (s >= 1) {
        DrawStrokeList(p, s);
    }
    p.setPen(Qt::black);
}

void CInfoView::DrawStrokeList(QPainter& p, int k) {
    const CurrentWord& word = m_doc.m_currentWord;
    // k counts strokes from 1. A selection beyond the strokes of the current word draws no list.
    if (k > std::min<int>(word.strokeCount, kMaxStrokes)) return;
    const QPen green(kStrokeGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QColor textColour = Qt::black;

    int first = 0;  // word-wide index of the stroke's point 0
    for (int s = 0; s < k - 1; ++s) first += std::min<int>(word.strokes[s].pointCount, kMaxStrokePoints);
    const Stroke& stroke = word.strokes[k - 1];
    const int n = std::min<int>(stroke.pointCount, kMaxStrokePoints);
    const int marks = std::min<int>(word.markCount, kMaxMarks);
    // Marks carry word-wide point indices. With strokes of 10 and 5 points, stroke 2 has first =
    // 10, so marks below 10 are passed over here.
    int m = 0;
    while (m < marks && word.markPointIndex[m] < first) ++m;

    p.setPen(textColour);
    DrawTextAt(p, 0, 0, QString::asprintf("The Total Point Num of this line is %03i! Format:(X;Y)", n));
    QPoint current;
    for (int q = 0; q < n; ++q) {
        const Point16 pt = stroke.points[q];
        // Row 0 holds the count line, so points start one row down: q = 30 lands at (0, 465) and q
        // = 31 at (150, 15).
        const QPoint at = PointLinePosition(q);
        if (m < marks && word.markPointIndex[m] == first + q) {
            p.setPen(kMarkedLine);
            DrawTextAt(p, at.x(), at.y(),
                       QString::asprintf("%03i:(%03i;%03i) %d", q, int(pt.x), int(pt.y),
                                         static_cast<int>(word.markDelayMs[m])));
            ++m;
        } else {
            p.setPen(textColour);
            DrawTextAt(p, at.x(), at.y(), QString::asprintf("%03i:(%03i;%03i)", q, int(pt.x), int(pt.y)));
        }
        const QPoint here(pt.x, pt.y);
        if (q >= 1) {
            p.setPen(green);
            DrawLineTo(p, current, here);
        }
        current = here;
    }
}

}  // namespace virko
