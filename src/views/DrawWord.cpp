#include "DrawWord.h"

#include <QLine>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegion>
#include <QPainter>
#include <QPolygon>
#include <QTransform>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "formats/CurrentWord.h"
#include "formats/DatFile.h"
#include "formats/GbkCodec.h"

namespace virko {

namespace {

// Edges from files may be anything; beyond this they are off every pane and
// the arithmetic below cannot overflow.
constexpr qint64 kCoordLimit = 1 << 24;

bool IsThin(const QPen& pen) { return pen.widthF() <= 1.0; }

int ClampCoord(qint64 v) { return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

// Logical coordinates fall on whole device pixels, one for one: the ink can
// be drawn as pixels computed here.
bool PixelForPixel(const QPainter& p) {
    const QTransform t = p.deviceTransform();  // the world transform and the screen's ratio
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// The pixels of one paint, marked in a bitmap of the reachable area and
// given to the painter in one call, row by row and each once: the order in
// which the raster engine joins them into spans. Stroke order would make it
// flush at nearly every pixel. Reused from paint to paint.
class PixelGrid {
public:
    void Begin(const QRect& area) {
        m_area = area;
        m_stride = area.isEmpty() ? 0 : (std::size_t(area.width()) + 63) / 64;
        const std::size_t words = m_stride * std::size_t(std::max(0, area.height()));
        if (m_bits.size() < words) m_bits.resize(words, 0);
        m_top = area.bottom() + 1;
        m_bottom = area.top() - 1;
    }
    // x and y inside the area.
    void Set(int x, int y) {
        const std::size_t col = std::size_t(x - m_area.left());
        m_bits[std::size_t(y - m_area.top()) * m_stride + col / 64] |= std::uint64_t{1} << (col % 64);
        m_top = std::min(m_top, y);
        m_bottom = std::max(m_bottom, y);
    }
    // The pixels from x0 to x1 of row y, clipped to the area.
    void SetRun(int y, int x0, int x1) {
        if (y < m_area.top() || y > m_area.bottom()) return;
        x0 = std::max(x0, m_area.left());
        x1 = std::min(x1, m_area.right());
        if (x0 > x1) return;
        std::uint64_t* row = m_bits.data() + std::size_t(y - m_area.top()) * m_stride;
        const std::size_t c0 = std::size_t(x0 - m_area.left()), c1 = std::size_t(x1 - m_area.left());
        for (std::size_t w = c0 / 64; w <= c1 / 64; ++w) {
            const std::size_t from = w == c0 / 64 ? c0 % 64 : 0, to = w == c1 / 64 ? c1 % 64 : 63;
            const std::uint64_t upTo = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
            row[w] |= upTo & ~((std::uint64_t{1} << from) - 1);
        }
        m_top = std::min(m_top, y);
        m_bottom = std::max(m_bottom, y);
    }
    // The pixels x0 + k of row y for every bit k of `mask`, those in the area.
    void SetMask(int y, int x0, std::uint32_t mask) {
        if (y < m_area.top() || y > m_area.bottom()) return;
        for (; mask; mask &= mask - 1) {
            const int x = x0 + std::countr_zero(mask);
            if (x >= m_area.left() && x <= m_area.right()) Set(x, y);
        }
    }
    // Every pixel marked, drawn with the painter's pen as one-pixel squares; the grid left clear.
    void Draw(QPainter& p) {
        if (QImage* image = PlainImage(p)) {
            WriteInto(*image, p);
            return;
        }
        m_points.clear();
        for (int y = m_top; y <= m_bottom; ++y) {
            std::uint64_t* row = m_bits.data() + std::size_t(y - m_area.top()) * m_stride;
            for (std::size_t w = 0; w < m_stride; ++w) {
                for (std::uint64_t bits = row[w]; bits; bits &= bits - 1)
                    m_points.append(QPoint(m_area.left() + int(w * 64) + std::countr_zero(bits), y));
                row[w] = 0;
            }
        }
        m_top = m_area.bottom() + 1;
        m_bottom = m_area.top() - 1;
        if (m_points.isEmpty()) return;
        const QPen old = p.pen();
        QPen dot = old;
        dot.setWidth(1);
        dot.setCapStyle(Qt::SquareCap);  // a flat-capped point has no area
        p.setPen(dot);
        p.drawPoints(m_points.constData(), int(m_points.size()));
        p.setPen(old);
    }
    const QRect& Area() const { return m_area; }

private:
    // An image of 32-bit pixels painted one for one, without clipping, with
    // an opaque solid pen over what is there: its pixels are written, which
    // is what the painter would do with them, at a fraction of its cost.
    static QImage* PlainImage(QPainter& p) {
        QPaintDevice* device = p.device();
        if (!device || device->devType() != QInternal::Image) return nullptr;
        auto* image = static_cast<QImage*>(device);
        const QImage::Format f = image->format();
        if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
            return nullptr;
        const QPen& pen = p.pen();
        if (!PixelForPixel(p) || p.hasClipping() || !p.paintEngine()->systemClip().isEmpty() ||
            p.compositionMode() != QPainter::CompositionMode_SourceOver || pen.brush().style() != Qt::SolidPattern ||
            !pen.brush().transform().isIdentity() || pen.color().alpha() != 255 || p.opacity() != 1.0)
            return nullptr;
        return image;
    }
    void WriteInto(QImage& image, QPainter& p) {
        const QTransform t = p.deviceTransform();  // the world transform and the screen's ratio
        const int ox = int(t.dx()), oy = int(t.dy());
        const QRgb colour = p.pen().color().rgba();  // opaque: premultiplied or not, the same
        const QRect bounds = image.rect();
        for (int y = m_top; y <= m_bottom; ++y) {
            std::uint64_t* row = m_bits.data() + std::size_t(y - m_area.top()) * m_stride;
            const bool rowInside = y + oy >= bounds.top() && y + oy <= bounds.bottom();
            auto* line = rowInside ? reinterpret_cast<QRgb*>(image.scanLine(y + oy)) : nullptr;
            for (std::size_t w = 0; w < m_stride; ++w) {
                if (line)
                    for (std::uint64_t bits = row[w]; bits; bits &= bits - 1) {
                        const int x = m_area.left() + int(w * 64) + std::countr_zero(bits) + ox;
                        if (x >= 0 && x <= bounds.right()) line[x] = colour;
                    }
                row[w] = 0;
            }
        }
        m_top = m_area.bottom() + 1;
        m_bottom = m_area.top() - 1;
    }

    QRect m_area;
    std::size_t m_stride = 0;
    std::vector<std::uint64_t> m_bits;
    int m_top = 0, m_bottom = -1;
    QList<QPoint> m_points;
};

PixelGrid& Grid() {
    thread_local PixelGrid grid;
    return grid;
}

// The pixels of a line from a to b without b, inside `clip`. Only the steps
// whose major coordinate lies in the clip are visited, so a long line far
// across a small pane costs no more than the pane is wide.
void MarkLinePixels(QPoint a, QPoint b, PixelGrid& grid) {
    const QRect& clip = grid.Area();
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
    if (lo > hi) return;
    const qint64 minorD = xMajor ? ady : adx;
    // minor = (2*i*minorD + n) / (2*n), the nearest pixel with halves away
    // from a, carried from step to step instead of divided at each.
    const qint64 twoN = 2 * n;
    qint64 numerator = 2 * lo * minorD + n;
    qint64 minor = numerator / twoN;
    qint64 rest = numerator % twoN;
    for (qint64 i = lo; i <= hi; ++i) {
        const qint64 x = a.x() + (xMajor ? sx * i : sx * minor);
        const qint64 y = a.y() + (xMajor ? sy * minor : sy * i);
        if (x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom()) grid.Set(int(x), int(y));
        rest += 2 * minorD;
        if (rest >= twoN) {
            rest -= twoN;
            ++minor;
        }
    }
}

// The pixels of a two-pixel round pen along a step of at most kShortStep in
// each direction from a whole point, row by row relative to it: the
// stroker's own, drawn once for each step. They depend on the step alone,
// and a polyline's pixels are those of its segments (its round joins are
// the segments' caps), so a word drawn from them is the word the pen draws.
constexpr int kShortStep = 8;
constexpr int kPatternAt = kShortStep + 3;  // the step's start in its picture
struct RoundPattern {
    int top = 0;  // of the first row, from the start point
    int rows = 0;
    std::array<std::uint32_t, 2 * kPatternAt + 1> masks{};  // bit k: x = k - kPatternAt
};

RoundPattern MakePattern(int dx, int dy) {
    constexpr int kSide = 2 * kPatternAt + 1;
    static_assert(kSide <= 32);
    QImage picture(kSide, kSide, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPoint(kPatternAt, kPatternAt), QPoint(kPatternAt + dx, kPatternAt + dy));
    }
    RoundPattern pattern;
    for (int y = 0; y < kSide; ++y) {
        std::uint32_t mask = 0;
        for (int x = 0; x < kSide; ++x)
            if (picture.pixel(x, y) != qRgb(255, 255, 255)) mask |= std::uint32_t{1} << x;
        if (!mask) continue;
        if (pattern.rows == 0) pattern.top = y - kPatternAt;
        pattern.rows = y - kPatternAt - pattern.top + 1;
        pattern.masks[std::size_t(pattern.rows - 1)] = mask;
    }
    return pattern;
}

const RoundPattern* ShortPattern(QPoint step) {
    if (std::abs(step.x()) > kShortStep || std::abs(step.y()) > kShortStep) return nullptr;
    constexpr int kSide = 2 * kShortStep + 1;
    static const std::vector<RoundPattern> patterns = [] {
        std::vector<RoundPattern> all(kSide * kSide);
        for (int dy = -kShortStep; dy <= kShortStep; ++dy)
            for (int dx = -kShortStep; dx <= kShortStep; ++dx)
                all[std::size_t((dy + kShortStep) * kSide + dx + kShortStep)] = MakePattern(dx, dy);
        return all;
    }();
    return &patterns[std::size_t((step.y() + kShortStep) * kSide + step.x() + kShortStep)];
}

// The pixels whose centres lie within `radius` of the segment from a to b:
// what a round-capped pen of twice that width covers, and the round joins
// of a polyline are the caps of its segments. Row by row, each row's pixels
// being one run because the shape is convex.
void MarkRoundLine(QPoint a, QPoint b, double radius, PixelGrid& grid) {
    const QRect& clip = grid.Area();
    const double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double len = std::sqrt(len2);
    const int y0 = std::max<int>(clip.top(), int(std::floor(std::min(ay, by) - radius - 0.5)));
    const int y1 = std::min<int>(clip.bottom(), int(std::ceil(std::max(ay, by) + radius - 0.5)));
    for (int y = y0; y <= y1; ++y) {
        const double cy = y + 0.5;
        double lo = INFINITY, hi = -INFINITY;
        // The two discs at the ends.
        for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            const double h = radius * radius - (cy - py) * (cy - py);
            if (h <= 0) continue;
            const double w = std::sqrt(h);
            lo = std::min(lo, px - w);
            hi = std::max(hi, px + w);
        }
        // The band between them: |n.(p-a)| < len*radius and 0 <= d.(p-a) <= len2, linear in x.
        if (len2 > 0) {
            double bandLo = -INFINITY, bandHi = INFINITY;
            bool empty = false;
            const auto within = [&](double coef, double constant, double min, double max) {
                // min < coef*x + constant < max
                if (coef == 0) {
                    if (!(constant > min && constant < max)) empty = true;
                    return;
                }
                double l = (min - constant) / coef, h = (max - constant) / coef;
                if (coef < 0) std::swap(l, h);
                bandLo = std::max(bandLo, l);
                bandHi = std::min(bandHi, h);
            };
            within(-dy, -dy * -ax + dx * (cy - ay), -len * radius, len * radius);
            within(dx, -dx * ax + dy * (cy - ay), 0, len2);
            if (!empty && bandLo < bandHi) {
                lo = std::min(lo, bandLo);
                hi = std::max(hi, bandHi);
            }
        }
        if (!(lo < hi)) continue;
        // Centres x + 0.5 strictly inside (lo, hi).
        const double first = std::floor(lo - 0.5) + 1, last = std::ceil(hi - 0.5) - 1;
        if (first > last) continue;
        grid.SetRun(y, int(std::max<double>(first, clip.left() - 1)), int(std::min<double>(last, clip.right() + 1)));
    }
}

// A round-capped pen of two pixels, on a device pixel for pixel: its pixels
// come from MarkRoundLine, which costs a fraction of the stroker's outline.
bool IsRoundTwo(const QPainter& p) {
    const QPen& pen = p.pen();
    return pen.widthF() == 2.0 && pen.capStyle() == Qt::RoundCap && pen.joinStyle() == Qt::RoundJoin &&
           pen.style() == Qt::SolidLine && !pen.isCosmetic() && pen.brush().style() == Qt::SolidPattern &&
           !p.testRenderHint(QPainter::Antialiasing) && PixelForPixel(p);
}

// Whether a pixel centre may lie so near the edge of a two-pixel pen along
// the segment a to b that the stroker's fixed-point arithmetic decides it,
// not the distance. Such a segment is left to the stroker. The centres'
// distances from the segment's line are |g*k + (dx - dy)/2| / length for
// whole k, with g the greatest common divisor of dx and dy; the ends are
// never near (a whole point is sqrt(m + 1/2) from every centre).
bool NearPenEdge(QPoint a, QPoint b) {
    constexpr double kDoubt = 0.04;  // in pixels; the stroker is exact to 1/64
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len = std::hypot(double(dx), double(dy));
    const double g = std::gcd(std::abs(dx), std::abs(dy));
    const double c = 0.5 * (dx - dy);
    for (const double edge : {len, -len}) {
        const double nearest = g * std::round((edge - c) / g) + c;
        if (std::abs(nearest - edge) < kDoubt * len) return true;
    }
    return false;
}

// The segments of a two-pixel pen left to the stroker (NearPenEdge).
QList<QLine>& Doubtful() {
    thread_local QList<QLine> lines;
    return lines;
}

// A stroke's points where they are drawn: moved by `offset` and kept in 16
// bits, as the points are. Decoded points, or a record's bytes where they lie.
struct PlacedStroke {
    const Point16* points = nullptr;
    const std::uint8_t* xy = nullptr;  // when there are no decoded points
    std::size_t n = 0;
    QPoint offset;
    QPoint At(std::size_t j) const {
        const Point16 q = points ? points[j] : InkStroke{std::uint16_t(n), xy}.PointOf(int(j));
        return {std::uint16_t(offset.x() + q.x), std::uint16_t(offset.y() + q.y)};
    }
};

PlacedStroke Place(const Stroke& stroke) {
    return {stroke.points, nullptr, std::size_t(std::min<int>(stroke.pointCount, kMaxStrokePoints)), {}};
}

void MarkStroke(const PlacedStroke& stroke, bool roundTwo, PixelGrid& grid) {
    for (std::size_t j = 1; j < stroke.n; ++j) {
        const QPoint a = stroke.At(j - 1), b = stroke.At(j);
        if (!roundTwo)
            MarkLinePixels(a, b, grid);
        else if (a == b)
            continue;  // the pen draws nothing there; a stroke of one place, nothing at all
        else if (const RoundPattern* pattern = ShortPattern(b - a))
            for (int r = 0; r < pattern->rows; ++r) grid.SetMask(a.y() + pattern->top + r, a.x() - kPatternAt, pattern->masks[std::size_t(r)]);
        else if (NearPenEdge(a, b))
            Doubtful().append(QLine(a, b));
        else
            MarkRoundLine(a, b, 1.0, grid);
    }
}

// The pixels a stroke can touch, with a pixel to spare for a two-pixel pen.
QRect InkBounds(std::span<const PlacedStroke> strokes) {
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const PlacedStroke& s : strokes) {
        if (s.n < 2) continue;
        for (std::size_t j = 0; j < s.n; ++j) {
            const QPoint q = s.At(j);
            left = std::min(left, q.x());
            right = std::max(right, q.x());
            top = std::min(top, q.y());
            bottom = std::max(bottom, q.y());
        }
    }
    if (left > right) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-2, -2, 2, 2);
}

