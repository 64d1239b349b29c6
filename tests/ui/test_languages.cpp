// The language of the program: Chinese, exactly as it always was, unless
// English is chosen in the 语言 / Language menu (kept for the next start) or
// with --lang; Qt's own dialogs follow the same choice, never the locale.

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "CollectionBuilder.h"
#include "WhenModal.h"
#include "WindowTexts.h"
#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CQtDocumentUi.h"
#include "app/CDesktopSession.h"
#include "app/CReadQTMData_V02App.h"
#include "app/Language.h"
#include "collection/Messages.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
using virko::uitest::WhenModal;

namespace {

// Both languages stand in one text, so the same constant serves runs in either.
const char* const kChosenLater = "语言将在下次启动时改变。\nThe language changes the next time the program starts.";


// What a message box showed, answered with its default button.
struct SeenBox {
    QString text;
    // Kept sorted, so expected lists have to be written in sorted order too.
    QStringList buttons;
};

// The watcher must exist before the action that opens the box, since a modal box blocks its caller
// in an event loop of its own. It writes through the reference, so `seen` has to be declared
// before the watcher and outlive it.
std::unique_ptr<WhenModal<QMessageBox>> Watch(SeenBox& seen) {
    return std::make_unique<WhenModal<QMessageBox>>([&seen](QMessageBox* b) {
        seen.text = b->text();
        for (QAbstractButton* button : b->buttons()) seen.buttons << button->text();
        // The order of buttons in a message box depends on the platform's layout.
        seen.buttons.sort();
        // Return presses the default button and ends the modal loop; without it the caller would
        // stay blocked.
        QTest::keyClick(b, Qt::Key_Return);
    });
}

QStringList Snapshot(const char* name) {
    QFile f(QStringLiteral(VIRKO_TEXT_SNAPSHOTS "/") + QLatin1String(name));
    // The missing file's name becomes the only entry, so the comparison that follows fails and
    // shows which snapshot was not found.
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("missing snapshot ") + f.fileName()};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorting takes the order of the widgets out of the comparison, while a text that occurs twice
    // still counts twice.
    lines.sort();
    return lines;
}

// What the main window shows in Chinese: the snapshot of its texts, the one
// menu added (found by readers of either language), and what the window has
// gained since, each text new.
QStringList DefaultWindowTexts() {
    QStringList texts = Snapshot("window-texts-zh.txt");
    texts << QStringLiteral("语言 / Language") << QStringLiteral("中文") << QStringLiteral("English");
    texts << Snapshot("window-texts-zh-added.txt");
    // The lists were sorted one by one; appended to each other they need sorting again.
    texts.sort();
    return texts;
}

// The program as it starts: the language of the settings (or `asked`), then
// the document and the main frame with real message boxes.
struct Run {
    // The members are declared so that the texts and the UI exist before the document and the
    // frame that use them, and go after them.
    CLanguageTexts texts;
    CQtDocumentUi ui;
    std::unique_ptr<CReadQTMData_V02Doc> doc;
    std::unique_ptr<CMainFrame> frame;

    explicit Run(std::optional<Language> asked = std::nullopt) {
        // The saved language is read when the run is constructed, so a later run in the same test
        // picks up what an earlier one stored.
        const Language language = asked.value_or(SavedLanguage());
        // Texts must be installed before the document and the frame are made, because the frame
        // takes up its menu texts while it is being built.
        texts.Install(language);
        doc = std::make_unique<CReadQTMData_V02Doc>(ui);
        frame = std::make_unique<CMainFrame>(*doc, ui);
        frame->SetRunningLanguage(language);
        frame->InitialUpdateFrame();
        new CDesktopSession(*doc, *frame, ui);  // its menu items, as the application adds them
    }
    ~Run() {
        // The frame refers to the document, so it is destroyed first.
        frame.reset();
        doc.reset();
    }
    bool Show() {
        frame->show();
        frame->activateWindow();
        // Shortcuts and key events need the window active, so tests that send them check this
        // result first.
        return QTest::qWaitForWindowActive(frame.get());
    }
    QStringList MenuTitles() const {
        QStringList titles;
        for (QAction* a : frame->menuBar()->actions()) titles << a->text();
        return titles;
    }
    // Through the menu bar with the mouse, as a user picks it.
    void ChooseInMenu(Language language) {
        // The title of this menu is the same in both languages, so it is found in any run.
        QMenuBar* bar = frame->menuBar();
        QAction* title = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == QStringLiteral("语言 / Language")) title = a;
        // A failed check leaves this helper only, with the test marked as failed; the calling test
        // goes on to its own checks.
        QVERIFY(title && title->menu());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        QMenu* menu = title->menu();
        // The item's geometry can be clicked once the popup is really on the screen.
        QTRY_VERIFY(menu->isVisible());
        QAction* item = frame->LanguageAction(language);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
};

}  // namespace

