// Start-up and end of the application: the sample-words list, the main frame,
// the command line, the About box, and the end when the main frame closes.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "CollectionBuilder.h"
#include "app/CAboutDlg.h"
#include "views/CDialogUnits.h"
#include "app/CMainFrame.h"
#include "app/CQtDocumentUi.h"
#include "app/CReadQTMData_V02App.h"
#include "app/SampleWordsSearch.h"
#include "check/CShowWordsWindow.h"
#include "document/CReadQTMData_V02Doc.h"
#include "panel/CControlView.h"
#include "panel/CPage1.h"
#include "panel/CTabCtrl.h"

using namespace virko;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

// A list of `lines` lines at `path`, its folders made.
void WriteList(const std::string& path, int lines) {
    // Folders that already exist are no error here, so several lists can share a parent.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string text;
    // The number of lines is the list's mark: tests compare it with m_nSampleWordLines to tell
    // which list was read.
    for (int k = 0; k < lines; ++k) text += Gbk("词") + "\r\n";
    virko::test::WriteFile(path, virko::test::Bytes(text.begin(), text.end()));
}

// Runs the test in its own working directory and returns to the old one.
class WorkingDir {
public:
    // m_old takes the current folder in the initialiser, before the body leaves it.
    WorkingDir() : m_old(QDir::currentPath()) { QDir::setCurrent(QString::fromStdString(m_dir.path().string())); }
    // The body runs before m_dir is destroyed, so the process has left the temporary folder by the
    // time that object ends.
    ~WorkingDir() { QDir::setCurrent(m_old); }
    // Gives the full path of a name in the folder, which stays right even if the current folder
    // changes.
    std::string operator/(const std::string& name) const { return m_dir / name; }
    // Two lines, each ended by CR LF.
    void WriteSampleWords() const {
        const std::string text = Gbk("你好\r\n中国\r\n");
        virko::test::WriteFile(*this / "VIRKO2008-SampleWords.OSW", virko::test::Bytes(text.begin(), text.end()));
    }

    // Set00001.IDX with one word.
    void WriteOneWordSet() const {
        const std::vector<WordRecord> words{virko::test::MakeWord(Gbk("词"), {{{1, 1}, {9, 9}}})};
        virko::test::WriteCollection(virko::test::BuildCollection(words), *this / "Set00001.IDX",
                                     *this / "Set00001.DAT");
    }

private:
    // Declared before m_old and so destroyed after it; the constructor body also needs it ready.
    TempDir m_dir;
    QString m_old;
};

// Records every message, and whether a main frame existed when it came.
struct Recorder {
    // Runs parallel to frameExisted: entry k of both belongs to the same message.
    std::vector<Message> messages;
    std::vector<bool> frameExisted;
    CQtDocumentUi::MessageHook Hook() {
        // The hook keeps a pointer to this recorder, so the tests declare the recorder before the
        // application that holds the hook, and it is destroyed after it.
        return [this](const Message& m) {
            messages.push_back(m);
            bool frame = false;
            // topLevelWidgets() lists hidden windows too, so this tells whether a frame exists,
            // not whether it can be seen.
            for (QWidget* w : QApplication::topLevelWidgets()) frame = frame || qobject_cast<CMainFrame*>(w);
            frameExisted.push_back(frame);
            // Ok is the answer to every message, a yes/no question included; a test that needs Yes
            // or No sets a hook of its own.
            return MsgAnswer::Ok;
        };
    }
};

// Hidden top-level windows do not count, since a window may well exist without having been shown.
bool AnyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

}  // namespace

// QTest calls initTestCase() once and init() before each test and each data row. All tests share
// the folders under m_places and one QApplication, while each start builds its own
// CReadQTMData_V02App, mostly inside a WorkingDir. What must not reach the next test is therefore
// wiped in init().
class TestAppStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void chineseFontIsInstalled();
    void theListIsTakenFromTheFirstPlaceThatHasIt_data();
    void theListIsTakenFromTheFirstPlaceThatHasIt();
    void withoutAListTheWindowStartsAndSaysOnceWhereItLooked();
    void aListChosenInTheWindowIsKeptForTheNextStart();
    void startsWithTheFrameAndNoSet();
    void aFileArgumentStartsWithThatCollection_data();
    void aFileArgumentStartsWithThatCollection();
    void aFileArgumentThatCannotBeOpenedEndsWithAFailure();
    void aCollectionStartedFromElsewhereBringsItsList();
    void pointerEventsAreNotMerged();
    void aboutBoxFromTheHelpMenu();
    void everyWindowHasTheProgramsIcon();
    void closingTheFrameEndsTheProgramWithTheCheckWindowOpen();

