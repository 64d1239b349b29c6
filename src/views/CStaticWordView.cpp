/*
 * Shows the current word with its highlight, boxes and rubber band at a chosen zoom, and turns
 * mouse and key input into box edits on the document. Mouse positions pass through ToWord first,
 * so the handlers and the document deal in word coordinates only. Painting copies a cached image
 * that OnDraw redraws when DrawnStateKey changes, so whatever OnDraw comes to depend on must also
 * enter that key. The scroll offset and the two scroll bars mirror each other and are laid out
 * again when the zoom, the pane size or, while zoomed, the word changes.
 */
#include "CStaticWordView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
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
// A proposed box the recogniser doubts: purple, unlike every other box colour
// and the orange of a selected box.
const QColor kDoubtfulBox(170, 0, 200);
const QColor kBoxCharacter(50, 50, 250);
const QColor kRubberBand(0, 140, 138);
const QColor kRubberBandText(220, 40, 40);
const QColor kLoadedEven(0, 255, 0);
const QColor kLoadedOdd(0, 0, 255);
// The box chosen for editing: a dashed outline just outside it, in a colour no box has.
const QColor kSelectedBox(255, 128, 0);
// In word pixels, so the gap between a box and its outline grows with the zoom.
constexpr int kSelectionMargin = 2;

QPen SolidPen(const QColor& c, int width) {
    // Wide pens end and join round, as wide solid pens always have.
    return QPen(c, width, Qt::SolidLine, width > 1 ? Qt::RoundCap : Qt::FlatCap,
                width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
}

}  // namespace

CStaticWordView::CStaticWordView(CReadQTMData_V02Doc& doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint fills the whole pane
    m_pHBar = new QScrollBar(Qt::Horizontal, this);
    m_pVBar = new QScrollBar(Qt::Vertical, this);
    // The bars are children lying over the pane. Without a focus policy a click on one leaves the
    // keyboard focus where it was, so Tab and Escape still reach event().
    for (QScrollBar* bar : {m_pHBar, m_pVBar}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            SetScrollOffset(QPoint(m_pHBar->value(), m_pVBar->value()));
        });
    }
}

// Snaps to the nearest entry of kZoomSteps; on a tie the earlier entry stays, since only a
// strictly smaller distance replaces it. If that is the current zoom, nothing is repainted and no
// signal goes out.
void CStaticWordView::SetZoom(int percent) {
    int step = kZoomSteps[0];
    for (int z : kZoomSteps)
        if (std::abs(z - percent) < std::abs(step - percent)) step = z;
    if (step == m_nZoom) return;
    // The word point at the top left corner is held in place: a scroll of 100 at 200 percent is
    // word position 50, which at 400 percent becomes a scroll of 200. LayoutScrollBars then clamps
    // the result, or clears it at 100 percent.
    const QPointF topLeft = QPointF(m_scroll) / (m_nZoom / 100.0);
    m_nZoom = step;
    m_scroll = (topLeft * (m_nZoom / 100.0)).toPoint();
    LayoutScrollBars();
    update();
    emit zoomChanged(m_nZoom);
}

// Takes the first entry above the current zoom, which is the next larger one only while kZoomSteps
// is in ascending order. At the largest step nothing happens. ZoomOut relies on the same order,
// read backwards.
void CStaticWordView::ZoomIn() {
    for (int z : kZoomSteps)
        if (z > m_nZoom) return SetZoom(z);
}

void CStaticWordView::ZoomOut() {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_nZoom) return SetZoom(*it);
}

void CStaticWordView::SetScrollOffset(QPoint offset) {
    const QPoint clamped(std::clamp(offset.x(), 0, m_pHBar->maximum()), std::clamp(offset.y(), 0, m_pVBar->maximum()));
    // At 100 percent the word is drawn unscrolled. The test for an unchanged offset also ends the
    // round trip through the bars' valueChanged signals.
    if (m_nZoom == 100 || clamped == m_scroll) return;
    m_scroll = clamped;
    // Setting a bar re-enters this method. Going from (0, 0) to (10, 20), the horizontal bar first
    // calls back with (10, 0) and overwrites m_scroll; the vertical bar then calls back with (10,
    // 20). The target must therefore come from the local copy, not from m_scroll.
    m_pHBar->setValue(clamped.x());
    m_pVBar->setValue(clamped.y());
    update();
}