// Settings are the state that passes from one run to the next; they live in a temporary folder and
// are emptied before every test row.
class TestLanguages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaultIsTodaysChineseWhateverTheLocale_data();
    void defaultIsTodaysChineseWhateverTheLocale();
    void englishChosenInTheMenuShowsAtTheNextStart();
    void chineseChosenAgainBringsBackTheExactTexts();
    void englishOnTheCommandLineIsForThatRunOnly();
    void aChoiceThatCannotBeSavedSaysSo();
    void documentTextsFollowTheLanguage();
    void languageOption_data();
    void languageOption();

private:
    QTemporaryDir m_settings;
};

void TestLanguages::initTestCase() {
    QVERIFY(m_settings.isValid());
    // Test mode keeps standard locations away from the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    // The path applies to QSettings objects made afterwards, so it is set before the first of
    // them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    CReadQTMData_V02App::NameSettings();
}

// With nothing stored the saved language is Chinese, the starting point for tests that store
// nothing themselves.
void TestLanguages::init() { QSettings().clear(); }

// The default locale belongs to the whole process, so a row's choice would leak into later tests.
void TestLanguages::cleanup() { QLocale::setDefault(QLocale::c()); }

void TestLanguages::defaultIsTodaysChineseWhateverTheLocale_data() {
    QTest::addColumn<QString>("locale");
    // One locale that matches the expected language, two that do not, and the neutral one; all
    // must give the same texts.
    for (const char* name : {"zh_CN", "en_US", "de_DE", "C"}) QTest::newRow(name) << QString::fromLatin1(name);
}

void TestLanguages::defaultIsTodaysChineseWhateverTheLocale() {
    QFETCH(QString, locale);
    // Set before the run starts, so that the whole start happens under this locale.
    QLocale::setDefault(QLocale(locale));
    Run run;
    const QStringList expected = DefaultWindowTexts();
    QCOMPARE(uitest::WindowTexts(*run.frame), expected);
    QVERIFY(run.frame->LanguageAction(Language::Chinese)->isChecked());

    CAboutDlg about(run.frame.get());
    // The version line added to it.
    QStringList aboutTexts = Snapshot("about-texts-zh.txt") << QStringLiteral("版本 " VIRKO_VERSION);
    aboutTexts.sort();
    QCOMPARE(uitest::WindowTexts(about), aboutTexts);

    // Qt's own buttons are Chinese too.
    SeenBox seen;
    auto watch = Watch(seen);
    // The result is read directly after this call, without waiting, because the watcher answers
    // the box while the call is still in progress.
    run.ui.ShowMessage({"文字", kAppName, MsgIcon::Exclamation, MsgButtons::OkCancel});
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
}

