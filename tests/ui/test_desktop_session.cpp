// What a desktop expects of the main window: the recent collections, a drop
// of an index file, the windows' and panes' sizes kept, the guide (F1), 退出
// (Ctrl+Q), and the settings moved from the old name. Through the
// application as it starts, on a screen larger than its smallest window.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>

#include "CollectionBuilder.h"
#include "OffscreenScreen.h"
#include "app/CDesktopSession.h"
#include "app/CHelpWindow.h"
#include "app/CMainFrame.h"
#include "app/CQtDocumentUi.h"
#include "app/CReadQTMData_V02App.h"
#include "check/CShowWordsWindow.h"
#include "views/CStaticWordView.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
using virko::test::TempDir;

namespace {

// The application started in a folder of its own, with a list, answering every message.
struct Started {
    // Declared before app, so it is destroyed after it: a message raised while app is being torn
    // down still has a vector to go into.
    std::vector<Message> messages;
    CReadQTMData_V02App app;
    explicit Started(MsgAnswer answer = MsgAnswer::Ok) {
        // The hook is set before InitInstance, so a message raised during the start is recorded
        // and answered too. It captures this, so a Started must stay where it was built; a copy's
        // messages would land in the first one's vector.
        app.Ui().SetMessageHook([this, answer](const Message& m) {
            messages.push_back(m);
            return answer;
        });
        if (!app.InitInstance({QStringLiteral("ReadVIRKO")})) QTest::qFail("did not start", __FILE__, __LINE__);
    }
    CMainFrame& Frame() { return *app.MainFrame(); }
    CReadQTMData_V02Doc& Doc() { return *app.Document(); }
};

// The texts come in menu order with their & marks kept, so an expected item reads "&1 Set2.IDX"
// and not "1 Set2.IDX".
QStringList ItemTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    return texts;
}

}  // namespace

// All tests share one m_dir. init() empties the settings before each of them, but the files in the
// folder stay, so a test writes the sets it needs and puts back what it moved.
class TestDesktopSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theRecentListKeepsTheLastTenLatestFirst();
    void aRecentCollectionGoneIsGreyedAndOneThereOpens();
    void aDropOpensAnIndexFileAndNothingElse_data();
    void aDropOpensAnIndexFileAndNothingElse();
    void theWindowsAndPanesComeBackAsTheyWereLeft();
    void damagedLayoutSettingsLeaveTheFirstLayout();
    void f1ShowsTheGuideInTheRunningLanguage();
    void ctrlQQuitsAskingOnlyWhenBoxesWouldBeLost_data();
    void ctrlQQuitsAskingOnlyWhenBoxesWouldBeLost();
    void theOldSettingsAreMovedOnce();

private:
    // The tests compare this very string with the recent list and with IdxPath(), so both must
    // keep a path as it was given.
    std::string Set(int k) const { return m_dir / ("Set" + std::to_string(k) + ".IDX"); }
    void WriteSet(int k) const {
        virko::test::WriteCollection(virko::test::BuildCollection({virko::test::Word("词")}), Set(k),
                                     m_dir / ("Set" + std::to_string(k) + ".DAT"));
    }
    TempDir m_dir;
    QString m_old;
};

// Runs once, before any test makes a Started: the settings, the data folders and the current
// folder must all point into m_dir by then.
void TestDesktopSession::initTestCase() {
    // setPath works only on QSettings objects made after it, so it comes first. Without it the
    // clear() in init() would empty the real settings of whoever runs the tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_dir / "config"));
    // With both variables on a folder inside m_dir, data installed on the machine cannot change a
    // result.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_dir / "data"));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(m_dir / "data"));
    // init() uses a QSettings without arguments, which finds its file by the application's names,
    // and it runs before the first Started exists.
    CReadQTMData_V02App::NameSettings();
    const std::string list = virko::test::Gbk("词\r\n");
    virko::test::WriteFile(m_dir / "VIRKO2008-SampleWords.OSW", virko::test::Bytes(list.begin(), list.end()));
    m_old = QDir::currentPath();
    // The word list was just written here. cleanup() sets the same folder again after each test,
    // in case the application has changed it.
    QDir::setCurrent(QString::fromStdString(m_dir.path().string()));
}

