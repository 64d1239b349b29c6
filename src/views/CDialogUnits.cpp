/*
 * Measures a font once, in the constructor, and scales dialog units by the two base values kept
 * from it; DialogFont is a separate helper that chooses a font.
 */
#include "CDialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

namespace virko {

namespace {

// a * b / c rounded half away from zero, in 64 bits.
int MulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    // Half the divisor is added away from zero before the truncating division: 35 / 4 becomes 37 /
    // 4 = 9, and -35 / 4 becomes -9.
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // A sum of 390 gives 15, then 8, for an average of 7.5.
    m_nBaseX = qMax(1, (letters / 26 + 1) / 2);
    m_nBaseY = qMax(1, fm.height());
}

int CDialogUnits::X(int du) const { return MulDiv(du, m_nBaseX, 4); }
int CDialogUnits::Y(int du) const { return MulDiv(du, m_nBaseY, 8); }

QFont CDialogUnits::DialogFont(const QStringList& families, int pointSize) {
    QString chosen;
    for (const QString& f : families) {
        if (QFontDatabase::hasFamily(f)) {
            chosen = f;
            break;
        }
    }
    if (chosen.isEmpty()) {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        chosen = chinese.isEmpty() ? QGuiApplication::font().family() : chinese.first();
    }
    QFont f(chosen);
    f.setPointSize(pointSize);
    return f;
}

}  // namespace virko
