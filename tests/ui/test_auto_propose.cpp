// "自动切分每个词" in the real main frame: in segmentation state every word
// that becomes current without boxes gets the recogniser's boxes at once, so
// that Ctrl+N alone records a right proposal; doubtful boxes are drawn in a
// colour of their own.

#include <QAction>
#include <QLineEdit>
#include <QStatusBar>
#include <QUndoStack>
#include <QtTest>

#include <filesystem>

#include "FrameShell.h"
#include "MouseSupport.h"
#include "WordViewTestSupport.h"
#include "app/CSegmentationAssist.h"
#include "panel/CControlView.h"
#include "panel/CPage1.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

const QRgb kDoubtful = qRgb(170, 0, 200);

// Strokes a recogniser reads without doubt: 十 and 一 and 二 of straight lines.
std::vector<std::vector<Point16>> TenOne(int x) {
    return {{{std::uint16_t(x), 150}, {std::uint16_t(x + 60), 150}},
            {{std::uint16_t(x + 30), 120}, {std::uint16_t(x + 30), 180}},
            {{std::uint16_t(x + 100), 150}, {std::uint16_t(x + 160), 150}}};
}
std::vector<std::vector<Point16>> OneTwo(int x) {
    return {{{std::uint16_t(x), 150}, {std::uint16_t(x + 60), 150}},
            {{std::uint16_t(x + 100), 130}, {std::uint16_t(x + 150), 130}},
            {{std::uint16_t(x + 95), 170}, {std::uint16_t(x + 160), 170}}};
}

}  // namespace

class TestAutoPropose : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theItemHasItsKeyAndIsOffAtStart();
    void eachNewWordGetsItsProposalAndCtrlNRecordsIt();
    void turningItOnProposesForTheWordShown();
    void aWordThatHasARecordGetsNoProposal();
    void aProposalForAWordNoLongerShownIsDropped();
    void doubtIsShownUntilTheBoxIsEdited();
    void aCtrlNTypedAheadOfTheProposalRecordsIt();
    void theStatusBarSpeaksOfTheWordShownOnly();
    void aSetThatRecordsNothingGetsNoProposalAndSaysBoxesAreLost();

private:
    QWidget* View() const { return m_pShell->frame.StaticView(); }
    CReadQTMData_V02Doc& Doc() const { return m_pShell->doc; }
    QAction* Action(int id) const { return m_pShell->frame.CommandAction(id); }
    QImage Grab() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::ControlModifier) { QTest::keyClick(View(), key, m); }
    // The queued proposal made: the events after a word change run.
    static void Settle() { QTest::qWait(20); }
    std::vector<test::SgmBox> ShownBoxes() const {
        std::vector<test::SgmBox> out;
        for (int k = 0; k < Doc().Boxes().m_nCharCount; ++k) {
            const CWordSegArea& b = Doc().Boxes().m_pSegAreas[k];
            std::vector<std::int32_t> strokes(b.m_pStrokeList, b.m_pStrokeList + b.UsedStrokes());
            std::sort(strokes.begin(), strokes.end());
            out.push_back({k, b.top, b.bottom, b.left, b.right, strokes});
        }
        return out;
    }

    TempDir m_dir;
    std::unique_ptr<Shell> m_pShell;
};

void TestAutoPropose::init() {
    std::vector<WordRecord> words{test::MakeWord(Gbk("十一"), TenOne(100)), test::MakeWord(Gbk("一二"), OneTwo(100)),
                                  test::MakeWord(Gbk("十一"), TenOne(40)),
                                  // Two lines are no 我 and no 们.
                                  test::MakeWord(Gbk("我们"), {{{150, 200}, {180, 260}}, {{250, 200}, {300, 200}}})};
    m_pShell = std::make_unique<Shell>();
    QVERIFY(m_pShell->Show());
    QVERIFY(m_pShell->OpenForSegmenting(m_dir, words, {321, 322, 323, 324}));
}

void TestAutoPropose::cleanup() { m_pShell.reset(); }

