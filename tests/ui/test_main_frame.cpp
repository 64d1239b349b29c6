// The main frame: window geometry, splitters, menu, toolbar, status bar and
// the routing of every command to the document, with real mouse and key events.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <memory>

#include "CChangeRecorder.h"
#include "OffscreenScreen.h"
#include "FrameShell.h"
#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "app/CMainFrame.h"
#include "app/CQtDocumentUi.h"
#include "check/CShowWordsWindow.h"
#include "document/CReadQTMData_V02Doc.h"
#include "panel/CControlView.h"
#include "panel/CPage1.h"
#include "panel/CPage3.h"
#include "panel/CTabCtrl.h"
#include "views/CDynWordView.h"
#include "views/CInfoView.h"
#include "views/CStaticWordView.h"

using namespace virko;
using virko::uitest::Shell;
using virko::test::Gbk;
using virko::test::MakeWord;
using virko::test::TempDir;

namespace {

// The refusal expected from commands given while no collection is open.
constexpr const char* kNoSet = "还没打开IDX文件呢!";

// Gives null both for a title that is not there and for an entry without a menu of its own.
QMenu* TopMenu(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

// Unlike TopMenu, this also finds an entry that is a command on the bar itself, such as the one
// for the check window.
QAction* MenuBarAction(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->text() == title) return a;
    return nullptr;
}

// Opens a top-level menu with a click on its title in the menu bar.
QMenu* OpenMenu(CMainFrame& frame, const QString& title) {
    QMenuBar* bar = frame.menuBar();
    QAction* a = MenuBarAction(bar, title);
    // Null tells the caller that there is no such menu, or, further down, that it did not appear
    // within the default waiting time. Callers check it before using the result.
    if (!a || !a->menu()) return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
    // The popup must be visible before its items have a place that can be clicked.
    if (!QTest::qWaitFor([&] { return a->menu()->isVisible(); })) return nullptr;
    return a->menu();
}

// The text must match in full, mnemonic included, as in "下一个(&Next)".
QAction* ItemOf(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Clicks the item of a menu, opening the menu first.
bool ClickItem(CMainFrame& frame, const QString& menu, const QString& item) {
    QMenu* m = OpenMenu(frame, menu);
    // False means the menu or the item was not found. True says that the click was sent, not that
    // the command was carried out.
    if (!m || !ItemOf(m, item)) return false;
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(ItemOf(m, item)).center());
    return true;
}

// Drags a splitter handle by `by` pixels from its centre; the handle moves
// under the pointer, so each position is taken from the screen.
void Drag(QSplitterHandle* handle, QPoint by) {
    // Kept in screen coordinates, as the handle's own coordinates shift with each move. For a drag
    // of (0, 60) the pointer goes to +30 and then +60 on the screen, each mapped back to wherever
    // the handle is by then.
    const QPoint from = handle->mapToGlobal(handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(from));
    // The halfway stop makes it a drag with movement in between rather than one jump.
    QTest::mouseMove(handle, handle->mapFromGlobal(from + by / 2));
    QTest::mouseMove(handle, handle->mapFromGlobal(from + by));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(from + by));
}

}  // namespace

// There is no shared fixture: each test builds its own Shell with a new document and frame, so
// nothing needs to be undone between tests. Tests that look at focus, geometry or painting show
// the shell first; those that only read actions do without.
class TestMainFrame : public QObject {
    Q_OBJECT

private slots:
    void coversTheScreenWithoutMinimizeOrMaximize();
    void sizeIsKeptBetweenMinimumAndScreen();
    void splittersStartAtTheirIdealSizes();
    void splitterDragResizesPanesWithoutRelayout();
    void frameResizeRefitsTheControlView();
    void menuHasTheItemsInOrder_data();
    void menuHasTheItemsInOrder();
    void replaySpeedIsOneCheckedItemOfFour();
    void replaySpeedIsKeptAcrossStarts_data();
    void replaySpeedIsKeptAcrossStarts();
    void toolbarHasSevenButtonsInOrder();
    void toolbarButtonsShowNoTooltip();
    void startsWithStaticDisplayCheckedOnly();
    void switchWithoutSetIsRefusedAndKeepsMarks_data();
    void switchWithoutSetIsRefusedAndKeepsMarks();
    void switchWithSetChangesMarkAndButton_data();
    void switchWithSetChangesMarkAndButton();
    void commandReachesDocumentFromEveryPane_data();
    void commandReachesDocumentFromEveryPane();
    void keysWithoutSetAreRefused_data();
    void keysWithoutSetAreRefused();
    void f6MovesWithinTheColumn_data();
    void f6MovesWithinTheColumn();
    void statusBarShowsPromptOfHighlightedItem_data();
    void statusBarShowsPromptOfHighlightedItem();
    void statusBarShowsPromptOfHoveredButton();
    void lockIndicatorsFollowTheMessagePane();
    void strokeListLeavesTheReplayPaneAlone();
    void captionStaysAfterOpening();
    void checkWindowCommandShowsTheHiddenWindow();
    void closedCheckWindowIsHiddenForTheDocumentToo();
    void aFifthObserverHearsWhatThePanesHear();
    void theToolbarCannotBeHiddenByAContextMenu_data();
    void theToolbarCannotBeHiddenByAContextMenu();
};

