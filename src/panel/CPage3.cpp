#include "CPage3.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include "document/CReadQTMData_V02Doc.h"
#include "views/CDialogUnits.h"

namespace virko {

CPage3::CPage3(CReadQTMData_V02Doc& doc, QWidget* parent) : QWidget(parent), m_doc(doc) {
    const CDialogUnits du(font());
    auto* countLabel = new QLabel(tr("此词组的书写笔划数是："), this);
    countLabel->setTextFormat(Qt::PlainText);
    countLabel->setGeometry(du.Rect(7, 10, 89, 8));

    m_pStrokeCountEdit = new QLineEdit(this);
    m_pStrokeCountEdit->setGeometry(du.Rect(99, 7, 24, 14));
    m_pStrokeCountEdit->setReadOnly(true);  // legible, unlike a disabled field

    auto* listLabel = new QLabel(tr("请选择突显笔划："), this);
    listLabel->setTextFormat(Qt::PlainText);
    listLabel->setGeometry(du.Rect(7, 27, 65, 8));

    // A drop-down list that keeps the insertion order, so that item k stays
    // stroke k also past 99 strokes. The template's 112 units of height are
    // the closed box and its list together.
    m_pStrokeList = new QComboBox(this);
    m_pStrokeList->setEditable(false);
    const int closedHeight = m_pStrokeList->sizeHint().height();
    m_pStrokeList->setGeometry(QRect(du.Point(72, 24), QSize(du.X(66), closedHeight)));
    const int rowHeight = QFontMetrics(font()).height();
    m_pStrokeList->setMaxVisibleItems(qMax(1, (du.Y(112) - closedHeight) / qMax(1, rowHeight)));
    // A list of that height with a scroll bar, also in styles whose popups would grow to the screen.
    m_pStrokeList->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    connect(m_pStrokeList, &QComboBox::activated, this, &CPage3::OnSelChangeStrokeList);

    UpdateControls();
}

void CPage3::UpdateControls() { m_pStrokeCountEdit->setText(QString::number(m_nStrokeCount)); }

int CPage3::Selection() const { return m_pStrokeList->currentIndex(); }

void CPage3::OnSelChangeStrokeList() {
    // Every view but the dynamic one repaints: the replay is not restarted.
    m_doc.UpdateAllViews(kHighlightChanged);
}

}  // namespace virko
