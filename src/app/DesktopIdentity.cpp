#include "DesktopIdentity.h"

#include <QGuiApplication>

namespace virko {

QIcon ApplicationIcon() {
    // The same pictures the installation puts into the hicolor theme, so that a
    // program run from its build folder has its icon too.
    QIcon builtIn;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1x%1/" VIRKO_APP_ID ".png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral(VIRKO_APP_ID), builtIn);
}

void SetDesktopIdentity() {
    QGuiApplication::setDesktopFileName(QStringLiteral(VIRKO_APP_ID));
    QGuiApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace virko
