#pragma once
// Acting on a modal dialog from a test: the dialog's exec() does not return
// until the test's action has answered it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace virko::uitest {

// Calls `act` with the modal widget of type T once it runs; Seen() is false if none came.
template <typename T>
class WhenModal {
public:
    explicit WhenModal(std::function<void(T*)> act) : m_act(std::move(act)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
                m_poll.stop();
                m_bSeen = true;
                m_act(w);
            }
        });
        m_poll.start(0);
    }
    bool Seen() const { return m_bSeen; }

private:
    std::function<void(T*)> m_act;
    QTimer m_poll;
    bool m_bSeen = false;
};

}  // namespace virko::uitest
