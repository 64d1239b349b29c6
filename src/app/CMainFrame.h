#pragma once
// The one top-level window: menu, toolbar, status bar and three splitters
// holding the four panes (static and dynamic word views on the left, control
// view and information view on the right). Every command goes to the
// document; what it does not handle goes on to the application.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <map>
#include <memory>

#include "Language.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;

namespace virko {

class CReadQTMData_V02Doc;
class CDocumentObserver;
class CQtDocumentUi;
class CStaticWordView;
class CDynWordView;
class CControlView;
class CInfoView;
class CImportRunner;
class CSegmentationAssist;
class CStatisticsWindow;
class CRecognizerJudge;

constexpr const char* kMainFrameCaption = "ReadVIRKO_V1.3_SGM_V0.1_Edit_V1.0";
constexpr int kMinTrackWidth = 800;
constexpr int kMinTrackHeight = 600;
constexpr int kLeftColumnIdealWidth = 400;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CReadQTMData_V02Doc& doc, CQtDocumentUi& ui, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The framework's first update: the control view builds its pages, the
    // static view becomes the active pane and every view is updated. From now
    // on size changes reach the control view.
    void InitialUpdateFrame();

    // A menu, toolbar or key command: the document, else the application.
    void OnCommand(int id);
    // Check marks and toolbar buttons from the document's four switches.
    void RefreshChecks();
    // 放大 and 缩小 enabled within the zoom's steps, and the zoom on the status bar.
    void RefreshZoom();
    // F6 (next) and Shift+F6 (previous): the other pane of the same column.
    void ActivateNextPane(bool next);
    QWidget* ActivePane() const { return m_pActivePane; }
    // After a search the keys go back to the pane that had them before the
    // control view took them (the static view at first), so that the box
    // commands reach the boxes and not the search field.
    void ReturnFocusAfterSearch();

    QAction* CommandAction(int id) const;
    // The language the program runs in, checked in the 语言 / Language menu.
    void SetRunningLanguage(Language language);
    QAction* LanguageAction(Language language) const;
    QToolBar* ToolBar() const { return m_pToolBar; }
    QMenu* FileMenu() const { return m_pFileMenu; }
    QMenu* HelpMenu() const { return m_pHelpMenu; }
    QLabel* ReadyLabel() const { return m_pReadyLabel; }
    QLabel* ZoomLabel() const { return m_pZoomLabel; }
    QList<QLabel*> LockIndicators() const { return {m_pCapsLabel, m_pNumLabel, m_pScrollLabel}; }
    QSplitter* MainSplitter() const { return m_pSplitter; }
    QSplitter* LeftSplitter() const { return m_pLeftSplitter; }
    QSplitter* RightSplitter() const { return m_pRightSplitter; }
    CStaticWordView* StaticView() const { return m_pStaticView; }
    CDynWordView* DynView() const { return m_pDynView; }
    CControlView* ControlView() const { return m_pControlView; }
    CInfoView* InfoView() const { return m_pInfoView; }
    CSegmentationAssist* Assist() const { return m_pAssist; }
    CImportRunner* Importer() const { return m_pImport; }
    // 工具 → 统计…'s window, made at its first use; none before.
    CStatisticsWindow* Statistics() const { return m_pStats; }

    // No menu of the bars: its only items would hide the toolbar.
    QMenu* createPopupMenu() override { return nullptr; }

signals:
    // A command that no handler of the document took (About).
    void appCommand(int id);
    void closed();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QString& prompt,
                        const QKeySequence& key = {}, bool checkable = false);
    void CreateMenu();
    void CreateLanguageMenu();
    void ChooseLanguage(Language language);
    void CreateClient(const QSize& client);
    void CreateToolBar();
    void CreateStatusBar();
    // Minimum 800 x 600 and maximum the screen, both for the whole window with its frame.
    void ApplyScreenLimits();
    QSize FrameExtra() const;
    QWidget* PaneOf(QWidget* w) const;
    std::array<CDocumentObserver*, 4> Panes() const;
    void OnFocusChanged(QWidget* old, QWidget* now);
    void ShowStatistics();
    // The review queue of the open collection, built under a progress dialog, into the check window.
    void StartReview();
    // What the statistics and the review ask of the recogniser, made once; null without the model.
    const CRecognizerJudge* Judge();
    // To the next (+1) or the previous (-1) word whose proposal is doubtful, "n / N" on the status bar.
    void StepDoubtful(int step);
    bool m_bOnlyDoubtful = false;  // 上一个 and 下一个 step between the doubtful words

    CReadQTMData_V02Doc& m_doc;
    CQtDocumentUi& m_ui;
    QSplitter* m_pSplitter = nullptr;       // 1 x 2
    QSplitter* m_pLeftSplitter = nullptr;   // 2 x 1 in pane (0, 0)
    QSplitter* m_pRightSplitter = nullptr;  // 2 x 1 in pane (0, 1)
    QToolBar* m_pToolBar = nullptr;
    QMenu* m_pFileMenu = nullptr;
    QMenu* m_pHelpMenu = nullptr;
    QLabel* m_pReadyLabel = nullptr;
    QLabel* m_pZoomLabel = nullptr;
    QLabel* m_pCapsLabel = nullptr;
    QLabel* m_pNumLabel = nullptr;
    QLabel* m_pScrollLabel = nullptr;
    CStaticWordView* m_pStaticView = nullptr;
    CDynWordView* m_pDynView = nullptr;
    CControlView* m_pControlView = nullptr;
    CInfoView* m_pInfoView = nullptr;
    CSegmentationAssist* m_pAssist = nullptr;
    QString m_strProposalStatus;  // the status bar's text of the last proposal
    CImportRunner* m_pImport = nullptr;  // 文件 → 导入…
    CStatisticsWindow* m_pStats = nullptr;      // 工具 → 统计…
    std::unique_ptr<CRecognizerJudge> m_pJudge;  // see Judge()
    QPointer<QWidget> m_pActivePane;
    QPointer<QWidget> m_pWordPane;  // the last pane other than the control view to have the keys
    std::map<int, QAction*> m_commands;
    bool m_bHasActiveDocument = false;
    Language m_runningLanguage = Language::Chinese;
    Language m_chosenLanguage = Language::Chinese;  // checked in the menu: the next start's
    QAction* m_pChinese = nullptr;
    QAction* m_pEnglish = nullptr;
};

}  // namespace virko
