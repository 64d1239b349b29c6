#pragma once
// Drawing of ink and texts shared by the word panes, the check window and the pad.

#include <QPoint>
#include <QRect>
#include <QString>

#include <span>

class QPainter;

namespace virko {

struct CurrentWord;
struct InkStroke;
struct Stroke;

// What the painter can reach, in its logical coordinates, with a pixel to
// spare, at any device-pixel ratio. A paint that draws several times finds
// it once and passes it on.
QRect ReachableRect(const QPainter& p);

// Every stroke of the word as a polyline with the painter's pen. False, and
// nothing drawn, when the word has no points. Thin pens, and two-pixel
// round ones on a device one pixel to a logical pixel, are drawn as the
// pixels they cover, in one call.
bool DrawWord(const CurrentWord& word, QPainter& p);
bool DrawWord(const CurrentWord& word, QPainter& p, const QRect& reach);

// A record's strokes where they lie in its buffer, each point moved by
// `offset` and kept in 16 bits as the points are, drawn as DrawWord draws.
void DrawInk(std::span<const InkStroke> strokes, QPoint offset, QPainter& p, const QRect& reach);

// One stroke as a polyline; a stroke of a single point draws nothing.
void DrawStroke(const Stroke& stroke, QPainter& p);
void DrawStroke(const Stroke& stroke, QPainter& p, const QRect& reach);

// A line from `from` to `to` the way a line from the current position is
// drawn: with a pen of at most one pixel the end pixel is left out, so the
// joints of a polyline are drawn once and its last point not at all.
// Wider pens draw the whole line with the pen's caps.
void DrawLineTo(QPainter& p, QPoint from, QPoint to);

// The outline of the rectangle left, top, right, bottom with right and bottom
// exclusive; edges given in either order. Nothing when it is empty.
void DrawRectangle(QPainter& p, int left, int top, int right, int bottom);

// Text whose top-left corner is (x, y), in the pen's colour, on an opaque
// white cell as the panes' text always is.
void DrawTextAt(QPainter& p, int x, int y, const QString& text);

// GBK bytes, up to the first zero byte or n bytes, as screen text.
QString GbkText(const unsigned char* gbk, int n);

}  // namespace virko