void TestMainFrame::coversTheScreenWithoutMinimizeOrMaximize() {
    Shell s;
    QVERIFY(s.Show());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The screen size comes from main(); stated here, a different screen shows up as the cause
    // before the geometry checks fail.
    QCOMPARE(screen.size(), QSize(1280, 1024));
    QCOMPARE(s.frame.frameGeometry(), screen);
    QCOMPARE(s.frame.windowTitle(), QStringLiteral("ReadVIRKO_V1.3_SGM_V0.1_Edit_V1.0"));
    const Qt::WindowFlags f = s.frame.windowFlags();
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    // The window can still be closed, though it cannot be minimized or maximized.
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QVERIFY(f & Qt::WindowTitleHint);
}

void TestMainFrame::sizeIsKeptBetweenMinimumAndScreen() {
    Shell s;
    QVERIFY(s.Show());
    // resize() sets the size without the window decoration, while the limits hold for the outer
    // size. The difference is added before comparing: a request for 500 x 400 ends at 800 x 600
    // outside.
    const QSize frameExtra = s.frame.frameGeometry().size() - s.frame.size();
    s.frame.resize(QSize(500, 400));
    QCOMPARE(s.frame.size() + frameExtra, QSize(800, 600));
    s.frame.resize(QSize(5000, 5000));
    QCOMPARE(s.frame.size() + frameExtra, QSize(1280, 1024));
    // Between the limits the requested size is taken unchanged.
    s.frame.resize(QSize(1000, 700));
    QCOMPARE(s.frame.size(), QSize(1000, 700));
}

void TestMainFrame::splittersStartAtTheirIdealSizes() {
    Shell s;
    QVERIFY(s.Show());
    // The client area before the toolbar and the status bar were added.
    const int h = s.frame.height() - s.frame.menuBar()->height();
    QCOMPARE(s.frame.MainSplitter()->widget(0)->width(), 400);
    // An integer division, like the quarter below: an odd height loses its remainder to the lower
    // pane.
    QCOMPARE(s.frame.StaticView()->height(), h / 2);
    QCOMPARE(s.frame.ControlView()->height(), h / 4);
    // The lower panes take what the bars leave.
    const int central = s.frame.MainSplitter()->height();
    QVERIFY(central < h);
    // The two panes and the handle between them fill the column without a gap.
    QCOMPARE(s.frame.StaticView()->height() + s.frame.LeftSplitter()->handleWidth() + s.frame.DynView()->height(),
             central);
    QCOMPARE(s.frame.ControlView()->height() + s.frame.RightSplitter()->handleWidth() + s.frame.InfoView()->height(),
             central);
    // The right column gets what 400 pixels and the handle leave of the width.
    QCOMPARE(s.frame.MainSplitter()->widget(1)->width() + 400 + s.frame.MainSplitter()->handleWidth(),
             s.frame.MainSplitter()->width());
    // The control view's tab control fits the pane from the first showing on.
    QCOMPARE(s.frame.ControlView()->TabCtrl()->geometry(), s.frame.ControlView()->rect());
}

void TestMainFrame::splitterDragResizesPanesWithoutRelayout() {
    Shell s;
    QVERIFY(s.Show());
    CControlView* cv = s.frame.ControlView();
    // Taken before the drag, because the tab control is expected to keep this geometry while its
    // pane changes.
    const QRect tabBefore = cv->TabCtrl()->geometry();
    const int before = cv->height();

    // Handle 1 lies between the first and the second pane; Qt keeps handle 0 hidden.
    QSplitterHandle* handle = s.frame.RightSplitter()->handle(1);
    Drag(handle, QPoint(0, 60));
    // Waits, since the new sizes may arrive after the release has been handled.
    QTRY_COMPARE(cv->height(), before + 60);
    QCOMPARE(cv->TabCtrl()->geometry(), tabBefore);

    // Dragged shut: the pane can be closed completely.
    Drag(handle, QPoint(0, -(before + 200)));
    // The pane stood at before + 60, so the drag goes 140 pixels past zero, enough to collapse it
    // instead of stopping at a minimum.
    QTRY_COMPARE(cv->height(), 0);

    QSplitterHandle* left = s.frame.MainSplitter()->handle(1);
    // The left column starts 400 pixels wide; 500 pixels carry the handle well past its edge.
    Drag(left, QPoint(-500, 0));
    QTRY_COMPARE(s.frame.StaticView()->width(), 0);
}

void TestMainFrame::frameResizeRefitsTheControlView() {
    Shell s;
    QVERIFY(s.Show());
    CControlView* cv = s.frame.ControlView();
    QSplitterHandle* handle = s.frame.RightSplitter()->handle(1);
    // The drag leaves the tab control out of step with its pane, so the refit after the frame's
    // resize has something to correct.
    Drag(handle, QPoint(0, 80));
    QTRY_VERIFY(cv->TabCtrl()->geometry() != cv->rect());

    s.frame.resize(1000, 700);
    // The geometry is compared without waiting: the refit has to happen within the resize itself.
    QCOMPARE(cv->TabCtrl()->geometry(), cv->rect());
    const QRect display = cv->TabCtrl()->DisplayRect();
    QCOMPARE(cv->Page1()->geometry(), display);
    // The page begins below the tabs, with 2 pixels of overlap allowed.
    QVERIFY(display.top() >= cv->TabCtrl()->TabBar()->height() - 2);
    QVERIFY(cv->TabCtrl()->rect().contains(display));
}