private:
    // The user's and the system's data folders and the settings, of the test's own.
    TempDir m_places;
    std::string UserData() const { return m_places / "user-data"; }
    std::string SystemData() const { return m_places / "system-data"; }
};

// Points the standard data folders and the user's settings into m_places, so that lists and
// settings on the machine neither change a result nor get changed. This has to come before the
// first start.
void TestAppStartup::initTestCase() {
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(UserData()));
    // The first of the two system folders is never made, so a list in the second is found only if
    // the search goes on past a folder that is missing.
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(m_places / "empty") + ':' + QByteArray::fromStdString(SystemData()));
    // setPath() has no effect on QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_places / "config"));
}

// Without this a list chosen or written by one row would be found by the next. Removing a folder
// that does not exist is no error.
void TestAppStartup::init() {
    QSettings().clear();
    std::filesystem::remove_all(UserData());
    std::filesystem::remove_all(SystemData());
}

void TestAppStartup::chineseFontIsInstalled() {
    // Without one every Chinese text of the program draws as boxes.
    QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
             "no Simplified Chinese font is installed (fonts-wqy-microhei)");
    // Two names of one typeface are asked for, and neither need be installed; what counts is the
    // family that is really used.
    const QFont about = CDialogUnits::DialogFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, 9);
    // QFontInfo tells the family the font was resolved to, where QFont would only repeat the one
    // requested.
    QVERIFY(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(QFontInfo(about).family()));
    QCOMPARE(about.pointSize(), 9);
}

// Lists of different lengths in several places: the one read tells which place came first.
void TestAppStartup::theListIsTakenFromTheFirstPlaceThatHasIt_data() {
    // The rank is the position in the row, not the order of the search. In {"user", "working"} the
    // user's list gets 1 line and the one in the working folder 2, so an expected 2 means that the
    // working folder came first.
    QTest::addColumn<QStringList>("places");  // where a list is, each with as many lines as its rank + 1
    QTest::addColumn<int>("lines");
    QTest::newRow("beside the collection before the working folder") << QStringList{"collection", "working"} << 1;
    QTest::newRow("the working folder before the user's data") << QStringList{"user", "working"} << 2;
    QTest::newRow("the user's data before the system's") << QStringList{"system", "user"} << 2;
    QTest::newRow("the system's data folder") << QStringList{"system"} << 1;
    // The chosen list gets 1 line and the system's 2, so the 2 shows that a saved choice counts
    // only when the folders have no list.
    QTest::newRow("the chosen file after every folder") << QStringList{"chosen", "system"} << 2;
    QTest::newRow("the chosen file alone") << QStringList{"chosen"} << 1;
    // At rank 0 a folder takes the list's name in the working folder; the 2 lines come from the
    // system's list at rank 1.
    QTest::newRow("a folder of the list's name is no list") << QStringList{"folder", "system"} << 2;
}

// Lays out the lists of the row, starts the program with a collection and compares the length of
// the list it read. A found list must also leave the start without any message.
void TestAppStartup::theListIsTakenFromTheFirstPlaceThatHasIt() {
    QFETCH(QStringList, places);
    QFETCH(int, lines);
    WorkingDir dir;
    const std::string name = "VIRKO2008-SampleWords.OSW";
    std::filesystem::create_directories(dir / "data");
    // The collection lies in a subfolder, so that "beside the collection" and "the working folder"
    // are two different places.
    virko::test::WriteCollection(virko::test::BuildCollection({virko::test::Word("词")}), dir / "data/Set00001.IDX",
                                 dir / "data/Set00001.DAT");
    for (int rank = 0; rank < places.size(); ++rank) {
        const QString& place = places.at(rank);
        if (place == QLatin1String("collection")) WriteList(dir / ("data/" + name), rank + 1);
        if (place == QLatin1String("working")) WriteList(dir / name, rank + 1);
        if (place == QLatin1String("user")) WriteList(UserData() + "/ReadVIRKO/" + name, rank + 1);
        if (place == QLatin1String("system")) WriteList(SystemData() + "/ReadVIRKO/" + name, rank + 1);
        if (place == QLatin1String("chosen")) {
            // This folder is none of those searched, so only the saved choice can lead to the
            // list.
            WriteList(dir / "elsewhere/words.osw", rank + 1);
            QVERIFY(SaveChosenSampleWords(QString::fromStdString(dir / "elsewhere/words.osw")));
        }
        if (place == QLatin1String("folder")) QVERIFY(std::filesystem::create_directories(dir / name));
    }
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    // The first entry is the program's name, as in argv; the collection comes after it.
    QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO"), QStringLiteral("data/Set00001.IDX")}));
    QVERIFY(rec.messages.empty());
    QVERIFY(app.Document()->HasSampleWords());
    QCOMPARE(app.Document()->m_nSampleWordLines, lines);
}

