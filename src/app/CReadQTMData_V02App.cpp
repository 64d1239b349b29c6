/*
 * Takes the program from its command line to a running window. Main first deals with what needs no
 * QApplication (help, version, a missing display, a missing converter), then strips the options
 * and settles the settings and the language. Only then does it build the application object and
 * call Start, which runs InitInstance and the event loop. InitInstance creates the document, the
 * frame that refers to it and the session, in that order, and opens the named collection before
 * the frame is shown. The sample-words list is optional: its absence leads to a question, not to a
 * failed start.
 */
#include "CReadQTMData_V02App.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "CAboutDlg.h"
#include "CDesktopSession.h"
#include "CMainFrame.h"
#include "CQtDocumentUi.h"
#include "DesktopIdentity.h"
#include "SampleWordsSearch.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"

namespace virko {

// Main has named the settings already; naming them again here serves an object constructed without
// Main.
CReadQTMData_V02App::CReadQTMData_V02App() : m_pUi(std::make_unique<CQtDocumentUi>()) { NameSettings(); }

void CReadQTMData_V02App::NameSettings() {
    // Where QSettings keeps the settings: the language chosen and the replay speed.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kSettingsRoot));
    QCoreApplication::setApplicationName(QString::fromUtf8(kSettingsName));
    SetDesktopIdentity();
}

// Needs NameSettings first, because a QSettings without arguments takes its file from the
// application's names. Any key already under the new name ends the move, so current settings are
// not overwritten by old ones.
void CReadQTMData_V02App::MoveOldSettings() {
    QSettings now;
    if (!now.allKeys().isEmpty()) return;
    QSettings old(QString::fromUtf8(kOldSettingsRoot), QString::fromUtf8(kOldSettingsName));
    const QStringList keys = old.allKeys();
    if (keys.isEmpty()) return;
    for (const QString& key : keys) now.setValue(key, old.value(key));
    // Written out before the status is checked, so that the old settings are cleared only after
    // the new ones were stored without an error.
    now.sync();
    if (now.status() != QSettings::NoError) return;  // the old ones stay until they can be moved
    const QString file = old.fileName();
    old.clear();
    // Leaves no pending change that the destructor of old would write back after the file is
    // removed.
    old.sync();
    QFile::remove(file);
    QDir().rmdir(QFileInfo(file).absolutePath());  // only when nothing else is there
}

CReadQTMData_V02App::~CReadQTMData_V02App() = default;

// Makes the same search as InitInstance, but without loading the list.
std::string CReadQTMData_V02App::SampleWordsPath(const QStringList& arguments) {
    const SampleWordsSearch search = FindSampleWordsFor(arguments);
    return search.found.isEmpty() ? std::string() : CQtDocumentUi::DocumentPath(search.found);
}

bool CReadQTMData_V02App::InitInstance(const QStringList& arguments) {
    m_pDoc = std::make_unique<CReadQTMData_V02Doc>(*m_pUi);
    // The window works without the list: only the pad's OSW numbers need it.
    const SampleWordsSearch search = FindSampleWordsFor(arguments);
    // False both when no list was found and when the one found could not be loaded; either way the
    // question at the end follows.
    const bool listed = !search.found.isEmpty() && m_pDoc->LoadSampleWords(CQtDocumentUi::DocumentPath(search.found));

    m_pMainFrame = std::make_unique<CMainFrame>(*m_pDoc, *m_pUi);
    QObject::connect(m_pMainFrame.get(), &CMainFrame::appCommand, m_pMainFrame.get(), [this](int id) {
        if (id == ID_APP_ABOUT) OnAppAbout();
        else if (id == ID_CHOOSE_SAMPLE_WORDS) ChooseSampleWords();
    });
    // The check window is a top-level window of its own: closing the main
    // frame ends the program also while it is open.
    QObject::connect(m_pMainFrame.get(), &CMainFrame::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_pMainFrame->SetRunningLanguage(m_language);
    m_pMainFrame->InitialUpdateFrame();
    m_pSession = new CDesktopSession(*m_pDoc, *m_pMainFrame, *m_pUi);  // the frame owns it
    // Started from a file manager or a shell with a collection: it comes up with it.
    if (arguments.size() > 1 && !m_pDoc->OpenIndexFileAt(CQtDocumentUi::DocumentPath(arguments.at(1)))) return false;
    // Reached only when no collection was named or the named one opened; a failed open has
    // returned before this, with the frame still hidden.
    m_pMainFrame->show();
    // The question blocks until it is answered, so it comes after show() and the user sees the
    // window behind it.
    if (!listed) SayNoSampleWords(search.folders);
    return true;
}

void CReadQTMData_V02App::SayNoSampleWords(const QStringList& folders) {
    // Said once, not at every start: the menu item stays for later.
    if (MissingSampleWordsSaid()) return;
    // Marked before the answer is known, so a No also keeps the question from coming back at the
    // next start.
    SetMissingSampleWordsSaid();
    // Both values go into one arg() call, which replaces them in a single pass: a folder name that
    // itself contains "%1" stays as it is.
    const QString text =
        QCoreApplication::translate("virko::CReadQTMData_V02App",
                                    "没有找到样本词表%1，查找过这些文件夹：\n%2\n\n没有它也可以查看和编辑数据，只是添加和修改样本时编号不能与文字对应。"
                                    "以后也可以在“文件 → 选择样本词表…”中选择。现在选择这个文件吗？")
            .arg(QString::fromUtf8(kSampleWordsFileName), folders.join(QLatin1Char('\n')));
    if (m_pUi->ShowMessage({text.toStdString(), kAppName, MsgIcon::Question, MsgButtons::YesNo}) == MsgAnswer::Yes)
        ChooseSampleWords();
}

// The menu command and the Yes answer in SayNoSampleWords both end here. The dialog is the one
// used for index files, given another filter and name. Cancelling returns false without a message.
bool CReadQTMData_V02App::ChooseSampleWords() {
    const std::optional<std::string> path = m_pUi->ChooseIndexFile(
        {"*.OSW", kSampleWordsFileName,
         QCoreApplication::translate("virko::CReadQTMData_V02App", "样本词表(*.OSW)|*.OSW").toStdString()});
    if (!path) return false;
    if (!m_pDoc->LoadSampleWords(*path)) {
        // The path comes back in the file system's encoding, so decodeName, not fromStdString,
        // makes it readable text again.
        const QString text = QCoreApplication::translate("virko::CReadQTMData_V02App", "无法读取样本词表“%1”。")
                                 .arg(QFile::decodeName(QByteArray::fromStdString(*path)));
        m_pUi->ShowMessage({text.toStdString(), kAppName, MsgIcon::Exclamation, MsgButtons::Ok});
        return false;
    }
    // Failing to save the choice is not a failure of the command: the list is loaded and serves
    // this run, so the result is still true.
    if (!SaveChosenSampleWords(QFile::decodeName(QByteArray::fromStdString(*path))))
        m_pUi->ShowStatus(QCoreApplication::translate("virko::CReadQTMData_V02App", "样本词表已经读入，但无法保存这个选择，下次启动时还要再选择。")
                              .toStdString());
    return true;
}

// A collection that could not be opened ends the process with a failure status before the event
// loop starts.
int CReadQTMData_V02App::Start(const QStringList& arguments) {
    if (!InitInstance(arguments)) return EXIT_FAILURE;
    return QApplication::exec();
}

void CReadQTMData_V02App::OnAppAbout() {
    CAboutDlg dlg(m_pMainFrame.get());
    dlg.exec();
}


bool CReadQTMData_V02App::InstallChineseTexts(QTranslator& translator) { return InstallQtChineseTexts(translator); }

void CReadQTMData_V02App::KeepEveryPointerEvent() {
    // The pad records every point the system reports: no move or tablet event may be merged.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
}

// Reads the raw argv, and the first match wins: "--version --help" prints the version. Other
// arguments are passed over here, so "--lang --help" prints the help. After "--" nothing counts as
// an option.
std::optional<int> CReadQTMData_V02App::AnswerCommandLine(int argc, char* argv[]) {
    for (int k = 1; k < argc; ++k) {
        const std::string_view a = argv[k];
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: ReadVIRKO [Qt options] [--] [INDEXFILE]\n"
                "Views and edits collections of online handwritten word samples; with INDEXFILE\n"
                "it comes up with that collection open, as Ctrl+O would open it.\n"
                "  -h, --help     print this help and exit\n"
                "  --version      print the version and exit\n"
                "  --lang en|zh   speak English or Chinese in this run; without it, the language\n"
                "                 chosen in the window's Language menu, Chinese until one is chosen\n"
                "  --             what follows is the index file, even when it starts with '-'\n"
                "Exit status:\n"
                "  0              the window was closed, or the help or the version printed\n"
                "  1              no display, or the INDEXFILE named could not be opened (said in\n"
                "                 a message first)\n"
                "  2              bad usage, no GBK converter, or standard output not writable\n"
                "Files:\n"
                "  VIRKO2008-SampleWords.OSW\n"
                "                 the sample-words list, which matches OSW numbers with texts in\n"
                "                 Add and Modify; looked for beside INDEXFILE, in the working\n"
                "                 folder, in $XDG_DATA_HOME/ReadVIRKO (~/.local/share/ReadVIRKO),\n"
                "                 in ReadVIRKO under each folder of $XDG_DATA_DIRS\n"
                "                 (/usr/local/share/ReadVIRKO, /usr/share/ReadVIRKO), then at the\n"
                "                 file chosen with File > Choose the Sample-Words List; without\n"
                "                 one the window starts all the same\n"
                "  ~/.config/ReadVIRKO/ReadVIRKO.conf\n"
                "                 the settings ($XDG_CONFIG_HOME/ReadVIRKO/ReadVIRKO.conf): the\n"
                "                 language, the replay speed, the sample-words list chosen, the\n"
                "                 recent collections, the sizes of the windows and panes\n"
                "  NAME.IDX, NAME.DAT, NAME.SDX, NAME.SGM\n"
                "                 a collection: its index, its data (Sample.DAT beside\n"
                "                 WordOffset.IDX) and its optional segmentation files\n"
                "  NAME.IDX.bak, NAME.DAT.bak, NAME.SDX.bak, NAME.SGM.bak\n"
                "                 the previous version of each file a change rewrote\n"
                "  NAME.IDX-journal\n"
                "                 beside the index while a change of several files is written;\n"
                "                 one left by a stopped program is undone at the next open\n"
                "  .NAME.XXXXXX.readvirko-tmp\n"
                "                 a file being written, put at its name only when whole\n"
                "  /usr/share/tegaki/models/zinnia/handwriting-zh_CN.model\n"
                "                 the recogniser's model, for automatic segmentation\n");
            // Output is buffered, so a full disk or a closed descriptor may show only at the
            // flush; status 2 reports it.
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : 2;
        }
        if (a == "--version") {
            std::printf("ReadVIRKO %s\n", VIRKO_VERSION);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : 2;
        }
    }
    return std::nullopt;
}

