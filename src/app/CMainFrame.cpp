/*
 * Builds the main window, two columns of two panes in nested splitters with menus, toolbar and
 * status bar, and routes command ids to what carries them out. Actions made by AddCommand end in
 * OnCommand, which serves some itself, passes others to the assist, the importer or the static
 * view, and offers the rest to the document; what that declines goes out as appCommand.
 * Construction order matters: the assist comes before the menu that follows its undo stack, the
 * actions before the toolbar that reuses them, and the panes before the status bar that listens to
 * the zoom.
 */
#include "CMainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>

#include "CQtDocumentUi.h"
#include "CImportRunner.h"
#include "recognition/CRecognizerJudge.h"
#include "CSegmentationAssist.h"
#include "ToolbarIcons.h"
#include "document/CReadQTMData_V02Doc.h"
#include "panel/CControlView.h"
#include "stats/CStatisticsWindow.h"
#include "check/CShowWordsWindow.h"
#include "collection/Review.h"
#include "views/CDynWordView.h"
#include "views/CInfoView.h"
#include "views/CStaticWordView.h"

namespace virko {

namespace {

// Check marks that RefreshChecks copies from the document's IsChecked. ID_AUTO_SEGMENT_EACH and
// ID_ONLY_DOUBTFUL are checkable too but absent here: their state lives in the assist and in this
// frame.
constexpr int kCheckedCommands[] = {ID_STATIC_DISPLAY, ID_DYNAMIC_DISPLAY, ID_HIGHLIGHT,     ID_SEGMENTATION_STATE,
                                    ID_REPLAY_SPEED_1, ID_REPLAY_SPEED_2,  ID_REPLAY_SPEED_4, ID_REPLAY_SPEED_8};

// The replay speed chosen last, kept across starts.
constexpr const char* kReplaySpeedKey = "display/replaySpeed";

QRect PrimaryScreenRect() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen the smallest frame size stands in, so the limits worked out from it still
    // agree with each other.
    return s ? s->geometry() : QRect(0, 0, kMinTrackWidth, kMinTrackHeight);
}

// Panes can be dragged to any size down to nothing, whatever their contents ask for.
void MakeShrinkable(QWidget* w) {
    // Both calls are needed: the Ignored policy makes the splitter disregard size hints, and the
    // zero minimum lifts an explicit one the widget may have set.
    QSizePolicy p(QSizePolicy::Ignored, QSizePolicy::Ignored);
    w->setSizePolicy(p);
    w->setMinimumSize(0, 0);
}

}  // namespace

CMainFrame::CMainFrame(CReadQTMData_V02Doc& doc, CQtDocumentUi& ui, QWidget* parent)
    : QMainWindow(parent), m_doc(doc), m_ui(ui) {
    // A caption with the close box and a sizing border, no minimize or maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(kMainFrameCaption));
    create();  // where the platform knows the frame's margins at once, the geometry below can use them

    const QRect screen = PrimaryScreenRect();
    ApplyScreenLimits();
    move(screen.topLeft());
    // resize counts the client area without the frame, so the margins come off first. With a
    // screen of 1920 x 1080 and margins adding up to 16 and 39, the client becomes 1904 x 1041 and
    // the whole frame fills the screen.
    resize(screen.size() - FrameExtra());

    // What the user chose at the last start; anything else read there is ignored.
    const int speed = QSettings().value(QString::fromUtf8(kReplaySpeedKey), 1).toInt();
    for (int id : {ID_REPLAY_SPEED_1, ID_REPLAY_SPEED_2, ID_REPLAY_SPEED_4, ID_REPLAY_SPEED_8})
        if (ReplaySpeedOf(id) == speed) m_doc.m_nReplaySpeed = speed;
    // Has to exist before CreateMenu, which connects the undo and redo items to its stack.
    m_pAssist = new CSegmentationAssist(m_doc, {}, this);
    connect(m_pAssist, &CSegmentationAssist::proposed, this, [this](const QString& message) {
        // Remembered so that the withdrawal below can tell whether the status bar still shows this
        // very text.
        m_strProposalStatus = message;
        statusBar()->showMessage(message);
    });
    // Only the proposal's own text goes: another message stays its time.
    connect(m_pAssist, &CSegmentationAssist::proposalWithdrawn, this, [this] {
        if (!m_strProposalStatus.isEmpty() && statusBar()->currentMessage() == m_strProposalStatus)
            statusBar()->clearMessage();
        m_strProposalStatus.clear();
    });
    m_pImport = new CImportRunner(m_doc, this);
    CreateMenu();
    // The client area as it is before the toolbar and the status bar take their share.
    CreateClient(QSize(width(), height() - menuBar()->sizeHint().height()));
    CreateToolBar();
    CreateStatusBar();

    // The panes hear of every change, in the framework's order of views.
    for (CDocumentObserver* pane : Panes()) m_doc.AddObserver(pane);
    m_ui.SetMainWindow(this);
    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    if (QScreen* s = QGuiApplication::primaryScreen())
        connect(s, &QScreen::geometryChanged, this, &CMainFrame::ApplyScreenLimits);
}