void TestMainFrame::menuHasTheItemsInOrder_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");  // "-" a separator
    // Shortcuts in the order of the items. Empty entries are dropped before the comparison, so
    // they serve as reading aids and their number does not matter.
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("file") << "文件" << QStringList{"打开IDX文件", "导入…", "选择样本词表…"} << QStringList{"Ctrl+O", "", ""};
    QTest::newRow("display") << "显示"
                             << QStringList{"静态显示", "动态显示", "-", "突显选中的笔划", "-", "回放速度", "-", "放大", "缩小"}
                             << QStringList{"Ctrl+S", "Ctrl+D", "", "", "", "Ctrl+=", "Ctrl+-"};
    QTest::newRow("word") << "调整显示词组序号" << QStringList{"上一个(&Pre)", "下一个(&Next)"}
                          << QStringList{"Ctrl+P", "Ctrl+N"};
    QTest::newRow("segmentation") << "切分词组"
                                  << QStringList{"切分状态", "-", "自动切分", "自动切分每个词", "下一个可疑的词组",
                                                 "上一个可疑的词组", "只看可疑的词组", "撤销", "重做"}
                                  << QStringList{"Ctrl+E", "Ctrl+A", "Ctrl+Shift+A", "F8", "Shift+F8", "", "Ctrl+Z", "Ctrl+Y"};
    // These items have no shortcut, so after the empty entries are removed both lists must be
    // empty.
    QTest::newRow("tools") << "工具" << QStringList{"统计…", "审阅可疑样本…"} << QStringList{"", ""};
    QTest::newRow("help") << "帮助(&H)" << QStringList{"关于 ReadVIRKO_V1.3(&A)..."} << QStringList{""};
}

void TestMainFrame::menuHasTheItemsInOrder() {
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, keys);
    Shell s;
    QStringList titles;
    for (QAction* a : s.frame.menuBar()->actions()) titles << a->text();
    // The bar is compared as a whole in each row, with the titles in their order from left to
    // right.
    QCOMPARE(titles, (QStringList{"文件", "显示", "调整显示词组序号", "切分词组", "显示检查窗口", "工具", "语言 / Language",
                                 "帮助(&H)"}));
    QVERIFY(!MenuBarAction(s.frame.menuBar(), "显示检查窗口")->menu());  // a command on the bar itself

    QMenu* m = TopMenu(s.frame.menuBar(), menu);
    // A title that is not on the bar would give null and stop here, before the loop uses it.
    QVERIFY(m);
    QStringList texts, shortcuts;
    for (QAction* a : m->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // The portable form is the same on every platform and in every language, unlike the native
        // one.
        if (!a->isSeparator()) shortcuts << a->shortcut().toString(QKeySequence::PortableText);
    }
    // Items without a shortcut produce empty strings, and they are taken out of both lists alike.
    keys.removeAll(QString());
    shortcuts.removeAll(QString());
    QCOMPARE(texts, items);
    QCOMPARE(shortcuts, keys);
}

void TestMainFrame::replaySpeedIsOneCheckedItemOfFour() {
    Shell s;
    QMenu* display = TopMenu(s.frame.menuBar(), "显示");
    QVERIFY(display);
    QMenu* speed = nullptr;
    for (QAction* a : display->actions())
        if (a->text() == QStringLiteral("回放速度")) speed = a->menu();
    // Null if the item is missing or has no submenu.
    QVERIFY(speed);
    QStringList texts, checked;
    for (QAction* a : speed->actions()) {
        texts << a->text();
        // Each speed needs a prompt for the status bar.
        QVERIFY(!a->statusTip().isEmpty());
        if (a->isChecked()) checked << a->text();
    }
    QCOMPARE(texts, (QStringList{"1×", "2×", "4×", "8×"}));
    QCOMPARE(checked, QStringList{"1×"});
    QCOMPARE(s.doc.m_nReplaySpeed, 1);

    // The third item is 4×; triggering it must reach the document and move the check mark.
    speed->actions()[2]->trigger();
    QCOMPARE(s.doc.m_nReplaySpeed, 4);
    checked.clear();
    for (QAction* a : speed->actions())
        if (a->isChecked()) checked << a->text();
    QCOMPARE(checked, QStringList{"4×"});
    // Choosing the checked one again keeps it.
    speed->actions()[2]->trigger();
    // A plain checkable action would be switched off by a second trigger, leaving no speed
    // checked.
    QVERIFY(speed->actions()[2]->isChecked());
    QCOMPARE(s.doc.m_nReplaySpeed, 4);
}

void TestMainFrame::replaySpeedIsKeptAcrossStarts_data() {
    QTest::addColumn<QVariant>("stored");  // what the settings hold at the second start
    QTest::addColumn<int>("speed");
    // An invalid variant stands for "leave the settings as the first start wrote them", so the
    // chosen 8 comes back.
    QTest::newRow("as chosen") << QVariant() << 8;
    // 3 is a number but not one of the speeds 1, 2, 4 and 8, so the start falls back to 1.
    QTest::newRow("a speed there is not") << QVariant(3) << 1;
    QTest::newRow("not a number") << QVariant(QStringLiteral("fast")) << 1;
}

