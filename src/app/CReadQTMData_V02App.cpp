#include "CReadQTMData_V02App.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CQtDocumentUi.h"
#include "DesktopIdentity.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"

namespace virko {

CReadQTMData_V02App::CReadQTMData_V02App() : m_pUi(std::make_unique<CQtDocumentUi>()) {
    // Where QSettings keeps the settings: of ours only the replay speed.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kSettingsRoot));
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppName));
    SetDesktopIdentity();
}

CReadQTMData_V02App::~CReadQTMData_V02App() = default;

std::string CReadQTMData_V02App::SampleWordsPath(const QStringList& arguments) {
    // The list belongs in the working folder. A program started from a file
    // manager on a collection may have been given another one: then the list
    // beside the collection will do.
    const QString name = QString::fromUtf8(kSampleWordsFileName);
    if (arguments.size() > 1 && !QFileInfo::exists(name)) {
        const QString beside = QFileInfo(arguments.at(1)).absoluteDir().filePath(name);
        if (QFileInfo::exists(beside)) return CQtDocumentUi::DocumentPath(beside);
    }
    return kSampleWordsFileName;
}

bool CReadQTMData_V02App::InitInstance(const QStringList& arguments) {
    m_pDoc = std::make_unique<CReadQTMData_V02Doc>(*m_pUi);
    if (!m_pDoc->LoadSampleWords(SampleWordsPath(arguments))) return false;

    m_pMainFrame = std::make_unique<CMainFrame>(*m_pDoc, *m_pUi);
    QObject::connect(m_pMainFrame.get(), &CMainFrame::appCommand, m_pMainFrame.get(), [this](int id) {
        if (id == ID_APP_ABOUT) OnAppAbout();
    });
    // The check window is a top-level window of its own: closing the main
    // frame ends the program also while it is open.
    QObject::connect(m_pMainFrame.get(), &CMainFrame::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    m_pMainFrame->InitialUpdateFrame();
    // Started from a file manager or a shell with a collection: it comes up with it.
    if (arguments.size() > 1 && !m_pDoc->OpenIndexFileAt(CQtDocumentUi::DocumentPath(arguments.at(1)))) return false;
    m_pMainFrame->show();
    return true;
}

int CReadQTMData_V02App::Start(const QStringList& arguments) {
    if (!InitInstance(arguments)) return EXIT_FAILURE;
    return QApplication::exec();
}

void CReadQTMData_V02App::OnAppAbout() {
    CAboutDlg dlg(m_pMainFrame.get());
    dlg.exec();
}

bool CReadQTMData_V02App::InstallChineseTexts(QTranslator& translator) {
    // The program speaks Chinese whatever the machine's locale, Qt's own texts too.
    if (!translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

void CReadQTMData_V02App::KeepEveryPointerEvent() {
    // The pad records every point the system reports: no move or tablet event may be merged.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
}

std::optional<int> CReadQTMData_V02App::AnswerCommandLine(int argc, char* argv[]) {
    for (int k = 1; k < argc; ++k) {
        const std::string_view a = argv[k];
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: ReadVIRKO [Qt options] [--] [INDEXFILE]\n"
                "Views and edits collections of online handwritten word samples; with INDEXFILE\n"
                "it comes up with that collection open, as Ctrl+O would open it.\n"
                "  -h, --help   print this help and exit\n"
                "  --version    print the version and exit\n"
                "  --           what follows is the index file, even when it starts with '-'\n");
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : 2;
        }
        if (a == "--version") {
            std::printf("ReadVIRKO %s\n", VIRKO_VERSION);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : 2;
        }
    }
    return std::nullopt;
}

QStringList CReadQTMData_V02App::PathArguments(QStringList arguments) {
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--")) arguments.removeAt(1);
    return arguments;
}

int CReadQTMData_V02App::Main(int argc, char* argv[]) {
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
    if (std::string why; !GbkCodec::Available(&why)) {
        std::fprintf(stderr, "ReadVIRKO: %s\n", why.c_str());
        return 2;
    }
    KeepEveryPointerEvent();
    QApplication app(argc, argv);  // takes Qt's own options out of the arguments
    QStringList arguments = QApplication::arguments();
    for (int k = 1; k < arguments.size() && arguments.at(k) != QLatin1String("--"); ++k) {
        if (arguments.at(k).startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "ReadVIRKO: unknown option %s\nRun 'ReadVIRKO --help' for more information.\n",
                         arguments.at(k).toLocal8Bit().constData());
            return 2;
        }
    }
    QTranslator qtTexts;
    InstallChineseTexts(qtTexts);
    CReadQTMData_V02App theApp;
    return theApp.Start(PathArguments(arguments));
}

}  // namespace virko
