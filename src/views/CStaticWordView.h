#pragma once
// The upper left pane: the current word as written, with its text, the
// highlighted stroke and the character boxes laid over it.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>

#include "document/CDocumentObserver.h"

class QPainter;
class QScrollBar;

namespace virko {

class CReadQTMData_V02Doc;
class CHighlightSource;

class CStaticWordView : public QWidget, public CDocumentObserver {
    Q_OBJECT

public:
    explicit CStaticWordView(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);
    ~CStaticWordView() override;

    CReadQTMData_V02Doc& GetDocument() const { return m_doc; }
    // Where the highlight selection is read on every paint; null means none.
    void SetHighlightSource(const CHighlightSource* source) { m_pHighlight = source; }
    // Every change of the word, the display modes or the boxes: erase and redraw everything.
    void OnDocumentChanged(DocChanges what) override;
    void OnUpdate();
    // Draws the whole pane on a white background.
    void OnDraw(QPainter& p);

    // Boxes are drawn inside 480 x 640 pixels of the pane (wide by high).
    static constexpr int kAreaWidth = 480;
    static constexpr int kAreaHeight = 640;
    static bool InDrawingArea(int x, int y) { return 0 <= x && x < kAreaWidth && 0 <= y && y < kAreaHeight; }

    // Zoom in percent of the word's own pixels; the boxes and the mouse stay
    // in the word's coordinates at every zoom.
    static constexpr int kZoomSteps[] = {100, 150, 200, 300, 400};
    int Zoom() const { return m_nZoom; }
    // The nearest step; the scroll position keeps the word point at the top left.
    void SetZoom(int percent);
    void ZoomIn();
    void ZoomOut();
    // Widget pixels from the top left of the pane to the top left of the shown part.
    QPoint ScrollOffset() const { return m_scroll; }
    void SetScrollOffset(QPoint offset);
    // The word point under a point of the pane.
    QPoint ToWord(QPointF at) const;
    // Scrolls as little as needed to show the rectangle of word pixels (all of it when it fits).
    void ScrollToShow(const QRect& word);

    // State of the mouse editing of boxes; written by its handlers, read by the paint.
    bool m_bLeftDrag = false;
    std::int32_t m_nLeftPressX = 0, m_nLeftPressY = 0;
    bool m_bRightPress = false;
    // The stroke an Alt+click picked, which the next Alt+click on a box moves into it; -1 for none.
    std::int32_t m_nPickedStroke = -1;
    Qt::KeyboardModifiers m_modifiers;  // of the mouse release being handled
    // How near a click must be to a stroke's ink to pick it, in the word's pixels.
    static constexpr std::int32_t kStrokePickReach = 8;
    std::int32_t m_nRightPressX = 0, m_nRightPressY = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The mouse only says where; the box edits are the document's.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Tab and Shift+Tab step through the drawn boxes in segmentation state.
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    void zoomChanged(int percent);

private:
    int HighlightSelection() const;
    // Scroll bars only while zoomed, over what the zoomed word and drawing area need.
    void LayoutScrollBars();
    void DrawSelection(QPainter& p);
    void OnLeftButtonUp(int x, int y);
    void OnRightButtonUp(int x, int y);
    void DrawHighlight(QPainter& p, const QRect& reach);
    // Everything the paint shows, hashed: the drawn image is kept while it is the same.
    std::uint64_t DrawnStateKey() const;
    void DrawSegmentation(QPainter& p);
    void DrawRubberBand(QPainter& p);
    void DrawLoadedBoxes(QPainter& p);

    CReadQTMData_V02Doc& m_doc;
    const CHighlightSource* m_pHighlight = nullptr;
    int m_nZoom = 100;
    QPoint m_scroll;
    QScrollBar* m_pHBar = nullptr;
    QScrollBar* m_pVBar = nullptr;
    QImage m_cache;
    std::uint64_t m_nCacheKey = 0;
};

}  // namespace virko
