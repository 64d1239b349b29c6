#pragma once
// The information page (tab "常规信息"): text, OSW number and IDX number of
// the current word, in three edits the user cannot change, and the
// recogniser's confidence in the boxes it proposed for it.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace virko {

class CPage1 : public QWidget {
    Q_OBJECT
public:
    explicit CPage1(QWidget* parent = nullptr);

    // Members to controls: content, IDX number, OSW number.
    void UpdateControls();

    QLineEdit* ContentEdit() const { return m_pContentEdit; }
    QLineEdit* OswEdit() const { return m_pOswEdit; }
    QLineEdit* IdxEdit() const { return m_pIdxEdit; }
    QLineEdit* ConfidenceEdit() const { return m_pConfidenceEdit; }

    QString m_strContent;
    int m_nIdxNumber = 0;
    int m_nOswNumber = 0;
    QString m_strConfidence;  // empty while no box is as proposed

private:
    QLineEdit* m_pContentEdit;  // 1001
    QLineEdit* m_pOswEdit;      // 1002
    QLineEdit* m_pIdxEdit;      // 1003
    QLineEdit* m_pConfidenceEdit;
};

}  // namespace virko
