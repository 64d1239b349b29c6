// Segmenting words with the mouse in the real static view of the main frame:
// drags draw boxes, a right click moves an edge, a left double-click confirms,
// a right double-click starts again, and Ctrl+N records what was drawn.

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

#include <filesystem>

#include "FrameShell.h"
#include "MouseSupport.h"
#include "WordViewTestSupport.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Bytes;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

const QRgb kBand = qRgb(0, 140, 138);
// Says that the previous box is not settled yet and asks for a double click inside it. It must
// match the shown text exactly.
constexpr const char* kPreviousOpen = "上一个框还没圈定，请双击其内部确定！";

}  // namespace

class TestSegmentationMouse : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aDragTouchingNoStrokeKeepsItsRectangle();
    void aDragOverPartOfAStrokeTakesItWhole();
    void rightClickReopensAndDoubleClickConfirms();
    void everyCharacterBoxedRefusesSilently();
    void rightDoubleClickStartsAgainWithSegmentationOff();
    void theBandFollowsInsideTheDrawingAreaOnly();
    void boxesDrawnWithTheMouseAreRecordedByCtrlN();
    void altClicksMoveOneStrokeToAnotherBoxInOneUndoStep();

private:
    QWidget* View() const { return m_pShell->frame.StaticView(); }
    QImage Grab() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    std::vector<int> Box(int k) const {
        const CWordSegArea& b = m_pShell->doc.Boxes().m_pSegAreas[k];
        return {b.left, b.top, b.right, b.bottom};
    }

    // Outlives the shell, and is shared by all the tests because there is one test object; init()
    // therefore has to clear it.
    TempDir m_dir;
    std::unique_ptr<Shell> m_pShell;
};

void TestSegmentationMouse::init() {
    // The first word: stroke 0 from (150, 200) to (180, 260), stroke 1 from (250, 200) to (300, 200).
    std::vector<WordRecord> words{test::MakeWord(Gbk("我们"), {{{150, 200}, {180, 260}}, {{250, 200}, {300, 200}}}),
                                  test::MakeWord(Gbk("中"), {{{20, 20}, {40, 40}}})};
    std::filesystem::remove(m_dir / "Word.SDX");
    std::filesystem::remove(m_dir / "Word.SGM");
    test::WriteCollection(test::BuildCollection(words, {321, 322}), m_dir / "Word.IDX", m_dir / "Word.DAT");
    m_pShell = std::make_unique<Shell>();
    QVERIFY(m_pShell->Show());
    m_pShell->script.Expect("SDX File isn't existent!Create it?", MsgAnswer::Ok);
    QVERIFY(m_pShell->doc.OpenIndexFileAt(m_dir / "Word.IDX"));
    m_pShell->frame.CommandAction(ID_SEGMENTATION_STATE)->trigger();
    QVERIFY(m_pShell->doc.m_bSegmentationState);
}

void TestSegmentationMouse::cleanup() { m_pShell.reset(); }

void TestSegmentationMouse::aDragTouchingNoStrokeKeepsItsRectangle() {
    Drag(View(), QPoint(100, 100), QPoint(50, 150), {QPoint(80, 120)});
    QCOMPARE(m_pShell->doc.Boxes().m_nBoxesDrawn, 1);
    QCOMPARE(Box(0), (std::vector<int>{50, 100, 100, 150}));
    QCOMPARE(m_pShell->doc.Boxes().m_pSegAreas[0].m_nStrokeCount, 0);
    const QImage img = Grab();
    QCOMPARE(img.pixel(75, 100), kConfirmed);
    QCOMPARE(img.pixel(50, 125), kConfirmed);
    QCOMPARE(img.pixel(99, 125), kConfirmed);
    QCOMPARE(img.pixel(75, 125), kWhite);
    QCOMPARE(CountColour(img, img.rect(), kBand), 0);  // the band is gone with the drag
}

void TestSegmentationMouse::aDragOverPartOfAStrokeTakesItWhole() {
    Drag(View(), QPoint(170, 250), QPoint(200, 280));
    QCOMPARE(Box(0), (std::vector<int>{150, 200, 181, 261}));  // one pixel beyond the stroke's end
    QCOMPARE(m_pShell->doc.Boxes().m_pSegAreas[0].m_nStrokeCount, 1);
    QCOMPARE(Grab().pixel(165, 260), kConfirmed);
}