void TestMainFrame::replaySpeedIsKeptAcrossStarts() {
    QFETCH(QVariant, stored);
    QFETCH(int, speed);
    // Both shells are given this folder, which is what carries the setting from the first to the
    // second.
    TempDir settings;
    {
        Shell first(settings.path().string());
        QCOMPARE(first.doc.m_nReplaySpeed, 1);
        // The second shell is made after this one is gone, so the value has to come from the
        // settings and not from a live object.
        first.frame.CommandAction(ID_REPLAY_SPEED_8)->trigger();
        QCOMPARE(first.doc.m_nReplaySpeed, 8);
    }
    // Overwrites the stored 8 between the two starts; the "as chosen" row skips this.
    if (stored.isValid()) QSettings().setValue(QStringLiteral("display/replaySpeed"), stored);
    Shell second(settings.path().string());
    QCOMPARE(second.doc.m_nReplaySpeed, speed);
    // Brings the check marks in line with the document before they are read.
    second.frame.RefreshChecks();
    // Compares all four, so that exactly the item of the expected speed is checked and the other
    // three are not.
    for (int id : {ID_REPLAY_SPEED_1, ID_REPLAY_SPEED_2, ID_REPLAY_SPEED_4, ID_REPLAY_SPEED_8})
        QCOMPARE(second.frame.CommandAction(id)->isChecked(), ReplaySpeedOf(id) == speed);
}

void TestMainFrame::toolbarHasSevenButtonsInOrder() {
    Shell s;
    QVERIFY(s.Show());
    QToolBar* tb = s.frame.ToolBar();
    QCOMPARE(tb->iconSize(), QSize(40, 32));
    QList<int> order;  // 0 for a separator
    for (QAction* a : tb->actions()) {
        if (a->isSeparator()) {
            order << 0;
            continue;
        }
        // Buttons are turned back into command ids by comparing action pointers, which also shows
        // that toolbar and menu share one action for each command.
        for (int id : {ID_OPEN_IDX, ID_STATIC_DISPLAY, ID_DYNAMIC_DISPLAY, ID_PREVIOUS_WORD, ID_NEXT_WORD, ID_HIGHLIGHT,
                       ID_SEGMENTATION_STATE})
            if (s.frame.CommandAction(id) == a) order << id;
    }
    QCOMPARE(order, (QList<int>{ID_OPEN_IDX, 0, ID_STATIC_DISPLAY, ID_DYNAMIC_DISPLAY, 0, ID_PREVIOUS_WORD,
                                ID_NEXT_WORD, 0, ID_HIGHLIGHT, 0, ID_SEGMENTATION_STATE}));
    // Each picture is drawn, and no two are alike.
    QList<QImage> pictures;
    for (int id : {ID_OPEN_IDX, ID_STATIC_DISPLAY, ID_DYNAMIC_DISPLAY, ID_PREVIOUS_WORD, ID_NEXT_WORD, ID_HIGHLIGHT,
                   ID_SEGMENTATION_STATE}) {
        const QImage img = s.frame.CommandAction(id)->icon().pixmap(QSize(40, 32)).toImage();
        QCOMPARE(img.size(), QSize(40, 32));
        // Pixels more than half opaque, so faint edges do not count as a drawing.
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) inked += qAlpha(img.pixel(x, y)) > 128;
        // More than 40 of the 1280 pixels must be inked; the id in the message names the picture
        // that falls short.
        QVERIFY2(inked > 40, qPrintable(QString::number(id)));
        // contains() compares pixel by pixel, so a picture used for two commands is noticed.
        QVERIFY(!pictures.contains(img));
        pictures << img;
    }
    // The pictures reach the screen: the open button is not blank.
    const QImage shot = s.Button(ID_OPEN_IDX)->grab().toImage();
    // The centre lies on the picture and the corner on the button's background, so equal colours
    // would mean that nothing was drawn.
    QVERIFY(shot.pixel(shot.width() / 2, shot.height() / 2) != shot.pixel(1, 1));
}

void TestMainFrame::toolbarButtonsShowNoTooltip() {
    Shell s;
    QVERIFY(s.Show());
    QToolButton* b = s.Button(ID_NEXT_WORD);
    QVERIFY(b);
    const QPoint at = b->rect().center();
    // The help event is built by hand and so needs no waiting for the hover delay.
    QHelpEvent tip(QEvent::ToolTip, at, b->mapToGlobal(at));
    // Delivered synchronously, so a tooltip would have been requested by the time of the next
    // check.
    QApplication::sendEvent(b, &tip);
    QVERIFY(!QToolTip::isVisible());
}

void TestMainFrame::startsWithStaticDisplayCheckedOnly() {
    Shell s;
    QVERIFY(s.Show());
    QMenu* display = OpenMenu(s.frame, "显示");
    QVERIFY(display);
    QVERIFY(ItemOf(display, "静态显示")->isChecked());
    QVERIFY(!ItemOf(display, "动态显示")->isChecked());
    QVERIFY(!ItemOf(display, "突显选中的笔划")->isChecked());
    // An open popup takes the mouse, so it is closed before the next click on the bar.
    display->close();
    QMenu* seg = OpenMenu(s.frame, "切分词组");
    QVERIFY(seg);
    QVERIFY(!ItemOf(seg, "切分状态")->isChecked());
    seg->close();
    // The buttons are checked apart from the menu items, as a user sees the state in both places.
    QVERIFY(s.Button(ID_STATIC_DISPLAY)->isChecked());
    QVERIFY(!s.Button(ID_DYNAMIC_DISPLAY)->isChecked());
    QVERIFY(!s.Button(ID_HIGHLIGHT)->isChecked());
    QVERIFY(!s.Button(ID_SEGMENTATION_STATE)->isChecked());
}

