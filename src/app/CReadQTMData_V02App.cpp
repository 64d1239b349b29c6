#include "CReadQTMData_V02App.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CQtDocumentUi.h"
#include "document/CReadQTMData_V02Doc.h"

namespace virko {

CReadQTMData_V02App::CReadQTMData_V02App() : m_pUi(std::make_unique<CQtDocumentUi>()) {
    // Where QSettings would keep the framework's settings; nothing of ours is stored.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kSettingsRoot));
    QCoreApplication::setApplicationName(QString::fromUtf8(kAppName));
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

int CReadQTMData_V02App::Main(int argc, char* argv[]) {
    KeepEveryPointerEvent();
    QApplication app(argc, argv);  // takes Qt's own options out of the arguments
    QTranslator qtTexts;
    InstallChineseTexts(qtTexts);
    CReadQTMData_V02App theApp;
    return theApp.Start(QApplication::arguments());
}

}  // namespace virko
