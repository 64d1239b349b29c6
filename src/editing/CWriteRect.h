#pragma once
// The writing pad of the add/modify dialog: a white area on which the user
// writes one sample with the mouse. Every point the pointer reports while the
// button is down goes, with the clock's tick, to the document's pad recorder,
// which keeps it in m_newSample; the pad keeps no ink of its own.

#include <QWidget>

#include <cstdint>

#include "document/CClock.h"

namespace virko {

class CReadQTMData_V02Doc;

class CWriteRect : public QWidget {
    Q_OBJECT
public:
    // `clock` is not owned; null means the steady clock of the system.
    explicit CWriteRect(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr, CClock* clock = nullptr);

    // Clears the sample and the pen; does not repaint.
    void ResetPad();

    QPoint m_ptLast;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Tells the user, once per sample, that it holds all it can.
    void TellFull();
    // The segment from the last point to `to`, drawn at once.
    void ShowSegment(QPoint from, QPoint to);

    CReadQTMData_V02Doc& m_doc;
    CSteadyClock m_steadyClock;
    CClock* m_pClock;
};

}  // namespace virko
