#pragma once
// What a desktop expects of the main window besides its commands: the
// collections opened last (文件 → 最近打开), an index file dropped on the
// window, 文件 → 退出 (Ctrl+Q), 帮助 → 使用说明 (F1), and the size and place
// of the windows and the panes kept for the next start.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "CHelpWindow.h"
#include "document/CDocumentObserver.h"

class QAction;
class QMenu;
class QWidget;

namespace virko {

class CMainFrame;
class CQtDocumentUi;
class CReadQTMData_V02Doc;

constexpr int kRecentCollections = 10;

class CDesktopSession : public QObject, public CDocumentObserver {
    Q_OBJECT
public:
    // Adds its items to the frame's menus and restores what the last start kept.
    CDesktopSession(CReadQTMData_V02Doc& doc, CMainFrame& frame, CQtDocumentUi& ui);
    ~CDesktopSession() override;

    void OnDocumentChanged(DocChanges what) override;

    // The collections opened last, the latest first (as the settings keep them).
    static QStringList RecentCollections();
    QMenu* RecentMenu() const { return m_pRecent; }
    CHelpWindow* HelpWindow() const { return m_pHelp; }
    // Keeps the windows' geometry and the panes' sizes; done when the frame closes.
    void SaveLayout();
    // 文件 → 退出: asks only when boxes drawn on the word would be lost.
    void Quit();
    void ShowHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Remember(const QString& path);
    void FillRecentMenu();
    void RestoreLayout();

    CReadQTMData_V02Doc& m_doc;
    CMainFrame& m_frame;
    CQtDocumentUi& m_ui;
    QMenu* m_pRecent = nullptr;
    QPointer<CHelpWindow> m_pHelp;
    bool m_bCheckWindowPlaced = false;
};

}  // namespace virko
