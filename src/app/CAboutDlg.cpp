/*
 * Lays out the About box in code: the constructor picks a font, builds a unit converter from it,
 * and places three child widgets that the dialog owns through Qt's parent mechanism.
 */
#include "CAboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "views/CDialogUnits.h"

namespace virko {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 ReadVIRKO_V1.3"));
    setFont(CDialogUnits::DialogFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, 9));
    // Takes the font just set; built before setFont, it would work from the old one.
    const CDialogUnits du(font());
    setFixedSize(du.Size(343, 167));

    m_pText = new QLabel(QStringLiteral("ReadVIRKO_V1.3_含切分功能_V0.1_含编辑功能_V1.0"), this);
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setGeometry(du.Rect(40, 10, 252, 8));

    m_pVersion = new QLabel(tr("版本 %1").arg(QStringLiteral(VIRKO_VERSION)), this);
    m_pVersion->setTextFormat(Qt::PlainText);
    m_pVersion->setGeometry(du.Rect(40, 24, 252, 8));

    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pOk->setGeometry(du.Rect(277, 64, 50, 14));
    m_pOk->setDefault(true);
    m_pOk->setFocus();
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace virko