void TestDesktopSession::init() {
    QSettings().clear();
    // sync() writes the emptied settings out at once instead of leaving it to the event loop.
    QSettings().sync();
}

void TestDesktopSession::cleanup() { QDir::setCurrent(QString::fromStdString(m_dir.path().string())); }

void TestDesktopSession::theRecentListKeepsTheLastTenLatestFirst() {
    // Twelve sets are two more than the list holds, so the oldest have to fall off.
    for (int k = 0; k < 12; ++k) WriteSet(k);
    Started run;
    for (int k = 0; k < 12; ++k) QVERIFY(run.Doc().OpenIndexFileAt(Set(k)));
    QVERIFY(run.Doc().OpenIndexFileAt(Set(5)));  // opened again: first, not twice
    QStringList expected{QString::fromStdString(Set(5))};
    // Counting down from 11 to 2 without 5 gives 11, 10, 9, 8, 7, 6, 4, 3, 2; with 5 in front that
    // makes ten. Sets 0 and 1 are the ones dropped.
    for (int k = 11; k >= 2; --k)
        if (k != 5) expected << QString::fromStdString(Set(k));
    // With room for ten this cuts nothing; it keeps the expectation right if the constant is made
    // smaller.
    expected = expected.mid(0, kRecentCollections);
    QCOMPARE(CDesktopSession::RecentCollections(), expected);
    // The menu names them by their file, numbered for the keys.
    QMenu* recent = run.app.Session()->RecentMenu();
    // The signal stands in for opening the menu, so its items are brought up to date without a
    // popup on the screen.
    emit recent->aboutToShow();
    QCOMPARE(recent->actions().size(), kRecentCollections);
    QCOMPARE(recent->actions().first()->text(), QStringLiteral("&1 Set5.IDX"));
    // A key is one digit, so the tenth item takes 0.
    QCOMPARE(recent->actions().last()->text(), QStringLiteral("&0 Set2.IDX"));
}