// An empty result means either no option or a bad value, so the caller must look at `bad` before
// falling back to the saved language. When the option is repeated, the last one wins.
std::optional<Language> CReadQTMData_V02App::TakeLanguage(QStringList& arguments, bool* bad) {
    *bad = false;
    std::optional<Language> chosen;
    // k moves on only past arguments that stay. With {ReadVIRKO, --lang, en, a.IDX}, k is 1 and
    // two entries are erased, which brings a.IDX to index 1 for the next round.
    for (int k = 1; k < arguments.size() && arguments.at(k) != QLatin1String("--");) {
        const QString& a = arguments.at(k);
        QString value;
        int taken = 0;
        if (a == QLatin1String("--lang")) {
            taken = 2;
            if (k + 1 < arguments.size()) value = arguments.at(k + 1);
        } else if (a.startsWith(QLatin1String("--lang="))) {
            taken = 1;
            // "--lang=" has 7 characters, so "--lang=zh" leaves "zh".
            value = a.mid(7);
        } else {
            ++k;
            continue;
        }
        chosen = ParseLanguage(value.toStdString());
        // The second test catches "--lang" as the last argument: with size 2 and k at 1, 1 + 2
        // exceeds 2, and the erase below would run past the end.
        if (!chosen || k + taken > arguments.size()) {
            std::fprintf(stderr,
                         "ReadVIRKO: --lang takes en or zh, not '%s'\nRun 'ReadVIRKO --help' for more information.\n",
                         value.toLocal8Bit().constData());
            *bad = true;
            return std::nullopt;
        }
        arguments.erase(arguments.begin() + k, arguments.begin() + k + taken);
    }
    return chosen;
}

