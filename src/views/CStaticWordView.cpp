#include "CStaticWordView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "DrawWord.h"
#include "document/CReadQTMData_V02Doc.h"
#include "views/CHighlightSource.h"

namespace virko {

namespace {

const QColor kContentText(255, 0, 0);
const QColor kHighlight(255, 0, 0);
const QColor kConfirmedBox(0, 0, 138);
const QColor kOpenBox(0, 255, 138);
// A proposed box the recogniser doubts: orange, unlike every other box colour.
const QColor kDoubtfulBox(255, 128, 0);
const QColor kBoxCharacter(50, 50, 250);
const QColor kRubberBand(0, 140, 138);
const QColor kRubberBandText(220, 40, 40);
const QColor kLoadedEven(0, 255, 0);
const QColor kLoadedOdd(0, 0, 255);

QPen SolidPen(const QColor& c, int width) {
    // Wide pens end and join round, as wide solid pens always have.
    return QPen(c, width, Qt::SolidLine, width > 1 ? Qt::RoundCap : Qt::FlatCap,
                width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
}

}  // namespace

CStaticWordView::CStaticWordView(CReadQTMData_V02Doc& doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint fills the whole pane
}

CStaticWordView::~CStaticWordView() { m_doc.RemoveObserver(this); }

void CStaticWordView::OnDocumentChanged(DocChanges what) {
    if (what & kRepaintChanges) OnUpdate();
}

void CStaticWordView::OnUpdate() { update(); }

int CStaticWordView::HighlightSelection() const { return m_pHighlight ? m_pHighlight->HighlightSelection() : -1; }

namespace {

// A 64-bit hash of what a paint shows, fed piece by piece.
class DrawnState {
public:
    void Add(const void* bytes, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(bytes);
        for (; n >= 8; n -= 8, b += 8) {
            std::uint64_t v;
            std::memcpy(&v, b, 8);
            Mix(v);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, b, n);
        Mix(tail ^ (std::uint64_t{n} << 56));
    }
    template <class T>
    void Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Add(&v, sizeof v);
    }
    std::uint64_t Value() const { return m_h; }

private:
    void Mix(std::uint64_t v) {
        m_h ^= v + 0x9e3779b97f4a7c15ULL + (m_h << 6) + (m_h >> 2);
        m_h *= 0xff51afd7ed558ccdULL;
    }
    std::uint64_t m_h = 0xcbf29ce484222325ULL;
};

}  // namespace

std::uint64_t CStaticWordView::DrawnStateKey() const {
    DrawnState h;
    const CurrentWord& word = m_doc.m_currentWord;
    h.Add(word.contentLength);
    h.Add(word.content, sizeof word.content);
    h.Add(word.pointCount);
    const int strokes = std::min<int>(word.strokeCount, kMaxStrokes);
    h.Add(strokes);
    for (int s = 0; s < strokes; ++s) {
        const int n = std::min<int>(word.strokes[s].pointCount, kMaxStrokePoints);
        h.Add(n);
        h.Add(word.strokes[s].points, sizeof(Point16) * std::size_t(n));
    }
    h.Add(m_doc.m_bStaticDisplay);
    h.Add(m_doc.m_bHighlight);
    h.Add(HighlightSelection());
    h.Add(m_doc.m_bSegmentationState);
    const bool loaded = m_doc.GetCollection().SegLoaded() && !m_doc.InSampleBoxes();
    h.Add(loaded);
    h.Add(m_doc.m_nBoxesDrawn);
    h.Add(m_doc.m_nCharCount);
    if (m_doc.m_pSegAreas) {
        for (int k = 0; k < m_doc.m_nCharCount; ++k) {
            const CWordSegArea& box = m_doc.m_pSegAreas[k];
            h.Add(std::array<std::int64_t, 5>{box.left, box.top, box.right, box.bottom, box.m_wCharCode});
            h.Add(m_doc.m_pCharState ? m_doc.m_pCharState[k] : std::uint8_t{0});
            h.Add(m_doc.BoxDoubtful(k));
        }
    }
    h.Add(m_bLeftDrag);
    h.Add(std::array<std::int32_t, 4>{m_doc.m_nPressX, m_doc.m_nPressY, m_doc.m_nCurrentX, m_doc.m_nCurrentY});
    const QByteArray fontName = font().toString().toUtf8();
    h.Add(fontName.constData(), std::size_t(fontName.size()));
    return h.Value();
}

void CStaticWordView::paintEvent(QPaintEvent* event) {
    // The pane drawn once into an image of the screen's pixels; a paint with
    // nothing changed (an uncovered window, a second view's update) is a copy.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    const std::uint64_t key = DrawnStateKey();
    if (m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr || key != m_nCacheKey) {
        if (m_cache.size() != pixels) m_cache = QImage(pixels, QImage::Format_RGB32);
        m_cache.setDevicePixelRatio(dpr);
        QPainter c(&m_cache);
        OnDraw(c);
        m_nCacheKey = key;
    }
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r, m_cache, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
}

// ---- segmentation with the mouse ----

void CStaticWordView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!m_doc.m_bSegmentationState) return;
    if (event->button() == Qt::LeftButton) {
        m_doc.m_nPressX = m_nLeftPressX = at.x();
        m_doc.m_nPressY = m_nLeftPressY = at.y();
        m_bLeftDrag = true;
    } else if (event->button() == Qt::RightButton) {
        m_doc.m_nPressX = m_nRightPressX = at.x();
        m_doc.m_nPressY = m_nRightPressY = at.y();
        m_bRightPress = true;
    }
}

