#pragma once
// The check window: a top-level window of its own beside the main window,
// created hidden with the document. For now it only has its caption.

#include <QDialog>

namespace virko {

class CShowWordsWindow : public QDialog {
    Q_OBJECT
public:
    explicit CShowWordsWindow(QWidget* parent = nullptr);
};

}  // namespace virko
