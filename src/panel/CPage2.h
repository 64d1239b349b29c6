#pragma once
// The search page (tab "检索"): finds a word of the open collection by its
// text, its OSW number or its IDX number and makes it the current word;
// "搜索下一个" steps through several hits and wraps around.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace virko {

class CReadQTMData_V02Doc;
enum class ErrorCode;

class CPage2 : public QWidget {
    Q_OBJECT
public:
    explicit CPage2(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);

    QGroupBox* MethodGroup() const { return m_pMethodGroup; }
    QRadioButton* ContentRadio() const { return m_pContentRadio; }
    QRadioButton* OswRadio() const { return m_pOswRadio; }
    QRadioButton* IdxRadio() const { return m_pIdxRadio; }
    QLineEdit* SearchEdit() const { return m_pSearchEdit; }
    QPushButton* SearchButton() const { return m_pSearchButton; }
    QPushButton* SearchNextButton() const { return m_pSearchNextButton; }

    void OnSearch();      // 1008
    void OnSearchNext();  // 1009

signals:
    // A search was carried out, whether it found a word or not: the keys
    // belong to the word views again. Not after a refusal of what was typed.
    void searchDone();

public:

    int m_nSearchMethod = -1;  // 0 content, 1 OSW number, 2 IDX number, -1 none
    QString m_strSearchText;
    std::int32_t m_nHitCount = 0;
    std::vector<std::int32_t> m_hitList;  // idxNumbers of the hits, only after two or more

private:
    // Controls to members: the chosen method and the text.
    void TransferFromControls();
    void ReleaseHits();
    void SearchByContent();
    void SearchByOsw();
    void SearchByIdx();
    // Shows the first hit, keeping the list when there are several; without
    // one says `none`, and the word shown, its boxes and their undo steps stay.
    void ShowHits(std::vector<std::int32_t> hits, ErrorCode none);
    void GoToHit(std::int32_t i);
    void Message(ErrorCode code);

    CReadQTMData_V02Doc& m_doc;
    QGroupBox* m_pMethodGroup;
    QRadioButton* m_pContentRadio;     // 1004
    QRadioButton* m_pOswRadio;         // 1005
    QRadioButton* m_pIdxRadio;         // 1006
    QLineEdit* m_pSearchEdit;          // 1007
    QPushButton* m_pSearchButton;      // 1008
    QPushButton* m_pSearchNextButton;  // 1009
};

}  // namespace virko
