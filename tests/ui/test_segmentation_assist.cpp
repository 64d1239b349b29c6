// The segmentation aids in the real main frame: "自动切分" (Ctrl+A) fills every
// box at once, and "撤销"/"重做" (Ctrl+Z, Ctrl+Y) step through the box edits
// of the current word, made with the real mouse.

#include <QAction>
#include <QUndoStack>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>

#include "FrameShell.h"
#include "MouseSupport.h"
#include "WordViewTestSupport.h"
#include "app/CSegmentationAssist.h"
#include "recognition/CRecognizer.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {


using Edit = std::function<void(QWidget* view)>;

}  // namespace

// QtTest keeps each column value in a QVariant-like store, so the function type must be a
// registered metatype before addColumn<Edit> and QFETCH can carry it. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestSegmentationAssist : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachEditIsOneStepBackAndForth_data();
    void eachEditIsOneStepBackAndForth();
    void aDragWithManyMovesIsOneStep();
    void whatASaveWritesAfterUndoAndRedo();
    void theStackIsClearedOnTheNextWord();
    void ctrlAProposesBoxesInSegmentationStateOnly();
    void aProposalOfAWordWithTooFewStrokesIsRefused();
    void aModelThatCannotBeOpenedIsToldNotHidden_data();
    void aModelThatCannotBeOpenedIsToldNotHidden();

private:
    QWidget* View() const { return m_pShell->frame.StaticView(); }
    CReadQTMData_V02Doc& Doc() const { return m_pShell->doc; }
    QAction* Action(int id) const { return m_pShell->frame.CommandAction(id); }
    // Fixing the format leaves alpha out of image comparisons and lets a single pixel be compared
    // with qRgb.
    QImage Grab() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Sends the shortcut to the view as a key press instead of triggering the action, so a
    // disabled action is tested as the user meets it: the key does nothing.
    void Key(Qt::Key key) { QTest::keyClick(View(), key, Qt::ControlModifier); }

    // Lives as long as the test object, so its files outlast a single test. The shell is declared
    // after it and is therefore destroyed first.
    TempDir m_dir;
    std::unique_ptr<Shell> m_pShell;
};

// QtTest runs this before every test function and every data row, so each starts on word 0 with an
// empty undo stack. If a check fails here, the test function is not run.
void TestSegmentationAssist::init() {
    m_pShell = std::make_unique<Shell>();
    QVERIFY(m_pShell->Show());
    QVERIFY(m_pShell->OpenForSegmenting(m_dir, Shell::ThreeWords(), {321, 322, 323}));
    QVERIFY(!Action(ID_UNDO_BOXES)->isEnabled());
    QVERIFY(!Action(ID_REDO_BOXES)->isEnabled());
}

void TestSegmentationAssist::cleanup() { m_pShell.reset(); }

// Each row pairs preparation with the one edit under test. That edit must change the boxes and add
// exactly one step, while the preparation may add several.
void TestSegmentationAssist::eachEditIsOneStepBackAndForth_data() {
    QTest::addColumn<Edit>("before");  // edits made first
    QTest::addColumn<Edit>("edit");
    const Edit none = [](QWidget*) {};
    const Edit drawFirst = [](QWidget* v) { Drag(v, QPoint(170, 250), QPoint(200, 280)); };
    // The first box is fitted to 150..181 across and 200..261 down, so (165, 205) lies just under
    // its top edge.
    const Edit moveTop = [](QWidget* v) { Click(v, QPoint(165, 205), Qt::RightButton); };
    QTest::newRow("draw") << none << drawFirst;
    QTest::newRow("move an edge") << drawFirst << moveTop;
    // Lambdas capture by copy because the rows run after this function has returned and its locals
    // are gone. The double-click at (165, 230) falls inside the first box.
    QTest::newRow("confirm") << Edit([=](QWidget* v) { drawFirst(v), moveTop(v); })
                             << Edit([](QWidget* v) { DoubleClick(v, QPoint(165, 230), Qt::LeftButton); });
    // (300, 300) lies outside both boxes.
    QTest::newRow("rebuild") << Edit([=](QWidget* v) { drawFirst(v), Drag(v, QPoint(240, 190), QPoint(280, 210)); })
                             << Edit([](QWidget* v) { DoubleClick(v, QPoint(300, 300), Qt::RightButton); });
    // One box is already drawn by hand, so undoing the proposal has to bring that box back, not an
    // empty word.
    QTest::newRow("propose") << drawFirst << Edit([](QWidget* v) { QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier); });
}