// Starts twice without a list and answers No the first time. init() does not run between the
// rounds, so the second start sees what the first one saved and must not ask again.
void TestAppStartup::withoutAListTheWindowStartsAndSaysOnceWhereItLooked() {
    WorkingDir dir;
    dir.WriteOneWordSet();
    for (int start = 0; start < 2; ++start) {
        Recorder rec;
        bool frameShown = false;
        CReadQTMData_V02App app;
        // Wraps the recorder: the message is recorded, the recorder's own Ok is dropped, and No is
        // returned.
        app.Ui().SetMessageHook([&](const Message& m) {
            // Read at the moment of the message, since the frame may still be missing then;
            // afterwards it would be visible in any case.
            frameShown = app.MainFrame() && app.MainFrame()->isVisible();
            rec.Hook()(m);
            return MsgAnswer::No;
        });
        app.Ui().SetChoiceHook([](const FileChoice&) -> std::optional<std::string> {
            // QFAIL holds a plain return, which does not compile in a lambda that returns a value,
            // so qFail() is called directly.
            QTest::qFail("the file was chosen after a no", __FILE__, __LINE__);
            return std::nullopt;
        });
        QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO"), QStringLiteral("Set00001.IDX")}));
        QVERIFY(app.MainFrame()->isVisible());
        QVERIFY(app.Document()->m_bFileSetOpen);
        QVERIFY(!app.Document()->HasSampleWords());
        if (start > 0) {
            QVERIFY2(rec.messages.empty(), "said again at the next start");
            continue;
        }
        QCOMPARE(rec.messages.size(), size_t(1));
        QVERIFY(frameShown);
        const QString text = QString::fromStdString(rec.messages[0].text);
        QVERIFY(rec.messages[0].buttons == MsgButtons::YesNo);
        QVERIFY(text.contains(QStringLiteral("VIRKO2008-SampleWords.OSW")));
        // The user must be told each folder that was searched: the working folder, the user's and
        // the system's. cleanPath() drops a trailing slash that would spoil the match.
        for (const std::string& folder : {dir / "", UserData() + "/ReadVIRKO", SystemData() + "/ReadVIRKO"})
            QVERIFY2(text.contains(QDir::cleanPath(QString::fromStdString(folder))), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral(".exe")));
    }
}