void TestAutoPropose::theItemHasItsKeyAndIsOffAtStart() {
    QAction* a = Action(ID_AUTO_SEGMENT_EACH);
    QVERIFY(a);
    QCOMPARE(a->text(), QStringLiteral("自动切分每个词"));
    QCOMPARE(a->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QVERIFY(a->isCheckable());
    QVERIFY(!a->isChecked());
    QVERIFY(!m_pShell->frame.Assist()->AutoPropose());
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(a->isChecked());
    QVERIFY(m_pShell->frame.Assist()->AutoPropose());
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!a->isChecked());
    QVERIFY(!m_pShell->frame.Assist()->AutoPropose());
    // Off, a new word gets no boxes.
    Doc().GoToEntry(1);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
}

void TestAutoPropose::eachNewWordGetsItsProposalAndCtrlNRecordsIt() {
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    // Word 0 is shown: it gets its boxes at once, as Ctrl+A gives them, in one undo step named like Ctrl+A's.
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    const std::vector<test::SgmBox> first = ShownBoxes();
    QCOMPARE(first[0].strokes, (std::vector<std::int32_t>{0, 1}));
    QCOMPARE(first[1].strokes, (std::vector<std::int32_t>{2}));
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 1);
    QCOMPARE(m_pShell->frame.Assist()->Stack().undoText(), QStringLiteral("自动切分"));
    QVERIFY(!Doc().Boxes().BoxDoubtful(0) && !Doc().Boxes().BoxDoubtful(1));
    QCOMPARE(Grab().pixel(first[1].left + 5, first[1].top), kConfirmed);
    QVERIFY(m_pShell->frame.statusBar()->currentMessage().startsWith(QStringLiteral("自动切分：置信度 ")));
    QVERIFY(!m_pShell->frame.ControlView()->Page1()->ConfidenceEdit()->text().isEmpty());

    // Ctrl+N records the proposal and the next word gets its own.
    Key(Qt::Key_N);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    const std::vector<test::SgmBox> second = ShownBoxes();
    QCOMPARE(second[0].strokes, (std::vector<std::int32_t>{0}));
    QCOMPARE(second[1].strokes, (std::vector<std::int32_t>{1, 2}));
    Key(Qt::Key_N);
    QCOMPARE(Doc().m_nCurrentIndex, 2);
    Doc().CloseFileSet();

    // Byte for byte what the proposals' boxes encode to.
    const test::Bytes one = test::SgmWordBytes(first);
    test::Bytes both = one;
    const test::Bytes two = test::SgmWordBytes(second);
    both.insert(both.end(), two.begin(), two.end());
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"), both);
    QCOMPARE(test::ReadFile(m_dir / "Word.SDX"), test::SdxBytes({0, std::int32_t(one.size())}, {321, 322}));
}

void TestAutoPropose::turningItOnProposesForTheWordShown() {
    Doc().GoToEntry(2);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    // Not over boxes the user has begun to draw.
    Key(Qt::Key_Z);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    Drag(View(), QPoint(35, 115), QPoint(105, 185));
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 1);
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);  // off
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);  // on again
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 1);
}

void TestAutoPropose::aWordThatHasARecordGetsNoProposal() {
    Key(Qt::Key_A);  // word 0 proposed by hand and recorded
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    Key(Qt::Key_N);
    QCOMPARE(Doc().GetCollection().SdxCount(), 1);
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);  // word 1 has none: proposed
    Key(Qt::Key_P);
    QCOMPARE(Doc().m_nCurrentIndex, 0);
    Settle();
    QVERIFY(Doc().CurrentWordHasRecord());
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 0);
}

void TestAutoPropose::aProposalForAWordNoLongerShownIsDropped() {
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // Words passed before the queued proposal runs get none; the word shown gets its own, once.
    Doc().GoToEntry(1);
    Doc().GoToEntry(2);
    Settle();
    QCOMPARE(Doc().m_nCurrentIndex, 2);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    QCOMPARE(ShownBoxes()[0].strokes, (std::vector<std::int32_t>{0, 1}));
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 1);
}