// Static display starts switched on and the other switches off, so the rows cover refusals from
// both states. The same table feeds the test with an open collection.
void TestMainFrame::switchWithoutSetIsRefusedAndKeepsMarks_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("byButton");
    QTest::newRow("static, menu") << "显示" << "静态显示" << int(ID_STATIC_DISPLAY) << false;
    QTest::newRow("dynamic, menu") << "显示" << "动态显示" << int(ID_DYNAMIC_DISPLAY) << false;
    QTest::newRow("highlight, menu") << "显示" << "突显选中的笔划" << int(ID_HIGHLIGHT) << false;
    QTest::newRow("segmentation, menu") << "切分词组" << "切分状态" << int(ID_SEGMENTATION_STATE) << false;
    QTest::newRow("static, button") << "显示" << "静态显示" << int(ID_STATIC_DISPLAY) << true;
    QTest::newRow("segmentation, button") << "切分词组" << "切分状态" << int(ID_SEGMENTATION_STATE) << true;
}

void TestMainFrame::switchWithoutSetIsRefusedAndKeepsMarks() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(int, id);
    QFETCH(bool, byButton);
    Shell s;
    QVERIFY(s.Show());
    // Read from the document and used for the button and menu item as well, since all three must
    // agree.
    const bool before = s.doc.IsChecked(id);
    // The expectation is set before the click, because the message comes while the click is being
    // handled.
    s.script.Expect(kNoSet);
    if (byButton)
        QTest::mouseClick(s.Button(id), Qt::LeftButton);
    else
        QVERIFY(ClickItem(s.frame, menu, item));
    s.script.VerifyAndClear();
    // One refusal for one click: a command that reached the document twice would show two
    // messages.
    QCOMPARE(s.script.shown.size(), size_t(1));
    QCOMPARE(s.script.shown[0].caption, std::string("ReadQTMData_V02"));
    QCOMPARE(s.doc.IsChecked(id), before);
    // A checkable button changes by itself when clicked, so after a refusal it has to be put back
    // to the document's state.
    QCOMPARE(s.Button(id)->isChecked(), before);
    // The menu is opened anew, so what is read is the mark a user would find there after the
    // refusal.
    QMenu* m = OpenMenu(s.frame, menu);
    QVERIFY(m);
    QCOMPARE(ItemOf(m, item)->isChecked(), before);
    m->close();
}

void TestMainFrame::switchWithSetChangesMarkAndButton_data() { switchWithoutSetIsRefusedAndKeepsMarks_data(); }

void TestMainFrame::switchWithSetChangesMarkAndButton() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(int, id);
    QFETCH(bool, byButton);
    Shell s;
    TempDir dir;
    // Opened before the window is shown; with a collection open the same commands are accepted.
    QVERIFY(s.OpenCollection(dir, 3));
    QVERIFY(s.Show());
    const bool before = s.doc.IsChecked(id);
    // Two rounds, there and back: static display goes from on to off to on, the others from off to
    // on to off.
    for (bool expected : {!before, before}) {
        if (byButton)
            QTest::mouseClick(s.Button(id), Qt::LeftButton);
        else
            QVERIFY(ClickItem(s.frame, menu, item));
        QCOMPARE(s.doc.IsChecked(id), expected);
        QCOMPARE(s.Button(id)->isChecked(), expected);
        QMenu* m = OpenMenu(s.frame, menu);
        QVERIFY(m);
        // Read while the menu is open, and compared with the same value as the document and the
        // button.
        QCOMPARE(ItemOf(m, item)->isChecked(), expected);
        m->close();
    }
}

// The numbers are the indexes given to Shell's Pane(), used in the same order by the other tests
// of this class.
void TestMainFrame::commandReachesDocumentFromEveryPane_data() {
    QTest::addColumn<int>("pane");
    QTest::newRow("static view") << 0;
    QTest::newRow("dynamic view") << 1;
    QTest::newRow("control view") << 2;
    QTest::newRow("information view") << 3;
}

void TestMainFrame::commandReachesDocumentFromEveryPane() {
    QFETCH(int, pane);
    Shell s;
    TempDir dir;
    // Five words leave room to step forward twice without meeting the end.
    QVERIFY(s.OpenCollection(dir, 5));
    QVERIFY(s.Show());
    QWidget* p = s.Pane(pane);
    // A click makes the pane the active one (the control view's page takes the focus inside it).
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(p->width() - 5, p->height() - 5));
    // The control view is left out because one of its children holds the focus instead of the pane
    // itself.
    if (pane != 2) QTRY_COMPARE(QApplication::focusWidget(), p);
    QTRY_COMPARE(s.frame.ActivePane(), p);
    // Keys go to whatever holds the focus now, a child widget in the control view, so the shortcut
    // has to work from there too.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(s.doc.m_nCurrentIndex, 1);
    // Forward to 2 and back to 1, so a key that did nothing could not pass unnoticed together with
    // the check before it.
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(s.doc.m_nCurrentIndex, 1);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    // Static display starts on, so one Ctrl+S switches it off.
    QCOMPARE(s.doc.m_bStaticDisplay, false);
    QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(s.doc.m_bDynamicDisplay, true);
    QCOMPARE(s.Button(ID_DYNAMIC_DISPLAY)->isChecked(), true);
    // Dynamic display is switched off again before the segmentation state is tried.
    QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
    // Ctrl+E switches the segmentation state; the menu item and the button follow.
    for (bool on : {true, false}) {
        QTest::keyClick(target, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(s.doc.m_bSegmentationState, on);
        QCOMPARE(s.frame.CommandAction(ID_SEGMENTATION_STATE)->isChecked(), on);
        QCOMPARE(s.Button(ID_SEGMENTATION_STATE)->isChecked(), on);
    }
    // The information page follows the word.
    QCOMPARE(s.frame.ControlView()->Page1()->IdxEdit()->text(), QStringLiteral("1"));
}

