// The search page in the real main frame: once a search is carried out the
// keys belong to the word views again, and a search that finds nothing (or
// is refused), or finds only the word shown, leaves the word shown, its boxes
// and their undo steps as they were.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QUndoStack>
#include <QtTest>

#include <filesystem>

#include "FrameShell.h"
#include "MouseSupport.h"
#include "app/CSegmentationAssist.h"
#include "panel/CPage2.h"
#include "panel/CTabCtrl.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {


// Types `text` as the keyboard (or an input method, for Chinese) would.
void Type(QWidget* w, const QString& text) {
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

class TestSearchInFrame : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aSearchGivesTheKeysBack_data();
    void aSearchGivesTheKeysBack();
    void aFruitlessSearchKeepsTheBoxes_data();
    void aFruitlessSearchKeepsTheBoxes();

private:
    QWidget* View() const { return m_pShell->frame.StaticView(); }
    CReadQTMData_V02Doc& Doc() const { return m_pShell->doc; }
    CPage2* Page() const { return m_pShell->frame.ControlView()->Page2(); }
    QUndoStack& Stack() const { return m_pShell->frame.Assist()->Stack(); }
    QImage Grab() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Two boxes drawn with the mouse on word 0, as the user draws them.
    void DrawBoxes() {
        Drag(View(), QPoint(170, 250), QPoint(200, 280));
        Drag(View(), QPoint(240, 190), QPoint(280, 210));
        QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    }
    // The search page shown, the method chosen, the text typed into its field.
    void TypeSearch(int method, const QString& text) {
        QTabBar* bar = m_pShell->frame.ControlView()->TabCtrl()->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QRadioButton* radios[] = {Page()->ContentRadio(), Page()->OswRadio(), Page()->IdxRadio()};
        if (method >= 0) QTest::mouseClick(radios[method], Qt::LeftButton);
        QTest::mouseClick(Page()->SearchEdit(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), Page()->SearchEdit());
        Page()->SearchEdit()->selectAll();
        QTest::keyClick(Page()->SearchEdit(), Qt::Key_Delete);
        Type(Page()->SearchEdit(), text);
    }

    TempDir m_dir;
    std::unique_ptr<Shell> m_pShell;
};

void TestSearchInFrame::init() {
    m_pShell = std::make_unique<Shell>();
    QVERIFY(m_pShell->Show());
    QVERIFY(m_pShell->OpenForSegmenting(m_dir, Shell::ThreeWords(), {321, 322, 323}));
}

void TestSearchInFrame::cleanup() { m_pShell.reset(); }

void TestSearchInFrame::aSearchGivesTheKeysBack_data() {
    QTest::addColumn<int>("pane");     // the word pane that had the keys before: 0 static, 1 dynamic, 3 information
    QTest::addColumn<QString>("text");  // searched by content
    QTest::addColumn<bool>("enter");    // Enter in the field, or the button
    QTest::addColumn<int>("word");      // the current word afterwards
    QTest::newRow("Enter, found") << 0 << QStringLiteral("中国") << true << 1;
    QTest::newRow("Enter, nothing found") << 0 << QStringLiteral("没有") << true << 0;
    QTest::newRow("button, found") << 0 << QStringLiteral("中国人") << false << 2;
    QTest::newRow("from the dynamic view") << 1 << QStringLiteral("中国") << true << 1;
    QTest::newRow("from the information view") << 3 << QStringLiteral("没有") << true << 0;
}

void TestSearchInFrame::aSearchGivesTheKeysBack() {
    QFETCH(int, pane);
    QFETCH(QString, text);
    QFETCH(bool, enter);
    QFETCH(int, word);
    QWidget* had = m_pShell->Pane(pane);
    QTest::mouseClick(had, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), had);
    DrawBoxes();
    TypeSearch(0, text);
    if (word == 0) m_pShell->script.Expect("没有找到对应内容的词!");
    if (enter)
        QTest::keyClick(Page()->SearchEdit(), Qt::Key_Return);
    else
        QTest::mouseClick(Page()->SearchButton(), Qt::LeftButton);
    m_pShell->script.VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, word);
    QCOMPARE(QApplication::focusWidget(), had);
    QCOMPARE(m_pShell->frame.ActivePane(), had);
    // Ctrl+Z reaches the boxes, not the search field's typing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Page()->SearchEdit()->text(), text);
    if (word == 0) QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 1);
}

void TestSearchInFrame::aFruitlessSearchKeepsTheBoxes_data() {
    QTest::addColumn<int>("method");  // -1 none chosen
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such content") << 0 << QStringLiteral("没有") << QStringLiteral("没有找到对应内容的词!");
    QTest::newRow("no such OSW number") << 1 << QStringLiteral("999") << QStringLiteral("没有找到对应OSW序号的词!");
    QTest::newRow("IDX number out of range") << 2 << QStringLiteral("7") << QStringLiteral("输入的IDX序号超出范围!");
    QTest::newRow("empty text") << 0 << QString() << QStringLiteral("请输入检索信息！");
    QTest::newRow("no method") << -1 << QStringLiteral("中国") << QStringLiteral("请选择检索方法!");
    // Found, but it is the word shown: nothing to move to.
    QTest::newRow("the word shown, by its text") << 0 << QStringLiteral("我们") << QString();
    QTest::newRow("the word shown, by its OSW number") << 1 << QStringLiteral("321") << QString();
    QTest::newRow("the word shown, by its IDX number") << 2 << QStringLiteral("0") << QString();
}

void TestSearchInFrame::aFruitlessSearchKeepsTheBoxes() {
    QFETCH(int, method);
    QFETCH(QString, text);
    QFETCH(QString, message);
    DrawBoxes();
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    Drag(View(), QPoint(240, 190), QPoint(280, 210));  // the second box again: a step undone and replaced
    const BoxSnapshot boxes = Doc().Boxes().Snapshot();
    const QImage shown = Grab();
    const int steps = Stack().count(), index = Stack().index();
    QCOMPARE(steps, 2);

    TypeSearch(method, text);
    if (!message.isEmpty()) m_pShell->script.Expect(message.toStdString());
    QTest::keyClick(Page()->SearchEdit(), Qt::Key_Return);
    m_pShell->script.VerifyAndClear();

    QCOMPARE(Doc().m_nCurrentIndex, 0);
    QVERIFY(Doc().Boxes().Snapshot() == boxes);
    QCOMPARE(Grab(), shown);
    QCOMPARE(Stack().count(), steps);
    QCOMPARE(Stack().index(), index);
    // The last box edit is still the one Ctrl+Z takes back.
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 1);
}

QTEST_MAIN(TestSearchInFrame)
#include "test_search_in_frame.moc"