// Two starts share the settings: the first is given a list through the file choice, the second
// must find it by itself.
void TestAppStartup::aListChosenInTheWindowIsKeptForTheNextStart() {
    WorkingDir dir;
    WriteList(dir / "lists/mine.osw", 3);
    std::vector<FileChoice> asked;
    {
        // The scope ends the first application before the second one is made, as between two real
        // runs.
        CReadQTMData_V02App app;
        app.Ui().SetMessageHook([](const Message&) { return MsgAnswer::Yes; });
        app.Ui().SetChoiceHook([&](const FileChoice& c) -> std::optional<std::string> {
            asked.push_back(c);
            return dir / "lists/mine.osw";
        });
        QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO")}));
        QCOMPARE(asked.size(), size_t(1));
        // The choice is offered under the usual name of the list, although the file picked has
        // another.
        QCOMPARE(asked[0].initialName, std::string("VIRKO2008-SampleWords.OSW"));
        QVERIFY(app.Document()->HasSampleWords());
        QCOMPARE(app.Document()->m_nSampleWordLines, 3);
    }
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO")}));
    // A question at this start would have been recorded, so an empty record shows that the saved
    // choice was used.
    QVERIFY(rec.messages.empty());
    QCOMPARE(app.Document()->m_nSampleWordLines, 3);
    // Chosen again from the menu: a file that cannot be read is said, and the list kept.
    app.Ui().SetChoiceHook([&](const FileChoice&) -> std::optional<std::string> { return dir / "gone.osw"; });
    // The hook returns a path where no file is. The call must fail with one message that names the
    // file.
    QVERIFY(!app.ChooseSampleWords());
    QCOMPARE(rec.messages.size(), size_t(1));
    QVERIFY(QString::fromStdString(rec.messages[0].text).contains(QStringLiteral("gone.osw")));
    QCOMPARE(app.Document()->m_nSampleWordLines, 3);
    // The saved choice has to survive as well, or the next start would look for the file that
    // could not be read.
    QCOMPARE(ChosenSampleWords(), QString::fromStdString(dir / "lists/mine.osw"));
}

// The plain start: a list in the working folder but no file argument. Set00001.IDX lies there too
// and must not be opened unasked.
void TestAppStartup::startsWithTheFrameAndNoSet() {
    WorkingDir dir;
    dir.WriteSampleWords();
    dir.WriteOneWordSet();
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO")}));
    QVERIFY(rec.messages.empty());

    CMainFrame* frame = app.MainFrame();
    QVERIFY(frame);
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QCOMPARE(frame->windowTitle(), QStringLiteral("ReadVIRKO_V1.3_SGM_V0.1_Edit_V1.0"));
    QCOMPARE(app.Document()->m_nSampleWordLines, 2);
    QVERIFY(!app.Document()->m_bFileSetOpen);
    QCOMPARE(frame->ControlView()->Page1()->ContentEdit()->text(), QString());
    // The check window already exists at this point, only hidden.
    QVERIFY(!app.Ui().CheckWindow()->isVisible());
    // A default QSettings is filed under these two names; with others, settings saved before would
    // no longer be found.
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("ReadVIRKO"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("ReadVIRKO"));
    // The first showing fitted the control view's tab control to its pane.
    QCOMPARE(frame->ControlView()->TabCtrl()->geometry(), frame->ControlView()->rect());
}

void TestAppStartup::aFileArgumentStartsWithThatCollection_data() {
    QTest::addColumn<bool>("relative");
    QTest::newRow("full path") << false;
    QTest::newRow("relative to the working folder") << true;
}

void TestAppStartup::aFileArgumentStartsWithThatCollection() {
    QFETCH(bool, relative);
    WorkingDir dir;
    dir.WriteSampleWords();
    dir.WriteOneWordSet();
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    // The relative form works because WorkingDir has made its folder the current one.
    const QString file = relative ? QStringLiteral("Set00001.IDX") : QString::fromStdString(dir / "Set00001.IDX");
    QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO"), file}));
    QVERIFY(rec.messages.empty());
    CMainFrame* frame = app.MainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QVERIFY(app.Document()->m_bFileSetOpen);
    // Both rows expect the full path, so a relative argument must have been completed before the
    // collection keeps it.
    QCOMPARE(app.Document()->GetCollection().IdxPath(), dir / "Set00001.IDX");
    // The only word of the set is selected and shown without any command from the user.
    QCOMPARE(frame->ControlView()->Page1()->ContentEdit()->text(), QStringLiteral("词"));
    QVERIFY(!app.Ui().CheckWindow()->isVisible());
}

void TestAppStartup::aCollectionStartedFromElsewhereBringsItsList() {
    // Started from a file manager: the working folder has no list, the collection's folder has.
    WorkingDir dir;
    // A relative name, so the folder is made inside the temporary one.
    QVERIFY(QDir().mkdir(QStringLiteral("data")));
    // Three lines, a length that no other list in this test could give.
    const std::string text = Gbk("你好\r\n中国\r\n词\r\n");
    virko::test::WriteFile(dir / "data/VIRKO2008-SampleWords.OSW", virko::test::Bytes(text.begin(), text.end()));
    virko::test::WriteCollection(virko::test::BuildCollection({virko::test::Word("词")}), dir / "data/Set00001.IDX",
                                 dir / "data/Set00001.DAT");
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO"), QStringLiteral("data/Set00001.IDX")}));
    QVERIFY(rec.messages.empty());
    QCOMPARE(app.Document()->m_nSampleWordLines, 3);
    QVERIFY(app.Document()->m_bFileSetOpen);
}

