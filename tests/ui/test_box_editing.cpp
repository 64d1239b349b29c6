// Editing any box of a word in the real main frame: a click inside a box or
// Tab selects it, a right click then moves its nearest edge, and every stroke
// stays in one box; a stroke in two boxes is never recorded. The static view
// zooms, and the mouse keeps working in the word's own pixels.

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QUndoStack>
#include <QtTest>

#include <filesystem>

#include "FrameShell.h"
#include "MouseSupport.h"
#include "WordViewTestSupport.h"
#include "app/CSegmentationAssist.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Bytes;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

const QRgb kSelected = qRgb(255, 128, 0);

using Box = std::vector<int>;  // left, top, right, bottom

// Word coordinates scaled to the pane at `zoom` percent, less the scroll offset.
QPoint OnPane(QPoint word, int zoom, QPoint scroll) { return word * zoom / 100 - scroll; }

}  // namespace

class TestBoxEditing : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void movingAnEdgeOverStrokesOfAnotherBoxTakesThemOut_data();
    void movingAnEdgeOverStrokesOfAnotherBoxTakesThemOut();
    void anEdgeMovedBackLeavesTheStrokeInNoBoxAndSaysSo();
    void tabAndClicksSelectBoxesInOrder();
    void aSelectedBoxIsConfirmedByADoubleClickInside();
    void aStrokeInTwoBoxesIsRefusedBeforeAnythingIsWritten();
    void onARecordedWordTheRefusalComesBeforeTheQuestionToReplace();
    void undoItemsNameTheirStep();
    void theWordsStepsComeBackAfterASampleIsBoxed();
    void zoomKeysStepWithinTheirLimits();
    void aDragRecordsTheSameBytesAtEveryZoom_data();
    void aDragRecordsTheSameBytesAtEveryZoom();
    void theZoomedViewShowsTheBoxesScaled();
    void tabWhenZoomedScrollsTheSelectedBoxIntoView();

private:
    CStaticWordView* View() const { return m_pShell->frame.StaticView(); }
    CReadQTMData_V02Doc& Doc() const { return m_pShell->doc; }
    QAction* Action(int id) const { return m_pShell->frame.CommandAction(id); }
    QUndoStack& Stack() const { return m_pShell->frame.Assist()->Stack(); }
    QImage Grab() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    Box BoxOf(int k) const {
        const CWordSegArea& b = Doc().Boxes().m_pSegAreas[k];
        return {b.left, b.top, b.right, b.bottom};
    }
    std::vector<int> StrokesOf(int k) const {
        const CWordSegArea& b = Doc().Boxes().m_pSegAreas[k];
        std::vector<int> s(b.m_pStrokeList, b.m_pStrokeList + b.UsedStrokes());
        std::sort(s.begin(), s.end());
        return s;
    }
    // Boxes 0, 1 and 2 drawn: {0}, {1, 2} and {3}.
    void DrawThreeBoxes();
    QString Status() const { return m_pShell->frame.statusBar()->currentMessage(); }

    TempDir m_dir;
    std::unique_ptr<Shell> m_pShell;
};

void TestBoxEditing::init() {
    // Word 0, 我们好: stroke 0 at x 100-130, stroke 1 at x 160-170, stroke 2 at
    // x 200-230, stroke 3 at x 300-330, all from y 200 to 260.
    std::vector<WordRecord> words{
        test::MakeWord(Gbk("我们好"), {{{100, 200}, {130, 260}},
                                       {{160, 200}, {170, 260}},
                                       {{200, 200}, {230, 260}},
                                       {{300, 200}, {330, 260}}}),
        test::MakeWord(Gbk("中国"), {{{20, 20}, {40, 40}}, {{60, 20}, {80, 40}}})};
    std::filesystem::remove(m_dir / "Word.SDX");
    std::filesystem::remove(m_dir / "Word.SGM");
    test::WriteCollection(test::BuildCollection(words, {321, 322}), m_dir / "Word.IDX", m_dir / "Word.DAT");
    m_pShell = std::make_unique<Shell>();
    QVERIFY(m_pShell->Show());
    m_pShell->script.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
    QVERIFY(Doc().OpenIndexFileAt(m_dir / "Word.IDX"));
    Action(ID_SEGMENTATION_STATE)->trigger();
    QVERIFY(Doc().m_bSegmentationState);
    View()->setFocus();
}