void TestDesktopSession::aRecentCollectionGoneIsGreyedAndOneThereOpens() {
    WriteSet(1);
    WriteSet(2);
    {
        // The first application ends with this scope, so the second can know of the two sets only
        // through the settings.
        Started first;
        QMenu* recent = first.app.Session()->RecentMenu();
        // init() has emptied the settings, so the menu holds one disabled item in place of a list.
        QCOMPARE(ItemTexts(recent), QStringList{QStringLiteral("（无）")});
        QVERIFY(!recent->actions().first()->isEnabled());
        QVERIFY(first.Doc().OpenIndexFileAt(Set(1)));
        QVERIFY(first.Doc().OpenIndexFileAt(Set(2)));
    }
    // Only the index file is moved and the .DAT stays, so the missing index alone must grey the
    // item.
    std::filesystem::rename(Set(2), Set(2) + ".away");
    Started next;
    QVERIFY(!next.Doc().m_bFileSetOpen);
    QMenu* file = next.Frame().FileMenu();
    QMenu* recent = next.app.Session()->RecentMenu();
    // Through the menus, as a user goes: the file menu, then its recent items.
    next.Frame().show();
    next.Frame().activateWindow();
    // The menus are worked by keys from here on, so the window has to be active first.
    QVERIFY(QTest::qWaitForWindowActive(&next.Frame()));
    file->popup(next.Frame().mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(file->isVisible());
    // This only highlights the submenu's item; the Right key then opens it, as it does for a user.
    file->setActiveAction(recent->menuAction());
    QTest::keyClick(file, Qt::Key_Right);
    QTRY_VERIFY(recent->isVisible());
    // Set2 was opened last and keeps its place and number though its file is gone. The inner
    // parentheses keep the macro from splitting its arguments at the comma in the braces.
    QCOMPARE(ItemTexts(recent), (QStringList{QStringLiteral("&1 Set2.IDX"), QStringLiteral("&2 Set1.IDX")}));
    QVERIFY(!recent->actions().at(0)->isEnabled());
    QVERIFY(recent->actions().at(1)->isEnabled());
    // In an open menu the digit works without Alt. It picks the second item, Set1, whose file is
    // there.
    QTest::keyClick(recent, Qt::Key_2);
    QTRY_VERIFY(next.Doc().m_bFileSetOpen);
    QCOMPARE(next.Doc().GetCollection().IdxPath(), Set(1));
    QVERIFY(next.messages.empty());
    // The later tests use the same folder, so the file gets its name back.
    std::filesystem::rename(Set(2) + ".away", Set(2));
}

// The rows only name the files; the test function writes them anew for each row.
void TestDesktopSession::aDropOpensAnIndexFileAndNothingElse_data() {
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("opens");
    const QString set = QStringLiteral("file://") + QString::fromStdString(m_dir / "Set7.IDX");
    QTest::newRow("an index file") << QStringList{set} << true;
    QTest::newRow("in lower case") << QStringList{QStringLiteral("file://") + QString::fromStdString(m_dir / "low.idx")} << true;
    // This file exists beside its index, so it is refused for its kind and not for being absent.
    QTest::newRow("a data file") << QStringList{QStringLiteral("file://") + QString::fromStdString(m_dir / "Set7.DAT")} << false;
    // The same good file twice: only the number of files can be the reason to refuse it.
    QTest::newRow("two files") << QStringList{set, set} << false;
    // The name ends as an index file's does, so only the scheme can be the reason.
    QTest::newRow("not a local file") << QStringList{QStringLiteral("https://example.org/Set7.IDX")} << false;
}

void TestDesktopSession::aDropOpensAnIndexFileAndNothingElse() {
    QFETCH(QStringList, urls);
    QFETCH(bool, opens);
    WriteSet(7);
    virko::test::WriteCollection(virko::test::BuildCollection({virko::test::Word("词")}), m_dir / "low.idx",
                                 m_dir / "low.DAT");
    Started run;
    run.Frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&run.Frame()));
    // The events keep just a pointer to this object, so it has to outlive both of them.
    QMimeData data;
    QList<QUrl> list;
    for (const QString& u : urls) list << QUrl(u);
    data.setUrls(list);
    const QPoint at = run.Frame().rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&run.Frame(), &enter);
    // A drag event starts out ignored, so accepted means that the window took it.
    QCOMPARE(enter.isAccepted(), opens);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent directly, the drop arrives even where the enter event was refused, which a real drag
    // would not do. So the drop handler must check the files for itself.
    QApplication::sendEvent(&run.Frame(), &drop);
    QCOMPARE(run.Doc().m_bFileSetOpen, opens);
    if (opens) QCOMPARE(QString::fromStdString(run.Doc().GetCollection().IdxPath()), QUrl(urls.first()).toLocalFile());
    QVERIFY(run.messages.empty());
}

void TestDesktopSession::theWindowsAndPanesComeBackAsTheyWereLeft() {
    WriteSet(1);
    QRect frameGeometry, checkGeometry;
    // In the order main, left, right, as in the splitters array below.
    QList<int> sizes[3];
    {
        Started first;
        CMainFrame& frame = first.Frame();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.setGeometry(QRect(QPoint(70, 50), QSize(1000, 700)));
        QSplitter* splitters[] = {frame.MainSplitter(), frame.LeftSplitter(), frame.RightSplitter()};
        splitters[0]->setSizes({300, 700});
        splitters[1]->setSizes({200, 450});
        splitters[2]->setSizes({400, 250});
        // A splitter fits the sizes it is given to the room it has: 300 and 700 fill the whole
        // width of 1000 and leave none for the handle. So the sizes to expect are read back, not
        // taken from the calls above.
        for (int k = 0; k < 3; ++k) sizes[k] = splitters[k]->sizes();
        QVERIFY(first.Doc().OpenIndexFileAt(Set(1)));
        frame.OnCommand(ID_SHOW_CHECK_WINDOW);
        QWidget* check = first.app.Ui().CheckWindow();
        QVERIFY(QTest::qWaitForWindowExposed(check));
        check->setGeometry(QRect(QPoint(120, 90), QSize(640, 480)));
        checkGeometry = check->geometry();
        // Read last, just before the window closes, so it is the geometry the window is left with.
        frameGeometry = frame.geometry();
        frame.close();
    }
    Started next;
    CMainFrame& frame = next.Frame();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.geometry(), frameGeometry);
    QCOMPARE(frame.MainSplitter()->sizes(), sizes[0]);
    QCOMPARE(frame.LeftSplitter()->sizes(), sizes[1]);
    QCOMPARE(frame.RightSplitter()->sizes(), sizes[2]);
    QVERIFY(next.Doc().OpenIndexFileAt(Set(1)));
    // The check window is opened by the same command after the same set as in the first run, and
    // must take up its old place by itself.
    frame.OnCommand(ID_SHOW_CHECK_WINDOW);
    QVERIFY(QTest::qWaitForWindowExposed(next.app.Ui().CheckWindow()));
    QCOMPARE(next.app.Ui().CheckWindow()->geometry(), checkGeometry);
}

