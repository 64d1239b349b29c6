#pragma once
// The control panel (upper right pane): a tab control with the information,
// search and highlight pages. The document refills the first and the last
// page on every decode; the word views read the highlight selection from it.

#include <QWidget>

#include "document/CDocumentObserver.h"
#include "views/CHighlightSource.h"

namespace virko {

class CReadQTMData_V02Doc;
struct PageContents;
class CTabCtrl;
class CPage1;
class CPage2;
class CPage3;

class CControlView : public QWidget, public CDocumentObserver, public CHighlightSource {
    Q_OBJECT
public:
    explicit CControlView(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);
    ~CControlView() override;

    // The framework's first update: builds the tabs and pages, once.
    void OnInitialUpdate();
    // Fits the tab control to the view and the pages to its display area;
    // false while the tab control does not exist yet.
    bool LayoutPages();
    // A decode refills the pages from the document; the other changes repaint.
    void OnDocumentChanged(DocChanges what) override;
    void OnUpdate();
    // The word's confidence in its proposed boxes on the information page.
    void ShowProposedConfidence();
    // The current word's texts and numbers into the pages' members, then to their controls.
    void FillPages(const PageContents& p);

    int HighlightSelection() const override;

    CTabCtrl* TabCtrl() const { return m_pTabCtrl; }
    CPage1* Page1() const { return m_pPage1; }
    CPage2* Page2() const { return m_pPage2; }
    CPage3* Page3() const { return m_pPage3; }

signals:
    // The search page carried out a search (CPage2::searchDone).
    void searchDone();

private:
    void OnSelChangeTab(int index);

    CReadQTMData_V02Doc& m_doc;
    CTabCtrl* m_pTabCtrl = nullptr;  // 1000
    CPage1* m_pPage1 = nullptr;
    CPage2* m_pPage2 = nullptr;
    CPage3* m_pPage3 = nullptr;
};

}  // namespace virko