// The inverse of the transform in OnDraw. At 200 percent with a scroll of 10, pane x 4 and 5 give
// 14 / 2 and 15 / 2, both word pixel 7. Rounding down rather than towards zero keeps positions
// left of the origin negative instead of folding them onto pixel 0.
QPoint CStaticWordView::ToWord(QPointF at) const {
    if (m_nZoom == 100) return at.toPoint();
    const double z = m_nZoom / 100.0;
    return QPoint(int(std::floor((at.x() + m_scroll.x()) / z)), int(std::floor((at.y() + m_scroll.y()) / z)));
}

void CStaticWordView::ScrollToShow(const QRect& word) {
    if (m_nZoom == 100) return;
    const double z = m_nZoom / 100.0;
    // A visible bar covers part of the pane, so the usable width and height end where the bar
    // begins.
    const int viewW = m_pVBar->isVisible() ? m_pVBar->x() : width();
    const int viewH = m_pHBar->isVisible() ? m_pHBar->y() : height();
    // Moves an axis only as far as needed. With scroll 100 and view 300, a span of 450 to 500
    // gives 500 - 300 = 200, and one starting at 50 gives 50. A span larger than the view is
    // aligned at its start.
    const auto axis = [](int scroll, double from, double to, int view) {
        if (to - from > view || from < scroll) return int(std::floor(from));
        if (to > scroll + view) return int(std::ceil(to)) - view;
        return scroll;
    };
    // A margin of a few word pixels, for the outline of a selected box.
    const QRectF r = QRectF(word).adjusted(-4, -4, 4, 4);
    SetScrollOffset(QPoint(axis(m_scroll.x(), r.left() * z, r.right() * z, viewW),
                           axis(m_scroll.y(), r.top() * z, r.bottom() * z, viewH)));
}

// Sets the ranges, positions and visibility of both bars from the zoomed content, then fits the
// scroll offset to them. SetScrollOffset clamps to these ranges, so this must run after a change
// of zoom, size or word.
void CStaticWordView::LayoutScrollBars() {
    if (m_nZoom == 100) {
        m_pHBar->hide();
        m_pVBar->hide();
        m_scroll = QPoint();
        return;
    }
    // The drawing area and all of the word, whichever reaches further.
    int maxX = kAreaWidth, maxY = kAreaHeight;
    const CurrentWord& word = m_doc.m_currentWord;
    for (int s = 0; s < std::min<int>(word.strokeCount, kMaxStrokes); ++s) {
        for (int j = 0; j < std::min<int>(word.strokes[s].pointCount, kMaxStrokePoints); ++j) {
            // A point at x fills the pixel from x to x + 1, so the content reaches one further
            // than the coordinate.
            maxX = std::max<int>(maxX, word.strokes[s].points[j].x + 1);
            maxY = std::max<int>(maxY, word.strokes[s].points[j].y + 1);
        }
    }
    const double z = m_nZoom / 100.0;
    const int contentW = int(std::ceil(maxX * z)), contentH = int(std::ceil(maxY * z));
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Each bar takes room from the other direction. With a pane 500 wide, bars of 15 and content
    // 495 wide, no horizontal bar is needed until a vertical one leaves only 485. One pass is
    // enough: a bar added on account of the other finds that other already counted.
    bool needH = contentW > width(), needV = contentH > height();
    needH = needH || (needV && contentW > width() - extent);
    needV = needV || (needH && contentH > height() - extent);
    const int viewW = width() - (needV ? extent : 0), viewH = height() - (needH ? extent : 0);
    // setRange can change a bar's value. Unblocked, its signal would call SetScrollOffset while
    // only one bar is up to date and overwrite m_scroll before it is clamped below.
    const QSignalBlocker bh(m_pHBar), bv(m_pVBar);
    m_pHBar->setVisible(needH);
    m_pVBar->setVisible(needV);
    m_pHBar->setGeometry(0, height() - extent, std::max(viewW, 0), extent);
    m_pVBar->setGeometry(width() - extent, 0, extent, std::max(viewH, 0));
    m_pHBar->setRange(0, std::max(contentW - viewW, 0));
    m_pVBar->setRange(0, std::max(contentH - viewH, 0));
    m_pHBar->setPageStep(std::max(viewW, 1));
    m_pVBar->setPageStep(std::max(viewH, 1));
    m_pHBar->setSingleStep(20);
    m_pVBar->setSingleStep(20);
    m_scroll = QPoint(std::clamp(m_scroll.x(), 0, m_pHBar->maximum()), std::clamp(m_scroll.y(), 0, m_pVBar->maximum()));
    m_pHBar->setValue(m_scroll.x());
    m_pVBar->setValue(m_scroll.y());
}