void CStaticWordView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!m_doc.m_bSegmentationState || !m_bLeftDrag || !InDrawingArea(at.x(), at.y())) return;
    m_doc.m_nCurrentX = at.x();
    m_doc.m_nCurrentY = at.y();
    update();  // the rubber band follows
}

void CStaticWordView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLeftButtonUp(at.x(), at.y());
    else if (event->button() == Qt::RightButton) OnRightButtonUp(at.x(), at.y());
}

void CStaticWordView::OnLeftButtonUp(int x, int y) {
    if (!m_doc.m_bSegmentationState || !m_bLeftDrag) return;
    m_bLeftDrag = false;
    // Released outside: no box, and the band last drawn stays until the next paint.
    if (!InDrawingArea(x, y)) return;
    m_doc.m_nReleaseX = x;
    m_doc.m_nReleaseY = y;
    if (x == m_nLeftPressX && y == m_nLeftPressY) {  // a click, not a drag
        update();
        return;
    }
    const BoxDraw drawn = m_doc.DrawNextBox(m_doc.m_nPressX, m_doc.m_nPressY, x, y);
    if (drawn != BoxDraw::Drawn) {
        if (drawn == BoxDraw::PreviousOpen)
            m_doc.Ui().ShowMessage({MakeError(ErrorCode::PreviousBoxOpen).text, kAppName, MsgIcon::None, MsgButtons::Ok});
        m_doc.m_nPressX = m_doc.m_nPressY = m_doc.m_nReleaseX = m_doc.m_nReleaseY = 0;
    }
    update();
}

void CStaticWordView::OnRightButtonUp(int x, int y) {
    if (!m_doc.m_bSegmentationState || !m_bRightPress) {
        update();
        return;
    }
    m_bRightPress = false;
    if (!InDrawingArea(x, y)) return;
    if (x != m_nRightPressX || y != m_nRightPressY) {
        update();
        return;
    }
    if (m_doc.MoveLastBoxEdge(x, y)) update();
}

void CStaticWordView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Both work whatever the segmentation state. The second press of a
    // double-click is this event, not another press.
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_doc.ConfirmLastBox(at.x(), at.y());
    } else if (event->button() == Qt::RightButton) {
        m_doc.RebuildBoxes();
    }
}

