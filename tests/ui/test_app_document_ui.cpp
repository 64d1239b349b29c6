// The document's Qt screen without its test hooks: the real message boxes and
// the real file-open dialog, driven by keys and clicks while they run modally.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTranslator>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "CollectionBuilder.h"
#include "app/CQtDocumentUi.h"
#include "app/CReadQTMData_V02App.h"
#include "check/CShowWordsWindow.h"
#include "document/CReadQTMData_V02Doc.h"
#include "WhenModal.h"

using namespace virko;
using virko::uitest::WhenModal;
using virko::test::TempDir;

// Answers the real message boxes and file dialogs of CQtDocumentUi as a user would, and checks
// what they showed and what came back. A dialog call blocks in a modal loop, so the dialog tests
// set up a WhenModal first; its timer fires inside that loop, copies what the dialog shows and
// answers it, and the copies are checked once the call has returned. The check-window test follows
// one window through the life of its document instead. The enums are declared as metatypes so that
// QTest's data table can carry them.
Q_DECLARE_METATYPE(virko::MsgIcon)
Q_DECLARE_METATYPE(virko::MsgButtons)
Q_DECLARE_METATYPE(virko::MsgAnswer)

namespace {


}  // namespace

class TestAppDocumentUi : public QObject {
    Q_OBJECT

private slots:
    void messageBoxShowsAndAnswers_data();
    void messageBoxShowsAndAnswers();
    void fileDialogOffersTheIndexFiles();
    void fileDialogCancelledChoosesNothing();
    void checkWindowIsATopLevelWindowOfItsOwn();
    void qtsOwnTextsAreChinese();
};

// A press of 0 sends Escape, any other value clicks that button. QTest compares the type of each
// streamed value with its column's, which is why the icons are cast to int and the buttons are
// held in int constants that can be joined with `|`.
void TestAppDocumentUi::messageBoxShowsAndAnswers_data() {
    QTest::addColumn<MsgIcon>("icon");
    QTest::addColumn<MsgButtons>("buttons");
    QTest::addColumn<int>("press");  // a QMessageBox::StandardButton, or 0 for the Escape key
    QTest::addColumn<int>("shownIcon");
    QTest::addColumn<int>("shownButtons");
    QTest::addColumn<MsgAnswer>("answer");
    const int ok = QMessageBox::Ok, cancel = QMessageBox::Cancel, yes = QMessageBox::Yes, no = QMessageBox::No;
    QTest::newRow("OK") << MsgIcon::Exclamation << MsgButtons::Ok << ok << int(QMessageBox::Warning) << ok
                        << MsgAnswer::Ok;
    // QMessageBox takes a lone button as its escape button, so Escape answers Ok here although
    // nothing was cancelled.
    QTest::newRow("OK by Escape") << MsgIcon::Exclamation << MsgButtons::Ok << 0 << int(QMessageBox::Warning) << ok
                                  << MsgAnswer::Ok;
    QTest::newRow("OK of OK/Cancel") << MsgIcon::Exclamation << MsgButtons::OkCancel << ok
                                     << int(QMessageBox::Warning) << (ok | cancel) << MsgAnswer::Ok;
    QTest::newRow("Cancel") << MsgIcon::Exclamation << MsgButtons::OkCancel << cancel << int(QMessageBox::Warning)
                            << (ok | cancel) << MsgAnswer::Cancel;
    QTest::newRow("Escape cancels") << MsgIcon::Exclamation << MsgButtons::OkCancel << 0
                                    << int(QMessageBox::Warning) << (ok | cancel) << MsgAnswer::Cancel;
    QTest::newRow("Yes") << MsgIcon::Question << MsgButtons::YesNo << yes << int(QMessageBox::Question)
                         << (yes | no) << MsgAnswer::Yes;
    QTest::newRow("No") << MsgIcon::Question << MsgButtons::YesNo << no << int(QMessageBox::Question) << (yes | no)
                        << MsgAnswer::No;
    // Without a Cancel button QMessageBox lets Escape stand for the one button in the No role.
    QTest::newRow("Escape says no") << MsgIcon::Question << MsgButtons::YesNo << 0 << int(QMessageBox::Question)
                                    << (yes | no) << MsgAnswer::No;
    QTest::newRow("no icon") << MsgIcon::None << MsgButtons::Ok << ok << int(QMessageBox::NoIcon) << ok
                             << MsgAnswer::Ok;
}