void CStaticWordView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutScrollBars();
}

void CStaticWordView::wheelEvent(QWheelEvent* event) {
    const QPoint d = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {  // Ctrl and the wheel zoom, as in most viewers
        if (d.y() > 0) ZoomIn();
        else if (d.y() < 0) ZoomOut();
        event->accept();
        return;
    }
    if (m_nZoom == 100) return QWidget::wheelEvent(event);
    const bool sideways = event->modifiers() & Qt::ShiftModifier;
    const int dy = sideways ? 0 : d.y(), dx = sideways ? d.y() : d.x();
    // A usual wheel notch is 120 units, so it scrolls 60 pixels. The delta is subtracted because
    // turning the wheel away from the user gives a positive value and should show what lies above.
    SetScrollOffset(m_scroll - QPoint(dx, dy) / 2);
    event->accept();
}

// Tab is caught here because QWidget::event uses it to move the focus before keyPressEvent would
// see it. Keys that select or clear nothing go on to the base class, so Tab still leaves the pane
// when there are no boxes to step through.
bool CStaticWordView::event(QEvent* e) {
    const CWordBoxes& boxes = m_doc.Boxes();
    if (e->type() == QEvent::KeyPress && m_doc.m_bSegmentationState &&
        (boxes.m_nBoxesDrawn > 0 || m_doc.CanTakeUpStoredBoxes())) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool tab = (key->key() == Qt::Key_Tab && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) ||
                         key->key() == Qt::Key_Backtab;
        // The boxes of a complete set's record: Tab takes them up for editing.
        if (tab && boxes.m_nBoxesDrawn == 0) m_doc.TakeUpStoredBoxes();
        // Read only after the stored boxes may have been taken up, since that can change both the
        // count and the selection.
        const int b = boxes.m_nBoxesDrawn;
        const int sel = boxes.SelectedBox();
        int next = -1;
        // Tab and Shift+Tab wrap around: with 3 boxes, Tab from box 2 gives 0 and Shift+Tab from
        // box 0 gives (0 - 1 + 3) % 3 = 2. Without a selection they start at the first and the
        // last box.
        if (b > 0 && key->key() == Qt::Key_Tab && mods == Qt::NoModifier) next = sel < 0 ? 0 : (sel + 1) % b;
        if (b > 0 && (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier)))
            next = sel < 0 ? b - 1 : (sel - 1 + b) % b;
        if (next >= 0) {
            m_doc.SelectBox(next);
            const CWordSegArea& box = boxes.m_pSegAreas[next];
            // Edges read from a file may be anything: far beyond any word is far enough.
            const auto near = [](std::int32_t v) { return std::clamp(v, -(1 << 20), 1 << 20); };
            // A QRect built from two points includes its lower right corner, hence the - 1. Edges
            // stored in reverse order are put right by normalized().
            ScrollToShow(QRect(QPoint(near(box.left), near(box.top)), QPoint(near(box.right) - 1, near(box.bottom) - 1))
                             .normalized());
            return true;
        }
        // Escape is consumed only when there is a selection to clear; otherwise it stays available
        // to the base class.
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && sel >= 0) {
            m_doc.SelectBox(-1);
            return true;
        }
    }
    return QWidget::event(e);
}

CStaticWordView::~CStaticWordView() { m_doc.RemoveObserver(this); }

void CStaticWordView::OnDocumentChanged(DocChanges what) {
    // The bars and the clamped offset must fit the new word before it is painted.
    if (m_nZoom != 100 && (what & kWordChanged)) LayoutScrollBars();
    if (what & kRepaintChanges) OnUpdate();
}

void CStaticWordView::OnUpdate() { update(); }

int CStaticWordView::HighlightSelection() const { return m_pHighlight ? m_pHighlight->HighlightSelection() : -1; }

namespace {

// A 64-bit hash of what a paint shows, fed piece by piece.
class DrawnState {
public:
    // Takes eight bytes at a time, copied with memcpy because the source need not be aligned for a
    // 64-bit read.
    void Add(const void* bytes, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(bytes);
        for (; n >= 8; n -= 8, b += 8) {
            std::uint64_t v;
            std::memcpy(&v, b, 8);
            Mix(v);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, b, n);
        // The number of leftover bytes goes into the top byte, so two trailing zero bytes do not
        // hash like none. For 11 bytes, one full value is mixed, then the last 3 with 3 << 56.
        Mix(tail ^ (std::uint64_t{n} << 56));
    }
    template <class T>
    void Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Add(&v, sizeof v);
    }
    std::uint64_t Value() const { return m_h; }

private:
    // Every value is mixed into the state left by the ones before it, so the order of the pieces
    // matters as well as their content.
    void Mix(std::uint64_t v) {
        m_h ^= v + 0x9e3779b97f4a7c15ULL + (m_h << 6) + (m_h >> 2);
        m_h *= 0xff51afd7ed558ccdULL;
    }
    std::uint64_t m_h = 0xcbf29ce484222325ULL;
};

}  // namespace