// Beyond this the bitmap would cost more memory than drawing in the painter's
// own way; only a painter scaled far down gets there.
constexpr qint64 kMostGridPixels = qint64{1} << 28;

bool DrawAsPixels(std::span<const PlacedStroke> strokes, QPainter& p, const QRect& reach) {
    const bool thin = IsThin(p.pen());
    if (!thin && !IsRoundTwo(p)) return false;
    const QRect area = reach.intersected(InkBounds(strokes));
    if (qint64(area.width()) * area.height() > kMostGridPixels) return false;
    PixelGrid& grid = Grid();
    grid.Begin(area);
    QList<QLine>& doubtful = Doubtful();
    doubtful.clear();
    for (const PlacedStroke& s : strokes) MarkStroke(s, !thin, grid);
    grid.Draw(p);
    if (!doubtful.isEmpty()) p.drawLines(doubtful.constData(), int(doubtful.size()));
    return true;
}

void PolylineStroke(const PlacedStroke& stroke, QPainter& p) {
    if (stroke.n < 2) return;
    QPolygon line(int(stroke.n));
    for (std::size_t j = 0; j < stroke.n; ++j) line.setPoint(int(j), stroke.At(j));
    p.drawPolyline(line);
}

// The strokes of a paint, reused from paint to paint.
std::vector<PlacedStroke>& Placed() {
    thread_local std::vector<PlacedStroke> strokes;
    strokes.clear();
    return strokes;
}