void TestAppDocumentUi::messageBoxShowsAndAnswers() {
    QFETCH(MsgIcon, icon);
    QFETCH(MsgButtons, buttons);
    QFETCH(int, press);
    QFETCH(int, shownIcon);
    QFETCH(int, shownButtons);
    QFETCH(MsgAnswer, answer);
    CQtDocumentUi ui;
    QString caption, text;
    // NoIcon is 0, so the start value is -1: an icon that was never read cannot pass for the "no
    // icon" row.
    int seenIcon = -1, seenButtons = -1;
    bool plain = false;
    // Only copies values and answers. A failing QVERIFY in here would return from the lambda
    // alone, before the click, and leave the box open with ShowMessage still waiting.
    WhenModal<QMessageBox> box([&](QMessageBox* b) {
        plain = b->textFormat() == Qt::PlainText;
        caption = b->windowTitle();
        text = b->text();
        seenIcon = b->icon();
        seenButtons = int(b->standardButtons());
        if (press) QTest::mouseClick(b->button(QMessageBox::StandardButton(press)), Qt::LeftButton);
        else QTest::keyClick(b, Qt::Key_Escape);
    });
    // Markup is shown as it stands, not interpreted.
    const MsgAnswer got = ui.ShowMessage({"第<b>2</b>笔还没被划定，是否确定要保存？", "注意！", icon, buttons});
    // Checked first, so that a box that never came is reported as that and not as a wrong caption.
    QVERIFY(box.Seen());
    QCOMPARE(caption, QStringLiteral("注意！"));
    QCOMPARE(text, QStringLiteral("第<b>2</b>笔还没被划定，是否确定要保存？"));
    QVERIFY(plain);
    QCOMPARE(seenIcon, shownIcon);
    QCOMPARE(seenButtons, shownButtons);
    QCOMPARE(got, answer);
}

void TestAppDocumentUi::fileDialogOffersTheIndexFiles() {
    TempDir dir;
    const QString old = QDir::currentPath();
    // The current folder belongs to the whole process; the dialog is expected to open there.
    QDir::setCurrent(QString::fromStdString(dir.path().string()));
    virko::test::WriteFile(dir / "WordOffset.IDX", {0, 0, 0, 0});
    CQtDocumentUi ui;
    QStringList filters;
    QString folder, suffix;
    QStringList preselected;
    WhenModal<QFileDialog> dialog([&](QFileDialog* d) {
        filters = d->nameFilters();
        folder = d->directory().absolutePath();
        suffix = d->defaultSuffix();
        preselected = d->selectedFiles();
        // Return in the name field accepts the name already filled in. Nothing is typed, so the
        // chosen path below also proves the preselection.
        QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_Return);
    });
    const auto chosen = ui.ChooseIndexFile({"*.IDX", "WordOffset.IDX", "IDX文件(*.IDX)|*.IDX"});
    // Put back before the first check, because a failing check returns from the test at once and
    // would leave later tests in the temporary folder.
    QDir::setCurrent(old);
    QVERIFY(dialog.Seen());
    // Of the filter text "IDX文件(*.IDX)|*.IDX" only the part before the bar reaches the dialog.
    QCOMPARE(filters, QStringList{"IDX文件(*.IDX)"});
    // Canonical paths on both sides, since the temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QDir(folder).canonicalPath(), QDir(QString::fromStdString(dir.path().string())).canonicalPath());
    QCOMPARE(suffix, QStringLiteral("IDX"));
    QCOMPARE(preselected.size(), 1);
    QVERIFY(preselected[0].endsWith(QStringLiteral("/WordOffset.IDX")));
    QVERIFY(chosen.has_value());
    QCOMPARE(QFileInfo(QString::fromStdString(*chosen)).canonicalFilePath(),
             QFileInfo(QString::fromStdString(dir / "WordOffset.IDX")).canonicalFilePath());
    QVERIFY(QFileInfo(QString::fromStdString(*chosen)).isAbsolute());
    // The document takes '/' between folders on every platform.
    QVERIFY(chosen->find('\\') == std::string::npos);
    // A relative path is completed with the current folder, which is the restored one by now, on
    // both sides of the comparison.
    QCOMPARE(CQtDocumentUi::DocumentPath(QStringLiteral("sub/x.IDX")),
             (QDir::currentPath() + QStringLiteral("/sub/x.IDX")).toStdString());
}