void TestSegmentationMouse::rightClickReopensAndDoubleClickConfirms() {
    CReadQTMData_V02Doc& doc = m_pShell->doc;
    Drag(View(), QPoint(170, 250), QPoint(200, 280));
    // Nearer to the top edge than to any other: the top moves down to the click.
    Click(View(), QPoint(165, 205), Qt::RightButton);
    QCOMPARE(Box(0), (std::vector<int>{150, 205, 181, 261}));
    QCOMPARE(doc.Boxes().m_pCharState[0], quint8(0));
    QCOMPARE(doc.Boxes().m_pSegAreas[0].m_nStrokeCount, 1);  // the stroke keeps a point inside
    QCOMPARE(Grab().pixel(165, 205), kOpen);

    m_pShell->script.Expect(kPreviousOpen);
    Drag(View(), QPoint(240, 190), QPoint(280, 210));
    m_pShell->script.VerifyAndClear();
    QCOMPARE(m_pShell->script.shown.back().caption, std::string(kAppName));
    QVERIFY(m_pShell->script.shown.back().icon == MsgIcon::None);
    QCOMPARE(doc.Boxes().m_nBoxesDrawn, 1);
    QCOMPARE((std::vector<int>{doc.m_nPressX, doc.m_nPressY, doc.m_nReleaseX, doc.m_nReleaseY}),
             (std::vector<int>{0, 0, 0, 0}));

    DoubleClick(View(), QPoint(10, 10), Qt::LeftButton);  // outside the box: nothing
    QCOMPARE(doc.Boxes().m_pCharState[0], quint8(0));
    DoubleClick(View(), QPoint(165, 230), Qt::LeftButton);
    QCOMPARE(doc.Boxes().m_pCharState[0], quint8(1));
    QCOMPARE(Grab().pixel(165, 205), kConfirmed);

    Drag(View(), QPoint(240, 190), QPoint(280, 210));
    QCOMPARE(doc.Boxes().m_nBoxesDrawn, 2);
    QCOMPARE(Box(1), (std::vector<int>{250, 200, 301, 201}));
}

void TestSegmentationMouse::everyCharacterBoxedRefusesSilently() {
    Drag(View(), QPoint(170, 250), QPoint(200, 280));
    Drag(View(), QPoint(240, 190), QPoint(280, 210));
    const std::vector<int> first = Box(0), second = Box(1);
    Drag(View(), QPoint(10, 10), QPoint(390, 390));  // no message is expected
    QCOMPARE(m_pShell->doc.Boxes().m_nBoxesDrawn, 2);
    QCOMPARE(Box(0), first);
    QCOMPARE(Box(1), second);
    // A click (no drag) and a release outside the area draw nothing either.
    Click(View(), QPoint(30, 30), Qt::LeftButton);
    Drag(View(), QPoint(30, 30), QPoint(500, 30));
    QCOMPARE(m_pShell->doc.Boxes().m_nBoxesDrawn, 2);
}

void TestSegmentationMouse::rightDoubleClickStartsAgainWithSegmentationOff() {
    CReadQTMData_V02Doc& doc = m_pShell->doc;
    Drag(View(), QPoint(170, 250), QPoint(200, 280));
    m_pShell->frame.CommandAction(ID_SEGMENTATION_STATE)->trigger();
    QVERIFY(!doc.m_bSegmentationState);
    DoubleClick(View(), QPoint(300, 300), Qt::RightButton);
    QCOMPARE(doc.Boxes().m_nBoxesDrawn, 0);
    QCOMPARE(doc.Boxes().m_nCharCount, 2);
    QCOMPARE(Box(0), (std::vector<int>{0, 0, 0, 0}));

    m_pShell->frame.CommandAction(ID_SEGMENTATION_STATE)->trigger();
    const QImage img = Grab();
    QCOMPARE(CountColour(img, img.rect(), kConfirmed) + CountColour(img, img.rect(), kOpen), 0);
    // The first character stands at the origin: what to box next.
    QVERIFY(CountNotWhite(img, QRect(0, 0, 20, 20)) > 10);
}

