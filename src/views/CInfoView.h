#pragma once
// The lower right pane: the points of the highlighted stroke as text, with the
// stroke drawn over the list; or the whole word when all strokes are chosen.

#include <QWidget>

#include "document/CDocumentObserver.h"

class QPainter;

namespace virko {

class CReadQTMData_V02Doc;
class CHighlightSource;

class CInfoView : public QWidget, public CDocumentObserver {
    Q_OBJECT

public:
    explicit CInfoView(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);
    ~CInfoView() override;

    CReadQTMData_V02Doc& GetDocument() const { return m_doc; }
    // Where the highlight selection is read on every paint; null means none.
    void SetHighlightSource(const CHighlightSource* source) { m_pHighlight = source; }
    // Every change of the word, the display modes or the highlight: erase and redraw everything.
    void OnDocumentChanged(DocChanges what) override;
    void OnUpdate();
    // Draws the whole pane on a white background.
    void OnDraw(QPainter& p);

    // Where the list puts the line of point p of a stroke: columns of 31 lines.
    static QPoint PointLinePosition(int p) { return QPoint((p / 31) * 150, (p % 31 + 1) * kLineHeight); }
    static constexpr int kLineHeight = 15;
    // The pane's font, smaller where its lines would not fit kLineHeight apart.
    QFont ListFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawStrokeList(QPainter& p, int k);

    CReadQTMData_V02Doc& m_doc;
    const CHighlightSource* m_pHighlight = nullptr;
};

}  // namespace virko