void TestLanguages::englishChosenInTheMenuShowsAtTheNextStart() {
    {
        // The first run ends with this block, so the stored setting is all that reaches the next
        // one.
        Run run;
        QVERIFY(run.Show());
        SeenBox seen;
        auto watch = Watch(seen);
        run.ChooseInMenu(Language::English);
        QTRY_VERIFY(watch->Seen());
        QCOMPARE(seen.text, QString::fromUtf8(kChosenLater));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("确定")});  // this run stays Chinese
        // The menus built at the start keep their language after the choice.
        QCOMPARE(run.MenuTitles().first(), QStringLiteral("文件"));
        // The check mark shows the language of the next start, not of the running program.
        QVERIFY(run.frame->LanguageAction(Language::English)->isChecked());
        QVERIFY(!run.frame->LanguageAction(Language::Chinese)->isChecked());
    }
    QCOMPARE(SavedLanguage(), Language::English);

    Run next;
    QVERIFY(next.Show());
    QCOMPARE(next.MenuTitles(), (QStringList{"File", "View", "Go To", "Segmentation", "Show Check Window",
                                             "Tools", "语言 / Language", "&Help"}));
    QVERIFY(next.frame->LanguageAction(Language::English)->isChecked());
    QCOMPARE(next.frame->CommandAction(ID_NEXT_WORD)->text(), QStringLiteral("&Next"));

    // Ctrl+N with no collection open: the document's refusal, in English, with Qt's English button.
    SeenBox refusal;
    // No collection is open in this run, so Ctrl+N is answered by a box, and the watcher has to be
    // waiting for it.
    auto watchRefusal = Watch(refusal);
    QTest::keyClick(next.frame.get(), Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(watchRefusal->Seen());
    QCOMPARE(refusal.text, QStringLiteral("No index file is open yet!"));
    QCOMPARE(refusal.buttons, QStringList{QStringLiteral("OK")});

    // Ctrl+O: Qt's own file dialog, in English, with the filter in English.
    QStringList dialogButtons, filters;
    WhenModal<QFileDialog> dialog([&](QFileDialog* d) {
        // The dialog's buttons sit in nested widgets, hence the search through all children.
        // Buttons with an icon alone have no text to compare.
        for (QAbstractButton* button : d->findChildren<QAbstractButton*>())
            if (!button->text().isEmpty()) dialogButtons << button->text();
        filters = d->nameFilters();
        // Escape cancels the dialog, so no file is opened.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // The message box took the activation; the window needs it back for the next shortcut.
    next.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(next.frame.get()));
    QTest::keyClick(next.frame.get(), Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(dialog.Seen());
    QVERIFY2(dialogButtons.contains(QStringLiteral("Cancel")), qPrintable(dialogButtons.join(' ')));
    // The mnemonic may or may not be part of the button's text, so both spellings count.
    QVERIFY2(dialogButtons.contains(QStringLiteral("&Open")) || dialogButtons.contains(QStringLiteral("Open")),
             qPrintable(dialogButtons.join(' ')));
    QCOMPARE(filters, QStringList{QStringLiteral("Index files (*.IDX)")});
}

void TestLanguages::chineseChosenAgainBringsBackTheExactTexts() {
    // Stored before the first run, which therefore starts in English and has Chinese to go back
    // to.
    SaveLanguage(Language::English);
    {
        Run run;
        QVERIFY(run.Show());
        QCOMPARE(run.MenuTitles().first(), QStringLiteral("File"));
        SeenBox seen;
        auto watch = Watch(seen);
        run.ChooseInMenu(Language::Chinese);
        QTRY_VERIFY(watch->Seen());
        QCOMPARE(seen.text, QString::fromUtf8(kChosenLater));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    }
    QCOMPARE(SavedLanguage(), Language::Chinese);
    Run next;
    const QStringList expected = DefaultWindowTexts();
    QCOMPARE(uitest::WindowTexts(*next.frame), expected);
    // Texts made outside the window have to be back as well, down to the punctuation.
    QCOMPARE(QString::fromStdString(MakeError(ErrorCode::NoSetOpen).text), QStringLiteral("还没打开IDX文件呢!"));
}

void TestLanguages::englishOnTheCommandLineIsForThatRunOnly() {
    {
        // The argument takes precedence over the settings and is not written to them.
        Run run(Language::English);
        QCOMPARE(run.MenuTitles().first(), QStringLiteral("File"));
        QVERIFY(run.frame->LanguageAction(Language::English)->isChecked());
    }
    QCOMPARE(SavedLanguage(), Language::Chinese);  // nothing was saved
    Run next;
    QCOMPARE(next.MenuTitles().first(), QStringLiteral("文件"));
}

void TestLanguages::aChoiceThatCannotBeSavedSaysSo() {
    // A folder under a regular file cannot be made, not even by root.
    QFile blocker(m_settings.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The settings would need a folder below a regular file, so the write must fail.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName() + QStringLiteral("/config"));
    {
        Run run;
        QVERIFY(run.Show());
        SeenBox seen;
        auto watch = Watch(seen);
        run.ChooseInMenu(Language::English);
        QTRY_VERIFY(watch->Seen());
        // The failure is told in both languages in one box, like the message for a choice that was
        // stored.
        QVERIFY2(seen.text.startsWith(QStringLiteral("无法保存语言的选择")), qPrintable(seen.text));
        QVERIFY(seen.text.contains(QStringLiteral("could not be saved")));
        QVERIFY2(run.frame->LanguageAction(Language::Chinese)->isChecked(), "the menu shows what the next start has");
    }
    // The path is static in QSettings, so it is put back for the check below and for the tests
    // that follow.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QCOMPARE(SavedLanguage(), Language::Chinese);
}

void TestLanguages::documentTextsFollowTheLanguage() {
    // These texts need no window: installing and removing the texts alone must switch them.
    CLanguageTexts texts;
    QVERIFY(texts.Install(Language::English));
    QCOMPARE(MakeError(ErrorCode::LastWord).text, std::string("This is the last word already!"));
    // The format is translated before it is formatted: the arguments land in the English.
    QCOMPARE(IdxCountBeyondFileWarning(9, 4).text,
             std::string("The IDX file is damaged: the entry count in its header (9) is more than the whole entries "
                         "in the file (4); only these 4 entries are opened!"));
    // The number is padded to two places, so 3 gets an extra space in front in either language.
    QCOMPARE(text::StrokeItem(3), std::string("Stroke  3"));
    // Without installed texts the Chinese ones of the source appear again.
    texts.Remove();
    QCOMPARE(MakeError(ErrorCode::LastWord).text, std::string("已经到了最后一个了！"));
    QCOMPARE(text::StrokeItem(3), std::string("第 3笔"));
}

void TestLanguages::languageOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("language");  // -1 none given, -2 refused
    // What stays in the argument list when the option has been taken out; refused rows leave it
    // empty because it is not compared there.
    QTest::addColumn<QStringList>("left");
    const QStringList none{"ReadVIRKO"};
    QTest::newRow("none") << QStringList{"ReadVIRKO"} << -1 << none;
    QTest::newRow("en") << QStringList{"ReadVIRKO", "--lang", "en"} << int(Language::English) << none;
    QTest::newRow("zh=") << QStringList{"ReadVIRKO", "--lang=zh"} << int(Language::Chinese) << none;
    QTest::newRow("after the file") << QStringList{"ReadVIRKO", "a.IDX", "--lang", "en"} << int(Language::English)
                                    << QStringList{"ReadVIRKO", "a.IDX"};
    // Both options are removed, and the later zh wins over en.
    QTest::newRow("last one counts") << QStringList{"ReadVIRKO", "--lang", "en", "--lang=zh"}
                                     << int(Language::Chinese) << none;
    // Behind -- arguments are plain names, so --lang stays in the list and chooses nothing.
    QTest::newRow("after --") << QStringList{"ReadVIRKO", "--", "--lang"} << -1
                              << QStringList{"ReadVIRKO", "--", "--lang"};
    QTest::newRow("unknown") << QStringList{"ReadVIRKO", "--lang", "fr"} << -2 << QStringList{};
    // The codes are matched whole: zh_CN is refused although zh is accepted.
    QTest::newRow("locale name") << QStringList{"ReadVIRKO", "--lang=zh_CN"} << -2 << QStringList{};
    QTest::newRow("no value") << QStringList{"ReadVIRKO", "--lang"} << -2 << QStringList{};
}

void TestLanguages::languageOption() {
    QFETCH(QStringList, arguments);
    QFETCH(int, language);
    QFETCH(QStringList, left);
    bool bad = false;
    // The list is changed in place, so `arguments` holds what was left over after this call.
    const std::optional<Language> got = CReadQTMData_V02App::TakeLanguage(arguments, &bad);
    QCOMPARE(bad, language == -2);
    // Folds the three outcomes into the column's numbers: the language if there is one, -2 if
    // refused, -1 if none was given.
    QCOMPARE(got ? int(*got) : (bad ? -2 : -1), language);
    if (!bad) QCOMPARE(arguments, left);
}

QTEST_MAIN(TestLanguages)
#include "test_languages.moc"