// Each of these keys needs an open collection; Ctrl+O is not in the table because it is the one
// that opens it.
void TestMainFrame::keysWithoutSetAreRefused_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+N") << int(Qt::Key_N);
    QTest::newRow("Ctrl+P") << int(Qt::Key_P);
    QTest::newRow("Ctrl+S") << int(Qt::Key_S);
    QTest::newRow("Ctrl+D") << int(Qt::Key_D);
    QTest::newRow("Ctrl+E") << int(Qt::Key_E);
}

void TestMainFrame::keysWithoutSetAreRefused() {
    QFETCH(int, key);
    Shell s;
    QVERIFY(s.Show());
    // Set before the key is sent, as the refusal comes while the key is handled.
    s.script.Expect(kNoSet);
    QTest::keyClick(s.frame.StaticView(), Qt::Key(key), Qt::ControlModifier);
    s.script.VerifyAndClear();
    // The values of a new document: first word, static display on, dynamic display off. A refused
    // key must leave them so.
    QCOMPARE(s.doc.m_nCurrentIndex, 0);
    QVERIFY(s.doc.m_bStaticDisplay);
    QVERIFY(!s.doc.m_bDynamicDisplay);
}

// Panes 0 and 1 form the left column, 2 and 3 the right one. With two panes in a column F6 and
// Shift+F6 lead to the same pane, so 0 goes to 1 either way.
void TestMainFrame::f6MovesWithinTheColumn_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("to");
    QTest::newRow("static, F6") << 0 << false << 1;
    QTest::newRow("dynamic, F6") << 1 << false << 0;
    QTest::newRow("static, Shift+F6") << 0 << true << 1;
    QTest::newRow("control, F6") << 2 << false << 3;
    QTest::newRow("information, F6") << 3 << false << 2;
    QTest::newRow("information, Shift+F6") << 3 << true << 2;
}

void TestMainFrame::f6MovesWithinTheColumn() {
    QFETCH(int, from);
    QFETCH(bool, shift);
    QFETCH(int, to);
    Shell s;
    QVERIFY(s.Show());
    QCOMPARE(s.frame.ActivePane(), s.Pane(0));  // the static view is active at start
    s.Pane(from)->setFocus();
    // The frame learns of the new active pane through the change of focus, so the key waits until
    // that has arrived.
    QTRY_COMPARE(s.frame.ActivePane(), s.Pane(from));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, shift ? Qt::ShiftModifier : Qt::NoModifier);
    // The active pane changes within the key event; the focus widget in the check after it is
    // given time to follow.
    QCOMPARE(s.frame.ActivePane(), s.Pane(to));
    QTRY_COMPARE(QApplication::focusWidget(), s.Pane(to));
}

// The prompts are compared literally, in English or Chinese as each command has it.
void TestMainFrame::statusBarShowsPromptOfHighlightedItem_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("open") << "文件" << "打开IDX文件" << "Open the IDX File";
    QTest::newRow("static") << "显示" << "静态显示" << "Static show the word";
    QTest::newRow("dynamic") << "显示" << "动态显示" << "Dynamic show the word";
    QTest::newRow("highlight") << "显示" << "突显选中的笔划" << "Show the Select Line in Red";
    QTest::newRow("previous") << "调整显示词组序号" << "上一个(&Pre)" << "Show the previous word";
    QTest::newRow("next") << "调整显示词组序号" << "下一个(&Next)" << "Show the next word";
    QTest::newRow("segmentation") << "切分词组" << "切分状态" << "让系统处于手动切分词组状态";
    QTest::newRow("about") << "帮助(&H)" << "关于 ReadVIRKO_V1.3(&A)..." << "显示程序信息，版本号和版权";
}

void TestMainFrame::statusBarShowsPromptOfHighlightedItem() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, prompt);
    Shell s;
    QVERIFY(s.Show());
    QStatusBar* bar = s.frame.statusBar();
    // Without a temporary message the permanent text is what the bar shows.
    QCOMPARE(bar->currentMessage(), QString());
    QVERIFY(s.frame.ReadyLabel()->isVisible());
    QCOMPARE(s.frame.ReadyLabel()->text(), QStringLiteral("就绪"));

    QMenu* m = OpenMenu(s.frame, menu);
    QVERIFY(m);
    // Moving the pointer over the item highlights it without running the command.
    QTest::mouseMove(m, m->actionGeometry(ItemOf(m, item)).center());
    QTRY_COMPARE(bar->currentMessage(), prompt);
    // A temporary message takes the place of the ready label, which comes back when the message is
    // cleared.
    QVERIFY(!s.frame.ReadyLabel()->isVisible());
    m->close();
    // Closing the menu has to clear the prompt; otherwise the last item's text would stay in the
    // bar.
    QTRY_COMPARE(bar->currentMessage(), QString());
    QVERIFY(s.frame.ReadyLabel()->isVisible());
    // The check window's command has no prompt, which is also why the table has no row for it.
    QVERIFY(s.frame.CommandAction(ID_SHOW_CHECK_WINDOW)->statusTip().isEmpty());
}

