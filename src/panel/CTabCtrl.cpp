/*
 * Shows a row of tabs over a framed area, with the frame drawn by the widget's own Qt style. The
 * tabs are a child QTabBar placed by hand, and its change signal is passed on as selChange.
 * DisplayRect and paintEvent both start from InitFrameOption, so the area given to pages matches
 * the frame drawn.
 */
#include "CTabCtrl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace virko {

CTabCtrl::CTabCtrl(QWidget* parent) : QWidget(parent), m_pTabBar(new QTabBar(this)) {
    m_pTabBar->setDrawBase(false);
    m_pTabBar->setExpanding(false);
    connect(m_pTabBar, &QTabBar::currentChanged, this, &CTabCtrl::selChange);
}

int CTabCtrl::InsertItem(int index, const QString& text) {
    // The first tab inserted becomes the current one, so selChange can already fire from here.
    const int i = m_pTabBar->insertTab(index, text);
    m_pTabBar->setGeometry(0, 0, width(), m_pTabBar->sizeHint().height());
    return i;
}

int CTabCtrl::GetCurSel() const { return m_pTabBar->currentIndex(); }

void CTabCtrl::SetCurSel(int index) {
    // The caller has to switch the visible page itself.
    const QSignalBlocker quiet(m_pTabBar);  // a programmatic selection raises no change
    m_pTabBar->setCurrentIndex(index);
}

void CTabCtrl::InitFrameOption(QStyleOptionTabWidgetFrame& opt) const {
    opt.initFrom(this);
    opt.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    opt.shape = QTabBar::RoundedNorth;
    // Bounded to the widget, so that a bar wider than the control does not push the frame outside
    // it.
    opt.tabBarSize = m_pTabBar->sizeHint().boundedTo(size());
    opt.tabBarRect = QRect(QPoint(0, 0), opt.tabBarSize);
    const int cur = m_pTabBar->currentIndex();
    if (cur >= 0) opt.selectedTabRect = m_pTabBar->tabRect(cur);
}

QRect CTabCtrl::DisplayRect() const {
    QStyleOptionTabWidgetFrame opt;
    InitFrameOption(opt);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &opt, this);
}

void CTabCtrl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_pTabBar->setGeometry(0, 0, width(), m_pTabBar->sizeHint().height());
}

void CTabCtrl::paintEvent(QPaintEvent*) {
    QStyleOptionTabWidgetFrame opt;
    InitFrameOption(opt);
    opt.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &opt, this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
}

}  // namespace virko