void DrawPlaced(std::span<const PlacedStroke> strokes, QPainter& p, const QRect& reach) {
    if (!DrawAsPixels(strokes, p, reach))
        for (const PlacedStroke& s : strokes) PolylineStroke(s, p);
}

}  // namespace

QRect ReachableRect(const QPainter& p) {
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device) return {};
    // In the pixels of what is painted on (for a widget, its window's backing
    // store), which the device transform reaches from logical coordinates.
    QRect pixels(0, 0, device->width(), device->height());
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) pixels = pixels.intersected(system.boundingRect());
    bool invertible = false;
    const QTransform inverse = p.deviceTransform().inverted(&invertible);
    if (!invertible) return {};
    QRect r = inverse.mapRect(QRectF(pixels)).toAlignedRect();
    if (p.hasClipping()) r = r.intersected(p.clipBoundingRect().toAlignedRect());
    return r.adjusted(-1, -1, 1, 1);
}

void DrawLineTo(QPainter& p, QPoint from, QPoint to) {
    if (IsThin(p.pen())) {
        PixelGrid& grid = Grid();
        grid.Begin(ReachableRect(p).intersected(QRect(from, to).normalized().adjusted(-1, -1, 1, 1)));
        MarkLinePixels(from, to, grid);
        grid.Draw(p);
    } else {
        p.drawLine(from, to);
    }
}

void DrawStroke(const Stroke& stroke, QPainter& p) { DrawStroke(stroke, p, ReachableRect(p)); }

void DrawStroke(const Stroke& stroke, QPainter& p, const QRect& reach) {
    const PlacedStroke one = Place(stroke);
    DrawPlaced({&one, 1}, p, reach);
}

bool DrawWord(const CurrentWord& word, QPainter& p) { return DrawWord(word, p, ReachableRect(p)); }

bool DrawWord(const CurrentWord& word, QPainter& p, const QRect& reach) {
    if (word.pointCount == 0) return false;
    std::vector<PlacedStroke>& strokes = Placed();
    for (int s = 0; s < std::min<int>(word.strokeCount, kMaxStrokes); ++s) strokes.push_back(Place(word.strokes[s]));
    DrawPlaced(strokes, p, reach);
    return true;
}

void DrawInk(std::span<const InkStroke> ink, QPoint offset, QPainter& p, const QRect& reach) {
    std::vector<PlacedStroke>& strokes = Placed();
    for (const InkStroke& s : ink) strokes.push_back({nullptr, s.xy, s.pointCount, offset});
    DrawPlaced(strokes, p, reach);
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