// Takes its own copy, so the caller's list keeps its "--". {ReadVIRKO, --, -a.IDX} becomes
// {ReadVIRKO, -a.IDX}, which puts the file at index 1, where InitInstance expects it.
QStringList CReadQTMData_V02App::PathArguments(QStringList arguments) {
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--")) arguments.removeAt(1);
    return arguments;
}

// Looks at the raw argv because QApplication does not exist yet. An empty QT_QPA_PLATFORM counts
// as unset, and rfind(text, 0) == 0 tests for a prefix.
bool CReadQTMData_V02App::PlatformAsked(int argc, char* argv[]) {
    if (const char* env = std::getenv("QT_QPA_PLATFORM"); env && *env) return true;
    for (int k = 1; k < argc; ++k) {
        const std::string_view a = argv[k];
        if (a == "--") break;
        if (a == "-platform" || a == "--platform" || a.rfind("-platform=", 0) == 0 || a.rfind("--platform=", 0) == 0)
            return true;
    }
    return false;
}

std::optional<int> CReadQTMData_V02App::RefuseWithoutDisplay(int argc, char* argv[]) {
    // Qt would end by abort() with lines about reinstalling: one line and a plain failure instead.
    if (PlatformAsked(argc, argv)) return std::nullopt;
    // Either variable is enough, but one that is set and empty does not count.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return std::nullopt;
    std::fprintf(stderr, "ReadVIRKO: cannot open a display (DISPLAY is not set); virkotool works without one\n");
    return EXIT_FAILURE;
}

