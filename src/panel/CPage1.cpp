/*
 * Lays out four captions, each with a read-only field, at fixed places in dialog units worked out
 * from the page's font. The values live in public members: a caller sets those first and then
 * calls UpdateControls, without which the fields keep their old text.
 */
#include "CPage1.h"

#include <QLabel>
#include <QLineEdit>

#include "views/CDialogUnits.h"

namespace virko {

namespace {

QLabel* Label(QWidget* parent, const CDialogUnits& du, const QString& text, int x, int y, int cx, int cy) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(du.Rect(x, y, cx, cy));
    return l;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const CDialogUnits& du, int x, int y, int cx, int cy) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(du.Rect(x, y, cx, cy));
    // Not to be changed, but to be read: a disabled field's grey is too faint.
    e->setReadOnly(true);
    return e;
}

}  // namespace

CPage1::CPage1(QWidget* parent) : QWidget(parent) {
    const CDialogUnits du(font());
    Label(this, du, tr("现在显示的词组是:"), 7, 10, 67, 8);
    m_pContentEdit = ReadOnlyEdit(this, du, 79, 7, 57, 12);
    Label(this, du, tr("此词组的素材编号（OSW号）是:"), 7, 25, 116, 8);
    m_pOswEdit = ReadOnlyEdit(this, du, 128, 22, 28, 12);
    Label(this, du, tr("此词组的检索编号（IDX号）是:"), 7, 42, 111, 8);
    m_pIdxEdit = ReadOnlyEdit(this, du, 128, 39, 28, 12);
    Label(this, du, tr("自动切分的置信度（0～1）是:"), 7, 59, 111, 8);
    m_pConfidenceEdit = ReadOnlyEdit(this, du, 128, 56, 28, 12);
    // Must come after the four fields are made, since it writes to all of them. A new page thus
    // shows 0 for both numbers and nothing for the texts.
    UpdateControls();
}

void CPage1::UpdateControls() {
    m_pContentEdit->setText(m_strContent);
    m_pIdxEdit->setText(QString::number(m_nIdxNumber));
    m_pOswEdit->setText(QString::number(m_nOswNumber));
    m_pConfidenceEdit->setText(m_strConfidence);
}

}  // namespace virko
