/*
 * Gives the main frame its recent list, quit and help actions, index file drops and a layout kept
 * in QSettings. Recent entries and drops both end in the document's OpenIndexFileAt. The list
 * itself grows only from the document's change notification, so it records a path once a file set
 * is open, whichever command opened it. The frame's layout is read at construction and written
 * when the frame signals that it closed; the check window's geometry follows that window's own
 * show and hide events.
 */
#include "CDesktopSession.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSplitter>
#include <QUndoStack>
#include <QUrl>

#include "CHelpWindow.h"
#include "CMainFrame.h"
#include "CQtDocumentUi.h"
#include "CSegmentationAssist.h"
#include "check/CShowWordsWindow.h"
#include "document/CReadQTMData_V02Doc.h"

namespace virko {

namespace {

// Stored layouts and lists are found again only under these exact keys, so renaming one drops what
// users have kept under it.
constexpr const char* kRecentKey = "recent/collections";
constexpr const char* kGeometryKey = "window/geometry";
constexpr const char* kSplittersKey = "window/splitters";
constexpr const char* kCheckGeometryKey = "checkWindow/geometry";

// The index file a drop brings: one local file named *.IDX (in any case).
QString DroppedIndex(const QMimeData* data) {
    // Several files at once are refused as a whole rather than cut down to the first. An empty
    // result means "not an index file", which both the drag and the drop handling test for.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    return path.endsWith(QLatin1String(".idx"), Qt::CaseInsensitive) ? path : QString();
}

}  // namespace

// The frame is the QObject parent and so owns the session. The document and the ui are held by
// reference and must outlive it, since the destructor still calls both.
CDesktopSession::CDesktopSession(CReadQTMData_V02Doc& doc, CMainFrame& frame, CQtDocumentUi& ui)
    : QObject(&frame), m_doc(doc), m_frame(frame), m_ui(ui) {
    QMenu* file = frame.FileMenu();
    file->addSeparator();
    m_pRecent = file->addMenu(tr("最近打开"));
    connect(m_pRecent, &QMenu::aboutToShow, this, &CDesktopSession::FillRecentMenu);
    FillRecentMenu();  // so that the menu is not empty before it is first shown
    file->addSeparator();
    QAction* quit = file->addAction(tr("退出"), this, &CDesktopSession::Quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setStatusTip(tr("关闭窗口，退出程序"));
    // Adding the action to the frame too ties its shortcut to the window, not to the menu alone.
    frame.addAction(quit);

    QMenu* help = frame.HelpMenu();
    QAction* guide = new QAction(tr("使用说明"), this);
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    guide->setStatusTip(tr("窗口、按键和切分的简短说明"));
    connect(guide, &QAction::triggered, this, &CDesktopSession::ShowHelp);
    // On an empty menu value(0) yields null, and insertAction then appends instead of inserting.
    help->insertAction(help->actions().value(0), guide);
    frame.addAction(guide);

    frame.setAcceptDrops(true);
    frame.installEventFilter(this);
    if (QWidget* check = m_ui.CheckWindow()) check->installEventFilter(this);
    connect(&frame, &CMainFrame::closed, this, &CDesktopSession::SaveLayout);
    m_doc.AddObserver(this);
    RestoreLayout();
}

CDesktopSession::~CDesktopSession() {
    m_doc.RemoveObserver(this);
    if (QWidget* check = m_ui.CheckWindow()) check->removeEventFilter(this);
    // The QPointer turns null if the help window was already destroyed with its parent, so this
    // cannot delete it twice.
    delete m_pHelp;
}

void CDesktopSession::OnDocumentChanged(DocChanges what) {
    if ((what & kCollectionChanged) && m_doc.m_bFileSetOpen)
        Remember(QFile::decodeName(QByteArray::fromStdString(m_doc.GetCollection().IdxPath())));
}

QStringList CDesktopSession::RecentCollections() { return QSettings().value(QLatin1String(kRecentKey)).toStringList(); }

void CDesktopSession::Remember(const QString& path) {
    QStringList recent = RecentCollections();
    // Removing before prepending moves a reopened collection to the front instead of listing it
    // twice. Paths are compared as plain strings, so two spellings of one file are two entries.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentCollections) recent.removeLast();
    QSettings().setValue(QLatin1String(kRecentKey), recent);
}

void CDesktopSession::FillRecentMenu() {
    // The menu is rebuilt each time it is about to show, which also refreshes whether each file is
    // still there.
    m_pRecent->clear();
    const QStringList recent = RecentCollections();
    for (int k = 0; k < recent.size(); ++k) {
        // The mnemonic is the last digit of the position: k = 0 gives 1, and k = 9 gives 10 % 10 =
        // 0, so ten entries get ten different keys.
        const QString& path = recent.at(k);
        // "&1 Set00001.IDX"; the full path on the status bar.
        QAction* a = m_pRecent->addAction(QStringLiteral("&%1 %2").arg((k + 1) % 10).arg(QFileInfo(path).fileName()));
        a->setStatusTip(path);
        // A collection gone since (a medium taken out) stays, greyed, until it is back.
        a->setEnabled(QFileInfo(path).isFile());
        // The path is captured by copy because the list it refers into ends with this function.
        connect(a, &QAction::triggered, this,
                [this, path] { m_doc.OpenIndexFileAt(CQtDocumentUi::DocumentPath(path)); });
    }
    if (recent.isEmpty()) m_pRecent->addAction(tr("（无）"))->setEnabled(false);
}

// The question comes up only if segmentation is on, the collection is writable and keeps
// segmentation, and the undo stack has something to undo. Any answer but Yes leaves the window
// open.
void CDesktopSession::Quit() {
    // Boxes edited on a word whose collection records them are lost unless Ctrl+N records them.
    const bool boxesAtStake = m_doc.m_bFileSetOpen && m_doc.m_bSegmentationState &&
                              !m_doc.GetCollection().IsReadOnly() &&
                              m_doc.GetCollection().Segmentation() != SegmentationState::None &&
                              m_frame.Assist() && m_frame.Assist()->Stack().canUndo();
    if (boxesAtStake &&
        m_ui.ShowMessage({tr("当前词组画的框还没有记录（Ctrl+N记录），退出后就没有了。仍然退出吗？").toStdString(), kAppName,
                          MsgIcon::Question, MsgButtons::YesNo}) != MsgAnswer::Yes)
        return;
    m_frame.close();
}

void CDesktopSession::ShowHelp() {
    if (!m_pHelp) m_pHelp = new CHelpWindow(&m_frame);
    m_pHelp->show();
    m_pHelp->raise();
    m_pHelp->activateWindow();
}

void CDesktopSession::SaveLayout() {
    QSettings settings;
    settings.setValue(QLatin1String(kGeometryKey), m_frame.saveGeometry());
    // The states are stored by position alone, so this order must stay the same as in
    // RestoreLayout.
    QVariantList splitters;
    for (QSplitter* s : {m_frame.MainSplitter(), m_frame.LeftSplitter(), m_frame.RightSplitter()})
        splitters << s->saveState();
    settings.setValue(QLatin1String(kSplittersKey), splitters);
    // A check window never shown in this run has not had its stored geometry restored; saving it
    // now would overwrite the kept place with a default one.
    if (QWidget* check = m_ui.CheckWindow(); check && m_bCheckWindowPlaced)
        settings.setValue(QLatin1String(kCheckGeometryKey), check->saveGeometry());
}

void CDesktopSession::RestoreLayout() {
    // What cannot be read (a damaged value, another screen) leaves the first start's layout.
    QSettings settings;
    m_frame.restoreGeometry(settings.value(QLatin1String(kGeometryKey)).toByteArray());
    const QVariantList splitters = settings.value(QLatin1String(kSplittersKey)).toList();
    const QList<QSplitter*> own{m_frame.MainSplitter(), m_frame.LeftSplitter(), m_frame.RightSplitter()};
    // A list of another length cannot be matched by position and is ignored whole.
    if (splitters.size() == own.size())
        for (int k = 0; k < own.size(); ++k) own.at(k)->restoreState(splitters.at(k).toByteArray());
}

bool CDesktopSession::eventFilter(QObject* watched, QEvent* e) {
    if (watched == &m_frame) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types.
            auto* drag = static_cast<QDragMoveEvent*>(e);
            if (!DroppedIndex(drag->mimeData()).isEmpty()) drag->acceptProposedAction();
            else drag->ignore();
            return true;
        }
        if (e->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(e);
            const QString path = DroppedIndex(drop->mimeData());
            // An unsuitable drop is still consumed here, without being accepted, so the frame does
            // not handle it itself.
            if (path.isEmpty()) return true;
            drop->acceptProposedAction();
            m_doc.OpenIndexFileAt(CQtDocumentUi::DocumentPath(path));
            return true;
        }
    } else if (watched == m_ui.CheckWindow()) {
        // Placed where it was at its first showing; kept each time it goes.
        if (e->type() == QEvent::Show && !m_bCheckWindowPlaced) {
            m_bCheckWindowPlaced = true;
            m_ui.CheckWindow()->restoreGeometry(QSettings().value(QLatin1String(kCheckGeometryKey)).toByteArray());
        } else if (e->type() == QEvent::Hide && m_bCheckWindowPlaced) {
            QSettings().setValue(QLatin1String(kCheckGeometryKey), m_ui.CheckWindow()->saveGeometry());
        }
    }
    // Show and hide are only observed: the base filter returns false, so the check window still
    // gets them.
    return QObject::eventFilter(watched, e);
}

}  // namespace virko
