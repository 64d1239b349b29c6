#pragma once
// The application object: starts the document and the main frame, handles
// About, and ends the program when the main frame closes. A QApplication must
// exist before it is constructed.

#include <QStringList>
#include <QTranslator>
#include <memory>
#include <optional>
#include <string>

#include "Language.h"

namespace virko {

class CReadQTMData_V02Doc;
class CMainFrame;
class CQtDocumentUi;
class CDesktopSession;

// The settings are ~/.config/ReadVIRKO/ReadVIRKO.conf; older versions kept
// them under a name no user would look for, moved from there once.
constexpr const char* kSettingsRoot = "ReadVIRKO";
constexpr const char* kSettingsName = "ReadVIRKO";
constexpr const char* kOldSettingsRoot = "Local AppWizard-Generated Applications";
constexpr const char* kOldSettingsName = "ReadQTMData_V02";

class CReadQTMData_V02App {
public:
    CReadQTMData_V02App();
    ~CReadQTMData_V02App();
    CReadQTMData_V02App(const CReadQTMData_V02App&) = delete;
    CReadQTMData_V02App& operator=(const CReadQTMData_V02App&) = delete;

    // Document (with the sample-words list when one is found), then the main
    // frame, shown. An index file named after Qt's own options is opened as
    // the open command would open it. False, with nothing shown but the
    // message, when the named file cannot be opened. Without a list the
    // window starts all the same and says once where it looked.
    bool InitInstance(const QStringList& arguments);
    // InitInstance and the event loop: the process's exit status.
    int Start(const QStringList& arguments);
    // main(): --help and --version answered without Qt, then the
    // QApplication, the texts of the language chosen and Start.
    static int Main(int argc, char* argv[]);
    // The exit status when the command line asks only for help or the
    // version (printed on standard output), or for an option the program
    // does not have (said on standard error); nothing when the program is to start.
    static std::optional<int> AnswerCommandLine(int argc, char* argv[]);
    // Whether Qt was told which platform to use (QT_QPA_PLATFORM, -platform).
    static bool PlatformAsked(int argc, char* argv[]);
    // Exit status 1, said in one line on standard error, when no platform was
    // asked for and neither DISPLAY nor WAYLAND_DISPLAY names a display.
    static std::optional<int> RefuseWithoutDisplay(int argc, char* argv[]);
    // The arguments that name a collection: at most one, with a leading "--" taken away.
    static QStringList PathArguments(QStringList arguments);
    // --lang en|zh (or --lang=en), taken out of the arguments; nothing when it
    // is not given. `bad` when the value is neither (said on standard error).
    static std::optional<Language> TakeLanguage(QStringList& arguments, bool* bad);
    // Qt's own texts (buttons of message boxes, the file dialog, edit menus) in
    // Chinese; false when the translations are not installed. `translator` must
    // outlive its use.
    static bool InstallChineseTexts(QTranslator& translator);
    // The names QSettings files the settings under.
    static void NameSettings();
    // The settings an older version kept under its name, moved to today's once
    // (when today's has none), silently; the old file is removed.
    static void MoveOldSettings();
    // Mouse moves and tablet events reach the program one by one, as the system reports them.
    static void KeepEveryPointerEvent();

    void OnAppAbout();
    // Where the sample-words list is read from for these arguments; empty when none is found.
    static std::string SampleWordsPath(const QStringList& arguments);
    // 文件 → 选择样本词表…: the list read from a file chosen in the dialog and
    // kept for the next starts; false when none was chosen or it cannot be read.
    bool ChooseSampleWords();

    CQtDocumentUi& Ui() { return *m_pUi; }
    CReadQTMData_V02Doc* Document() const { return m_pDoc.get(); }
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CDesktopSession* Session() const { return m_pSession; }

private:
    void SayNoSampleWords(const QStringList& folders);

    // Destroyed in reverse: the frame and its views, the document, its screen.
    std::unique_ptr<CQtDocumentUi> m_pUi;
    std::unique_ptr<CReadQTMData_V02Doc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    CDesktopSession* m_pSession = nullptr;  // a child of the frame
    Language m_language = Language::Chinese;
};

}  // namespace virko