void TestBoxEditing::cleanup() { m_pShell.reset(); }

void TestBoxEditing::DrawThreeBoxes() {
    Drag(View(), QPoint(95, 195), QPoint(135, 265));
    Drag(View(), QPoint(155, 195), QPoint(235, 265));
    Drag(View(), QPoint(295, 195), QPoint(335, 265));
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 3);
    QCOMPARE(StrokesOf(0), (std::vector<int>{0}));
    QCOMPARE(StrokesOf(1), (std::vector<int>{1, 2}));
    QCOMPARE(StrokesOf(2), (std::vector<int>{3}));
}

void TestBoxEditing::movingAnEdgeOverStrokesOfAnotherBoxTakesThemOut_data() {
    QTest::addColumn<QPoint>("select");  // where a left click selects, (-1, -1) for no click
    QTest::addColumn<QPoint>("edge");    // the right click
    QTest::addColumn<int>("edited");
    QTest::addColumn<QList<Box>>("boxes");
    QTest::addColumn<QList<std::vector<int>>>("strokes");
    QTest::addColumn<QString>("status");
    // The first box's right edge pulled over stroke 1: the second box keeps stroke 2 and shrinks to it.
    QTest::newRow("the first of three, selected") << QPoint(115, 230) << QPoint(175, 230) << 0
                                                 << QList<Box>{{100, 200, 175, 261}, {200, 200, 231, 261}, {300, 200, 331, 261}}
                                                 << QList<std::vector<int>>{{0, 1}, {2}, {3}}
                                                 << QStringLiteral("第2笔从第2个框移到了第1个框");
    // The last box's left edge pulled over stroke 2 of the second box: without a selection, as ever.
    QTest::newRow("the last, its left edge") << QPoint(-1, -1) << QPoint(225, 230) << 2
                                            << QList<Box>{{100, 200, 131, 261}, {160, 200, 171, 261}, {225, 200, 331, 261}}
                                            << QList<std::vector<int>>{{0}, {1}, {2, 3}}
                                            << QStringLiteral("第3笔从第2个框移到了第3个框");
    // The second box's edges reach both neighbours' strokes in two steps.
    QTest::newRow("the middle one, by Tab") << QPoint(-2, -2) << QPoint(120, 230) << 1
                                           << QList<Box>{{100, 200, 131, 261}, {120, 200, 231, 261}, {300, 200, 331, 261}}
                                           << QList<std::vector<int>>{{}, {0, 1, 2}, {3}}
                                           << QStringLiteral("第1笔从第1个框移到了第2个框");
}

void TestBoxEditing::movingAnEdgeOverStrokesOfAnotherBoxTakesThemOut() {
    QFETCH(QPoint, select);
    QFETCH(QPoint, edge);
    QFETCH(int, edited);
    QFETCH(QList<Box>, boxes);
    QFETCH(QList<std::vector<int>>, strokes);
    QFETCH(QString, status);
    DrawThreeBoxes();
    if (select.x() >= 0) Click(View(), select, Qt::LeftButton);
    if (select.x() == -2) {
        QTest::keyClick(View(), Qt::Key_Tab);
        QTest::keyClick(View(), Qt::Key_Tab);
    }
    QCOMPARE(Doc().Boxes().EditedBox(), edited);
    const BoxSnapshot was = Doc().Boxes().Snapshot();
    const int steps = Stack().count();
    Click(View(), edge, Qt::RightButton);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(BoxOf(k), boxes[k]);
        QCOMPARE(StrokesOf(k), strokes[k]);
    }
    QVERIFY(!Doc().Boxes().FindStrokeInTwoBoxes());
    QCOMPARE(Status(), status);
    QCOMPARE(int(Doc().Boxes().m_pCharState[edited]), 0);  // to be confirmed again
    QCOMPARE(Grab().pixel(boxes[edited][0], 230), kOpen);
    // The move and what it took from the other box are one step.
    QCOMPARE(Stack().count(), steps + 1);
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Doc().Boxes().Snapshot() == was);
}