void TestDesktopSession::damagedLayoutSettingsLeaveTheFirstLayout() {
    QRect fresh;
    QList<int> freshSizes;
    {
        Started first;
        // Neither run shows its window, so both geometries are read in the same state and can be
        // compared.
        fresh = first.Frame().geometry();
        freshSizes = first.Frame().MainSplitter()->sizes();
    }
    QSettings().setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
    // Three entries, as many as the window has splitters, so the length gives nothing away; none
    // of them is a splitter's saved state, and two are not even byte arrays.
    QSettings().setValue(QStringLiteral("window/splitters"), QVariantList{QByteArray("x"), 7, QString()});
    Started next;
    QCOMPARE(next.Frame().geometry(), fresh);
    QCOMPARE(next.Frame().MainSplitter()->sizes(), freshSizes);
}

void TestDesktopSession::f1ShowsTheGuideInTheRunningLanguage() {
    Started run;
    run.Frame().show();
    run.Frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&run.Frame()));
    // The key goes to a pane inside the window, so F1 must work from where the user writes and not
    // only from the frame.
    QTest::keyClick(run.Frame().StaticView(), Qt::Key_F1);
    CHelpWindow* help = run.app.Session()->HelpWindow();
    QVERIFY(help);
    QTRY_VERIFY(help->isVisible());
    const QString text = help->Browser()->toPlainText();
    // The names of the keys are the same in any language; the Chinese term checked after the loop
    // is what shows the language. A missing key is named in the failure.
    for (const char* key : {"Ctrl+O", "Ctrl+E", "Ctrl+N", "Ctrl+A", "Ctrl+Z", "F6", "Ctrl+Q"})
        QVERIFY2(text.contains(QLatin1String(key)), key);
    QVERIFY(text.contains(QStringLiteral("切分状态")));
    // The help menu lists it first, with its key.
    QAction* first = run.Frame().HelpMenu()->actions().first();
    QCOMPARE(first->text(), QStringLiteral("使用说明"));
    QCOMPARE(first->shortcut(), QKeySequence(Qt::Key_F1));
    // Its text is drawn: the browser's page is not blank.
    const QImage shot = help->Browser()->viewport()->grab().toImage();
    // The text could be there and still not be painted, so the pixels are looked at. A point near
    // the lower right corner gives the background, and one differing pixel in the upper third is
    // enough.
    const QRgb background = shot.pixel(shot.width() - 2, shot.height() - 2);
    bool drawn = false;
    for (int y = 0; y < shot.height() / 3 && !drawn; ++y)
        for (int x = 0; x < shot.width() && !drawn; ++x) drawn = shot.pixel(x, y) != background;
    QVERIFY(drawn);
    // F1 again brings the same window, not a second one.
    QTest::keyClick(run.Frame().StaticView(), Qt::Key_F1);
    // The pointers are compared, so a new window with the same text would fail.
    QCOMPARE(run.app.Session()->HelpWindow(), help);
}

void TestDesktopSession::ctrlQQuitsAskingOnlyWhenBoxesWouldBeLost_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("drawBox");
    // The enum travels as an int and is cast back when Started is built.
    QTest::addColumn<int>("answer");  // MsgAnswer
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("quits");
    // Yes would let the window close in any case, so the asked column is what tells this row from
    // the next.
    QTest::newRow("nothing drawn") << "Word.IDX" << false << int(MsgAnswer::Yes) << false << true;
    QTest::newRow("a box drawn, quit all the same") << "Word.IDX" << true << int(MsgAnswer::Yes) << true << true;
    QTest::newRow("a box drawn, stay") << "Word.IDX" << true << int(MsgAnswer::No) << true << false;
    // The same box is drawn, but this set gets no .SDX and .SGM files, so there is nothing to ask
    // about.
    QTest::newRow("a set that records no segmentation") << "Set1.IDX" << true << int(MsgAnswer::Yes) << false << true;
}

