// The main window's keys to the doubtful words: F8 and Shift+F8 go to the
// next and the previous word whose proposal the recogniser is unsure of,
// "n / N" on the status bar, and 只看可疑的词组 makes Ctrl+N and Ctrl+P do so.

#include <QAction>
#include <QStatusBar>
#include <QtTest>

#include "FrameShell.h"
#include "app/CSegmentationAssist.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

// 十一 of straight lines, which the recogniser reads without doubt.
WordRecord Sure(int x) {
    // A cross and a bar: for x = 100 the first line runs from 100 to 160, the upright crosses it
    // at 130, and the last line runs from 200 to 260. The casts are needed because braces allow no
    // narrowing; x + 160 must fit in 16 bits.
    return test::MakeWord(Gbk("十一"), {{{std::uint16_t(x), 150}, {std::uint16_t(x + 60), 150}},
                                        {{std::uint16_t(x + 30), 120}, {std::uint16_t(x + 30), 180}},
                                        {{std::uint16_t(x + 100), 150}, {std::uint16_t(x + 160), 150}}});
}
// Two lines are no 我 and no 们.
WordRecord Unsure() { return test::MakeWord(Gbk("我们"), {{{150, 200}, {180, 260}}, {{250, 200}, {300, 200}}}); }

}  // namespace

// Each test gets a new Shell with the same six words, of which those at index 1 and 4 are
// doubtful.
class TestDoubtfulWords : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_pShell.reset(); }
    void theKeysGoToTheDoubtfulWordsAndCountThem();
    void onlyDoubtfulMakesCtrlNAndCtrlPSkipTheOthers();
    void aDeletedWordIsNoLongerCounted();

private:
    // Sent to the pane and not to the frame, so the shortcuts must work while the user is writing.
    void Key(Qt::Key key, Qt::KeyboardModifiers m = {}) { QTest::keyClick(m_pShell->frame.StaticView(), key, m); }
    QString Status() const { return m_pShell->frame.statusBar()->currentMessage(); }
    CReadQTMData_V02Doc& Doc() const { return m_pShell->doc; }
    TempDir m_dir;
    std::unique_ptr<Shell> m_pShell;
};

void TestDoubtfulWords::init() {
    m_pShell = std::make_unique<Shell>();
    QVERIFY(m_pShell->Show());
    const std::vector<WordRecord> words{Sure(100), Unsure(), Sure(40), Sure(60), Unsure(), Sure(80)};
    test::WriteCollection(test::BuildCollection(words), m_dir / "Set00001.IDX", m_dir / "Set00001.DAT");
    QVERIFY(Doc().OpenIndexFileAt(m_dir / "Set00001.IDX"));
    // A skip in init() passes over the test function too, so no test counts doubtful words without
    // a model to judge them.
    if (!m_pShell->frame.Assist()->Recognizer()) QSKIP("the recogniser's model is not installed");
}

void TestDoubtfulWords::theKeysGoToTheDoubtfulWordsAndCountThem() {
    QCOMPARE(m_pShell->frame.CommandAction(ID_NEXT_DOUBTFUL)->shortcut(), QKeySequence(Qt::Key_F8));
    QCOMPARE(Doc().m_nCurrentIndex, 0);
    Key(Qt::Key_F8);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QCOMPARE(Status(), QStringLiteral("可疑的词组 1 / 2"));
    Key(Qt::Key_F8);
    QCOMPARE(Doc().m_nCurrentIndex, 4);
    QCOMPARE(Status(), QStringLiteral("可疑的词组 2 / 2"));
    // Word 4 is the last doubtful one: the search does not wrap round to 1, and the status bar
    // gives the total instead of a position.
    Key(Qt::Key_F8);
    QCOMPARE(Doc().m_nCurrentIndex, 4);
    QCOMPARE(Status(), QStringLiteral("后面没有可疑的词组了（共2个）。"));
    Key(Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QCOMPARE(Status(), QStringLiteral("可疑的词组 1 / 2"));
    Key(Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QCOMPARE(Status(), QStringLiteral("前面没有可疑的词组了（共2个）。"));
    // From a word between them.
    Doc().GoToEntry(3);
    // The search starts at the current word, 3, and finds 1. Starting from the doubtful word last
    // visited, 1, it would find none before it.
    Key(Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
}

void TestDoubtfulWords::onlyDoubtfulMakesCtrlNAndCtrlPSkipTheOthers() {
    QAction* only = m_pShell->frame.CommandAction(ID_ONLY_DOUBTFUL);
    QVERIFY(only->isCheckable());
    QVERIFY(!only->isChecked());
    // With the option off this is simply the next word, which happens to be a doubtful one.
    Key(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    only->trigger();
    QVERIFY(only->isChecked());
    // Now 2 and 3 are passed over.
    Key(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 4);
    QCOMPARE(Status(), QStringLiteral("可疑的词组 2 / 2"));
    Key(Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    only->trigger();
    QVERIFY(!only->isChecked());
    // Off again, the same key goes from 1 to 2, a word without doubt.
    Key(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 2);
}

void TestDoubtfulWords::aDeletedWordIsNoLongerCounted() {
    Key(Qt::Key_F8);
    QCOMPARE(Status(), QStringLiteral("可疑的词组 1 / 2"));
    // The result tests false when the deletion succeeds. The first F8 has already counted two
    // words, so the total has to be brought up to date after it.
    QVERIFY(!Doc().SetEntryDeleted(4, true));
    // Word 4 was the only doubtful one ahead, so the current word stays at 1 and the total falls
    // to 1.
    Key(Qt::Key_F8);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QCOMPARE(Status(), QStringLiteral("后面没有可疑的词组了（共1个）。"));
}

QTEST_MAIN(TestDoubtfulWords)
#include "test_doubtful_words.moc"