// The panes are child widgets that the base destructor deletes, so they are taken off the
// document's observers here, while the pointers are still good. The statistics window and the
// assist have this frame as parent; a QObject deleted by hand leaves its parent's list, so the
// base destructor does not delete them again.
CMainFrame::~CMainFrame() {
    // The base destructor still hides the window and moves the focus: no
    // signal may reach this part of the object any more.
    disconnect(qApp, nullptr, this, nullptr);
    if (QScreen* s = QGuiApplication::primaryScreen()) disconnect(s, nullptr, this, nullptr);
    for (CDocumentObserver* pane : Panes()) m_doc.RemoveObserver(pane);
    delete m_pStats;  // its work stopped before the judge and the recogniser go
    delete m_pAssist;  // it lets go of the document now, not after the panes
}

// One list serves both AddObserver and RemoveObserver, so the destructor takes off exactly what
// the constructor put on. Valid only after CreateClient.
std::array<CDocumentObserver*, 4> CMainFrame::Panes() const {
    return {m_pStaticView, m_pDynView, m_pControlView, m_pInfoView};
}

// Makes the action, binds it to its id and files it in m_commands, where CommandAction and the
// toolbar find it. An id should be added once: a second action would replace the first in the map
// while both stayed in the menus. Without a menu the action stands directly in the menu bar.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, const QString& prompt,
                                const QKeySequence& key, bool checkable) {
    auto* a = new QAction(text, this);
    a->setStatusTip(prompt);
    a->setCheckable(checkable);
    if (!key.isEmpty()) a->setShortcut(key);
    // `triggered` comes from the user's activation and not from setChecked, so RefreshChecks can
    // set marks without running the commands again.
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    if (menu) menu->addAction(a);
    else menuBar()->addAction(a);
    addAction(a);  // the keys work from every pane
    m_commands[id] = a;
    return a;
}

