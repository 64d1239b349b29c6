/*
 * Builds the tabbed control panel on first need and keeps its first and last pages in step with
 * the document. A change flagged as new page contents goes through FillPages, which builds the
 * tabs if necessary, copies the values into the page members and then has the pages update their
 * controls. The second page works on the document itself, and its searchDone signal is passed on
 * as this view's own.
 */
#include "CControlView.h"

#include <QComboBox>

#include "CPage1.h"
#include "CPage2.h"
#include "CPage3.h"
#include "CTabCtrl.h"
#include "document/CReadQTMData_V02Doc.h"
#include "formats/GbkCodec.h"

namespace virko {

CControlView::CControlView(CReadQTMData_V02Doc& doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    // A pane that can be made the active one by a click or by F6.
    setFocusPolicy(Qt::StrongFocus);
}

void CControlView::OnInitialUpdate() {
    // FillPages calls this each time, so without the guard every refill would add another set of
    // tabs and pages.
    if (m_pPage1) return;
    m_pTabCtrl = new CTabCtrl(this);
    m_pTabCtrl->InsertItem(0, tr("常规信息"));
    m_pTabCtrl->InsertItem(1, tr("检索"));
    m_pTabCtrl->InsertItem(2, tr("突显"));
    m_pPage1 = new CPage1(m_pTabCtrl);
    m_pPage2 = new CPage2(m_doc, m_pTabCtrl);
    connect(m_pPage2, &CPage2::searchDone, this, &CControlView::searchDone);
    m_pPage3 = new CPage3(m_doc, m_pTabCtrl);
    connect(m_pTabCtrl, &CTabCtrl::selChange, this, &CControlView::OnSelChangeTab);
    // Comes after all three pages exist, since LayoutPages checks only the tab control before
    // using them.
    LayoutPages();
    m_pTabCtrl->SetCurSel(0);
    m_pPage1->show();
    m_pPage2->hide();
    m_pPage3->hide();
    m_pTabCtrl->show();
}

bool CControlView::LayoutPages() {
    if (!m_pTabCtrl) return false;
    m_pTabCtrl->setGeometry(rect());
    const QRect display = m_pTabCtrl->DisplayRect();
    for (QWidget* page : {static_cast<QWidget*>(m_pPage1), static_cast<QWidget*>(m_pPage2),
                          static_cast<QWidget*>(m_pPage3)})
        page->setGeometry(display);
    m_pTabCtrl->update();
    return true;
}

// The document must outlive this view, because it is called here through a reference.
CControlView::~CControlView() { m_doc.RemoveObserver(this); }

void CControlView::OnDocumentChanged(DocChanges what) {
    if (what & kPagesChanged) FillPages(m_doc.CurrentPages());
    // Runs after FillPages, which leaves the previous word's confidence in place.
    if (what & (kPagesChanged | kBoxesChanged | kWordChanged)) ShowProposedConfidence();
    if (what & kRepaintChanges) OnUpdate();
}

void CControlView::OnUpdate() { update(); }

void CControlView::OnSelChangeTab(int index) {
    // Without this, an index outside 0 to 2 would hide all three pages.
    if (index < 0 || index > 2) return;
    m_pPage1->setVisible(index == 0);
    m_pPage2->setVisible(index == 1);
    m_pPage3->setVisible(index == 2);
}

void CControlView::FillPages(const PageContents& p) {
    OnInitialUpdate();
    m_pPage1->m_strContent = QString::fromStdString(GbkCodec::ToUtf8(p.contentGbk).utf8);
    m_pPage1->m_nIdxNumber = p.idxNumber;
    m_pPage1->m_nOswNumber = p.oswNumber;
    m_pPage3->m_nStrokeCount = p.strokeCount;
    QComboBox* list = m_pPage3->StrokeList();
    list->clear();
    QStringList items;
    items.reserve(static_cast<int>(p.strokeItems.size()));
    for (const std::string& s : p.strokeItems) items << QString::fromStdString(s);
    list->addItems(items);
    list->setCurrentIndex(-1);  // a combo box selects its first item by itself
    m_pPage1->UpdateControls();
    m_pPage3->UpdateControls();
}

void CControlView::ShowProposedConfidence() {
    const std::optional<double> c = m_doc.Boxes().WordProposedConfidence();
    // Two decimals, so 0.956 shows as 0.96; no value clears the previous text.
    m_pPage1->m_strConfidence = c ? QString::number(*c, 'f', 2) : QString();
    m_pPage1->UpdateControls();
}

int CControlView::HighlightSelection() const { return m_pPage3 ? m_pPage3->Selection() : -1; }

}  // namespace virko
