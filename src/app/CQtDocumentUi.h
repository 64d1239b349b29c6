#pragma once
// The document's host on Qt: message boxes, the file-open dialog and the
// check window. The panes hear of changes as the document's observers.

#include <QPointer>
#include <functional>
#include <memory>

#include "document/CDocumentUi.h"

class QWidget;

namespace virko {

class CShowWordsWindow;

class CQtDocumentUi : public CDocumentUi {
public:
    // Answers a message in place of the modal box; tests record and script with it.
    using MessageHook = std::function<MsgAnswer(const Message&)>;
    // Chooses a file in place of the dialog: a full path, or nothing for cancel.
    using ChoiceHook = std::function<std::optional<std::string>(const FileChoice&)>;

    CQtDocumentUi();
    ~CQtDocumentUi() override;

    MsgAnswer ShowMessage(const Message& m) override;
    std::optional<std::string> ChooseIndexFile(const FileChoice& c) override;
    // A top-level window of its own, without an owner, hidden until the document shows it.
    void CreateCheckWindow(CReadQTMData_V02Doc& doc) override;
    void DestroyCheckWindow() override;
    // On the main window's status bar, for a while.
    void ShowStatus(const std::string& text) override;
    // Owner of the boxes and the dialog when no other window of ours is
    // active, and the window the check window brings to the front.
    void SetMainWindow(QWidget* w);

    void SetMessageHook(MessageHook hook) { m_messageHook = std::move(hook); }
    void SetChoiceHook(ChoiceHook hook) { m_choiceHook = std::move(hook); }

    CShowWordsWindow* CheckWindow() const { return m_pCheckWindow.get(); }

    // The parts of a file choice as the Qt dialog takes them.
    static QString QtFilter(const std::string& filter);         // "A(*.X)|*.X" -> "A(*.X)"
    static QString DefaultSuffix(const std::string& extension);  // "*.IDX" -> "IDX"
    // A path as the document takes it on every platform: absolute, '/' between
    // folders, in the file system's encoding ("D:\\a\\B.IDX" -> "D:/a/B.IDX" on Windows).
    static std::string DocumentPath(const QString& path);

private:
    QWidget* DialogOwner() const;

    QPointer<QWidget> m_pMainWindow;
    std::unique_ptr<CShowWordsWindow> m_pCheckWindow;
    MessageHook m_messageHook;
    ChoiceHook m_choiceHook;
};

}  // namespace virko
