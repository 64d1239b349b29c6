#include "DrawWord.h"

#include <QList>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <QTransform>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formats/CurrentWord.h"
#include "formats/GbkCodec.h"

namespace virko {

namespace {

// Edges from files may be anything; beyond this they are off every pane and
// the arithmetic below cannot overflow.
constexpr qint64 kCoordLimit = 1 << 24;

bool IsThin(const QPen& pen) { return pen.widthF() <= 1.0; }

int ClampCoord(qint64 v) { return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

// What the painter can reach, in its logical coordinates, with a pixel to spare.
QRect ReachableRect(const QPainter& p) {
    const QPaintDevice* device = p.device();
    if (!device) return {};
    QRect r(0, 0, device->width(), device->height());
    const QTransform t = p.combinedTransform();
    if (!t.isIdentity()) {
        bool invertible = false;
        const QTransform inverse = t.inverted(&invertible);
        if (!invertible) return {};
        r = inverse.mapRect(QRectF(r)).toAlignedRect();
    }
    if (p.hasClipping()) r = r.intersected(p.clipBoundingRect().toAlignedRect());
    return r.adjusted(-1, -1, 1, 1);
}

// The pixels of a line from a to b without b, inside `clip`. Only the steps
// whose major coordinate lies in the clip are visited, so a long line far
// across a small pane costs no more than the pane is wide.
void AppendLinePixels(QPoint a, QPoint b, const QRect& clip, QList<QPoint>& out) {
    if (clip.isEmpty()) return;
    const qint64 dx = qint64(b.x()) - a.x();
    const qint64 dy = qint64(b.y()) - a.y();
    const qint64 adx = std::llabs(dx);
    const qint64 ady = std::llabs(dy);
    const qint64 n = std::max(adx, ady);
    if (n == 0) return;
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    const bool xMajor = adx >= ady;
    const qint64 start = xMajor ? a.x() : a.y();
    const int s = xMajor ? sx : sy;
    const qint64 minV = xMajor ? clip.left() : clip.top();
    const qint64 maxV = xMajor ? clip.right() : clip.bottom();
    qint64 lo = 0;
    qint64 hi = n - 1;
    if (s > 0) {
        lo = std::max(lo, minV - start);
        hi = std::min(hi, maxV - start);
    } else {
        lo = std::max(lo, start - maxV);
        hi = std::min(hi, start - minV);
    }
    const qint64 minorD = xMajor ? ady : adx;
    for (qint64 i = lo; i <= hi; ++i) {
        const qint64 minor = (2 * i * minorD + n) / (2 * n);  // nearest pixel, halves away from a
        const qint64 x = a.x() + (xMajor ? sx * i : sx * minor);
        const qint64 y = a.y() + (xMajor ? sy * minor : sy * i);
        if (x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom())
            out.append(QPoint(int(x), int(y)));
    }
}

void DrawPixels(QPainter& p, const QList<QPoint>& pixels) {
    if (pixels.isEmpty()) return;
    const QPen old = p.pen();
    QPen dot = old;
    dot.setCapStyle(Qt::SquareCap);  // a flat-capped point has no area
    p.setPen(dot);
    p.drawPoints(pixels.constData(), int(pixels.size()));
    p.setPen(old);
}

}  // namespace

void DrawLineTo(QPainter& p, QPoint from, QPoint to) {
    if (IsThin(p.pen())) {
        QList<QPoint> pixels;
        AppendLinePixels(from, to, ReachableRect(p), pixels);
        DrawPixels(p, pixels);
    } else {
        p.drawLine(from, to);
    }
}

void DrawStroke(const Stroke& stroke, QPainter& p) {
    const int n = std::min<int>(stroke.pointCount, kMaxStrokePoints);
    if (n < 2) return;
    if (IsThin(p.pen())) {
        const QRect clip = ReachableRect(p);
        QList<QPoint> pixels;
        for (int j = 1; j < n; ++j) {
            const Point16 a = stroke.points[j - 1];
            const Point16 b = stroke.points[j];
            AppendLinePixels(QPoint(a.x, a.y), QPoint(b.x, b.y), clip, pixels);
        }
        DrawPixels(p, pixels);
    } else {
        QPolygon line(n);
        for (int j = 0; j < n; ++j) line.setPoint(j, stroke.points[j].x, stroke.points[j].y);
        p.drawPolyline(line);
    }
}

bool DrawWord(const CurrentWord& word, QPainter& p) {
    if (word.pointCount == 0) return false;
    const int strokes = std::min<int>(word.strokeCount, kMaxStrokes);
    for (int s = 0; s < strokes; ++s) DrawStroke(word.strokes[s], p);
    return true;
}

void DrawRectangle(QPainter& p, int left, int top, int right, int bottom) {
    const int l = ClampCoord(std::min(left, right));
    const int r = ClampCoord(std::max(left, right));
    const int t = ClampCoord(std::min(top, bottom));
    const int b = ClampCoord(std::max(top, bottom));
    if (r <= l || b <= t) return;
    const QBrush oldBrush = p.brush();
    p.setBrush(Qt::NoBrush);
    // A stroked QRect covers one pixel more than its size; right and bottom are exclusive here.
    if (r - l == 1 || b - t == 1)
        p.drawLine(l, t, r - 1, b - 1);
    else
        p.drawRect(l, t, r - l - 1, b - t - 1);
    p.setBrush(oldBrush);
}

void DrawTextAt(QPainter& p, int x, int y, const QString& text) {
    const Qt::BGMode oldMode = p.backgroundMode();
    const QBrush oldBackground = p.background();
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.drawText(QPoint(ClampCoord(x), ClampCoord(qint64(y) + p.fontMetrics().ascent())), text);
    p.setBackgroundMode(oldMode);
    p.setBackground(oldBackground);
}

QString GbkText(const unsigned char* gbk, int n) {
    if (!gbk || n <= 0) return {};
    const void* zero = std::memchr(gbk, 0, std::size_t(n));
    const std::size_t len = zero ? std::size_t(static_cast<const unsigned char*>(zero) - gbk) : std::size_t(n);
    return QString::fromStdString(GbkCodec::ToUtf8(gbk, len).utf8);
}

}  // namespace virko
