#pragma once
// The About box (dialog 100): the title line, the version and an OK button.

#include <QDialog>

class QLabel;
class QPushButton;

namespace virko {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* TextLabel() const { return m_pText; }
    QLabel* VersionLabel() const { return m_pVersion; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    QLabel* m_pText;
    QLabel* m_pVersion;
    QPushButton* m_pOk;
};

}  // namespace virko
