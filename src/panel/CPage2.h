#pragma once
// The search page (tab "检索"): the way to search, the text to search for and
// the two search buttons.

#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace virko {

class CPage2 : public QWidget {
    Q_OBJECT
public:
    explicit CPage2(QWidget* parent = nullptr);

    QGroupBox* MethodGroup() const { return m_pMethodGroup; }
    QRadioButton* ContentRadio() const { return m_pContentRadio; }
    QRadioButton* OswRadio() const { return m_pOswRadio; }
    QRadioButton* IdxRadio() const { return m_pIdxRadio; }
    QLineEdit* SearchEdit() const { return m_pSearchEdit; }
    QPushButton* SearchButton() const { return m_pSearchButton; }
    QPushButton* SearchNextButton() const { return m_pSearchNextButton; }

    int m_nSearchMethod = -1;  // 0 content, 1 OSW number, 2 IDX number, -1 none
    QString m_strSearchText;

private:
    QGroupBox* m_pMethodGroup;
    QRadioButton* m_pContentRadio;     // 1004
    QRadioButton* m_pOswRadio;         // 1005
    QRadioButton* m_pIdxRadio;         // 1006
    QLineEdit* m_pSearchEdit;          // 1007
    QPushButton* m_pSearchButton;      // 1008
    QPushButton* m_pSearchNextButton;  // 1009
};

}  // namespace virko
