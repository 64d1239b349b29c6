#pragma once
// 帮助 → 使用说明: a short guide to the views, the keys and the segmentation,
// in the language the program runs in. A window of its own, not modal.

#include <QDialog>

class QTextBrowser;

namespace virko {

class CHelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);
    QTextBrowser* Browser() const { return m_pBrowser; }
    // The guide as the window shows it (HTML).
    static QString Guide();

private:
    QTextBrowser* m_pBrowser = nullptr;
};

}  // namespace virko