void TestSegmentationMouse::theBandFollowsInsideTheDrawingAreaOnly() {
    CReadQTMData_V02Doc& doc = m_pShell->doc;
    Send(View(), QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton, Qt::LeftButton);
    Send(View(), QEvent::MouseMove, QPoint(120, 140), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(QPoint(doc.m_nCurrentX, doc.m_nCurrentY), QPoint(120, 140));
    QImage img = Grab();
    QCOMPARE(img.pixel(80, 140), kBand);
    QCOMPARE(img.pixel(120, 90), kBand);
    // Beyond 480 pixels across: ignored, the band stays where it was.
    Send(View(), QEvent::MouseMove, QPoint(485, 140), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(QPoint(doc.m_nCurrentX, doc.m_nCurrentY), QPoint(120, 140));
    Send(View(), QEvent::MouseButtonRelease, QPoint(485, 140), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(doc.Boxes().m_nBoxesDrawn, 0);  // released outside the area: no box
}

void TestSegmentationMouse::boxesDrawnWithTheMouseAreRecordedByCtrlN() {
    Drag(View(), QPoint(170, 250), QPoint(200, 280));
    Drag(View(), QPoint(240, 190), QPoint(280, 210));
    // Ctrl+N stores the boxes of the current word and goes on to the next, which the index of 1
    // shows.
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_pShell->doc.m_nCurrentIndex, 1);
    m_pShell->doc.CloseFileSet();
    QCOMPARE(test::ReadFile(m_dir / "Word.SDX"), test::Cat({test::LE32(1), test::LE32(0), test::LE32(321),
                                                            test::LE32(0), test::LE32(0)}));
    // The numbers are those of the fitted boxes, not of the drags: 150 to 181 and 200 to 261 for
    // the first, 250 to 301 and 200 to 201 for the second.
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"),
             test::SgmWordBytes({{0, 200, 261, 150, 181, {0}}, {1, 200, 201, 250, 301, {1}}}));
}


// Alt+click on a stroke, then Alt+click in a box: that stroke alone goes there, one step to undo.
void TestSegmentationMouse::altClicksMoveOneStrokeToAnotherBoxInOneUndoStep() {
    CReadQTMData_V02Doc& doc = m_pShell->doc;
    Drag(View(), QPoint(140, 190), QPoint(190, 270));  // stroke 0
    Drag(View(), QPoint(240, 190), QPoint(310, 210));  // stroke 1
    QCOMPARE(doc.Boxes().m_nBoxesDrawn, 2);
    auto strokes = [&](int k) {
        const CWordSegArea& b = doc.Boxes().m_pSegAreas[k];
        return std::vector<std::int32_t>(b.m_pStrokeList, b.m_pStrokeList + b.UsedStrokes());
    };
    QCOMPARE(strokes(1), std::vector<std::int32_t>{1});
    QTest::mouseClick(View(), Qt::LeftButton, Qt::AltModifier, QPoint(275, 202));  // beside stroke 1
    QCOMPARE(strokes(1), std::vector<std::int32_t>{1});  // picked, nothing moved yet
    QTest::mouseClick(View(), Qt::LeftButton, Qt::AltModifier, QPoint(165, 230));  // in box 0
    QCOMPARE(strokes(0), (std::vector<std::int32_t>{0, 1}));
    QCOMPARE(strokes(1), std::vector<std::int32_t>{});
    QCOMPARE(Box(0), (std::vector<int>{150, 200, 301, 261}));  // fitted to both
    QCOMPARE(m_pShell->frame.CommandAction(ID_UNDO_BOXES)->text(), QStringLiteral("撤销 移动笔划"));
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(strokes(0), std::vector<std::int32_t>{0});
    QCOMPARE(strokes(1), std::vector<std::int32_t>{1});
    // An Alt+click away from every stroke picks none, and the next one moves nothing.
    QTest::mouseClick(View(), Qt::LeftButton, Qt::AltModifier, QPoint(220, 300));
    QTest::mouseClick(View(), Qt::LeftButton, Qt::AltModifier, QPoint(165, 230));
    QCOMPARE(strokes(0), std::vector<std::int32_t>{0});
    QCOMPARE(strokes(1), std::vector<std::int32_t>{1});
}

QTEST_MAIN(TestSegmentationMouse)
#include "test_segmentation_mouse.moc"
