#pragma once
// The highlight page (tab "突显"): the stroke count of the current word and the
// stroke list whose selection says which stroke the word views highlight.

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace virko {

class CReadQTMData_V02Doc;

class CPage3 : public QWidget {
    Q_OBJECT
public:
    explicit CPage3(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);

    // Member to control: the stroke count.
    void UpdateControls();
    // Item k designates stroke k (0 all strokes); -1 when nothing is selected.
    int Selection() const;

    QComboBox* StrokeList() const { return m_pStrokeList; }
    QLineEdit* StrokeCountEdit() const { return m_pStrokeCountEdit; }

    int m_nStrokeCount = 0;

private:
    void OnSelChangeStrokeList();

    CReadQTMData_V02Doc& m_doc;
    QLineEdit* m_pStrokeCountEdit;  // 1010
    QComboBox* m_pStrokeList;       // 1011
};

}  // namespace virko
