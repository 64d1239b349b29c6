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

void CWriteRect::ResetPad() { m_doc.m_pad.Reset(); }

void CWriteRect::TellFull() {
    m_doc.Ui().ShowMessage({MakeError(ErrorCode::PadFull).text, kAppName, MsgIcon::None, MsgButtons::Ok});
}

void CWriteRect::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    const PadPoint taken = m_doc.m_pad.Press(ToPoint16(at), m_pClock->TickMs());
    if (taken == PadPoint::Full) TellFull();  // the box takes the mouse: the pen is up
    if (taken == PadPoint::Taken) m_ptLast = at;
}

void CWriteRect::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (!m_doc.m_pad.PenDown()) return;
    // The pad follows the pointer only while it is over the pad: leaving it ends the stroke.
    const PadPoint taken = m_doc.m_pad.Move(ToPoint16(at), rect().contains(at), m_pClock->TickMs());
    if (taken == PadPoint::Full) TellFull();
    if (taken != PadPoint::Taken) return;
    const QPoint from = m_ptLast;
    m_ptLast = at;
    ShowSegment(from, at);  // drawn from the sample, which holds the new point now
}

void CWriteRect::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_doc.m_pad.Release();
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