// Hashes the document and view state that OnDraw reads; an input left out would leave an old
// picture on the screen after it changed. Counts go in ahead of their arrays, so strokes of 3 and
// 2 points differ from strokes of 2 and 3 with the same points. Pane size and pixel ratio are
// compared separately in paintEvent.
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
    const bool loaded = m_doc.ShowsRecordedBoxes();
    h.Add(loaded);
    const CWordBoxes& boxes = m_doc.Boxes();
    h.Add(boxes.m_nBoxesDrawn);
    h.Add(boxes.m_nCharCount);
    if (boxes.m_pSegAreas) {
        for (int k = 0; k < boxes.m_nCharCount; ++k) {
            const CWordSegArea& box = boxes.m_pSegAreas[k];
            // Copied into a plain array of integers, so that padding within the box type, if it
            // has some, cannot make equal boxes hash differently.
            h.Add(std::array<std::int64_t, 5>{box.left, box.top, box.right, box.bottom, box.m_wCharCode});
            h.Add(boxes.m_pCharState ? boxes.m_pCharState[k] : std::uint8_t{0});
            h.Add(boxes.BoxDoubtful(k));
        }
    }
    h.Add(boxes.SelectedBox());
    h.Add(std::array<int, 3>{m_nZoom, m_scroll.x(), m_scroll.y()});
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
        // An image of the right size is reused; OnDraw starts by filling the whole pane, so
        // nothing of the old picture remains.
        if (m_cache.size() != pixels) m_cache = QImage(pixels, QImage::Format_RGB32);
        m_cache.setDevicePixelRatio(dpr);
        QPainter c(&m_cache);
        OnDraw(c);
        m_nCacheKey = key;
    }
    QPainter p(this);
    const QRect r = event->rect();
    // The source rectangle is in image pixels: at a ratio of 2, pane area (10, 20, 30, 40) is
    // copied from (20, 40, 60, 80).
    p.drawImage(r, m_cache, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
}

// ---- segmentation with the mouse ----

void CStaticWordView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = ToWord(event->position());
    if (!m_doc.m_bSegmentationState) return;
    if (event->button() == Qt::LeftButton) {
        // The document holds a single press point for both buttons. The view's own copy for each
        // button lets a release be compared with its own press, even if the other button was
        // pressed in between.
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
    const QPoint at = ToWord(event->position());
    // Positions outside the drawing area are ignored, so the band stops at the last point inside
    // it.
    if (!m_doc.m_bSegmentationState || !m_bLeftDrag || !InDrawingArea(at.x(), at.y())) return;
    m_doc.m_nCurrentX = at.x();
    m_doc.m_nCurrentY = at.y();
    update();  // the rubber band follows
}

void CStaticWordView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = ToWord(event->position());
    m_modifiers = event->modifiers();
    if (event->button() == Qt::LeftButton) OnLeftButtonUp(at.x(), at.y());
    else if (event->button() == Qt::RightButton) OnRightButtonUp(at.x(), at.y());
}

