#pragma once
// The document's screen on Qt: message boxes, the file-open dialog, the update
// of the four panes, the refill of the control panel and the check window.

#include <QPointer>
#include <functional>
#include <memory>

#include "document/CDocumentUi.h"

class QWidget;

namespace virko {

class CStaticWordView;
class CDynWordView;
class CControlView;
class CInfoView;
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
    // The panes in the framework's order; the dynamic view is left out for AllButDynamic.
    void UpdateAllViews(ViewUpdate which) override;
    void RefillPages(const PageContents& p) override;
    void CreateCheckWindow() override;
    void SetCheckWindowVisible(bool visible) override;

    // The four panes, once the main frame has built them (any may be null).
    void AttachViews(CStaticWordView* staticView, CDynWordView* dynView, CControlView* controlView,
                     CInfoView* infoView);
    // Owner of the boxes and the dialog when no other window of ours is active.
    void SetMainWindow(QWidget* w) { m_pMainWindow = w; }

    void SetMessageHook(MessageHook hook) { m_messageHook = std::move(hook); }
    void SetChoiceHook(ChoiceHook hook) { m_choiceHook = std::move(hook); }

    CShowWordsWindow* CheckWindow() const { return m_pCheckWindow.get(); }

    // The parts of a file choice as the Qt dialog takes them.
    static QString QtFilter(const std::string& filter);         // "A(*.X)|*.X" -> "A(*.X)"
    static QString DefaultSuffix(const std::string& extension);  // "*.IDX" -> "IDX"

private:
    QWidget* DialogOwner() const;

    QPointer<CStaticWordView> m_pStaticView;
    QPointer<CDynWordView> m_pDynView;
    QPointer<CControlView> m_pControlView;
    QPointer<CInfoView> m_pInfoView;
    QPointer<QWidget> m_pMainWindow;
    std::unique_ptr<CShowWordsWindow> m_pCheckWindow;
    MessageHook m_messageHook;
    ChoiceHook m_choiceHook;
};

}  // namespace virko