void TestMainFrame::statusBarShowsPromptOfHoveredButton() {
    Shell s;
    QVERIFY(s.Show());
    QStatusBar* bar = s.frame.statusBar();
    // The pointer starts over a pane, so that reaching the button counts as entering it.
    QTest::mouseMove(s.frame.StaticView(), QPoint(20, 20));
    QToolButton* b = s.Button(ID_PREVIOUS_WORD);
    QTest::mouseMove(b, b->rect().center());
    QTRY_COMPARE(bar->currentMessage(), QStringLiteral("Show the previous word"));
    // Leaving the button clears the prompt again.
    QTest::mouseMove(s.frame.StaticView(), QPoint(20, 20));
    QTRY_COMPARE(bar->currentMessage(), QString());
    QVERIFY(s.frame.ReadyLabel()->isVisible());
}

void TestMainFrame::lockIndicatorsFollowTheMessagePane() {
    Shell s;
    QVERIFY(s.Show());
    const QList<QLabel*> locks = s.frame.LockIndicators();
    QCOMPARE(locks.size(), 3);
    QCOMPARE(locks[0]->text(), QStringLiteral("大写"));
    QCOMPARE(locks[1]->text(), QStringLiteral("数字"));
    QCOMPARE(locks[2]->text(), QStringLiteral("滚动"));
    // Carries the right edge of the previous label along, so the labels must stand from left to
    // right without overlapping.
    int x = s.frame.ReadyLabel()->geometry().right();
    for (QLabel* l : locks) {
        QVERIFY(l->isVisible());
        QVERIFY(!l->isEnabled());  // the lock state is not known here: dimmed
        QVERIFY(l->geometry().left() > x);
        x = l->geometry().right();
    }
}

// Dark pixels of a pane as painted.
int Ink(QWidget* w) {
    // grab() paints the pane anew, so the count reflects what it would show now and not an earlier
    // picture.
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
    return n;
}

void TestMainFrame::strokeListLeavesTheReplayPaneAlone() {
    Shell s;
    TempDir dir;
    // Untimed ink: the replay waits for nothing.
    std::vector<WordRecord> words{MakeWord(Gbk("一"), {{{10, 40}, {200, 40}}, {{100, 10}, {100, 150}}}, 0)};
    // A real pair of files is written, as the document is to be opened the ordinary way.
    virko::test::WriteCollection(virko::test::BuildCollection(words), dir / "Set00001.IDX", dir / "Set00001.DAT");
    QVERIFY(s.doc.OpenIndexFileAt(dir / "Set00001.IDX"));
    QVERIFY(s.Show());
    QTest::keyClick(s.frame.StaticView(), Qt::Key_D, Qt::ControlModifier);  // the replay runs
    // The replay has to be finished before its ink is taken as the reference; a partly drawn word
    // would give a smaller number.
    s.frame.DynView()->WaitForReplay();
    QTRY_VERIFY(Ink(s.frame.DynView()) > 100);
    // The reference for later: the replay pane has to keep exactly this much ink.
    const int replayed = Ink(s.frame.DynView());
    // With the word gone behind the views' back, a new replay would draw nothing.
    s.doc.m_currentWord.Clear();

    // Index 2 is the page with the stroke list.
    s.frame.ControlView()->TabCtrl()->SetCurSel(2);
    QComboBox* list = s.frame.ControlView()->Page3()->StrokeList();
    list->show();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Proves that the keys changed the highlight; otherwise the unchanged replay pane below would
    // say nothing.
    QCOMPARE(s.frame.ControlView()->HighlightSelection(), 1);
    // Lets pending events run, so an update that had been queued for the pane would take effect
    // before the comparison.
    QTest::qWait(0);
    QCOMPARE(Ink(s.frame.DynView()), replayed);

    // The counter-check: told that the word changed, the pane does draw the emptied word and loses
    // its ink. So the equal count before was not due to a pane that ignores the document.
    s.doc.UpdateAllViews(kWordChanged);
    QTRY_COMPARE(Ink(s.frame.DynView()), 0);
}

void TestMainFrame::captionStaysAfterOpening() {
    Shell s;
    TempDir dir;
    // The answer to the file dialog is laid down before Ctrl+O asks for it.
    s.script.ExpectChoice(dir / "Set00001.IDX");
    std::vector<WordRecord> words{MakeWord(Gbk("汉字"), {{{1, 1}, {5, 5}}})};
    virko::test::WriteCollection(virko::test::BuildCollection(words), dir / "Set00001.IDX", dir / "Set00001.DAT");
    QVERIFY(s.Show());
    QTest::keyClick(s.frame.StaticView(), Qt::Key_O, Qt::ControlModifier);
    // Confirms that the scripted answer was used.
    s.script.VerifyAndClear();
    QVERIFY(s.doc.m_bFileSetOpen);
    QCOMPARE(s.script.choices.size(), size_t(1));
    // The name the dialog was offered at first, which differs from the file that was then chosen.
    QCOMPARE(s.script.choices[0].initialName, std::string("WordOffset.IDX"));
    // The caption stays the program's own and does not take up the name of the opened file.
    QCOMPARE(s.frame.windowTitle(), QStringLiteral("ReadVIRKO_V1.3_SGM_V0.1_Edit_V1.0"));
    // The word was written in GBK and must appear in the page as the same two characters.
    QCOMPARE(s.frame.ControlView()->Page1()->ContentEdit()->text(), QStringLiteral("汉字"));
}