// The two attributes are static and apply to the whole process. With merging on, Qt may drop
// positions in between when moves come faster than they are handled, and a drawn line would lose
// points.
void TestAppStartup::pointerEventsAreNotMerged() {
    CReadQTMData_V02App::KeepEveryPointerEvent();
    QVERIFY(!QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    QVERIFY(!QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
}

// A collection named on the command line that cannot be opened ends the start: one message, no
// window and a status other than 0.
void TestAppStartup::aFileArgumentThatCannotBeOpenedEndsWithAFailure() {
    WorkingDir dir;
    dir.WriteSampleWords();
    Recorder rec;
    int status = 0;
    {
        CReadQTMData_V02App app;
        app.Ui().SetMessageHook(rec.Hook());
        // Start() gives the exit status of the program, where InitInstance() only tells whether
        // the start succeeded.
        status = app.Start({QStringLiteral("ReadVIRKO"), QString::fromStdString(dir / "Missing.IDX")});
        // Checked while the application still exists, since its end would take the windows away
        // anyway.
        QVERIFY(!AnyWindowVisible());
    }
    QVERIFY(status != 0);
    QCOMPARE(rec.messages.size(), size_t(1));
    // The file and the reason, not the headline alone.
    QCOMPARE(QString::fromStdString(rec.messages[0].text),
             QStringLiteral("打开IDX和DAT文件错误！\n找不到文件“%1”。").arg(QString::fromStdString(dir / "Missing.IDX")));
}

void TestAppStartup::aboutBoxFromTheHelpMenu() {
    WorkingDir dir;
    dir.WriteSampleWords();
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO")}));
    CMainFrame* frame = app.MainFrame();
    // The mnemonic below is a shortcut of the window, and Qt serves those only in the active
    // window.
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));

    QString caption, text, version, button;
    bool fits = false, closed = false, iconed = false;
    // Looks at the box once it runs modally, then closes it with its button.
    QTimer poll;
    // Works like WhenModal: the timer goes on firing inside the box's modal loop. Values are
    // copied here and checked later, as a failing check could not leave the test from within the
    // lambda.
    connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        // Nothing is modal until the menu item is chosen, so the timer just tries again.
        if (!dlg) return;
        // Stopped before the click, so that the lambda is not entered a second time.
        poll.stop();
        caption = dlg->windowTitle();
        text = dlg->TextLabel()->text();
        version = dlg->VersionLabel()->text();
        // Equal cache keys mean the very same icon, not one that merely looks alike.
        iconed = !dlg->windowIcon().isNull() && dlg->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey();
        button = dlg->OkButton()->text();
        const QList<QPushButton*> buttons = dlg->findChildren<QPushButton*>();
        const QFontMetrics fm(dlg->font());
        // One default button, both texts within their labels, no overlap, the button inside the
        // box, and the size that 343 by 167 dialog units give in the box's own font.
        fits = buttons.size() == 1 && dlg->OkButton()->isDefault() &&
               fm.horizontalAdvance(text) <= dlg->TextLabel()->width() &&
               fm.horizontalAdvance(version) <= dlg->VersionLabel()->width() &&
               !dlg->VersionLabel()->geometry().intersects(dlg->TextLabel()->geometry()) &&
               dlg->rect().contains(dlg->OkButton()->geometry()) &&
               dlg->size() == CDialogUnits(dlg->font()).Size(343, 167);
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        closed = !dlg->isVisible();
    });
    poll.start(0);
    // The help menu opens with its mnemonic, the item is chosen with its own.
    QTest::keyClick(frame, Qt::Key_H, Qt::AltModifier);
    QMenu* help = nullptr;
    // Found by its full text, where (&H) is also the mnemonic that opens it.
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == QStringLiteral("帮助(&H)")) help = a->menu();
    QVERIFY(help);
    QTRY_VERIFY(help->isVisible());
    QTest::keyClick(help, Qt::Key_A);
    // Still active would mean that no About box came, and the values below would all be empty.
    QVERIFY(!poll.isActive());

    QCOMPARE(caption, QStringLiteral("关于 ReadVIRKO_V1.3"));
    QCOMPARE(text, QStringLiteral("ReadVIRKO_V1.3_含切分功能_V0.1_含编辑功能_V1.0"));
    // The two literals are joined by the compiler, so VIRKO_VERSION must be a string literal.
    QCOMPARE(version, QStringLiteral("版本 " VIRKO_VERSION));
    QCOMPARE(button, QStringLiteral("确定"));
    QVERIFY(fits);
    QVERIFY(iconed);
    QVERIFY(closed);
    QVERIFY(rec.messages.empty());
}