void TestDesktopSession::ctrlQQuitsAskingOnlyWhenBoxesWouldBeLost() {
    QFETCH(QString, set);
    QFETCH(bool, drawBox);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, quits);
    const std::vector<WordRecord> words{virko::test::StrokesAt("我们", {{10, 10}, {60, 10}})};
    const std::string index = m_dir / set.toStdString();
    // Cuts the four characters of ".IDX", so Word.IDX gets Word.DAT beside it.
    virko::test::WriteCollection(virko::test::BuildCollection(words), index, index.substr(0, index.size() - 4) + ".DAT");
    // An empty pair of these files is enough to make the set one that records segmentation.
    if (set == QLatin1String("Word.IDX")) {
        virko::test::WriteFile(m_dir / "Word.SDX", virko::test::SdxBytes({}));
        virko::test::WriteFile(m_dir / "Word.SGM", {});
    }
    Started run(static_cast<MsgAnswer>(answer));
    QVERIFY(run.Doc().OpenIndexFileAt(index));
    // Opening the set may have raised messages of its own; from here on a message can only come
    // from the drawing or from quitting.
    run.messages.clear();
    bool closed = false;
    connect(&run.Frame(), &CMainFrame::closed, this, [&] { closed = true; });
    run.Frame().show();
    run.Frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&run.Frame()));
    if (drawBox) {
        // The segmentation state goes on before the mouse is used, so that the drag from (5, 5) to
        // (60, 60) draws a box.
        run.Frame().OnCommand(ID_SEGMENTATION_STATE);
        QWidget* pane = run.Frame().StaticView();
        QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(pane, QPoint(60, 60));
        QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(60, 60));
    }
    QTest::keyClick(run.Frame().StaticView(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(!run.messages.empty(), asked);
    QCOMPARE(closed, quits);
    // Staying means more than a missing signal: the window must still be on the screen.
    QCOMPARE(run.Frame().isVisible(), !quits);
}

void TestDesktopSession::theOldSettingsAreMovedOnce() {
    {
        // The scope matters: a QSettings writes its values out at the latest when it is destroyed,
        // and the file has to be on the disk before it is looked for and moved.
        QSettings old(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("ReadQTMData_V02"));
        old.setValue(QStringLiteral("Language"), QStringLiteral("en"));
        old.setValue(QStringLiteral("display/replaySpeed"), 4);
    }
    // Qt is asked for the file's name, so the test need not know how the path is put together.
    const QString oldFile =
        QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("ReadQTMData_V02")).fileName();
    QVERIFY(QFile::exists(oldFile));
    CReadQTMData_V02App::MoveOldSettings();
    QSettings now;
    // The full path also proves that the settings of these tests stay inside m_dir.
    QCOMPARE(now.fileName(), QString::fromStdString(m_dir / "config/ReadVIRKO/ReadVIRKO.conf"));
    QCOMPARE(now.value(QStringLiteral("Language")).toString(), QStringLiteral("en"));
    QCOMPARE(now.value(QStringLiteral("display/replaySpeed")).toInt(), 4);
    // The old file must be gone, or the next start would find it again.
    QVERIFY(!QFile::exists(oldFile));
    // An old file that turns up again does not overwrite today's.
    {
        QSettings old(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("ReadQTMData_V02"));
        old.setValue(QStringLiteral("Language"), QStringLiteral("zh"));
    }
    // The new settings hold "en" by now and the old file says "zh"; the values already there must
    // win.
    CReadQTMData_V02App::MoveOldSettings();
    QCOMPARE(QSettings().value(QStringLiteral("Language")).toString(), QStringLiteral("en"));
}

// A restored window that does not fit its screen is moved or shrunk by Qt. The main window at (70,
// 50) with 1000 by 700 ends at 1070 and 750, well inside 1600 by 1200, so its geometry can come
// back exactly.
int main(int argc, char** argv) { return virko::uitest::RunOnScreen<TestDesktopSession>(argc, argv, 1600, 1200); }
#include "test_desktop_session.moc"
