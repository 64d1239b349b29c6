#include "CShowWordsWindow.h"

#include <QCloseEvent>

#include "document/CReadQTMData_V02Doc.h"

namespace virko {

CShowWordsWindow::CShowWordsWindow(CReadQTMData_V02Doc& doc, QWidget* parent) : QDialog(parent), m_doc(doc) {
    setWindowTitle(QStringLiteral("查看检查窗体"));
    m_doc.AddObserver(this);
}

CShowWordsWindow::~CShowWordsWindow() { m_doc.RemoveObserver(this); }

void CShowWordsWindow::OnDocumentChanged(DocChanges what) {
    if (!(what & kCheckWindowChanged)) return;
    if (m_doc.m_bCheckWindowShown) {
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
}

void CShowWordsWindow::closeEvent(QCloseEvent* e) {
    e->ignore();
    m_doc.HideCheckWindow();
}

void CShowWordsWindow::reject() { m_doc.HideCheckWindow(); }

}  // namespace virko