void TestBoxEditing::anEdgeMovedBackLeavesTheStrokeInNoBoxAndSaysSo() {
    DrawThreeBoxes();
    Click(View(), QPoint(200, 230), Qt::LeftButton);  // inside the second box
    QCOMPARE(Doc().Boxes().SelectedBox(), 1);
    // The left edge moved past stroke 1: it leaves the box and no other takes it.
    Click(View(), QPoint(180, 230), Qt::RightButton);
    QCOMPARE(StrokesOf(1), (std::vector<int>{2}));
    QCOMPARE(Status(), QStringLiteral("第2笔不在任何框里了"));
    DoubleClick(View(), QPoint(200, 230), Qt::LeftButton);
    QCOMPARE(int(Doc().Boxes().m_pCharState[1]), 1);
    // Recording asks about it, as about any stroke in no box.
    m_pShell->script.Expect("第2笔还没被划定，是否确定要保存？", MsgAnswer::Cancel);
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 0);
}

void TestBoxEditing::tabAndClicksSelectBoxesInOrder() {
    DrawThreeBoxes();
    const int steps = Stack().count();
    QCOMPARE(Doc().Boxes().SelectedBox(), -1);
    QCOMPARE(CountColour(Grab(), View()->rect(), kSelected), 0);
    const auto outlined = [this](int k) {
        // The outline stands two pixels outside the box, and only there.
        const QImage img = Grab();
        const Box b = BoxOf(k);
        const QRect around(b[0] - 2, b[1] - 2, b[2] - b[0] + 5, b[3] - b[1] + 5);
        return CountColour(img, around, kSelected) > 0 &&
               CountColour(img, around, kSelected) == CountColour(img, View()->rect(), kSelected) &&
               img.pixel(b[0], 230) == kConfirmed;
    };
    for (int expected : {0, 1, 2, 0}) {
        QTest::keyClick(View(), Qt::Key_Tab);
        QCOMPARE(Doc().Boxes().SelectedBox(), expected);
        QVERIFY(outlined(expected));
    }
    QTest::keyClick(View(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(Doc().Boxes().SelectedBox(), 2);
    QTest::keyClick(View(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(Doc().Boxes().SelectedBox(), 1);
    QTest::keyClick(View(), Qt::Key_Escape);
    QCOMPARE(Doc().Boxes().SelectedBox(), -1);
    QCOMPARE(CountColour(Grab(), View()->rect(), kSelected), 0);

    Click(View(), QPoint(115, 230), Qt::LeftButton);
    QCOMPARE(Doc().Boxes().SelectedBox(), 0);
    QVERIFY(outlined(0));
    // The last box is the one edited without a selection: a click in it marks nothing.
    Click(View(), QPoint(315, 230), Qt::LeftButton);
    QCOMPARE(Doc().Boxes().SelectedBox(), -1);
    QCOMPARE(Doc().Boxes().EditedBox(), 2);
    Click(View(), QPoint(200, 230), Qt::LeftButton);
    QCOMPARE(Doc().Boxes().SelectedBox(), 1);
    Click(View(), QPoint(20, 20), Qt::LeftButton);  // in no box
    QCOMPARE(Doc().Boxes().SelectedBox(), -1);
    QCOMPARE(Stack().count(), steps);  // choosing is no edit

    // Starting again and drawing the next box both go back to the last box.
    Click(View(), QPoint(200, 230), Qt::LeftButton);
    DoubleClick(View(), QPoint(400, 100), Qt::RightButton);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    QCOMPARE(Doc().Boxes().SelectedBox(), -1);
    Drag(View(), QPoint(95, 195), QPoint(135, 265));
    Drag(View(), QPoint(155, 195), QPoint(235, 265));
    Click(View(), QPoint(115, 230), Qt::LeftButton);
    QCOMPARE(Doc().Boxes().SelectedBox(), 0);
    Drag(View(), QPoint(295, 195), QPoint(335, 265));
    QCOMPARE(Doc().Boxes().SelectedBox(), -1);
    QCOMPARE(Doc().Boxes().EditedBox(), 2);

    // Out of segmentation state Tab moves the focus on, as in any window.
    Action(ID_SEGMENTATION_STATE)->trigger();
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Tab);
    QCOMPARE(Doc().Boxes().SelectedBox(), -1);
    QVERIFY(!View()->hasFocus());
}

void TestBoxEditing::aSelectedBoxIsConfirmedByADoubleClickInside() {
    DrawThreeBoxes();
    Click(View(), QPoint(115, 230), Qt::LeftButton);
    Click(View(), QPoint(175, 230), Qt::RightButton);
    QCOMPARE(int(Doc().Boxes().m_pCharState[0]), 0);
    DoubleClick(View(), QPoint(200, 230), Qt::LeftButton);  // in the second box, not the one waiting
    QCOMPARE(int(Doc().Boxes().m_pCharState[0]), 0);
    DoubleClick(View(), QPoint(115, 230), Qt::LeftButton);
    QCOMPARE(int(Doc().Boxes().m_pCharState[0]), 1);
    QCOMPARE(Grab().pixel(100, 230), kConfirmed);
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    Doc().CloseFileSet();
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"),
             test::SgmWordBytes({{0, 200, 261, 100, 175, {0, 1}}, {1, 200, 261, 200, 231, {2}}, {2, 200, 261, 300, 331, {3}}}));
}

void TestBoxEditing::aStrokeInTwoBoxesIsRefusedBeforeAnythingIsWritten() {
    DrawThreeBoxes();
    // Boxes as an older version could leave them: stroke 0 in the first and the third box.
    BoxSnapshot shared = Doc().Boxes().Snapshot();
    shared.boxes[2].list[1] = 0;
    shared.boxes[2].strokeCount = 2;
    Doc().RestoreBoxes(shared);
    QVERIFY(Doc().Boxes().FindStrokeInTwoBoxes());
    const Bytes sdx = test::ReadFile(m_dir / "Word.SDX");
    const Bytes sgm = test::ReadFile(m_dir / "Word.SGM");
    m_pShell->script.Expect("第1笔同时在第1个框和第3个框里，不能保存！请调整这两个框，让每一笔只在一个框里。");
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    m_pShell->script.VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, 0);
    QCOMPARE(test::ReadFile(m_dir / "Word.SDX"), sdx);
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"), sgm);

    // Any edit of the first box gives the stroke to it alone; then the word is recorded.
    Click(View(), QPoint(115, 230), Qt::LeftButton);
    Click(View(), QPoint(131, 230), Qt::RightButton);
    QCOMPARE(Status(), QStringLiteral("第1笔从第3个框移到了第1个框"));
    DoubleClick(View(), QPoint(115, 230), Qt::LeftButton);
    QCOMPARE(StrokesOf(0), (std::vector<int>{0}));
    QCOMPARE(StrokesOf(2), (std::vector<int>{3}));
    QCOMPARE(BoxOf(2), (Box{300, 200, 331, 261}));
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
}

void TestBoxEditing::onARecordedWordTheRefusalComesBeforeTheQuestionToReplace() {
    DrawThreeBoxes();
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    QTest::keyClick(View(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 0);
    DrawThreeBoxes();
    BoxSnapshot shared = Doc().Boxes().Snapshot();
    shared.boxes[1].list[2] = 3;  // stroke 3, the third box's, in the second box too
    shared.boxes[1].strokeCount = 3;
    Doc().RestoreBoxes(shared);
    const Bytes sdx = test::ReadFile(m_dir / "Word.SDX");
    const Bytes sgm = test::ReadFile(m_dir / "Word.SGM");
    // Only the refusal: no question whether to replace the record.
    m_pShell->script.Expect("第4笔同时在第2个框和第3个框里，不能保存！请调整这两个框，让每一笔只在一个框里。");
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    m_pShell->script.VerifyAndClear();
    QCOMPARE(Doc().m_nCurrentIndex, 0);
    QCOMPARE(test::ReadFile(m_dir / "Word.SDX"), sdx);
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"), sgm);
}

void TestBoxEditing::undoItemsNameTheirStep() {
    QAction* undo = Action(ID_UNDO_BOXES);
    QAction* redo = Action(ID_REDO_BOXES);
    QCOMPARE(undo->text(), QStringLiteral("撤销"));
    QCOMPARE(redo->text(), QStringLiteral("重做"));
    struct Step {
        std::function<void()> edit;
        QString name;
    };
    const std::vector<Step> steps{
        {[this] { Drag(View(), QPoint(95, 195), QPoint(135, 265)); }, QStringLiteral("拖框")},
        {[this] { Click(View(), QPoint(131, 230), Qt::RightButton); }, QStringLiteral("移动边")},
        {[this] { DoubleClick(View(), QPoint(115, 230), Qt::LeftButton); }, QStringLiteral("确认")},
        {[this] { DoubleClick(View(), QPoint(400, 100), Qt::RightButton); }, QStringLiteral("重新切分")},
        {[this] { QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier); }, QStringLiteral("自动切分")},
    };
    for (const Step& s : steps) {
        const int before = Stack().count();
        s.edit();
        QCOMPARE(Stack().count(), before + 1);
        QCOMPARE(undo->text(), QStringLiteral("撤销 ") + s.name);
        QCOMPARE(redo->text(), QStringLiteral("重做"));
    }
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(redo->text(), QStringLiteral("重做 自动切分"));
    QCOMPARE(undo->text(), QStringLiteral("撤销 重新切分"));
    while (Stack().canUndo()) QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undo->text(), QStringLiteral("撤销"));
    QCOMPARE(redo->text(), QStringLiteral("重做 拖框"));
}