void CStaticWordView::OnDraw(QPainter& p) {
    p.fillRect(rect(), Qt::white);
    const QRect reach = ReachableRect(p);  // once for every ink drawn below
    p.setFont(font());
    const QPen defaultPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap);
    p.setPen(defaultPen);
    p.setBrush(Qt::NoBrush);

    DrawTextAt(p, 0, 320, QStringLiteral("This is StaticWordView!"));

    const CurrentWord& word = m_doc.m_currentWord;
    if (m_doc.m_bStaticDisplay) {
        p.setPen(kContentText);
        DrawTextAt(p, 0, 300, GbkText(word.content, std::min<int>(word.contentLength, kMaxContentBytes)));
        p.setPen(defaultPen);
        DrawWord(word, p, reach);
    }
    if (m_doc.m_bHighlight) DrawHighlight(p, reach);
    if (m_doc.m_bSegmentationState) {
        DrawSegmentation(p);
        if (m_bLeftDrag) DrawRubberBand(p);
    }
    // A sample being boxed shows its own boxes, not those of the word it replaces.
    if (m_doc.GetCollection().SegLoaded() && !m_doc.InSampleBoxes()) DrawLoadedBoxes(p);
    p.setPen(defaultPen);
}

void CStaticWordView::DrawHighlight(QPainter& p, const QRect& reach) {
    const CurrentWord& word = m_doc.m_currentWord;
    const int s = HighlightSelection();
    const QPen old = p.pen();
    p.setPen(SolidPen(kHighlight, 2));
    if (s == 0)
        DrawWord(word, p, reach);
    else if (s >= 1 && s <= std::min<int>(word.strokeCount, kMaxStrokes))
        DrawStroke(word.strokes[s - 1], p, reach);
    p.setPen(old);
}

void CStaticWordView::DrawSegmentation(QPainter& p) {
    if (!m_doc.m_pSegAreas) return;
    const QPen old = p.pen();
    const QPen confirmed = SolidPen(kConfirmedBox, 1);
    const QPen open = SolidPen(kOpenBox, 1);
    const QPen doubtful = SolidPen(kDoubtfulBox, 1);
    // The box after the last drawn one is shown too: its character at the origin says what to box next.
    const int last = std::min(m_doc.m_nBoxesDrawn, m_doc.m_nCharCount - 1);
    for (int k = 0; k <= last; ++k) {
        const CWordSegArea& box = m_doc.m_pSegAreas[k];
        const bool isConfirmed = m_doc.m_pCharState && m_doc.m_pCharState[k] != 0;
        p.setPen(m_doc.BoxDoubtful(k) ? doubtful : isConfirmed ? confirmed : open);
        DrawRectangle(p, box.left, box.top, box.right, box.bottom);
        const unsigned char code[2] = {static_cast<unsigned char>(box.m_wCharCode & 0xff),
                                       static_cast<unsigned char>(box.m_wCharCode >> 8)};
        p.setPen(kBoxCharacter);
        DrawTextAt(p, box.left, box.bottom, GbkText(code, 2));
    }
    p.setPen(old);
}

void CStaticWordView::DrawRubberBand(QPainter& p) {
    const QPen old = p.pen();
    const int px = m_doc.m_nPressX, py = m_doc.m_nPressY;
    const int cx = m_doc.m_nCurrentX, cy = m_doc.m_nCurrentY;
    p.setPen(kRubberBandText);
    DrawTextAt(p, px, py, QString::asprintf("%i,%i", px, py));
    DrawTextAt(p, cx, int(std::max<qint64>(qint64(cy) - 20, INT32_MIN)), QString::asprintf("%i,%i", cx, cy));
    p.setPen(SolidPen(kRubberBand, 3));
    DrawRectangle(p, px, py, cx, cy);
    p.setPen(old);
}

void CStaticWordView::DrawLoadedBoxes(QPainter& p) {
    if (!m_doc.m_pSegAreas) return;
    const QPen old = p.pen();
    const QPen even = SolidPen(kLoadedEven, 1);
    const QPen odd = SolidPen(kLoadedOdd, 1);
    for (int k = 0; k < m_doc.m_nCharCount; ++k) {
        const CWordSegArea& box = m_doc.m_pSegAreas[k];
        p.setPen(k % 2 == 0 ? even : odd);
        DrawRectangle(p, box.left, box.top, box.right, box.bottom);
    }
    p.setPen(old);
}

}  // namespace virko
