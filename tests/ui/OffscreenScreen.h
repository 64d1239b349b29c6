#pragma once
// A Qt Test main whose offscreen platform has one screen of a chosen size,
// for the tests that check windows against the screen, of a chosen
// device-pixel ratio for those that check what a dense screen shows.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace virko::uitest {

template <class TestObject>
int RunOnScreen(int argc, char** argv, int width, int height, double ratio = 1) {
    QTemporaryDir configDir;
    const QString config = configDir.filePath(QStringLiteral("screen.json"));
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": %3}]})")
                    .arg(width)
                    .arg(height)
                    .arg(ratio)
                    .toUtf8());
    }
    if (qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")) == QStringLiteral("offscreen"))
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestObject t;
    return QTest::qExec(&t, argc, argv);
}

}  // namespace virko::uitest
