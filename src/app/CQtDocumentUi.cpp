/*
 * Turns the document's requests for a message, a file or a status line into Qt widgets, and hosts
 * the check window. Messages and file choices go to a hook first, if one is set, and then no
 * widget is made. Otherwise a modal box or dialog runs over the window in use, and its result is
 * translated back into the document's own types. The check window's signals are wired here to act
 * on the document and the main window.
 */
#include "CQtDocumentUi.h"

#include <QMainWindow>
#include <QStatusBar>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "check/CShowWordsWindow.h"
#include "document/CReadQTMData_V02Doc.h"
#include "editing/CModifyDlg.h"

namespace virko {

// Both are defined here because the header only forward-declares CShowWordsWindow, and unique_ptr
// needs the complete type to delete it.
CQtDocumentUi::CQtDocumentUi() = default;
CQtDocumentUi::~CQtDocumentUi() = default;

// A modal window comes first, so that a box raised from within a dialog stacks above that dialog.
// The result may be null, which Qt takes as no parent.
QWidget* CQtDocumentUi::DialogOwner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return m_pMainWindow.data();
}

MsgAnswer CQtDocumentUi::ShowMessage(const Message& m) {
    if (m_messageHook) return m_messageHook(m);

    QMessageBox box(DialogOwner());
    box.setWindowTitle(QString::fromStdString(m.caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(m.text));
    switch (m.icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (m.buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            // With the escape button set, Esc or the close box counts as that button, here Ok.
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case MsgButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    box.exec();
    // Cancel has no case of its own: it reaches the default, as does a box that ended without a
    // clicked button, and a Yes/No question then counts as No.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok: return MsgAnswer::Ok;
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        default: return m.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    }
}

QString CQtDocumentUi::QtFilter(const std::string& filter) {
    const QString f = QString::fromStdString(filter);
    return f.section(QLatin1Char('|'), 0, 0);
}

QString CQtDocumentUi::DefaultSuffix(const std::string& extension) {
    QString e = QString::fromStdString(extension);
    // The star goes before the dot: "*.IDX" becomes ".IDX", then "IDX". An extension without
    // either passes unchanged.
    if (e.startsWith(QLatin1Char('*'))) e.remove(0, 1);
    if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
    return e;
}

std::optional<std::string> CQtDocumentUi::ChooseIndexFile(const FileChoice& c) {
    if (m_choiceHook) return m_choiceHook(c);

    QFileDialog dlg(DialogOwner());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDirectory(QDir::current());
    dlg.setNameFilter(QtFilter(c.filter));
    dlg.setDefaultSuffix(DefaultSuffix(c.defaultExtension));
    dlg.selectFile(QString::fromStdString(c.initialName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return DocumentPath(dlg.selectedFiles().first());
}

std::string CQtDocumentUi::DocumentPath(const QString& path) {
    return QFile::encodeName(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath())).toStdString();
}

// The handlers hold doc by reference, so it must outlive the window. The window is also their
// context object, so destroying it disconnects them.
void CQtDocumentUi::CreateCheckWindow(CReadQTMData_V02Doc& doc) {
    m_pCheckWindow = std::make_unique<CShowWordsWindow>(doc);
    m_pCheckWindow->SetMainWindow(m_pMainWindow);
    QObject::connect(m_pCheckWindow.get(), &CShowWordsWindow::sampleDialogRequested, m_pCheckWindow.get(),
                     [&doc](int mode, int entry) { CModifyDlg::RunFor(doc, static_cast<SampleMode>(mode), entry); });
    // 分割错误: the word in the main window, in segmentation state, with the keyboard.
    QObject::connect(m_pCheckWindow.get(), &CShowWordsWindow::segmentationRequested, m_pCheckWindow.get(),
                     [this, &doc](int entry) {
                         doc.GoToEntry(entry);
                         // Sent only while the state is off, so asking again for another word
                         // leaves it on.
                         if (!doc.m_bSegmentationState) doc.OnCommand(ID_SEGMENTATION_STATE);
                         if (m_pMainWindow) {
                             m_pMainWindow->raise();
                             m_pMainWindow->activateWindow();
                         }
                     });
}

// Works before or after CreateCheckWindow, which passes on the pointer stored here.
void CQtDocumentUi::SetMainWindow(QWidget* w) {
    m_pMainWindow = w;
    if (m_pCheckWindow) m_pCheckWindow->SetMainWindow(w);
}

void CQtDocumentUi::DestroyCheckWindow() { m_pCheckWindow.reset(); }

void CQtDocumentUi::ShowStatus(const std::string& text) {
    constexpr int kStatusShownMs = 20000;
    // The text is dropped when the main window is unset, already destroyed or not a QMainWindow.
    if (auto* frame = qobject_cast<QMainWindow*>(m_pMainWindow.data()))
        frame->statusBar()->showMessage(QString::fromStdString(text), kStatusShownMs);
}

}  // namespace virko