void TestAutoPropose::doubtIsShownUntilTheBoxIsEdited() {
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Doc().GoToEntry(3);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    QVERIFY(Doc().Boxes().BoxDoubtful(0) && Doc().Boxes().BoxDoubtful(1));
    QVERIFY(m_pShell->frame.statusBar()->currentMessage().contains(QStringLiteral("存疑")));
    const CWordSegArea& last = Doc().Boxes().m_pSegAreas[1];
    const QPoint top(last.left + 10, last.top);
    QCOMPARE(Grab().pixel(top), kDoubtful);
    QCOMPARE(Grab().pixel(Doc().Boxes().m_pSegAreas[0].left, Doc().Boxes().m_pSegAreas[0].top + 10), kDoubtful);
    // Moving the last box's right edge makes it the user's: no longer doubted.
    Click(View(), QPoint(last.right + 20, (last.top + last.bottom) / 2), Qt::RightButton);
    QVERIFY(!Doc().Boxes().BoxDoubtful(1));
    QVERIFY(Doc().Boxes().BoxDoubtful(0));
    QCOMPARE(Grab().pixel(Doc().Boxes().m_pSegAreas[0].left, Doc().Boxes().m_pSegAreas[0].top + 10), kDoubtful);
    QVERIFY(Grab().pixel(last.left + 10, last.top) != kDoubtful);
    // Undo brings the proposal back, doubt and all.
    Key(Qt::Key_Z);
    QVERIFY(Doc().Boxes().BoxDoubtful(1));
    QCOMPARE(Grab().pixel(Doc().Boxes().m_pSegAreas[1].left + 10, Doc().Boxes().m_pSegAreas[1].top), kDoubtful);
    Key(Qt::Key_Z);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    Key(Qt::Key_Y);
    QVERIFY(Doc().Boxes().BoxDoubtful(0) && Doc().Boxes().BoxDoubtful(1));
}

void TestAutoPropose::aCtrlNTypedAheadOfTheProposalRecordsIt() {
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    // Keys faster than the events between them: no word waits for its proposal to be recorded.
    Key(Qt::Key_N);
    Key(Qt::Key_N);
    Key(Qt::Key_N);
    QCOMPARE(Doc().m_nCurrentIndex, 3);
    QCOMPARE(Doc().GetCollection().SdxCount(), 3);
    m_pShell->script.VerifyAndClear();  // no message: nothing refused
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 1);
}

void TestAutoPropose::theStatusBarSpeaksOfTheWordShownOnly() {
    Key(Qt::Key_A);  // word 0 recorded
    Key(Qt::Key_N);
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Doc().GoToEntry(3);
    Settle();
    const QString doubt = m_pShell->frame.statusBar()->currentMessage();
    QVERIFY(doubt.contains(QStringLiteral("存疑")));
    // A recorded word gets no proposal: nothing is said of the one before it.
    Doc().GoToEntry(0);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    QCOMPARE(m_pShell->frame.statusBar()->currentMessage(), QString());
    // Nor is a message of anything else taken away.
    m_pShell->frame.statusBar()->showMessage(QStringLiteral("其他"));
    Doc().GoToEntry(0);
    Settle();
    QCOMPARE(m_pShell->frame.statusBar()->currentMessage(), QStringLiteral("其他"));
}

QTEST_MAIN(TestAutoPropose)
// In a set that records no segmentation (one not named *Word.IDX), a proposal
// could never be accepted: none comes by itself, and boxes made on a word are
// said to be lost when Ctrl+N moves on.
void TestAutoPropose::aSetThatRecordsNothingGetsNoProposalAndSaysBoxesAreLost() {
    for (const char* ext : {".IDX", ".DAT"})
        std::filesystem::copy_file(m_dir / (std::string("Word") + ext), m_dir / (std::string("Set00000") + ext));
    QVERIFY(Doc().OpenIndexFileAt(m_dir / "Set00000.IDX"));
    m_pShell->script.VerifyAndClear();
    QVERIFY(Doc().GetCollection().Segmentation() != SegmentationState::Recording);
    if (!Doc().m_bSegmentationState) Action(ID_SEGMENTATION_STATE)->trigger();
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    Settle();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 0);

    Key(Qt::Key_N);  // nothing edited: nothing to say
    Settle();
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QCOMPARE(m_pShell->frame.statusBar()->currentMessage(), QString());
    Key(Qt::Key_A);  // boxes proposed by hand, then passed
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    Key(Qt::Key_N);
    Settle();
    QCOMPARE(Doc().m_nCurrentIndex, 2);
    QCOMPARE(m_pShell->frame.statusBar()->currentMessage(),
             QStringLiteral("这套数据不记录切分，上一个词组的框没有保存。"));
    QVERIFY(!std::filesystem::exists(m_dir / "Set00000.SDX"));
}

#include "test_auto_propose.moc"
