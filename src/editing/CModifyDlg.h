#pragma once
// The add/modify dialog: the user writes a sample on the pad and, when adding,
// names its sample word by OSW number or by text; saving appends the record
// to the data file and rewrites the index, both with backups.

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

#include "document/CClock.h"

class QLineEdit;
class QPushButton;

namespace virko {

class CReadQTMData_V02Doc;
class CWriteRect;
enum class SampleMode;

class CModifyDlg : public QDialog {
    Q_OBJECT
public:
    // The dialog for entry `idxNumber`: its own OSW number and text when
    // modifying, none when adding. `clock` (not owned) times the pad.
    CModifyDlg(CReadQTMData_V02Doc& doc, SampleMode mode, std::int32_t idxNumber, std::int32_t oswNumber,
               std::optional<std::string> contentGbk, QWidget* parent = nullptr, CClock* clock = nullptr);
    ~CModifyDlg() override;

    // What the check window's Add and Modify open for entry e, run modally.
    static int RunFor(CReadQTMData_V02Doc& doc, SampleMode mode, std::int32_t e);

    void OnRewrite();           // 1024
    void OnSave();              // 1025
    void OnCancelEdit();        // 1026
    void OnOswNumberChanged();  // EN_CHANGE of 1021
    void OnContentChanged();    // EN_CHANGE of 1022

    std::int32_t m_nIdxNumber;
    std::int32_t m_nOswNumber;
    std::string m_strContent;  // GBK
    int m_nMode;

    CWriteRect* Pad() const { return m_pPad; }
    QLineEdit* IdxEdit() const { return m_pIdxEdit; }
    QLineEdit* OswEdit() const { return m_pOswEdit; }
    QLineEdit* ContentEdit() const { return m_pContentEdit; }
    QPushButton* RewriteButton() const { return m_pRewrite; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* CancelButton() const { return m_pCancel; }
    // The font the text preview is drawn in, for the text it shows now.
    QFont PreviewFont() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    // Enter in a field ends the dialog as its OK does, writing nothing.
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The framework's data exchange: controls to members (false when a number
    // did not read, which is said and the number kept), and back.
    bool ToMembers();
    void ToControls();
    // A question of this dialog (Yes and No) and a message of it (OK, no icon).
    bool Ask(const char* text, const char* caption);
    void Tell(const std::string& text, const char* caption);

    CReadQTMData_V02Doc& m_doc;
    QLineEdit* m_pIdxEdit;       // 1020
    QLineEdit* m_pOswEdit;       // 1021
    QLineEdit* m_pContentEdit;   // 1022
    CWriteRect* m_pPad;          // 1023
    QPushButton* m_pRewrite;     // 1024
    QPushButton* m_pSave;        // 1025
    QPushButton* m_pCancel;      // 1026
    int m_nExchangeDepth = 0;    // the two edits drive each other: bounded
};

}  // namespace virko
