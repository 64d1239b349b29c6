#include "CDynWordView.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>

#include "DrawWord.h"
#include "document/CReadQTMData_V02Doc.h"

namespace virko {

CDynWordView::CDynWordView(CReadQTMData_V02Doc& doc, QWidget* parent, CClock* clock)
    : QWidget(parent), m_doc(doc), m_pClock(clock ? clock : &m_steadyClock), m_replay(*m_pClock, m_poster) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the canvas covers the whole pane
}

CDynWordView::~CDynWordView() {
    // Before any member goes: the worker must not queue steps for a half-destroyed view.
    m_replay.RequestStop();
    m_replay.Join();
    m_doc.RemoveObserver(this);
}

void CDynWordView::OnDocumentChanged(DocChanges what) {
    if (what & (kWordChanged | kCollectionChanged)) CancelReplay();
    if (what & kReplayChanges) OnUpdate();
}

void CDynWordView::CancelReplay() {
    if (!m_doc.m_bReplayRunning.load()) return;
    // Not joined here: the thread may be in a wait. It ends at its next step.
    m_replay.RequestStop();
    m_nCancelledUpTo = m_nReplaysStarted;
    m_bReplayAfterCancel = true;
}

void CDynWordView::PostEnded() {
    const std::uint64_t replay = m_poster.m_nReplay;
    QMetaObject::invokeMethod(this, [this, replay] { OnReplayEnded(replay); }, Qt::QueuedConnection);
}

void CDynWordView::OnReplayEnded(std::uint64_t replay) {
    // Only the end of the replay that was cancelled starts its successor.
    if (!m_bReplayAfterCancel || replay != m_nReplaysStarted) return;
    m_bReplayAfterCancel = false;
    StartReplayIfWanted();
}

void CDynWordView::OnUpdate() {
    ErasePane();
    StartReplayIfWanted();
}

void CDynWordView::WaitForReplay() { m_replay.Join(); }

void CDynWordView::ErasePane() {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    if (m_canvas.size() != pixels) {
        m_canvas = QImage(pixels, QImage::Format_RGB32);
        m_canvas.setDevicePixelRatio(dpr);
    }
    m_canvas.fill(Qt::white);
    m_nErasedUpTo = m_nStepsQueued.load();
    update();
}

void CDynWordView::StartReplayIfWanted() {
    // A pane that is not on screen gets no paint, so it starts nothing.
    if (!isVisible() || !m_doc.m_bDynamicDisplay || m_doc.m_bReplayRunning.load()) return;
    auto copy = std::make_unique<CurrentWord>(m_doc.m_currentWord);
    m_bReplayAfterCancel = false;
    m_replay.Join();  // the last one has ended: its thread reads the number no more
    m_poster.m_nReplay = ++m_nReplaysStarted;
    m_doc.m_bReplayRunning.store(true);
    m_replay.Start(std::move(copy), m_doc.m_bReplayRunning, m_doc.m_nReplaySpeed);
}

void CDynWordView::PostStep(bool draw, int x, int y) {
    const std::uint64_t seq = m_nStepsQueued.fetch_add(1) + 1;
    const std::uint64_t replay = m_poster.m_nReplay;
    QMetaObject::invokeMethod(
        this, [this, seq, replay, draw, x, y] { ApplyStep(seq, replay, draw, x, y); }, Qt::QueuedConnection);
}

void CDynWordView::ApplyStep(std::uint64_t seq, std::uint64_t replay, bool draw, int x, int y) {
    if (replay <= m_nCancelledUpTo) return;  // the rest of a word no longer shown
    const QPoint to(x, y);
    // With the display off the pane stays blank, also while an earlier replay runs on.
    if (draw && seq > m_nErasedUpTo && !m_canvas.isNull() && m_doc.m_bDynamicDisplay) {
        QPainter p(&m_canvas);
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
        DrawLineTo(p, m_ptPen, to);
        p.end();
        update(QRect(m_ptPen, to).normalized().adjusted(-1, -1, 1, 1));
    }
    m_ptPen = to;
}

void CDynWordView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // An uncovered pane shows what the replays drew since the last erase; it
    // does not replay the word again.
    if (m_canvas.isNull() || !m_doc.m_bDynamicDisplay) {
        p.fillRect(event->rect(), Qt::white);
        return;
    }
    p.drawImage(event->rect(), m_canvas, QRectF(QPointF(event->rect().topLeft()) * m_canvas.devicePixelRatio(),
                                                QSizeF(event->rect().size()) * m_canvas.devicePixelRatio()));
}

void CDynWordView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ErasePane();
    StartReplayIfWanted();
}

void CDynWordView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_bHidden) return;
    m_bHidden = false;
    ErasePane();
    StartReplayIfWanted();
}

void CDynWordView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_bHidden = true;
}

}  // namespace virko