void TestSegmentationAssist::eachEditIsOneStepBackAndForth() {
    QFETCH(Edit, before);
    QFETCH(Edit, edit);
    before(View());
    // Counted after the preparation, so the check is relative: "draw" goes from 0 to 1, "move an
    // edge" from 1 to 2.
    const int steps = m_pShell->frame.Assist()->Stack().count();
    const BoxSnapshot was = Doc().Boxes().Snapshot();
    const QImage wasShown = Grab();
    edit(View());
    const BoxSnapshot is = Doc().Boxes().Snapshot();
    const QImage isShown = Grab();
    // Without a real change, the comparisons after undo and redo would pass even if neither did
    // anything.
    QVERIFY(!(is == was));
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), steps + 1);
    QVERIFY(Action(ID_UNDO_BOXES)->isEnabled());
    QVERIFY(!Action(ID_REDO_BOXES)->isEnabled());

    Key(Qt::Key_Z);
    QVERIFY(Doc().Boxes().Snapshot() == was);
    QCOMPARE(Grab(), wasShown);
    QVERIFY(Action(ID_REDO_BOXES)->isEnabled());
    // One undo leaves earlier steps only where the preparation made some: off for "draw", on for
    // the other rows.
    QCOMPARE(Action(ID_UNDO_BOXES)->isEnabled(), steps > 0);

    Key(Qt::Key_Y);
    QVERIFY(Doc().Boxes().Snapshot() == is);
    QCOMPARE(Grab(), isShown);
    QVERIFY(!Action(ID_REDO_BOXES)->isEnabled());
}

void TestSegmentationAssist::aDragWithManyMovesIsOneStep() {
    QList<QPoint> via;
    // Forty moves from (170, 250) to (209, 269), before the release at (215, 280).
    for (int k = 0; k < 40; ++k) via << QPoint(170 + k, 250 + k / 2);
    Drag(View(), QPoint(170, 250), QPoint(215, 280), via);
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 1);
    Key(Qt::Key_Z);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    // Clicks that change nothing are no steps.
    Click(View(), QPoint(30, 30), Qt::LeftButton);
    DoubleClick(View(), QPoint(30, 30), Qt::LeftButton);
    // Still 1, not 0, because QUndoStack counts undone commands until a new push discards them.
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 1);
    // A single wrongly pushed step would replace the undone one and leave the count at 1; it would
    // show here, as an enabled undo.
    QVERIFY(!Action(ID_UNDO_BOXES)->isEnabled());
}

void TestSegmentationAssist::whatASaveWritesAfterUndoAndRedo() {
    // Both boxes undone and redone: the save writes what was drawn.
    Drag(View(), QPoint(170, 250), QPoint(200, 280));
    Drag(View(), QPoint(240, 190), QPoint(280, 210));
    Key(Qt::Key_Z);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 1);
    Key(Qt::Key_Z);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    Key(Qt::Key_Y);
    Key(Qt::Key_Y);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    Doc().CloseFileSet();
    // 321 is the OSW number init gave word 0. 322 and 323 do not appear, since words 1 and 2 were
    // never recorded.
    QCOMPARE(test::ReadFile(m_dir / "Word.SDX"), test::Cat({test::LE32(1), test::LE32(0), test::LE32(321),
                                                            test::LE32(0), test::LE32(0)}));
    // The sides come from the strokes, not the mouse: the drag from (170, 250) to (200, 280) is
    // stored as top 200, bottom 261, left 150, right 181, with stroke 0.
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"),
             test::SgmWordBytes({{0, 200, 261, 150, 181, {0}}, {1, 200, 201, 250, 301, {1}}}));
}

void TestSegmentationAssist::theStackIsClearedOnTheNextWord() {
    Drag(View(), QPoint(170, 250), QPoint(200, 280));
    Drag(View(), QPoint(240, 190), QPoint(280, 210));
    Key(Qt::Key_Z);
    // Undoing and drawing again leaves a history with a replaced step, which moving to the next
    // word must clear as well.
    Drag(View(), QPoint(240, 190), QPoint(280, 210));
    QVERIFY(Action(ID_UNDO_BOXES)->isEnabled());
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    // The count includes undone steps, so zero rules out redo as well as undo.
    QCOMPARE(m_pShell->frame.Assist()->Stack().count(), 0);
    QVERIFY(!Action(ID_UNDO_BOXES)->isEnabled());
    QVERIFY(!Action(ID_REDO_BOXES)->isEnabled());
    const BoxSnapshot next = Doc().Boxes().Snapshot();
    Key(Qt::Key_Z);  // nothing of the word before comes back
    QVERIFY(Doc().Boxes().Snapshot() == next);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
}

