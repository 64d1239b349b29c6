#pragma once
// The add/modify dialog: the user writes a sample on the pad and, when adding,
// names its sample word by OSW number or by text; saving appends the record
// to the data file and rewrites the index, both with backups. A sample whose
// word has a segmentation record is boxed before it is saved: the pad gives
// way to the word with proposed boxes, to confirm or draw again.

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

#include "document/CClock.h"

class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QTimer;

namespace virko {

class CReadQTMData_V02Doc;
class CStaticWordView;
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

    void OnRewrite();     // 1024
    void OnSave();        // 1025
    void OnCancelEdit();  // 1026
    // The OSW number as typed, taken when the field is left (or the dialog
    // saves): its line's text in the content field, or -1 when it names none.
    // False (and said) when it is not a number.
    bool OnOswNumberChanged();
    // The text as typed, looked up when typing pauses or the field is left:
    // the number of its first line, or -1. The text stays as it was typed.
    void OnContentChanged();

    std::int32_t m_nIdxNumber;
    std::int32_t m_nOswNumber;
    std::string m_strContent;  // GBK
    SampleMode m_nMode;

    CWriteRect* Pad() const { return m_pPad; }
    QLineEdit* IdxEdit() const { return m_pIdxEdit; }
    QLineEdit* OswEdit() const { return m_pOswEdit; }
    QLineEdit* ContentEdit() const { return m_pContentEdit; }
    QPushButton* RewriteButton() const { return m_pRewrite; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* CancelButton() const { return m_pCancel; }
    // What the content field says of its text when the text cannot be saved.
    QLabel* ContentNote() const { return m_pContentNote; }
    // The sample with its boxes, in the pad's place while they are confirmed.
    CStaticWordView* BoxView() const { return m_pBoxView; }
    bool InBoxMode() const;
    // How long typing in the content field pauses before the text is looked up.
    static constexpr int kLookupPauseMs = 400;
    // The font the text preview is drawn in, for the text it shows now.
    QFont PreviewFont() const;
    // The area above the pad that the preview is drawn in.
    QWidget* Preview() const { return m_pPreview; }

protected:
    // Enter ends the dialog as Escape and the close box do (reject).
    void keyPressEvent(QKeyEvent* e) override;
    // Written ink is not thrown away without the question of 取消.
    void reject() override;

private:
    // The content field's text as GBK; false when it has a character GBK cannot hold.
    bool ContentFromField(std::string& gbk) const;
    // The note under the content field, for the text it holds now.
    void ShowContentNote();
    void SetFieldText(QLineEdit* edit, const QString& text);
    // The text as it will be saved, large, at the top-left corner of the preview.
    void PaintPreview(QPainter& p);
    // The pad gives way to the sample with its proposed boxes, and back.
    void EnterBoxMode();
    void LeaveBoxMode();
    // Saves what the dialog holds; false when it stays open.
    bool Save();
    // A question of this dialog (Yes and No) and a message of it (OK, no icon).
    bool Ask(const char* text, const char* caption);
    void Tell(const std::string& text, const char* caption);

    CReadQTMData_V02Doc& m_doc;
    QLineEdit* m_pIdxEdit;       // 1020
    QLineEdit* m_pOswEdit;       // 1021
    QLineEdit* m_pContentEdit;   // 1022
    QLabel* m_pContentNote;
    QWidget* m_pPreview;
    CWriteRect* m_pPad;          // 1023
    QRect m_padRect;             // where the pad and, in its place, the boxes are
    CStaticWordView* m_pBoxView;
    QLabel* m_pBoxHint;
    QPushButton* m_pRewrite;     // 1024
    QPushButton* m_pSave;        // 1025
    QPushButton* m_pCancel;      // 1026
    QTimer* m_pLookup;
    bool m_bSetting = false;     // the dialog itself is writing a field
    bool m_bBoxMode = false;
};

}  // namespace virko