// The order matters: the early checks print and return without a QApplication, whose construction
// would abort the process without a display.
int CReadQTMData_V02App::Main(int argc, char* argv[]) {
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
    if (const std::optional<int> refused = RefuseWithoutDisplay(argc, argv)) return *refused;
    if (std::string why; !GbkCodec::Available(&why)) {
        std::fprintf(stderr, "ReadVIRKO: %s\n", why.c_str());
        return 2;
    }
    KeepEveryPointerEvent();
    QApplication app(argc, argv);  // takes Qt's own options out of the arguments
    QStringList arguments = QApplication::arguments();
    bool badLanguage = false;
    const std::optional<Language> asked = TakeLanguage(arguments, &badLanguage);
    if (badLanguage) return 2;
    // Qt's options and --lang are gone by now, so whatever still starts with '-' before a "--" is
    // unknown. A file name such as -a.IDX therefore has to follow "--".
    for (int k = 1; k < arguments.size() && arguments.at(k) != QLatin1String("--"); ++k) {
        if (arguments.at(k).startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "ReadVIRKO: unknown option %s\nRun 'ReadVIRKO --help' for more information.\n",
                         arguments.at(k).toLocal8Bit().constData());
            return 2;
        }
    }
    // Must come before MoveOldSettings and SavedLanguage, so that both work on settings filed
    // under the right names.
    NameSettings();
    MoveOldSettings();
    // An explicit choice only: the machine's locale never changes the texts.
    const Language language = asked.value_or(SavedLanguage());
    // Declared before theApp and therefore destroyed after it; installed first, so that the
    // windows are built with the chosen language in place.
    CLanguageTexts texts;
    texts.Install(language);
    CReadQTMData_V02App theApp;
    // Set before Start, because InitInstance hands it to the frame for the language menu.
    theApp.m_language = language;
    return theApp.Start(PathArguments(arguments));
}

}  // namespace virko