void CMainFrame::CreateMenu() {
    QMenu* file = m_pFileMenu = menuBar()->addMenu(tr("文件"));
    AddCommand(file, ID_OPEN_IDX, tr("打开IDX文件"), tr("Open the IDX File"),
               QKeySequence(Qt::CTRL | Qt::Key_O));
    AddCommand(file, ID_IMPORT, tr("导入…"), tr("把InkML文件或.pot文件导入为一套新的数据"));
    AddCommand(file, ID_CHOOSE_SAMPLE_WORDS, tr("选择样本词表…"),
               tr("选择VIRKO2008-SampleWords.OSW文件，下次启动时也用它"));

    QMenu* display = menuBar()->addMenu(tr("显示"));
    AddCommand(display, ID_STATIC_DISPLAY, tr("静态显示"), tr("Static show the word"),
               QKeySequence(Qt::CTRL | Qt::Key_S), true);
    AddCommand(display, ID_DYNAMIC_DISPLAY, tr("动态显示"), tr("Dynamic show the word"),
               QKeySequence(Qt::CTRL | Qt::Key_D), true);
    display->addSeparator();
    AddCommand(display, ID_HIGHLIGHT, tr("突显选中的笔划"), tr("Show the Select Line in Red"),
               {}, true);
    display->addSeparator();
    QMenu* speed = display->addMenu(tr("回放速度"));
    // The group is exclusive by default, so choosing one speed takes the mark off the one before.
    auto* speeds = new QActionGroup(this);
    for (int id : {ID_REPLAY_SPEED_1, ID_REPLAY_SPEED_2, ID_REPLAY_SPEED_4, ID_REPLAY_SPEED_8}) {
        const QString times = QString::number(ReplaySpeedOf(id));
        speeds->addAction(AddCommand(speed, id, times + QStringLiteral("×"),
                                     tr("动态显示以记录速度的%1倍回放").arg(times), {}, true));
    }

    display->addSeparator();
    // Ctrl++ too: on many keyboards + is the shifted =.
    AddCommand(display, ID_ZOOM_IN, tr("放大"), tr("放大静态显示的词组和框"),
               QKeySequence(Qt::CTRL | Qt::Key_Equal))
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    AddCommand(display, ID_ZOOM_OUT, tr("缩小"), tr("缩小静态显示的词组和框"),
               QKeySequence(Qt::CTRL | Qt::Key_Minus));

    QMenu* adjust = menuBar()->addMenu(tr("调整显示词组序号"));
    AddCommand(adjust, ID_PREVIOUS_WORD, tr("上一个(&Pre)"), tr("Show the previous word"),
               QKeySequence(Qt::CTRL | Qt::Key_P));
    AddCommand(adjust, ID_NEXT_WORD, tr("下一个(&Next)"), tr("Show the next word"),
               QKeySequence(Qt::CTRL | Qt::Key_N));

    QMenu* seg = menuBar()->addMenu(tr("切分词组"));
    AddCommand(seg, ID_SEGMENTATION_STATE, tr("切分状态"), tr("让系统处于手动切分词组状态"),
               QKeySequence(Qt::CTRL | Qt::Key_E), true);
    seg->addSeparator();
    AddCommand(seg, ID_AUTO_SEGMENT, tr("自动切分"), tr("由识别器给出当前词组所有字的框"),
               QKeySequence(Qt::CTRL | Qt::Key_A));
    AddCommand(seg, ID_AUTO_SEGMENT_EACH, tr("自动切分每个词"),
               tr("切分状态下每个还没有框的词组一出现就由识别器给出所有字的框"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), true);
    AddCommand(seg, ID_NEXT_DOUBTFUL, tr("下一个可疑的词组"), tr("显示识别器对其切分没有把握的下一个词组"),
               QKeySequence(Qt::Key_F8));
    AddCommand(seg, ID_PREVIOUS_DOUBTFUL, tr("上一个可疑的词组"), tr("显示识别器对其切分没有把握的上一个词组"),
               QKeySequence(Qt::SHIFT | Qt::Key_F8));
    AddCommand(seg, ID_ONLY_DOUBTFUL, tr("只看可疑的词组"),
               tr("上一个和下一个只在识别器对其切分没有把握的词组之间移动（正在记录切分的一套数据除外）"), QKeySequence(),
               true);
    QAction* undo = AddCommand(seg, ID_UNDO_BOXES, tr("撤销"), tr("撤销对当前词组的框的上一次修改"),
                               QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = AddCommand(seg, ID_REDO_BOXES, tr("重做"), tr("重做撤销了的修改"),
                               QKeySequence(Qt::CTRL | Qt::Key_Y));
    QUndoStack& stack = m_pAssist->Stack();
    // The stack signals changes only, so the state at the start is set by hand.
    undo->setEnabled(stack.canUndo());
    redo->setEnabled(stack.canRedo());
    connect(&stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // The items name the step they undo or redo: "撤销 拖框"; alone when there is none.
    const auto named = [](QAction* a, const QString& alone, const QString& withStep) {
        // Captured by value: the texts passed in are temporaries that are gone when the connect
        // statement ends, while this function is called for as long as the stack lives.
        return [=](const QString& step) { a->setText(step.isEmpty() ? alone : withStep.arg(step)); };
    };
    connect(&stack, &QUndoStack::undoTextChanged, undo,
            named(undo, tr("撤销"), tr("撤销 %1")));
    connect(&stack, &QUndoStack::redoTextChanged, redo,
            named(redo, tr("重做"), tr("重做 %1")));

    AddCommand(nullptr, ID_SHOW_CHECK_WINDOW, tr("显示检查窗口"), QString());

    QMenu* tools = menuBar()->addMenu(tr("工具"));
    AddCommand(tools, ID_STATISTICS, tr("统计…"), tr("统计这套数据的词组，列出最不寻常的样本"));
    AddCommand(tools, ID_REVIEW, tr("审阅可疑样本…"), tr("在检查窗口中按可疑程度列出这套数据的样本，一键判定一个"));

    CreateLanguageMenu();

    QMenu* help = m_pHelpMenu = menuBar()->addMenu(tr("帮助(&H)"));
    AddCommand(help, ID_APP_ABOUT, tr("关于 ReadVIRKO_V1.3(&A)..."),
               tr("显示程序信息，版本号和版权"));

    for (QMenu* m : {file, display, adjust, seg, tools, help}) {
        // The state may have changed by other ways than a menu, so the marks and the enabled items
        // are brought up to date just before a menu opens. The language menu is not in this list,
        // as its marks do not come from RefreshChecks.
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::RefreshChecks);
        connect(m, &QMenu::aboutToHide, statusBar(), &QStatusBar::clearMessage);
    }

    // The pane keys have no command id and no menu item. Adding the action to the frame is what
    // makes the shortcut work.
    auto* nextPane = new QAction(this);
    nextPane->setShortcut(QKeySequence(Qt::Key_F6));
    connect(nextPane, &QAction::triggered, this, [this] { ActivateNextPane(true); });
    addAction(nextPane);
    auto* prevPane = new QAction(this);
    prevPane->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(prevPane, &QAction::triggered, this, [this] { ActivateNextPane(false); });
    addAction(prevPane);
}

void CMainFrame::CreateLanguageMenu() {
    // Found by those who read either language; each language named in itself.
    QMenu* language = menuBar()->addMenu(QStringLiteral("语言 / Language"));
    auto* choices = new QActionGroup(this);
    m_pChinese = language->addAction(QStringLiteral("中文"), this, [this] { ChooseLanguage(Language::Chinese); });
    m_pEnglish = language->addAction(QStringLiteral("English"), this, [this] { ChooseLanguage(Language::English); });
    for (QAction* a : {m_pChinese, m_pEnglish}) {
        a->setCheckable(true);
        choices->addAction(a);
    }
    connect(language, &QMenu::aboutToHide, statusBar(), &QStatusBar::clearMessage);
    // Puts the mark on the item of the language held so far, so that one of the two is checked
    // from the start.
    SetRunningLanguage(m_runningLanguage);
}

// Makes the running and the chosen language the same. setChecked does not emit `triggered`, so
// nothing is saved and no message appears.
void CMainFrame::SetRunningLanguage(Language language) {
    m_runningLanguage = m_chosenLanguage = language;
    LanguageAction(language)->setChecked(true);
}

QAction* CMainFrame::LanguageAction(Language language) const {
    return language == Language::English ? m_pEnglish : m_pChinese;
}

// The running language stays what it was at the start, while the chosen one is the last that could
// be saved. Running in Chinese, a choice of English is saved and announced for the next start;
// going back to Chinese is saved too, but without a message, since nothing will change.
void CMainFrame::ChooseLanguage(Language language) {
    if (!SaveLanguage(language)) {
        m_ui.ShowMessage({"无法保存语言的选择，下次启动时语言不变。\nThe choice of language could not be saved: the next start "
                          "keeps the language it had.",
                          kAppName, MsgIcon::Exclamation, MsgButtons::Ok});
        // The group has already moved the mark to the item clicked. It goes back to the last saved
        // choice, which need not be the running language.
        LanguageAction(m_chosenLanguage)->setChecked(true);
        return;
    }
    m_chosenLanguage = language;
    // The texts of open windows, of the document and of lists already filled
    // are made once: a new language shows whole at the next start, never
    // half here and half there.
    if (language != m_runningLanguage)
        m_ui.ShowMessage({"语言将在下次启动时改变。\nThe language changes the next time the program starts.", kAppName,
                          MsgIcon::None, MsgButtons::Ok});
}

// A widget made with a splitter as parent is inserted into it, so the order of construction is the
// order on screen: static above dynamic view on the left, control above info view on the right.
// The highlight sources are set once the control view exists.
void CMainFrame::CreateClient(const QSize& client) {
    const int w = client.width();
    const int h = client.height();

    m_pSplitter = new QSplitter(Qt::Horizontal, this);
    m_pLeftSplitter = new QSplitter(Qt::Vertical, m_pSplitter);
    m_pRightSplitter = new QSplitter(Qt::Vertical, m_pSplitter);

    m_pStaticView = new CStaticWordView(m_doc, m_pLeftSplitter);
    m_pDynView = new CDynWordView(m_doc, m_pLeftSplitter);
    m_pControlView = new CControlView(m_doc, m_pRightSplitter);
    m_pInfoView = new CInfoView(m_doc, m_pRightSplitter);
    connect(m_pControlView, &CControlView::searchDone, this, &CMainFrame::ReturnFocusAfterSearch);
    m_pStaticView->SetHighlightSource(m_pControlView);
    m_pDynView->SetHighlightSource(m_pControlView);
    m_pInfoView->SetHighlightSource(m_pControlView);

    for (QWidget* pane : {static_cast<QWidget*>(m_pStaticView), static_cast<QWidget*>(m_pDynView),
                          static_cast<QWidget*>(m_pControlView), static_cast<QWidget*>(m_pInfoView)}) {
        MakeShrinkable(pane);
        // A pane that refused the focus could not be reached by a click or by F6, and
        // OnFocusChanged would not take note of it.
        if (pane->focusPolicy() == Qt::NoFocus) pane->setFocusPolicy(Qt::StrongFocus);
    }
    MakeShrinkable(m_pLeftSplitter);
    MakeShrinkable(m_pRightSplitter);

    // The upper or left pane keeps its size and the other takes the rest, also
    // when the frame is resized later.
    for (QSplitter* s : {m_pSplitter, m_pLeftSplitter, m_pRightSplitter}) {
        s->setChildrenCollapsible(true);
        s->setStretchFactor(0, 0);
        s->setStretchFactor(1, 1);
    }
    // qMax keeps the right column from a negative width when the client is narrower than the left
    // column's ideal.
    m_pSplitter->setSizes({kLeftColumnIdealWidth, qMax(0, w - kLeftColumnIdealWidth)});
    // The second share is the remainder and not another division, so no pixel is lost: a height of
    // 601 gives 300 and 301 here, and 150 and 451 on the right.
    m_pLeftSplitter->setSizes({h / 2, h - h / 2});
    m_pRightSplitter->setSizes({h / 4, h - h / 4});
    setCentralWidget(m_pSplitter);
}

void CMainFrame::CreateToolBar() {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_pToolBar->setIconSize(QSize(kToolbarImageWidth, kToolbarImageHeight));
    m_pToolBar->setMovable(true);
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    // The buttons in their order, 0 standing for a separator. An id listed here must have been
    // added in CreateMenu, because `at` throws for one that is missing.
    const int layout[] = {ID_OPEN_IDX, 0, ID_STATIC_DISPLAY, ID_DYNAMIC_DISPLAY, 0, ID_PREVIOUS_WORD,
                          ID_NEXT_WORD, 0, ID_HIGHLIGHT, 0, ID_SEGMENTATION_STATE};
    for (int id : layout) {
        if (id == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* a = m_commands.at(id);
        a->setIcon(ToolbarIcon(id));
        // The toolbar takes the menu's own action, so text, mark and enabled state are shared and
        // need no second update.
        m_pToolBar->addAction(a);
        // The prompts have no tooltip part: the buttons show none.
        if (QWidget* button = m_pToolBar->widgetForAction(a)) button->installEventFilter(this);
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    // Menu items show no pictures; the toolbar does.
    for (auto& [id, a] : m_commands) a->setIconVisibleInMenu(false);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    m_pReadyLabel = new QLabel(tr("就绪"), bar);
    bar->addWidget(m_pReadyLabel, 1);  // covered while a prompt is shown
    // The lock states are not known on every platform: the indicators stay dimmed.
    auto indicator = [bar](const QString& text) {
        auto* l = new QLabel(text, bar);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setEnabled(false);
        bar->addPermanentWidget(l);
        return l;
    };
    m_pZoomLabel = new QLabel(bar);
    bar->addPermanentWidget(m_pZoomLabel);
    // Needs the static view, so the status bar is made after CreateClient. The label stays empty
    // until RefreshZoom first runs.
    connect(m_pStaticView, &CStaticWordView::zoomChanged, this, &CMainFrame::RefreshZoom);
    m_pCapsLabel = indicator(tr("大写"));
    m_pNumLabel = indicator(tr("数字"));
    m_pScrollLabel = indicator(tr("滚动"));
}

// What the frame adds around the client area, width and height. Zero while there is no native
// window, and possibly still zero before the window is shown, which is why showEvent applies the
// limits again.
QSize CMainFrame::FrameExtra() const {
    const QWindow* w = windowHandle();
    if (!w) return {0, 0};
    const QMargins m = w->frameMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

// The two limits are meant for the whole frame, but Qt's minimum and maximum leave the frame out,
// so its margins are subtracted from both. Runs again when the primary screen's geometry changes.
void CMainFrame::ApplyScreenLimits() {
    const QSize extra = FrameExtra();
    setMinimumSize(QSize(kMinTrackWidth, kMinTrackHeight) - extra);
    setMaximumSize(PrimaryScreenRect().size() - extra);
}

// The control view is set up before the panes are told of the word. From here on resizeEvent lays
// out the control pages, which it leaves alone until m_bHasActiveDocument is set.
void CMainFrame::InitialUpdateFrame() {
    m_pControlView->OnInitialUpdate();
    m_doc.UpdateAllViews(kWordChanged);
    m_bHasActiveDocument = true;
    m_pActivePane = m_pStaticView;
    m_pStaticView->setFocus(Qt::OtherFocusReason);
    RefreshChecks();
}

// Null for an id that has no action, so callers test the result.
QAction* CMainFrame::CommandAction(int id) const {
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

// Works in a fixed order: the toggle for doubtful words first, then the turning of next and
// previous into their doubtful counterparts, and the dispatch last. The early returns mean that a
// step between doubtful words does not pass through the switch.
void CMainFrame::OnCommand(int id) {
    RefreshChecks();  // a checkable action has toggled itself already
    if (id == ID_ONLY_DOUBTFUL) {
        // The flag is the truth and the mark is set from it, so the two agree also when the
        // command comes from elsewhere than the action.
        m_bOnlyDoubtful = !m_bOnlyDoubtful;
        if (QAction* a = CommandAction(ID_ONLY_DOUBTFUL)) a->setChecked(m_bOnlyDoubtful);
        return;
    }
    // Only the doubtful words, where moving on does not record the word's boxes in order.
    if (m_bOnlyDoubtful && (id == ID_NEXT_WORD || id == ID_PREVIOUS_WORD) && m_doc.m_bFileSetOpen &&
        m_doc.GetCollection().Segmentation() != SegmentationState::Recording)
        id = id == ID_NEXT_WORD ? ID_NEXT_DOUBTFUL : ID_PREVIOUS_DOUBTFUL;
    if (id == ID_NEXT_DOUBTFUL || id == ID_PREVIOUS_DOUBTFUL) {
        StepDoubtful(id == ID_NEXT_DOUBTFUL ? +1 : -1);
        RefreshChecks();
        return;
    }
    // Called while the word is still the current one, and before `unrecorded` below, which reads
    // the assist's undo stack.
    if (id == ID_NEXT_WORD) m_pAssist->ProposeIfPending();
    // Boxes edited on a word of a set that records no segmentation are not
    // kept when Ctrl+N moves on: said, so that no one segments in vain.
    const bool unrecorded = id == ID_NEXT_WORD && m_doc.m_bSegmentationState && !m_doc.InSampleBoxes() &&
                            m_doc.GetCollection().Segmentation() == SegmentationState::None &&
                            m_pAssist->Stack().canUndo();
    // Taken before the dispatch. The warning after the switch appears only if the index really
    // changed, so a Ctrl+N that did not move, as it may at the last word, claims no lost boxes.
    const std::int32_t shown = m_doc.m_nCurrentIndex;
    switch (id) {
        case ID_AUTO_SEGMENT: m_pAssist->ProposeBoxes(); break;
        // Flips what the assist holds and not what the action shows, since the first RefreshChecks
        // has already put the mark back.
        case ID_AUTO_SEGMENT_EACH: m_pAssist->SetAutoPropose(!m_pAssist->AutoPropose()); break;
        case ID_UNDO_BOXES: m_pAssist->Stack().undo(); break;
        case ID_REDO_BOXES: m_pAssist->Stack().redo(); break;
        case ID_IMPORT: m_pImport->Run(); break;
        case ID_STATISTICS: ShowStatistics(); break;
        case ID_REVIEW: StartReview(); break;
        case ID_ZOOM_IN: m_pStaticView->ZoomIn(); break;
        case ID_ZOOM_OUT: m_pStaticView->ZoomOut(); break;
        default:
            // The document is asked first, and what it does not take goes to whoever listens to
            // appCommand. A replay speed is stored only after the document took it, read back from
            // the document itself.
            if (!m_doc.OnCommand(id)) emit appCommand(id);
            else if (ReplaySpeedOf(id)) QSettings().setValue(QString::fromUtf8(kReplaySpeedKey), m_doc.m_nReplaySpeed);
    }
    if (unrecorded && m_doc.m_nCurrentIndex != shown)
        statusBar()->showMessage(tr("这套数据不记录切分，上一个词组的框没有保存。"), 20000);
    // The second refresh shows what the command has changed; the first showed the state before it.
    RefreshChecks();
}

// The window is made at the first call and kept, so later calls show the same one.
void CMainFrame::ShowStatistics() {
    if (!m_pStats) {
        // `strokes` and `label` need the model; without it they say so in the window.
        m_pStats = new CStatisticsWindow(m_doc, this);
        m_pStats->SetJudge(Judge());
    }
    m_pStats->ShowStatistics();
}

// Made when first needed and owned by the frame; callers only borrow it. Null while the assist has
// no recogniser, and since nothing is stored then, the next call tries again.
const CRecognizerJudge* CMainFrame::Judge() {
    if (!m_pJudge)
        if (const CRecognizer* recognizer = m_pAssist->Recognizer())
            m_pJudge = std::make_unique<CRecognizerJudge>(*recognizer);
    return m_pJudge.get();
}

// Moves to the nearest doubtful word after the current one for a positive step, or before it for a
// negative one. The current word need not be doubtful itself.
void CMainFrame::StepDoubtful(int step) {
    if (!m_doc.m_bFileSetOpen) {
        m_doc.ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    QProgressDialog progress(tr("正在找出可疑的词组…"), tr("取消"), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const std::vector<std::int32_t>* doubtful = m_pAssist->DoubtfulWords([&](std::int64_t done, std::int64_t all) {
        // Scaled to the dialog's 1000 steps: 250 of 2000 words give 125. The multiplication comes
        // first, as 250 / 2000 would be 0 in integers, and an empty set counts as finished instead
        // of dividing by zero.
        progress.setValue(all > 0 ? static_cast<int>(1000 * done / all) : 1000);
        // This thread does the work, so the events are let through here; otherwise a click on
        // cancel would not be noticed.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    // Null covers both a cancelled search and a missing model. Only the missing model gets a
    // message.
    if (!doubtful) {
        if (!m_pAssist->Recognizer()) statusBar()->showMessage(tr("没有识别器的模型，找不出可疑的词组。"), 20000);
        return;
    }
    // The binary searches need the list in ascending order. With 4, 9, 15 and word 9 shown,
    // upper_bound finds 15 and lower_bound finds 9 itself, one step back being 4. With 10 shown,
    // both find 15, so forward gives 15 and back gives 9.
    const std::int32_t shown = m_doc.m_nCurrentIndex;
    // The next one after the word shown, or the one before it.
    auto it = step > 0 ? std::upper_bound(doubtful->begin(), doubtful->end(), shown)
                       : std::lower_bound(doubtful->begin(), doubtful->end(), shown);
    // Nothing lies before the first element, so that case becomes end(), and the one test below
    // serves both directions.
    if (step < 0) it = it == doubtful->begin() ? doubtful->end() : it - 1;
    if (it == doubtful->end()) {
        statusBar()->showMessage(doubtful->empty() ? tr("没有可疑的词组。")
                                 : step > 0        ? tr("后面没有可疑的词组了（共%1个）。").arg(doubtful->size())
                                                   : tr("前面没有可疑的词组了（共%1个）。").arg(doubtful->size()));
        return;
    }
    // Before GoToEntry, while the word being left is still the current one, and only in the
    // segmentation state.
    if (m_doc.m_bSegmentationState) m_pAssist->ProposeIfPending();
    m_doc.GoToEntry(*it);
    statusBar()->showMessage(tr("可疑的词组 %1 / %2").arg(it - doubtful->begin() + 1).arg(doubtful->size()));
}

// Builds the queue from the index file of the open set under a dialog that can be cancelled, then
// opens the check window and gives it the queue.
void CMainFrame::StartReview() {
    if (!m_doc.m_bFileSetOpen) {
        m_doc.ShowError(MakeError(ErrorCode::NoSetOpen));
        return;
    }
    // Without the model the queue is the statistics' outliers alone.
    QProgressDialog progress(tr("正在找出可疑的样本…"), tr("取消"), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    ReviewOptions options;
    options.judge = Judge();
    // Stop and progress are separate callbacks that work together: wasCanceled can turn true only
    // because the progress callback lets events through.
    options.stop = [&progress] { return progress.wasCanceled(); };
    options.progress = [&progress](const RunProgress& p) {
        progress.setValue(p.entries > 0 ? static_cast<int>(1000 * p.entriesDone / p.entries) : 1000);
        QCoreApplication::processEvents();
    };
    ReviewQueue queue;
    const RunEnd end = BuildReviewQueue(m_doc.GetCollection().IdxPath(), options, queue);
    progress.reset();
    // Cancelling ends quietly, before the failure is looked at and before a window opens.
    if (end.stopped) return;
    if (end.failure) {
        m_doc.ShowError(*end.failure);
        return;
    }
    // Opened first, because the window is asked for right after; the queue is moved into it, so it
    // must not be used here afterwards.
    m_doc.ShowCheckWindow();
    if (CShowWordsWindow* w = m_ui.CheckWindow())
        if (auto error = w->StartReview(std::move(queue))) m_doc.ShowError(*error);
}

// Sets marks and enabled states from their owners, the document, the assist and the static view,
// instead of trusting what the actions toggled to. It needs the panes, so it cannot run before
// CreateClient.
void CMainFrame::RefreshChecks() {
    for (int id : kCheckedCommands)
        if (QAction* a = CommandAction(id)) a->setChecked(m_doc.IsChecked(id));
    if (QAction* a = CommandAction(ID_AUTO_SEGMENT)) a->setEnabled(m_pAssist->CanPropose());
    if (QAction* a = CommandAction(ID_AUTO_SEGMENT_EACH)) a->setChecked(m_pAssist->AutoPropose());
    RefreshZoom();
}

void CMainFrame::RefreshZoom() {
    const int zoom = m_pStaticView->Zoom();
    if (m_pZoomLabel) m_pZoomLabel->setText(tr("缩放 %1%").arg(zoom));
    // Index -1 from the end is the last step of the table. Zooming in is off at that step and
    // zooming out at the first, which relies on the steps being in ascending order.
    if (QAction* a = CommandAction(ID_ZOOM_IN)) a->setEnabled(zoom < std::end(CStaticWordView::kZoomSteps)[-1]);
    if (QAction* a = CommandAction(ID_ZOOM_OUT)) a->setEnabled(zoom > CStaticWordView::kZoomSteps[0]);
}

// Climbs from the widget through its parents, the widget itself included, to one of the four
// panes. Reaching this frame first, or running out of parents, means it lies in none: a toolbar
// button, a dialog, or no focus at all.
QWidget* CMainFrame::PaneOf(QWidget* w) const {
    for (; w; w = w->parentWidget()) {
        if (w == m_pStaticView || w == m_pDynView || w == m_pControlView || w == m_pInfoView) return w;
        if (w == this) return nullptr;
    }
    return nullptr;
}

// Focus outside the panes changes nothing, so the last pane is still known after a menu or dialog.
// The word pane leaves out the control view, which gives a search made there somewhere to return
// to.
void CMainFrame::OnFocusChanged(QWidget*, QWidget* now) {
    if (QWidget* pane = PaneOf(now)) {
        m_pActivePane = pane;
        if (pane != m_pControlView) m_pWordPane = pane;
    }
}

void CMainFrame::ReturnFocusAfterSearch() {
    QWidget* pane = m_pWordPane ? m_pWordPane.data() : m_pStaticView;
    // Set directly, because in a window that is not active setFocus brings no focusChanged signal.
    m_pActivePane = pane;
    pane->setFocus(Qt::OtherFocusReason);
}

// Goes round the panes of one column: the parent splitter of the active pane decides which, so F6
// does not cross to the other column.
void CMainFrame::ActivateNextPane(bool next) {
    QWidget* pane = m_pActivePane ? m_pActivePane.data() : m_pStaticView;
    auto* column = qobject_cast<QSplitter*>(pane->parentWidget());
    if (!column || column->count() == 0) return;
    const int n = column->count();
    const int i = column->indexOf(pane);
    // Adding n before the second % keeps the index from going negative: in a column of two, back
    // from 0 is -1 % 2 = -1, then (-1 + 2) % 2 = 1, the last pane.
    QWidget* target = column->widget(((next ? i + 1 : i - 1) % n + n) % n);
    m_pActivePane = target;
    target->setFocus(Qt::ShortcutFocusReason);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (!m_bHasActiveDocument) return;
    // While hidden, the splitters place their panes only when shown; place them
    // now so that the control view fits its current size.
    m_pSplitter->refresh();
    m_pLeftSplitter->refresh();
    m_pRightSplitter->refresh();
    m_pControlView->LayoutPages();
}

void CMainFrame::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    ApplyScreenLimits();  // some platforms tell the frame's margins only now
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    // The base handler comes first, since `closed` may go out only when the event stayed accepted.
    if (e->isAccepted()) emit closed();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    // Answering true ends the event here, so the button shows no tooltip. Other events go on to
    // the base class.
    if (e->type() == QEvent::ToolTip && qobject_cast<QToolButton*>(watched)) return true;
    return QMainWindow::eventFilter(watched, e);
}

}  // namespace virko
