#include "CWriteRect.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "document/CReadQTMData_V02Doc.h"
#include "views/DrawWord.h"

namespace virko {

namespace {

QPen InkPen() { return QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

Point16 ToPoint16(QPoint p) { return {static_cast<std::uint16_t>(p.x()), static_cast<std::uint16_t>(p.y())}; }

}  // namespace

CWriteRect::CWriteRect(CReadQTMData_V02Doc& doc, QWidget* parent, CClock* clock)
    : QWidget(parent), m_doc(doc), m_pClock(clock ? clock : &m_steadyClock) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint fills the whole pad
    setCursor(Qt::CrossCursor);
}

void CWriteRect::ResetPad() {
    m_doc.m_newSample.Clear();
    m_doc.m_wPadPointCounter = 0;
    m_bStarted = false;
    m_bPenDown = false;
    m_bFullTold = false;
}

bool CWriteRect::Fits(bool newStroke) {
    const CurrentWord& w = m_doc.m_newSample;
    const bool fits = w.markCount < kMaxMarks &&
                      (newStroke ? w.strokeCount < kMaxStrokes
                                 : w.strokes[w.strokeCount - 1].pointCount < kMaxStrokePoints);
    if (!fits && !m_bFullTold) {
        m_bFullTold = true;
        m_bPenDown = false;  // the box below takes the mouse
        m_doc.Ui().ShowMessage({MakeError(ErrorCode::PadFull).text, kAppName, MsgIcon::None, MsgButtons::Ok});
    }
    return fits;
}

void CWriteRect::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    CurrentWord& w = m_doc.m_newSample;
    if (m_bStarted && !Fits(true)) return;
    m_bPenDown = true;
    m_ptLast = at;
    if (!m_bStarted) {
        // The first stroke of the sample: its first point has no delay.
        m_doc.m_dwPadLastTick = m_pClock->TickMs();
        w.markCount = 1;
        w.pointCount = 1;
        w.strokeCount = 1;
        w.markPointIndex[0] = 0;
        w.markDelayMs[0] = 0;
        w.strokes[0].points[0] = ToPoint16(at);
        w.strokes[0].pointCount = 1;
        m_doc.m_wPadPointCounter = 1;
        m_bStarted = true;
        return;
    }
    // A new stroke: its first point carries the time the pen was up.
    m_doc.m_dwPadTick = m_pClock->TickMs();
    const int k = w.markCount++;
    w.markDelayMs[k] = m_doc.m_dwPadTick - m_doc.m_dwPadLastTick;
    ++m_doc.m_wPadPointCounter;
    w.markPointIndex[k] = static_cast<std::uint16_t>(m_doc.m_wPadPointCounter - 1);
    ++w.strokeCount;
    ++w.pointCount;
    m_doc.m_dwPadLastTick = m_doc.m_dwPadTick;
    Stroke& s = w.strokes[w.strokeCount - 1];
    s.points[0] = ToPoint16(at);
    s.pointCount = 1;
}

void CWriteRect::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (!m_bPenDown || !m_bStarted) return;
    // The pad follows the pointer only while it is over the pad: leaving it ends the stroke.
    if (!rect().contains(at)) {
        m_bPenDown = false;
        return;
    }
    if (!Fits(false)) return;
    CurrentWord& w = m_doc.m_newSample;
    m_doc.m_dwPadTick = m_pClock->TickMs();
    const int k = w.markCount++;
    w.markDelayMs[k] = m_doc.m_dwPadTick - m_doc.m_dwPadLastTick;
    w.markPointIndex[k] = m_doc.m_wPadPointCounter;
    m_doc.m_dwPadLastTick = m_doc.m_dwPadTick;
    const QPoint from = m_ptLast;
    m_ptLast = at;
    ++w.pointCount;
    ++m_doc.m_wPadPointCounter;
    Stroke& s = w.strokes[w.strokeCount - 1];
    s.points[s.pointCount++] = ToPoint16(at);
    ShowSegment(from, at);  // drawn from the sample, which holds the new point now
}

void CWriteRect::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_bPenDown = false;
}

void CWriteRect::ShowSegment(QPoint from, QPoint to) {
    // Only the segment's own pixels are painted again, from the sample, at once.
    repaint(QRect(from, to).normalized().adjusted(-3, -3, 3, 3));
}

void CWriteRect::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(InkPen());
    DrawWord(m_doc.m_newSample, p);
}

}  // namespace virko
