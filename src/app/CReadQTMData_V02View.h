#pragma once
// The template's default view. The frame builds its four panes itself, so no
// instance is ever shown; the class completes the application's set of views.

#include <QWidget>

namespace virko {

class CReadQTMData_V02View : public QWidget {
    Q_OBJECT
public:
    explicit CReadQTMData_V02View(QWidget* parent = nullptr);
};

}  // namespace virko
