/*
 * Paints toolbar pictures in code: ToolbarIcon picks the Draw helpers for a command id and runs
 * them on one transparent pixmap. The helpers use fixed coordinates in a 40 x 32 box, so a change
 * of the image size does not rescale them. They share one painter and leave their pen and brush
 * set on it, so their order matters when two are combined. QPixmap needs a running
 * QGuiApplication.
 */
#include "ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "document/CommandIds.h"

namespace virko {

namespace {

// A few strokes that read as a handwritten character, in a 40 x 32 box.
void DrawInk(QPainter& p, const QColor& ink, const QColor& marked = QColor()) {
    QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(11, 9), QPointF(29, 8));
    p.drawLine(QPointF(20, 4), QPointF(19, 27));
    p.drawLine(QPointF(9, 18), QPointF(31, 17));
    if (marked.isValid()) pen.setColor(marked);
    pen.setWidthF(marked.isValid() ? 3.0 : 2.2);
    // The painter holds its own copy of the pen, so the new colour and width count only once it is
    // set again.
    p.setPen(pen);
    QPainterPath hook;
    hook.moveTo(13, 22);
    hook.quadTo(17, 28, 27, 25);
    p.drawPath(hook);
}

void DrawArrow(QPainter& p, bool right) {
    QPolygonF a;
    // The left arrow mirrors this one, each x becoming 40 - x: the tip at 33 goes to 7.
    if (right) a << QPointF(10, 9) << QPointF(21, 9) << QPointF(21, 3) << QPointF(33, 16) << QPointF(21, 29)
                 << QPointF(21, 23) << QPointF(10, 23);
    else a << QPointF(30, 9) << QPointF(19, 9) << QPointF(19, 3) << QPointF(7, 16) << QPointF(19, 29)
           << QPointF(19, 23) << QPointF(30, 23);
    p.setPen(QPen(QColor(20, 60, 140), 1.5));
    p.setBrush(QColor(60, 120, 210));
    p.drawPolygon(a);
}

void DrawFolder(QPainter& p) {
    p.setPen(QPen(QColor(120, 90, 20), 1.5));
    p.setBrush(QColor(240, 200, 80));
    QPolygonF back;
    back << QPointF(5, 8) << QPointF(14, 8) << QPointF(17, 11) << QPointF(33, 11) << QPointF(33, 27)
         << QPointF(5, 27);
    p.drawPolygon(back);
    p.setBrush(QColor(250, 220, 120));
    QPolygonF front;
    front << QPointF(5, 27) << QPointF(10, 15) << QPointF(37, 15) << QPointF(33, 27);
    p.drawPolygon(front);
}

void DrawPlay(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 150, 60));
    QPolygonF tri;
    tri << QPointF(29, 18) << QPointF(38, 24) << QPointF(29, 30);
    p.drawPolygon(tri);
    // The pen's trail: dots where the replay has not arrived yet.
    p.setBrush(QColor(120, 120, 120));
    // Centres at x = 4, 7.5 and 11, left of the triangle.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(4 + 3.5 * i, 29), 1.1, 1.1);
}

void DrawBoxes(QPainter& p) {
    QPen pen(QColor(0, 110, 200), 1.4, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 4, 16, 24));
    p.drawRect(QRectF(21, 4, 16, 24));
    // A new solid pen, or the strokes would come out dashed like the boxes.
    QPen ink(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ink);
    p.drawLine(QPointF(6, 10), QPointF(16, 10));
    p.drawLine(QPointF(11, 7), QPointF(11, 25));
    p.drawLine(QPointF(24, 12), QPointF(34, 12));
    p.drawLine(QPointF(29, 8), QPointF(25, 25));
    p.drawLine(QPointF(28, 18), QPointF(34, 25));
}

}  // namespace

QIcon ToolbarIcon(int commandId) {
    QPixmap pm(kToolbarImageWidth, kToolbarImageHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (commandId) {
        case ID_OPEN_IDX: DrawFolder(p); break;
        case ID_STATIC_DISPLAY: DrawInk(p, Qt::black); break;
        case ID_DYNAMIC_DISPLAY:
            // Ink goes first: DrawInk sets no brush, so after DrawPlay its open hook would be
            // filled grey.
            DrawInk(p, QColor(90, 90, 90));
            DrawPlay(p);
            break;
        case ID_PREVIOUS_WORD: DrawArrow(p, false); break;
        case ID_NEXT_WORD: DrawArrow(p, true); break;
        case ID_HIGHLIGHT: DrawInk(p, Qt::black, QColor(230, 0, 0)); break;
        case ID_SEGMENTATION_STATE: DrawBoxes(p); break;
        default: return QIcon();
    }
    // Painting ends before the icon takes the pixmap.
    p.end();
    return QIcon(pm);
}

}  // namespace virko
