#include "CPage2.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "views/CDialogUnits.h"

namespace virko {

CPage2::CPage2(QWidget* parent) : QWidget(parent) {
    const CDialogUnits du(font());
    // The group box is a frame only; the radio buttons are siblings above it.
    m_pMethodGroup = new QGroupBox(QStringLiteral("请选择搜索依据"), this);
    m_pMethodGroup->setGeometry(du.Rect(7, 7, 149, 25));

    auto radio = [&](const QString& text, int x) {
        auto* r = new QRadioButton(text, this);
        r->setGeometry(du.Rect(x, 19, 42, 8));
        return r;
    };
    m_pContentRadio = radio(QStringLiteral("词组内容"), 11);
    m_pOswRadio = radio(QStringLiteral("素材序号"), 61);
    m_pIdxRadio = radio(QStringLiteral("检索序号"), 111);

    m_pSearchEdit = new QLineEdit(this);
    m_pSearchEdit->setGeometry(du.Rect(67, 33, 40, 14));

    auto* label = new QLabel(QStringLiteral("输入检索内容:"), this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(du.Rect(10, 36, 51, 8));

    m_pSearchButton = new QPushButton(QStringLiteral("搜索"), this);
    m_pSearchButton->setGeometry(du.Rect(110, 33, 23, 14));
    m_pSearchButton->setDefault(true);

    m_pSearchNextButton = new QPushButton(QStringLiteral("搜索下一个"), this);
    m_pSearchNextButton->setGeometry(du.Rect(135, 33, 41, 14));
    m_pSearchNextButton->setEnabled(false);
}

}  // namespace virko