// Escape must give an empty optional, which a caller can tell from a chosen path.
void TestAppDocumentUi::fileDialogCancelledChoosesNothing() {
    CQtDocumentUi ui;
    WhenModal<QFileDialog> dialog([](QFileDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    const auto chosen = ui.ChooseIndexFile({"*.IDX", "WordOffset.IDX", "IDX文件(*.IDX)|*.IDX"});
    QVERIFY(dialog.Seen());
    QVERIFY(!chosen.has_value());
}

// The ui outlives the document in its inner scope, so it can be asked for the window before,
// during and after the document's life.
void TestAppDocumentUi::checkWindowIsATopLevelWindowOfItsOwn() {
    CQtDocumentUi ui;
    QVERIFY(!ui.CheckWindow());
    {
        CReadQTMData_V02Doc doc(ui);  // creates it
        QWidget* w = ui.CheckWindow();
        QVERIFY(w);
        QVERIFY(w->isWindow());
        QVERIFY(!w->parentWidget());
        QVERIFY(!w->isVisible());

        TempDir dir;
        test::WriteCollection(test::BuildCollection({test::Word("我们")}), dir / "Set00001.IDX", dir / "Set00001.DAT");
        QVERIFY(doc.OpenIndexFileAt(dir / "Set00001.IDX"));
        doc.ShowCheckWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // Escape and the close box hide it, and the document hears of it.
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        // The window was hidden by its own key handling, not through the document; the flag must
        // follow all the same, or the document would take a hidden window for a shown one.
        QVERIFY(!doc.m_bCheckWindowShown);
        doc.ShowCheckWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->close();
        QVERIFY(!w->isVisible());
        QVERIFY(!doc.m_bCheckWindowShown);
        QVERIFY2(ui.CheckWindow() == w, "hidden, not destroyed");
        // Shown once more so that the document ends while its window is still open.
        doc.ShowCheckWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // From here on `w` dangles, so only the ui is asked.
    QVERIFY2(!ui.CheckWindow(), "destroyed with the document");
}

void TestAppDocumentUi::qtsOwnTextsAreChinese() {
    QTranslator chinese;
    QVERIFY2(CReadQTMData_V02App::InstallChineseTexts(chinese), "Qt's Chinese translations (qt6-translations-l10n)");
    CQtDocumentUi ui;

    QStringList buttons;
    WhenModal<QMessageBox> box([&](QMessageBox* b) {
        for (QAbstractButton* button : b->buttons()) buttons << button->text();
        QTest::keyClick(b, Qt::Key_Escape);
    });
    ui.ShowMessage({"文字", kAppName, MsgIcon::Exclamation, MsgButtons::OkCancel});
    QVERIFY(box.Seen());
    // The order of the buttons is not under test; sorted by code point, 取消 comes before 确定.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));

    QStringList dialogButtons;
    WhenModal<QFileDialog> dialog([&](QFileDialog* d) {
        for (QAbstractButton* button : d->findChildren<QAbstractButton*>())
            if (!button->text().isEmpty()) dialogButtons << button->text();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    ui.ChooseIndexFile({"*.IDX", "WordOffset.IDX", "IDX文件(*.IDX)|*.IDX"});
    QVERIFY(dialog.Seen());
    QVERIFY2(dialogButtons.contains(QStringLiteral("取消")), qPrintable(dialogButtons.join(' ')));
    // filter() matches part of a text, so a mnemonic added to 打开 does no harm, while the size
    // shows that exactly one button opens.
    QVERIFY2(dialogButtons.filter(QStringLiteral("打开")).size() == 1, qPrintable(dialogButtons.join(' ')));

    QLineEdit edit(QStringLiteral("词组"));
    // The caller owns a menu made by createStandardContextMenu().
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text();
    // Matched in part, because Qt may append the shortcut to the text of the item.
    QVERIFY2(!items.filter(QStringLiteral("复制")).isEmpty(), qPrintable(items.join(' ')));
    // Later tests get Qt's own texts back; on an early return the translator's destructor does the
    // same.
    QCoreApplication::removeTranslator(&chinese);
}

QTEST_MAIN(TestAppDocumentUi)
#include "test_app_document_ui.moc"
