#pragma once
// The check window: a top-level window of its own beside the main window,
// created hidden with the document. For now it has its caption and follows
// the document's wish to show or hide it.

#include <QDialog>

#include "document/CDocumentObserver.h"

namespace virko {

class CReadQTMData_V02Doc;

class CShowWordsWindow : public QDialog, public CDocumentObserver {
    Q_OBJECT
public:
    // Registers with the document; starts hidden.
    explicit CShowWordsWindow(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);
    ~CShowWordsWindow() override;

    CReadQTMData_V02Doc& GetDocument() const { return m_doc; }
    void OnDocumentChanged(DocChanges what) override;

protected:
    // Closing (the close box or Escape) only hides the window, and the document knows.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    CReadQTMData_V02Doc& m_doc;
};

}  // namespace virko
