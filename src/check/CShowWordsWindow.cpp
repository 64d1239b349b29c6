#include "CShowWordsWindow.h"

namespace virko {

CShowWordsWindow::CShowWordsWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("查看检查窗体"));
}

}  // namespace virko