void TestMainFrame::checkWindowCommandShowsTheHiddenWindow() {
    Shell s;
    QVERIFY(s.Show());
    // The check window exists from the start and is hidden, so the same pointer can be used
    // throughout the test.
    QWidget* check = s.ui.CheckWindow();
    QVERIFY(check);
    // A window of its own, not a pane inside the frame.
    QVERIFY(check->isWindow());
    QVERIFY(!check->isVisible());
    QCOMPARE(check->windowTitle(), QStringLiteral("查看检查窗体"));
    QMenuBar* bar = s.frame.menuBar();
    // This entry has no menu, so a click on the bar runs the command directly. The spot is
    // computed once and used for both clicks.
    const QPoint at = bar->actionGeometry(MenuBarAction(bar, "显示检查窗口")).center();
    s.script.Expect(kNoSet);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    s.script.VerifyAndClear();
    // The refused command must leave the window hidden.
    QVERIFY(!check->isVisible());

    TempDir dir;
    QVERIFY(s.OpenCollection(dir, 2));
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    QTRY_VERIFY(check->isVisible());
    // Opening a set hides it again.
    s.script.ExpectChoice(dir / "Set00001.IDX");
    // Sent straight to the frame, with the answer to the file dialog already scripted above.
    s.frame.OnCommand(ID_OPEN_IDX);
    QVERIFY(!check->isVisible());
}

void TestMainFrame::closedCheckWindowIsHiddenForTheDocumentToo() {
    Shell s;
    QVERIFY(s.Show());
    TempDir dir;
    QVERIFY(s.OpenCollection(dir, 2));
    QWidget* check = s.ui.CheckWindow();
    s.frame.OnCommand(ID_SHOW_CHECK_WINDOW);
    QVERIFY(QTest::qWaitForWindowExposed(check));
    // The document keeps a flag of its own for the window, which has to agree with what is on the
    // screen.
    QVERIFY(s.doc.m_bCheckWindowShown);
    // Closed as the user would close it, on the window itself and not through a command to the
    // document.
    check->close();
    QVERIFY(!check->isVisible());
    QVERIFY(!s.doc.m_bCheckWindowShown);
    // A single command after the close must be enough to bring the window back.
    s.frame.OnCommand(ID_SHOW_CHECK_WINDOW);
    QVERIFY(QTest::qWaitForWindowExposed(check));
}

// Paint events of one widget, counted.
struct PaintCounter : QObject {
    // Set back to 0 by the test just before the action whose repaints it wants to count.
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // The event is passed on, so the watched pane still paints as usual.
        return false;
    }
};

void TestMainFrame::aFifthObserverHearsWhatThePanesHear() {
    Shell s;
    QVERIFY(s.Show());
    // Registered before the collection is opened, so that it records the changes made by the
    // opening as well.
    CChangeRecorder fifth(s.doc);
    PaintCounter counters[4];
    // The counters are indexed like the panes: 0 static, 1 dynamic, 2 control, 3 information.
    for (int i = 0; i < 4; ++i) s.Pane(i)->installEventFilter(&counters[i]);
    TempDir dir;
    QVERIFY(s.OpenCollection(dir, 3));
    QTest::mouseClick(s.Button(ID_NEXT_WORD), Qt::LeftButton);
    // Paint events still pending from the opening and the step to the next word are delivered
    // here; left in the queue they would be counted for the highlight.
    QCoreApplication::processEvents();
    for (PaintCounter& c : counters) c.paints = 0;
    QTest::mouseClick(s.Button(ID_HIGHLIGHT), Qt::LeftButton);
    // The open as the open command makes it: the set, then the check window reset.
    const std::vector<DocChanges> expected{kWordChanged | kPagesChanged | kCollectionChanged, kCheckWindowChanged,
                                           kWordChanged | kPagesChanged, kHighlightChanged};
    // Compared as a whole, so number, order and flags must all match: two notices for the opening,
    // one for the next word, one for the highlight.
    QVERIFY(fifth.changes == expected);
    // Every pane but the replaying one repaints for the highlight.
    QTRY_VERIFY(counters[0].paints > 0 && counters[2].paints > 0 && counters[3].paints > 0);
    QCOMPARE(s.frame.ControlView()->Page1()->IdxEdit()->text(), QStringLiteral("1"));
    // The counters go out of scope before the shell does, so they are detached while the panes and
    // counters both still exist.
    for (int i = 0; i < 4; ++i) s.Pane(i)->removeEventFilter(&counters[i]);
}

// Both bars are tried, since a main window can offer its list of toolbars from either of them.
void TestMainFrame::theToolbarCannotBeHiddenByAContextMenu_data() {
    QTest::addColumn<QString>("bar");
    QTest::newRow("toolbar") << "toolbar";
    QTest::newRow("menu bar") << "menu bar";
}

void TestMainFrame::theToolbarCannotBeHiddenByAContextMenu() {
    QFETCH(QString, bar);
    Shell s;
    QVERIFY(s.Show());
    // The cast gives both branches of the conditional a common type.
    QWidget* target = bar == "toolbar" ? static_cast<QWidget*>(s.frame.ToolBar()) : s.frame.menuBar();
    // A right click on an empty stretch of the bar.
    const QPoint at(target->width() - 5, target->height() / 2);
    // Built directly, as a simulated mouse click would not by itself bring about a context menu
    // event.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &event);
    QCoreApplication::processEvents();
    // No popup may be open after the request, neither on the bar nor anywhere else in the program.
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(s.frame.ToolBar()->isVisible());
}

// The offscreen platform is given a 1280 x 1024 screen, the size the frame is
// checked against.
int main(int argc, char** argv) { return virko::uitest::RunOnScreen<TestMainFrame>(argc, argv, 1280, 1024); }

#include "test_main_frame.moc"