void TestSegmentationAssist::ctrlAProposesBoxesInSegmentationStateOnly() {
    // The action toggles: the word was opened with segmentation on, so this turns it off and the
    // next trigger turns it on again.
    Action(ID_SEGMENTATION_STATE)->trigger();
    QVERIFY(!Doc().m_bSegmentationState);
    QVERIFY(!Action(ID_AUTO_SEGMENT)->isEnabled());
    Key(Qt::Key_A);
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);

    Action(ID_SEGMENTATION_STATE)->trigger();
    QVERIFY(Action(ID_AUTO_SEGMENT)->isEnabled());
    Key(Qt::Key_A);
    // Two strokes for two characters: one each, fitted as a drawn box is, both confirmed.
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 2);
    for (int k = 0; k < 2; ++k) {
        const CWordSegArea& b = Doc().Boxes().m_pSegAreas[k];
        QCOMPARE(b.UsedStrokes(), 1);
        QCOMPARE(b.m_pStrokeList[0], k);
        QCOMPARE(int(Doc().Boxes().m_pCharState[k]), 1);
    }
    const CWordSegArea& first = Doc().Boxes().m_pSegAreas[0];
    QCOMPARE((std::vector<int>{first.left, first.top, first.right, first.bottom}),
             (std::vector<int>{150, 200, 181, 261}));
    // Two lines are no 我 and no 们: the recogniser doubts both boxes, and they are drawn apart.
    QVERIFY(Doc().Boxes().BoxDoubtful(0) && Doc().Boxes().BoxDoubtful(1));
    // (165, 200) is on the top edge of the first box, so this reads the colour of a doubtful box's
    // outline.
    QCOMPARE(Grab().pixel(165, 200), qRgb(170, 0, 200));
    // The user goes on as after drawing: the word is recorded by Ctrl+N.
    QTest::keyClick(View(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Doc().m_nCurrentIndex, 1);
    Doc().CloseFileSet();
    // The same bytes as for the two boxes drawn by hand; the doubt neither blocks the save nor
    // alters it.
    QCOMPARE(test::ReadFile(m_dir / "Word.SGM"),
             test::SgmWordBytes({{0, 200, 261, 150, 181, {0}}, {1, 200, 201, 250, 301, {1}}}));
}

void TestSegmentationAssist::aProposalOfAWordWithTooFewStrokesIsRefused() {
    Doc().GoToEntry(2);  // 中国人 in one stroke
    // The message has to be expected before the key press, because it appears while the key is
    // being handled.
    m_pShell->script.Expect("这个词组只有1笔，少于它的3个字，无法自动切分！");
    Key(Qt::Key_A);
    m_pShell->script.VerifyAndClear();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
    QVERIFY(!Action(ID_UNDO_BOXES)->isEnabled());
}

void TestSegmentationAssist::aModelThatCannotBeOpenedIsToldNotHidden_data() {
    QTest::addColumn<QByteArray>("content");  // the model file's bytes; null: no file
    QTest::addColumn<bool>("missing");
    QTest::newRow("no file") << QByteArray() << true;
    QTest::newRow("not a model") << QByteArray("not a model, only text\n") << false;
}

// A missing model is the package not installed: the message names the file and
// the package. Any other failure says why.
void TestSegmentationAssist::aModelThatCannotBeOpenedIsToldNotHidden() {
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    const std::string path = m_dir / "handwriting.model";
    // The directory is shared by the rows, so a file left by an earlier one must go. Removing a
    // file that does not exist is no error.
    std::filesystem::remove(path);
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the model is opened.
    if (!content.isNull()) std::ofstream(path, std::ios::binary).write(content.constData(), content.size());
    const CRecognizer::Opened opened = CRecognizer::Open(path);
    QVERIFY(!opened.recognizer);
    QCOMPARE(opened.missing, missing);
    QVERIFY(QString::fromStdString(opened.error).contains(QString::fromStdString(path)));
    // A separate assist on the same document, given this path, so the frame's own assist is left
    // alone.
    CSegmentationAssist assist(Doc(), path);
    m_pShell->script.Expect(missing ? "找不到识别模型文件 " + path +
                                          "，不能自动切分。它由 Debian 软件包 tegaki-zinnia-simplified-chinese 安装。"
                                    : "无法打开识别模型，不能自动切分：" + opened.error);
    QVERIFY(!assist.ProposeBoxes());
    m_pShell->script.VerifyAndClear();
    QCOMPARE(Doc().Boxes().m_nBoxesDrawn, 0);
}

// Supplies main with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestSegmentationAssist)
#include "test_segmentation_assist.moc"