// The add and modify dialogs box a sample's ink in the word's place: the
// word's undo steps wait and come back with its boxes, where they stood.
void TestBoxEditing::theWordsStepsComeBackAfterASampleIsBoxed() {
    DrawThreeBoxes();
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    QCOMPARE(Stack().count(), 3);

    test::FillWord(Doc().m_newSample, {{{10, 10}, {40, 40}}, {{60, 10}, {90, 40}}});
    QVERIFY(Doc().BeginSampleBoxes(Gbk("新字")));
    QCOMPARE(Stack().count(), 0);  // the sample's own steps only
    Drag(View(), QPoint(5, 5), QPoint(45, 45));
    QCOMPARE(Stack().count(), 1);
    Doc().EndSampleBoxes();

    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    QCOMPARE(StrokesOf(1), (std::vector<int>{1, 2}));
    QCOMPARE(Stack().count(), 3);
    QCOMPARE(Stack().index(), 2);
    QCOMPARE(Action(ID_UNDO_BOXES)->text(), QStringLiteral("撤销 拖框"));
    QCOMPARE(Action(ID_REDO_BOXES)->text(), QStringLiteral("重做 拖框"));
    QTest::keyClick(View(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 3);
    QCOMPARE(StrokesOf(2), (std::vector<int>{3}));
    for (int i = 0; i < 3; ++i) QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    QVERIFY(!Stack().canUndo());
    // Another word: its steps are its own.
    QTest::keyClick(View(), Qt::Key_Y, Qt::ControlModifier);
    Doc().GoToEntry(1);
    QCOMPARE(Stack().count(), 0);
}

void TestBoxEditing::zoomKeysStepWithinTheirLimits() {
    QLabel* label = m_pShell->frame.ZoomLabel();
    QCOMPARE(View()->Zoom(), 100);
    QCOMPARE(label->text(), QStringLiteral("缩放 100%"));
    QVERIFY(!Action(ID_ZOOM_OUT)->isEnabled());
    for (int expected : {150, 200, 300, 400}) {
        QTest::keyClick(View(), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(View()->Zoom(), expected);
        QCOMPARE(label->text(), QStringLiteral("缩放 %1%").arg(expected));
    }
    QVERIFY(!Action(ID_ZOOM_IN)->isEnabled());
    QTest::keyClick(View(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(View()->Zoom(), 400);
    for (int expected : {300, 200, 150, 100}) {
        QTest::keyClick(View(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(View()->Zoom(), expected);
    }
    QTest::keyClick(View(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(View()->Zoom(), 100);
    QVERIFY(!Action(ID_ZOOM_OUT)->isEnabled());
    QTest::keyClick(View(), Qt::Key_Plus, Qt::ControlModifier);  // the shifted = on many keyboards
    QCOMPARE(View()->Zoom(), 150);
    QCOMPARE(label->text(), QStringLiteral("缩放 150%"));

    // Zoomed, the wheel scrolls over the whole drawing area; at 100 % there is nothing to scroll.
    QTest::keyClick(View(), Qt::Key_Equal, Qt::ControlModifier);
    const QPoint at(50, 50);
    QWheelEvent down(at, View()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    for (int k = 0; k < 40; ++k) QCoreApplication::sendEvent(View(), &down);
    const QPoint scroll = View()->ScrollOffset();
    QVERIFY(scroll.y() > 0);
    QVERIFY(View()->ToWord(QPointF(View()->rect().bottomLeft())).y() >= CStaticWordView::kAreaHeight - 1);
    for (int k = 0; k < 2; ++k) QTest::keyClick(View(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(View()->ScrollOffset(), QPoint());
    QCOMPARE(View()->ToWord(QPointF(at)), at);

    // Ctrl and the wheel zoom in and out, within the same limits.
    const auto ctrlWheel = [this, at](int delta) {
        QWheelEvent e(at, View()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(View(), &e);
    };
    ctrlWheel(120);
    QCOMPARE(View()->Zoom(), 150);
    QCOMPARE(label->text(), QStringLiteral("缩放 150%"));
    for (int k = 0; k < 6; ++k) ctrlWheel(120);
    QCOMPARE(View()->Zoom(), 400);
    for (int k = 0; k < 6; ++k) ctrlWheel(-120);
    QCOMPARE(View()->Zoom(), 100);
    QVERIFY(!Action(ID_ZOOM_OUT)->isEnabled());
}

void TestBoxEditing::tabWhenZoomedScrollsTheSelectedBoxIntoView() {
    DrawThreeBoxes();
    View()->SetZoom(400);
    const auto visible = [this](int k) {
        const Box b = BoxOf(k);
        const QPoint from = OnPane(QPoint(b[0], b[1]), 400, View()->ScrollOffset());
        const QPoint to = OnPane(QPoint(b[2], b[3]), 400, View()->ScrollOffset());
        return from.x() >= 0 && from.y() >= 0 && to.x() <= View()->width() - 20 && to.y() <= View()->height() - 20;
    };
    QVERIFY(!visible(2));
    for (int k : {0, 1, 2}) {
        QTest::keyClick(View(), Qt::Key_Tab);
        QCOMPARE(Doc().Boxes().SelectedBox(), k);
        QVERIFY2(visible(k), qPrintable(QStringLiteral("box %1").arg(k)));
    }
    // Where it is shown, it is edited: a right click on its right edge there.
    const QPoint edge = OnPane(QPoint(331, 230), 400, View()->ScrollOffset());
    Click(View(), edge, Qt::RightButton);
    QCOMPARE(int(Doc().Boxes().m_pCharState[2]), 0);
    QCOMPARE(BoxOf(2), (Box{300, 200, 331, 261}));
}

void TestBoxEditing::aDragRecordsTheSameBytesAtEveryZoom_data() {
    QTest::addColumn<int>("zoom");
    for (int z : CStaticWordView::kZoomSteps) QTest::addRow("%d %%", z) << z;
}

void TestBoxEditing::aDragRecordsTheSameBytesAtEveryZoom() {
    QFETCH(int, zoom);
    View()->SetZoom(zoom);
    QCOMPARE(View()->Zoom(), zoom);
    // The same rectangles of the word, wherever they are on the pane; each
    // scrolled into view first.
    struct Gesture {
        QPoint from, to, scroll;
    };
    const Gesture drags[] = {{{96, 194}, {136, 266}, {}}, {{156, 194}, {236, 266}, {}}, {{296, 194}, {336, 266}, {}}};
    for (const Gesture& g : drags) {
        const QPoint scroll = g.from * zoom / 100 - QPoint(20, 20);
        View()->SetScrollOffset(scroll);
        const QPoint shown = View()->ScrollOffset();
        QCOMPARE(View()->ToWord(QPointF(OnPane(g.from, zoom, shown))), g.from);
        Drag(View(), OnPane(g.from, zoom, shown), OnPane(g.to, zoom, shown), {OnPane((g.from + g.to) / 2, zoom, shown)});
    }
    // The second box selected, its left edge moved past stroke 1 and the box confirmed, at points of the word.
    View()->SetScrollOffset(QPoint(170, 200) * zoom / 100 - QPoint(20, 20));
    const QPoint shown = View()->ScrollOffset();
    Click(View(), OnPane(QPoint(210, 230), zoom, shown), Qt::LeftButton);
    QCOMPARE(Doc().Boxes().SelectedBox(), 1);
    Click(View(), OnPane(QPoint(174, 230), zoom, shown), Qt::RightButton);
    DoubleClick(View(), OnPane(QPoint(210, 230), zoom, shown), Qt::LeftButton);
    QCOMPARE(int(Doc().Boxes().m_pCharState[1]), 1);
    m_pShell->script.Expect("第2笔还没被划定，是否确定要保存？", MsgAnswer::Ok);
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    Doc().CloseFileSet();
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"),
             test::SgmWordBytes({{0, 200, 261, 100, 131, {0}}, {1, 200, 261, 174, 231, {2}}, {2, 200, 261, 300, 331, {3}}}));
}

void TestBoxEditing::theZoomedViewShowsTheBoxesScaled() {
    DrawThreeBoxes();
    View()->SetZoom(200);
    View()->SetScrollOffset(QPoint(100, 300));
    const QImage img = Grab();
    // The first box (100, 200, 131, 261) at twice its size, less the scroll: each
    // edge covers the two pixels of the word pixel it stands on.
    const auto edgeAt = [](int from, int to, auto pixel) {
        QList<int> at;
        for (int v = from; v < to; ++v)
            if (pixel(v) == kConfirmed) at << v;
        return at;
    };
    QCOMPARE(edgeAt(94, 106, [&](int x) { return img.pixel(x, 150); }), (QList<int>{100, 101}));  // left, word x 100
    QCOMPARE(edgeAt(94, 106, [&](int y) { return img.pixel(130, y); }), (QList<int>{100, 101}));  // top, word y 200
    QCOMPARE(edgeAt(154, 166, [&](int x) { return img.pixel(x, 150); }), (QList<int>{160, 161}));  // right, word x 130
    QCOMPARE(img.pixel(130, 120), kWhite);
    // So does the ink: stroke 0 passes word pixel (115, 230), the square from (130, 160) to (131, 161).
    QCOMPARE(img.pixel(130, 160), kBlack);
    QCOMPARE(img.pixel(131, 161), kBlack);
    QCOMPARE(img.pixel(129, 160), kWhite);
    QCOMPARE(img.pixel(132, 160), kWhite);
    QVERIFY(CountColour(img, QRect(165, 90, 50, 130), kConfirmed) == 0);  // between the boxes
    // At 100 % it is the pane it always was.
    View()->SetZoom(100);
    const QImage plain = Grab();
    QCOMPARE(plain.pixel(100, 230), kConfirmed);
    QCOMPARE(plain.pixel(101, 230), kWhite);
}

QTEST_MAIN(TestBoxEditing)
#include "test_box_editing.moc"