// Sorts a left release into three gestures: Alt+click picks a stroke or puts it into a box, a
// plain click selects a box, and a drag draws the next one. A click means a release on exactly the
// word pixel of the press.
void CStaticWordView::OnLeftButtonUp(int x, int y) {
    // The second release of a double-click ends here too: its press came as a double-click event,
    // which does not set m_bLeftDrag.
    if (!m_doc.m_bSegmentationState || !m_bLeftDrag) return;
    m_bLeftDrag = false;
    // Released outside: no box, and the band last drawn stays until the next paint.
    if (!InDrawingArea(x, y)) return;
    m_doc.m_nReleaseX = x;
    m_doc.m_nReleaseY = y;
    if (x == m_nLeftPressX && y == m_nLeftPressY && (m_modifiers & Qt::AltModifier)) {
        // Alt+click on a stroke, then Alt+click on a box: the stroke goes into that box alone.
        const CWordBoxes& boxes = m_doc.Boxes();
        if (m_nPickedStroke < 0) {
            m_nPickedStroke = boxes.StrokeAt(x, y, kStrokePickReach);
        } else {
            const std::int32_t k = boxes.DrawnBoxAt(x, y);
            // An Alt+click that hits no box drops the picked stroke without moving it, and the
            // next one picks anew.
            if (k >= 0) m_doc.MoveStrokeToBox(m_nPickedStroke, k);
            m_nPickedStroke = -1;
        }
        update();
        return;
    }
    // A plain click or a drag abandons a stroke picked earlier with Alt.
    m_nPickedStroke = -1;
    if (x == m_nLeftPressX && y == m_nLeftPressY) {  // a click, not a drag: it picks the box to edit
        // The last box is edited without a selection: a click there (the first
        // of the double-click that confirms it) goes back to it and marks nothing.
        const CWordBoxes& boxes = m_doc.Boxes();
        std::int32_t k = boxes.DrawnBoxAt(x, y);
        // A box of a complete set's record: the record's boxes are taken up for editing.
        if (k < 0 && boxes.m_nBoxesDrawn == 0) k = m_doc.TakeUpStoredBoxAt(x, y);
        // With 4 boxes drawn, a click on box 1 selects 1, while a click on box 3 passes -1. A
        // click that hits no box has k = -1 and also clears the selection.
        m_doc.SelectBox(k == boxes.m_nBoxesDrawn - 1 ? -1 : k);
        update();
        return;
    }
    const BoxDraw drawn = m_doc.DrawNextBox(m_doc.m_nPressX, m_doc.m_nPressY, x, y);
    // Only a previous box still open is reported to the user; other refusals are silent. In each
    // case the press and release points are reset.
    if (drawn != BoxDraw::Drawn) {
        if (drawn == BoxDraw::PreviousOpen)
            m_doc.Ui().ShowMessage({MakeError(ErrorCode::PreviousBoxOpen).text, kAppName, MsgIcon::None, MsgButtons::Ok});
        m_doc.m_nPressX = m_doc.m_nPressY = m_doc.m_nReleaseX = m_doc.m_nReleaseY = 0;
    }
    update();
}

void CStaticWordView::OnRightButtonUp(int x, int y) {
    // m_bRightPress is set by a press event only, so the release after a right double-click moves
    // no edge of the rebuilt boxes.
    if (!m_doc.m_bSegmentationState || !m_bRightPress) {
        update();
        return;
    }
    m_bRightPress = false;
    if (!InDrawingArea(x, y)) return;
    // Moving the mouse with the right button down cancels the edit; only a click moves an edge.
    if (x != m_nRightPressX || y != m_nRightPressY) {
        update();
        return;
    }
    if (m_doc.MoveBoxEdge(m_doc.Boxes().EditedBox(), x, y)) update();
}

void CStaticWordView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Both work whatever the segmentation state. The second press of a
    // double-click is this event, not another press.
    const QPoint at = ToWord(event->position());
    if (event->button() == Qt::LeftButton) {
        m_doc.ConfirmBoxAt(at.x(), at.y());
    } else if (event->button() == Qt::RightButton) {
        m_doc.RebuildBoxes();
    }
}

// Paints in layers, later ones over earlier ones: text and ink, highlight, boxes being drawn,
// rubber band, recorded boxes, selection outline. paintEvent runs it on the cache image, not on
// the widget.
void CStaticWordView::OnDraw(QPainter& p) {
    p.fillRect(rect(), Qt::white);
    if (m_nZoom != 100) {
        // The painter applies these in reverse order: half a pixel, then the zoom, then the
        // scroll. At 200 percent with a scroll of 10, word x 7 becomes 7.5 * 2 - 10 = 5, the
        // middle of the square from 4 to 6 that ToWord maps back to 7.
        p.translate(-m_scroll);
        p.scale(m_nZoom / 100.0, m_nZoom / 100.0);
        // Pens are centred on their coordinates: half a pixel on, each word pixel
        // of ink or box edge covers its whole enlarged square, where the mouse finds it.
        p.translate(0.5, 0.5);
    }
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
    if (m_doc.ShowsRecordedBoxes()) DrawLoadedBoxes(p);
    // Last, so that no box drawn over the selected one hides its outline.
    if (m_doc.m_bSegmentationState) DrawSelection(p);
    p.setPen(defaultPen);
}

