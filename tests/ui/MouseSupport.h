#pragma once
// Mouse input as the platform delivers it, sent straight to a widget.

#include <QCoreApplication>
#include <QList>
#include <QMouseEvent>
#include <QWidget>

namespace virko::uitest {

inline void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A left drag through `via` to `to`, released there.
inline void Drag(QWidget* w, QPoint from, QPoint to, const QList<QPoint>& via = {}) {
    Send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& p : via) Send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

inline void Click(QWidget* w, QPoint at, Qt::MouseButton button) {
    Send(w, QEvent::MouseButtonPress, at, button, button);
    Send(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// As the platform delivers a double-click: press, release, double-click, release.
inline void DoubleClick(QWidget* w, QPoint at, Qt::MouseButton button) {
    Click(w, at, button);
    Send(w, QEvent::MouseButtonDblClick, at, button, button);
    Send(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

}  // namespace virko::uitest