// The program's icon on its windows (also run from the build folder, where no
// icon theme has it), and the windows tied to the desktop entry.
void TestAppStartup::everyWindowHasTheProgramsIcon() {
    WorkingDir dir;
    dir.WriteSampleWords();
    dir.WriteOneWordSet();
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    QVERIFY(app.InitInstance({QStringLiteral("ReadVIRKO")}));
    QVERIFY(app.Document()->OpenIndexFileAt(dir / "Set00001.IDX"));
    // Opens the check window through the command of the frame, so both windows are on screen for
    // the icon checks.
    app.MainFrame()->OnCommand(ID_SHOW_CHECK_WINDOW);
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.readvirko.ReadVIRKO"));

    const QIcon icon = QApplication::windowIcon();
    for (const int size : {16, 32, 48, 256}) {
        // One fixed format, so that alpha and colours are read the same way whatever the icon
        // delivers.
        const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        // QIcon may return a smaller pixmap than asked for when it has none that large.
        QCOMPARE(image.size(), QSize(size, size));
        // The pad is opaque and the segmentation box red, at every size.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        bool red = false;
        for (int y = 0; y < size && !red; ++y)
            for (int x = 0; x < size && !red; ++x) {
                const QRgb p = image.pixel(x, y);
                // A wide range, because scaling blends the edges: (200, 60, 40) counts as red,
                // (200, 150, 40) does not. One such pixel is enough, and both loops stop at it.
                red = qRed(p) > 180 && qGreen(p) < 110 && qBlue(p) < 100;
            }
        QVERIFY2(red, qPrintable(QStringLiteral("no red box at %1 px").arg(size)));
    }
    const QList<QWidget*> windows{app.MainFrame(), app.Ui().CheckWindow()};
    for (QWidget* w : windows) {
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowIcon().cacheKey(), icon.cacheKey());
    }
    QVERIFY(rec.messages.empty());
}

// Qt by itself quits only when the last window has closed, and the check window is still open
// here. Closing the frame must therefore end the program on its own.
void TestAppStartup::closingTheFrameEndsTheProgramWithTheCheckWindowOpen() {
    WorkingDir dir;
    dir.WriteSampleWords();
    dir.WriteOneWordSet();
    Recorder rec;
    CReadQTMData_V02App app;
    app.Ui().SetMessageHook(rec.Hook());
    bool checkWindowShown = false;
    // Queued now, but run only when events are handled during Start(), when the document and the
    // frame exist. A failing check leaves just the lambda, the frame stays open, and the watchdog
    // ends the loop.
    QTimer::singleShot(0, [&] {
        QVERIFY(app.Document()->OpenIndexFileAt(dir / "Set00001.IDX"));
        app.MainFrame()->OnCommand(ID_SHOW_CHECK_WINDOW);
        // Noted right before the close, to prove that the check window really was open at that
        // moment.
        checkWindowShown = app.Ui().CheckWindow()->isVisible();
        app.MainFrame()->close();
    });
    // Should the loop not end, this ends it and fails the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // 99 cannot be taken for the 0 of a normal end, so the status check fails.
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(20000);
    // Runs the event loop and returns only once the program has ended.
    const int status = app.Start({QStringLiteral("ReadVIRKO")});
    QCOMPARE(status, 0);
    QVERIFY(checkWindowShown);
    QVERIFY(rec.messages.empty());
}

// Makes the one QApplication that all tests run in, so names, attributes and icons set by one
// start are still set in the next test.
QTEST_MAIN(TestAppStartup)
#include "test_app_startup.moc"