void CStaticWordView::DrawHighlight(QPainter& p, const QRect& reach) {
    const CurrentWord& word = m_doc.m_currentWord;
    // 0 stands for the whole word and k for strokes[k - 1]; -1 or a number beyond the word's
    // strokes draws nothing.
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
    const CWordBoxes& boxes = m_doc.Boxes();
    if (!boxes.m_pSegAreas) return;
    const QPen old = p.pen();
    const QPen confirmed = SolidPen(kConfirmedBox, 1);
    const QPen open = SolidPen(kOpenBox, 1);
    const QPen doubtful = SolidPen(kDoubtfulBox, 1);
    // The box after the last drawn one is shown too: its character at the origin says what to box next.
    const int last = std::min(boxes.m_nBoxesDrawn, boxes.m_nCharCount - 1);
    // With 2 of 5 boxes drawn, k runs from 0 to 2; with all 5 drawn it stops at 4, inside the
    // array. Without characters last is -1 and the loop does not run.
    for (int k = 0; k <= last; ++k) {
        const CWordSegArea& box = boxes.m_pSegAreas[k];
        const bool isConfirmed = boxes.m_pCharState && boxes.m_pCharState[k] != 0;
        // Doubt takes precedence: a doubtful box keeps its colour even when its state is nonzero.
        p.setPen(boxes.BoxDoubtful(k) ? doubtful : isConfirmed ? confirmed : open);
        DrawRectangle(p, box.left, box.top, box.right, box.bottom);
        // The low byte of the code is the first GBK byte: 0xA1B0 is passed on as B0, A1.
        const unsigned char code[2] = {static_cast<unsigned char>(box.m_wCharCode & 0xff),
                                       static_cast<unsigned char>(box.m_wCharCode >> 8)};
        p.setPen(kBoxCharacter);
        DrawTextAt(p, box.left, box.bottom, GbkText(code, 2));
    }
    p.setPen(old);
}

void CStaticWordView::DrawSelection(QPainter& p) {
    const CWordBoxes& boxes = m_doc.Boxes();
    const int k = boxes.SelectedBox();
    if (k < 0 || k >= boxes.m_nBoxesDrawn || k >= boxes.m_nCharCount) return;
    const CWordSegArea& box = boxes.m_pSegAreas[k];
    QPen dashed(kSelectedBox, 1, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(dashed);
    // Added in 64 bits and clamped, because an edge near the 32-bit limit would overflow. Ordinary
    // edges just move out: 10 to 50 becomes 8 to 52.
    const auto out = [](std::int64_t v, int by) { return int(std::clamp<std::int64_t>(v + by, INT32_MIN, INT32_MAX)); };
    DrawRectangle(p, out(box.left, -kSelectionMargin), out(box.top, -kSelectionMargin), out(box.right, kSelectionMargin),
                  out(box.bottom, kSelectionMargin));
}

void CStaticWordView::DrawRubberBand(QPainter& p) {
    const QPen old = p.pen();
    const int px = m_doc.m_nPressX, py = m_doc.m_nPressY;
    const int cx = m_doc.m_nCurrentX, cy = m_doc.m_nCurrentY;
    p.setPen(kRubberBandText);
    DrawTextAt(p, px, py, QString::asprintf("%i,%i", px, py));
    // The label of the moving corner sits 20 above it; the subtraction is done in 64 bits so that
    // it cannot wrap for an extreme coordinate.
    DrawTextAt(p, cx, int(std::max<qint64>(qint64(cy) - 20, INT32_MIN)), QString::asprintf("%i,%i", cx, cy));
    p.setPen(SolidPen(kRubberBand, 3));
    DrawRectangle(p, px, py, cx, cy);
    p.setPen(old);
}

void CStaticWordView::DrawLoadedBoxes(QPainter& p) {
    const CWordBoxes& boxes = m_doc.Boxes();
    if (!boxes.m_pSegAreas) return;
    const QPen old = p.pen();
    const QPen even = SolidPen(kLoadedEven, 1);
    const QPen odd = SolidPen(kLoadedOdd, 1);
    // Goes through the box of every character, not just those up to m_nBoxesDrawn, and alternates
    // two colours so that neighbouring boxes can be told apart.
    for (int k = 0; k < boxes.m_nCharCount; ++k) {
        const CWordSegArea& box = boxes.m_pSegAreas[k];
        p.setPen(k % 2 == 0 ? even : odd);
        DrawRectangle(p, box.left, box.top, box.right, box.bottom);
    }
    p.setPen(old);
}

}  // namespace virko
