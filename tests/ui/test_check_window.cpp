// The check window: its grid and counts, paging, the cells it paints, hover,
// the popup menu, opening a sample in the main window, the neighbour
// collections, and deleting and restoring through the popup menu.

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <filesystem>

#include "CChangeRecorder.h"
#include "OffscreenScreen.h"
#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "WordViewTestSupport.h"
#include "check/CShowWordsWindow.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::TempDir;

namespace {

// Compared exactly with painted pixels, so these must stay equal to the colours the window paints
// with.
const QRgb kDeleted = qRgb(255, 125, 100);
const QRgb kHover = qRgb(125, 255, 126);
const QSize kClient(1900, 1000);  // 4 columns, 4 rows of 460 x 220

// A word with one horizontal stroke at (20..120, 100) and one vertical at (200, 60..160).
WordRecord CellWord(const std::string& utf8) {
    return test::MakeWord(test::Gbk(utf8), {{{20, 100}, {120, 100}}, {{200, 60}, {200, 160}}});
}

// A word that paints beyond its cell: a stroke to the first column of the
// cell on its right, one down through the cell below into the next one, and
// one whose x wraps in 16 bits two cells to the left; with `longText` a text
// line that runs over the two cells on its right.
WordRecord ReachingWord(bool longText) {
    // Cells are 460 x 220, so x 460 is column 0 of the cell on the right, and y 520 is row 80 two
    // cells down. The x of 64636 is -900 as a signed 16-bit number: from the third column, at 920,
    // the stroke starts at x 20 of the first.
    std::string content = "我们";
    if (longText)
        for (int k = 0; k < 100; ++k) content += "长";
    return test::MakeWord(test::Gbk(content), {{{20, 100}, {460, 100}},
                                               {{200, 60}, {200, 520}},
                                               {{64636, 150}, {64686, 150}}});
}

// The first pixel where two pictures differ, or nothing.
QString FirstDifference(const QImage& a, const QImage& b) {
    // Pictures of different size are settled first, so the loops do not read outside the smaller
    // one. Giving the place and both colours as text lets QCOMPARE print them when a test fails.
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 and %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 0, 16)
                    .arg(b.pixel(x, y), 0, 16);
    return {};
}

// The regions of the paint events a widget gets.
struct PaintWatch : QObject {
    // One region for each paint event, in order; the number of entries therefore tells how many
    // times the widget painted.
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(e)->region();
        // False passes the event on, so the watched widget still paints.
        return false;
    }
};

// A document whose check window is created by the host, as the application does.
class CWindowHost : public CScriptedUi {
public:
    // The document calls this while it is being built: a shell has its window before a set is
    // opened, and theCaptionNamesTheCollection relies on that.
    void CreateCheckWindow(CReadQTMData_V02Doc& doc) override { window = std::make_unique<CShowWordsWindow>(doc); }
    void DestroyCheckWindow() override { window.reset(); }
    std::unique_ptr<CShowWordsWindow> window;
};

// One document with its host, window and temporary folder. A test writes its sets, opens one and
// shows the window, in that order, because the window shows what the document has loaded.
struct CheckShell {
    // Must stand before the document, which takes a reference to it when it is built and is
    // destroyed first.
    CWindowHost host;
    CReadQTMData_V02Doc doc{host};
    TempDir dir;

    CheckShell() { host.fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); }; }
    // Settles the messages scripted last, so a test may end right after the action that shows one.
    ~CheckShell() { host.VerifyAndClear(); }
    CShowWordsWindow& Window() const { return *host.window; }

    // Set0000k.IDX with n words; the entries in `deleted` carry the deleted bit.
    void Write(int k, int n, const std::vector<int>& deleted = {}) const {
        // Alternating texts let a test tell neighbouring cells apart: entry 3 reads 中国, entry 4
        // 我们.
        std::vector<WordRecord> words;
        for (int i = 0; i < n; ++i) words.push_back(CellWord(i % 2 ? "中国" : "我们"));
        Write(k, words, deleted);
    }
    void Write(int k, const std::vector<WordRecord>& words, const std::vector<int>& deleted = {}) const {
        test::CollectionBytes c = test::BuildCollection(words);
        // Sets bit 0 of the entry's first byte, after the 4-byte head and 13 bytes for each entry
        // before it. The bytes are changed before they are written, so the set is opened with its
        // deletions in place.
        for (int e : deleted) c.idx[4 + 13 * static_cast<std::size_t>(e)] |= 0x01;
        const std::string name = "Set0000" + std::to_string(k);
        test::WriteCollection(c, dir / (name + ".IDX"), dir / (name + ".DAT"));
    }
    // The names differ in their number alone, which is what the buttons for the previous and the
    // next collection step through.
    bool Open(int k) { return doc.OpenIndexFileAt(dir / ("Set0000" + std::to_string(k) + ".IDX")); }
    // Shown at a known size, with the counts of that size.
    bool ShowAt(const QSize& client) {
        doc.ShowCheckWindow();
        // A maximized window would not keep the size asked for, so it goes back to normal first.
        Window().showNormal();
        Window().resize(client);
        // Counted for the size asked for, so the layout is known before the first paint.
        Window().ComputeCounts(client);
        return QTest::qWaitForWindowExposed(&Window());
    }
    // The window painted whole, now.
    QImage Grab() const { return Window().grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // What the window's repaints have left on the screen.
    QImage OnScreen() const {
        // Lets pending repaints run first; without this the picture could still show the state
        // before the last hover. Unlike Grab, which paints the window afresh, this reads the
        // pixels that the partial repaints left behind.
        QCoreApplication::processEvents();
        return Window().screen()->grabWindow(Window().winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The mouse as the platform moves it: over the middle of cell i, or off the grid (-1).
    void MouseTo(int cell) const {
        // Cell centres are at (230, 110) in a 460 x 220 cell, well inside the borders; x 1880 is
        // right of four columns, which end at 1840.
        const QPoint at = cell >= 0 ? Cell(cell) + QPoint(230, 110) : QPoint(1880, 500);
        // The platform tells of a move only: the cursor may have been left there by the test before.
        if (QCursor::pos() == Window().mapToGlobal(at)) QTest::mouseMove(&Window(), at + QPoint(1, 1));
        QTest::mouseMove(&Window(), at);
        // Delivers the move and the repaints it asked for, so the hover and the paint regions are
        // settled on return.
        QCoreApplication::processEvents();
    }
    // The top-left corner of cell i of the page.
    QPoint Cell(int i) const {
        const CShowWordsWindow& w = Window();
        // Cells count from 0 on each page, row by row; with 4 columns cell 9 is column 1 of row 2.
        return {w.m_nCellWidth * (i % w.m_nColumns), w.m_nTopMargin + w.m_nCellHeight * (i / w.m_nColumns)};
    }
    // Hovers cell i and runs item k of its popup menu (0 Delete, 1 Resume).
    void MenuCommand(int cell, int item) const {
        // The menu is built for the hovered cell, so the move has to come first. The menu is not
        // opened; its action is triggered directly, and a disabled action does nothing. Items 2
        // and 3 are Add and Modify.
        MoveTo(Cell(cell) + QPoint(40, 40));
        // The caller owns the menu that CreatePopupMenu returns, and it may be null when there is
        // nothing to offer.
        std::unique_ptr<QMenu> menu(Window().CreatePopupMenu());
        menu->actions()[item]->trigger();
    }
    // Sends the event straight to the window and leaves the real cursor alone. MouseTo goes
    // through the platform instead, for the tests that look at repaints.
    void MoveTo(QPoint at) const {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(Window().mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&Window(), &e);
    }
};

}  // namespace

// Qt Test runs these slots in order, with a _data slot feeding the rows of its namesake. Each test
// builds its own CheckShell, so files and windows are not shared between tests.
class TestCheckWindow : public QObject {
    Q_OBJECT

private slots:
    void gridAndCounts_data();
    void gridAndCounts();
    void anEmptyCollectionHasNoPage();
    void pagingStopsAtBothEnds();
    void cellsShowTheirWordsAndDeletedOnesACross();
    void hoverOutlinesTheCellAndHidesItsTextLine();
    void aHoverRepaintsOnlyItsTwoCells_data();
    void aHoverRepaintsOnlyItsTwoCells();
    void hoversLeaveWhatAFullRepaintPaints_data();
    void hoversLeaveWhatAFullRepaintPaints();
    void pageChangeClearsAHoverWithoutEntry();
    void thePopupMenuOffersWhatTheEntryAllows();
    void rightClickOpensThePopupMenu();
    void doubleClickMakesTheEntryCurrent();
    void aDoubleClickOnTheWordShownKeepsItsBoxes();
    void deletingTheWordShownKeepsItsBoxes();
    void aSecondShowingKeepsThePage();
    void nextCollectionStartsAgainOnPageOne();
    void aFailedSwitchLeavesACompleteSetAsItWas();
    void deleteAndResumeThroughTheMenu();
    void answeringNoChangesNothing();
    void aFailedRewriteSaysSoTwiceAndKeepsTheFile();
    void closeHidesAndTheDocumentKnows();
    void addAndModifyAskThenHandTheEntryOver();
    void aSavedSampleShowsAtOnce();
    void theCaptionNamesTheCollection();
    void aResizeLaysTheGridOutAgain();
    void keysActOnTheHoveredOrTheLastClickedCell();
    void arrowKeysMoveTheCellAndTheMenuKeyOpensItsPopup();
    void afterADoubleClickTheMainWindowHasTheKeyboard();
    void anEmptyCollectionOffersItsFirstSample();
};

void TestCheckWindow::gridAndCounts_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    // 16 cells a page: 100 entries fill 6 pages and leave 4 for a seventh.
    QTest::newRow("1900 x 1000, 100 entries") << kClient << 100 << 4 << 4 << 7;
    QTest::newRow("32 entries: two full pages") << kClient << 32 << 4 << 4 << 2;
    QTest::newRow("33 entries") << kClient << 33 << 4 << 4 << 3;
    // The grid does not drop below one column and one row, which also keeps the division into
    // pages from having a zero under it.
    QTest::newRow("smaller than one cell: one cell a page") << QSize(300, 100) << 5 << 1 << 1 << 5;
    // One pixel short of a full cell still gives one column; 4 rows make 4 cells a page, and 9
    // entries need 3 pages.
    QTest::newRow("one cell wide") << QSize(459, 1000) << 9 << 1 << 4 << 3;
}

void TestCheckWindow::gridAndCounts() {
    QFETCH(QSize, client);
    QFETCH(int, entries);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, pages);
    CheckShell s;
    // Entry 0 is marked deleted, yet it counts as an entry and keeps its cell; only the deleted
    // count differs.
    s.Write(1, entries, {0});
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(client));
    const CShowWordsWindow& w = s.Window();
    QCOMPARE(w.m_nColumns, columns);
    QCOMPARE(w.m_nRows, rows);
    QCOMPARE(w.m_nPageCount, pages);
    QCOMPARE(w.PageCountLabel()->text(), QStringLiteral("共%1页").arg(pages));
    QCOMPARE(w.EntryCountLabel()->text(), QStringLiteral("共%1个单元").arg(entries));
    QCOMPARE(w.CellsPerPageLabel()->text(), QStringLiteral("每页最多有%1个单元").arg(columns * rows));
    QCOMPARE(w.DeletedCountLabel()->text(), QStringLiteral("共1个删除的单元"));
    QCOMPARE(w.PageList()->count(), pages);
    // The page number is shown from 1 and padded to four places, while the index in the list
    // starts at 0.
    QCOMPARE(w.PageList()->itemText(0), QStringLiteral("第   1页"));
    QCOMPARE(w.PageList()->currentIndex(), 0);
    QVERIFY(s.doc.m_bCheckWindowReady);
}

void TestCheckWindow::anEmptyCollectionHasNoPage() {
    CheckShell s;
    s.Write(1, 0);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    QCOMPARE(s.Window().m_nPageCount, 0);
    QCOMPARE(s.Window().PageList()->count(), 0);
    // Each button answers with its own message, so the message is scripted once for each click.
    s.host.Expect("这套数据没有任何单元，没有可以显示的页！");
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    s.host.Expect("这套数据没有任何单元，没有可以显示的页！");
    QTest::mouseClick(s.Window().PreviousPageButton(), Qt::LeftButton);
    QCOMPARE(s.Window().m_nCurrentPage, 0);
    s.MoveTo(s.Cell(0) + QPoint(10, 10));
    // Cell 0 has a place on the grid but no entry behind it, so nothing may become hovered.
    QCOMPARE(s.Window().m_nHovered, -1);
}

// 40 entries make pages 0, 1 and 2. At either end the window says so and stays where it is instead
// of wrapping round.
void TestCheckWindow::pagingStopsAtBothEnds() {
    CheckShell s;
    s.Write(1, 40);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    s.host.Expect("已经是第一页了！");
    QTest::mouseClick(s.Window().PreviousPageButton(), Qt::LeftButton);
    s.host.VerifyAndClear();
    // A plain notice: no icon, and the application's name as its caption.
    QVERIFY(s.host.shown.back().icon == MsgIcon::None);
    QCOMPARE(s.host.shown.back().caption, std::string(kAppName));
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    QTest::keyClick(&s.Window(), Qt::Key_PageDown);  // the keys page too
    QCOMPARE(s.Window().m_nCurrentPage, 2);
    QCOMPARE(s.Window().PageList()->currentIndex(), 2);
    s.host.Expect("已经是最后一页了！");
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    QCOMPARE(s.Window().m_nCurrentPage, 2);
    // The page list chooses directly.
    s.Window().PageList()->setCurrentIndex(0);
    // setCurrentIndex does not send activated(), which QComboBox keeps for a choice by the user;
    // the test sends it itself to stand for that choice.
    emit s.Window().PageList()->activated(0);
    QCOMPARE(s.Window().m_nCurrentPage, 0);
}

void TestCheckWindow::cellsShowTheirWordsAndDeletedOnesACross() {
    CheckShell s;
    s.Write(1, 20, {5, 7});
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    QCOMPARE(s.Window().DeletedCountLabel()->text(), QStringLiteral("共2个删除的单元"));
    const QImage img = s.Grab();
    // Deleted and other cells side by side, so that a colour spilling over from a neighbour would
    // show.
    for (int i : {4, 5, 6, 7}) {
        const QPoint o = s.Cell(i);
        const bool deleted = i == 5 || i == 7;
        // The vertical stroke at x = 200, below the text line.
        QCOMPARE(img.pixel(o + QPoint(200, 130)), deleted ? kDeleted : kBlack);
        // The cross through the middle of the cell.
        const QPoint middle = o + QPoint(230, 110);
        // No ink reaches the middle: the horizontal stroke ends at x 120 and the vertical one
        // stands at x 200. What is painted at (230, 110) is the cross, or nothing.
        QCOMPARE(img.pixel(middle) == kDeleted, deleted);
    }
    // The text line of cell 3: the word, then its numbers, its entry number beside its OSW number.
    const QPoint o = s.Cell(3);
    QVERIFY(HasTextAt(img, QStringLiteral("中国"), kBlack, o));
    QVERIFY(HasTextAt(img, QStringLiteral("编号:3"), kBlack, o + QPoint(50, 0)));
    QVERIFY(HasTextAt(img, QStringLiteral("检索号:3"), kBlack, o + QPoint(130, 0)));
    QVERIFY(HasTextAt(img, QStringLiteral("共2笔"), kBlack, o + QPoint(220, 0)));
    QVERIFY(HasTextAt(img, QStringLiteral("共4个采样点"), kBlack, o + QPoint(280, 0)));
}

void TestCheckWindow::hoverOutlinesTheCellAndHidesItsTextLine() {
    CheckShell s;
    s.Write(1, 20);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    const QPoint o = s.Cell(5);
    s.MoveTo(o + QPoint(300, 150));
    QCOMPARE(s.Window().m_nHovered, 5);
    QImage img = s.Grab();
    // The outline runs along the cell's edges; the middle of the top edge and of the left edge
    // stand for it.
    QCOMPARE(img.pixel(o + QPoint(230, 0)), kHover);
    QCOMPARE(img.pixel(o + QPoint(0, 110)), kHover);
    // The area starts at (3, 3) to keep clear of the outline and ends above the ink, so a pixel
    // that is not white there would be text.
    QCOMPARE(CountNotWhite(img, QRect(o + QPoint(3, 3), QSize(350, 9))), 0);  // no text line
    // Off the grid: above the top margin.
    s.MoveTo(QPoint(10, s.Window().m_nTopMargin - 2));
    QCOMPARE(s.Window().m_nHovered, -1);
    img = s.Grab();
    QCOMPARE(CountColour(img, img.rect(), kHover), 0);
    QVERIFY(HasTextAt(img, QStringLiteral("编号:5"), kBlack, o + QPoint(50, 0)));
}

// The pairs cover cells that share an edge, cells that lie apart, and moves with a cell on one
// side alone, where -1 stands for off the grid.
void TestCheckWindow::aHoverRepaintsOnlyItsTwoCells_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("side by side") << 5 << 6;
    QTest::newRow("one above the other") << 6 << 10;
    QTest::newRow("apart") << 0 << 15;
    QTest::newRow("onto the grid") << -1 << 9;
    QTest::newRow("off the grid") << 6 << -1;
}

void TestCheckWindow::aHoverRepaintsOnlyItsTwoCells() {
    QFETCH(int, from);
    QFETCH(int, to);
    CheckShell s;
    s.Write(1, 20);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    s.MouseTo(from);
    PaintWatch watch;
    // Installed after the first move, so that the regions of that move are not recorded.
    s.Window().installEventFilter(&watch);
    s.MouseTo(to);
    s.Window().removeEventFilter(&watch);
    QCOMPARE(s.Window().m_nHovered, to);
    // Each cell with the pixel its 2-pixel outline reaches beyond it on every side.
    QRegion expected;
    // 462 x 222 from (-1, -1) is the 460 x 220 cell with one pixel more on each side. For
    // neighbours such as 5 and 6 the two rectangles overlap, and the region joins them.
    for (int cell : {from, to})
        if (cell >= 0) expected += QRect(s.Cell(cell) - QPoint(1, 1), QSize(462, 222));
    // The outline of cell 0 would begin at x -1; a paint event does not reach beyond the window.
    expected &= s.Window().rect();
    // The list must hold exactly one region: both cells are repainted in one paint event, with
    // nothing else in it.
    QCOMPARE(watch.regions, QList<QRegion>{expected});
}

void TestCheckWindow::hoversLeaveWhatAFullRepaintPaints_data() {
    QTest::addColumn<bool>("reaching");
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<QList<int>>("path");  // the cells the mouse moves to, -1 off the grid
    QTest::newRow("along a row and back") << false << QList<int>{} << QList<int>{4, 5, 6, 7, 6, 5};
    QTest::newRow("down a column and off") << false << QList<int>{} << QList<int>{1, 5, 9, 13, -1};
    QTest::newRow("diagonal over deleted cells") << false << QList<int>{5, 10} << QList<int>{0, 5, 10, 15, 10, 4};
    QTest::newRow("the top row") << false << QList<int>{2} << QList<int>{0, 1, 2, 3, -1, 2};
    // These words paint over their neighbours, so repainting one cell has to bring back the ink
    // and text that other cells put into it.
    QTest::newRow("ink and text beyond the cells")
        << true << QList<int>{6} << QList<int>{0, 1, 5, 6, 2, 10, 9, 3, -1, 12, 7};
}

void TestCheckWindow::hoversLeaveWhatAFullRepaintPaints() {
    QFETCH(bool, reaching);
    QFETCH(QList<int>, deleted);
    // A test row carries a QList, while Write takes a std::vector.
    const std::vector<int> marked(deleted.begin(), deleted.end());
    QFETCH(QList<int>, path);
    CheckShell s;
    if (reaching) {
        // Long texts only in the second column, past the first word, which is decoded on opening.
        std::vector<WordRecord> words;
        // Entries 1, 5, 9, 13 and 17 get the long text. Their lines run over the two columns to
        // the right, where later hovers must leave them whole.
        for (int i = 0; i < 20; ++i) words.push_back(ReachingWord(i % 4 == 1));
        s.Write(1, words, marked);
    } else {
        s.Write(1, 20, marked);
    }
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    // The stroke of cell 2 that wraps in 16 bits is drawn in cell 0.
    if (reaching) QCOMPARE(s.Grab().pixel(s.Cell(0) + QPoint(40, 150)), kBlack);
    for (int cell : path) {
        s.MouseTo(cell);
        QCOMPARE(s.Window().m_nHovered, cell);
        // Compared after each step of the path, so a leftover is reported at the move that caused
        // it, with its pixel and both colours.
        QCOMPARE(FirstDifference(s.OnScreen(), s.Grab()), QString());
    }
}

void TestCheckWindow::pageChangeClearsAHoverWithoutEntry() {
    CheckShell s;
    s.Write(1, 20);  // the second page has 4 cells
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    s.MoveTo(s.Cell(2) + QPoint(10, 100));
    QCOMPARE(s.Window().m_nHovered, 2);
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    QCOMPARE(s.Window().m_nHovered, 2);  // entry 18 is there
    // Cell 9 of page 1 would be entry 16 + 9 = 25, but the set ends at 19.
    s.MoveTo(s.Cell(9) + QPoint(10, 100));  // the empty part of the last page
    QCOMPARE(s.Window().m_nHovered, -1);
    s.MoveTo(s.Cell(3) + QPoint(10, 100));
    // The hover is kept as a cell, and the entry follows from the page: cell 3 is entry 16 + 3 =
    // 19 here and entry 3 once page 0 is back.
    QCOMPARE(s.Window().HoveredEntry(), 19);
    s.Window().PageList()->setCurrentIndex(0);
    emit s.Window().PageList()->activated(0);
    QCOMPARE(s.Window().HoveredEntry(), 3);
    // And back to a page without that cell.
    s.MoveTo(s.Cell(12) + QPoint(10, 100));
    QCOMPARE(s.Window().m_nHovered, 12);
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    // Cell 12 would be entry 28 here. Had the hover stayed, the keys and the popup menu would act
    // on an entry that does not exist.
    QCOMPARE(s.Window().m_nHovered, -1);
}

void TestCheckWindow::thePopupMenuOffersWhatTheEntryAllows() {
    CheckShell s;
    s.Write(1, 10, {3});
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    // Null, not an empty menu: a caller has to check before using it.
    QVERIFY(!s.Window().CreatePopupMenu());  // no cell hovered
    // Lists the items with + for enabled and - for disabled, so one comparison covers texts, order
    // and state.
    const auto enabled = [&](int cell) {
        s.MoveTo(s.Cell(cell) + QPoint(5, 50));
        std::unique_ptr<QMenu> menu(s.Window().CreatePopupMenu());
        QStringList items;
        for (QAction* a : menu->actions()) items << a->text() + (a->isEnabled() ? "+" : "-");
        return items;
    };
    // A deleted entry can be restored but not deleted again or modified; Add stays open in both
    // cases, since it does not change the entry itself.
    QCOMPARE(enabled(3), (QStringList{"删除-", "恢复+", "添加+", "修改-"}));
    QCOMPARE(enabled(2), (QStringList{"删除+", "恢复-", "添加+", "修改+"}));
}

void TestCheckWindow::rightClickOpensThePopupMenu() {
    CheckShell s;
    s.Write(1, 10);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    const QPoint at = s.Cell(1) + QPoint(40, 40);
    s.MoveTo(at);
    QStringList seen;
    // Has to be queued before the click: the press does not return until the menu is closed, so
    // the timer fires while it is open, reads the items and closes it.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) seen << a->text();
            menu->close();
        }
    });
    QTest::mousePress(&s.Window(), Qt::RightButton, {}, at);
    QCOMPARE(seen, (QStringList{"删除", "恢复", "添加", "修改"}));
}

void TestCheckWindow::doubleClickMakesTheEntryCurrent() {
    CheckShell s;
    s.Write(1, 20);
    QVERIFY(s.Open(1));
    // Records what the document tells its views, so that the kind of the last change can be
    // checked below.
    CChangeRecorder seen(s.doc);
    QVERIFY(s.ShowAt(kClient));
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    const QPoint at = s.Cell(1) + QPoint(40, 40);
    s.MoveTo(at);
    QTest::mouseDClick(&s.Window(), Qt::LeftButton, {}, at);
    // Cell 1 of page 1 is entry 16 + 1 = 17.
    QCOMPARE(s.doc.m_nCurrentIndex, 17);
    QCOMPARE(s.doc.m_currentEntry.idxNumber, 17);
    QCOMPARE(seen.changes.back(), DocChanges(kWordChanged | kPagesChanged));
    // The document itself moved to entry 17, so its own command for the next word continues with
    // 18.
    s.doc.OnCommand(ID_NEXT_WORD);  // navigation goes on from there
    QCOMPARE(s.doc.m_nCurrentIndex, 18);
    // Over the empty part of the page, a double-click does nothing.
    s.MoveTo(s.Cell(10) + QPoint(40, 40));
    QTest::mouseDClick(&s.Window(), Qt::LeftButton, {}, s.Cell(10) + QPoint(40, 40));
    QCOMPARE(s.doc.m_nCurrentIndex, 18);
}

void TestCheckWindow::aDoubleClickOnTheWordShownKeepsItsBoxes() {
    CheckShell s;
    s.Write(1, 10);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    QCOMPARE(s.doc.m_nCurrentIndex, 0);
    // One box over the area of the whole word, so there is state that a needless reload of the
    // word would lose.
    QCOMPARE(s.doc.DrawNextBox(0, 0, 460, 300), BoxDraw::Drawn);
    const BoxSnapshot boxes = s.doc.Boxes().Snapshot();
    // Its own cell: the boxes drawn on it stay.
    s.MoveTo(s.Cell(0) + QPoint(40, 40));
    QTest::mouseDClick(&s.Window(), Qt::LeftButton, {}, s.Cell(0) + QPoint(40, 40));
    QCOMPARE(s.doc.m_nCurrentIndex, 0);
    // Opening the word already shown must not load it again, because that would throw away the
    // boxes drawn so far.
    QVERIFY(s.doc.Boxes().Snapshot() == boxes);
    // Another one's: that word, without them.
    s.MoveTo(s.Cell(1) + QPoint(40, 40));
    QTest::mouseDClick(&s.Window(), Qt::LeftButton, {}, s.Cell(1) + QPoint(40, 40));
    QCOMPARE(s.doc.m_nCurrentIndex, 1);
    QCOMPARE(s.doc.Boxes().m_nBoxesDrawn, 0);
}

void TestCheckWindow::deletingTheWordShownKeepsItsBoxes() {
    CheckShell s;
    s.Write(1, 10);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    s.doc.OnCommand(ID_SEGMENTATION_STATE);
    QCOMPARE(s.doc.DrawNextBox(0, 0, 460, 300), BoxDraw::Drawn);
    const BoxSnapshot boxes = s.doc.Boxes().Snapshot();
    // The number serves as the menu position and picks the question to expect: 0 deletes, 1
    // restores.
    for (int item : {0, 1}) {  // deleted, then restored
        s.host.Expect(item == 0 ? "请注意！确定删除此数据？" : "请注意！确定恢复此数据？", MsgAnswer::Yes);
        s.MenuCommand(0, item);
        s.host.VerifyAndClear();
        QCOMPARE(s.doc.IsEntryDeleted(0), item == 0);
        QCOMPARE(s.doc.m_nCurrentIndex, 0);
        // Rewriting the index changes the entry's mark, not its ink, so the boxes on the word
        // shown must survive both directions.
        QVERIFY(s.doc.Boxes().Snapshot() == boxes);
    }
}

void TestCheckWindow::aSecondShowingKeepsThePage() {
    CheckShell s;
    s.Write(1, 40);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    // Closing hides the window and keeps the object, its page and its counts; showing it again
    // just makes it visible.
    s.Window().close();
    s.doc.ShowCheckWindow();
    QVERIFY(s.Window().isVisible());
    QCOMPARE(s.Window().m_nCurrentPage, 1);
    QCOMPARE(s.Window().m_nColumns, 4);  // not computed again
}

void TestCheckWindow::nextCollectionStartsAgainOnPageOne() {
    CheckShell s;
    s.Write(1, 60);
    // The second set is smaller and has other deletions, so a page or a count left over from the
    // first would be seen.
    s.Write(2, 5, {0, 1, 2});
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    QCOMPARE(s.Window().m_nCurrentPage, 2);
    QTest::mouseClick(s.Window().NextCollectionButton(), Qt::LeftButton);
    QCOMPARE(s.doc.GetCollection().IdxPath(), s.dir / "Set00002.IDX");
    // Page 2 does not exist in a set of 5, so the page has to go back to the first one.
    QCOMPARE(s.Window().m_nCurrentPage, 0);
    QCOMPARE(s.Window().EntryCountLabel()->text(), QStringLiteral("共5个单元"));
    QCOMPARE(s.Window().DeletedCountLabel()->text(), QStringLiteral("共3个删除的单元"));
    // And back; a step past the first collection fails and keeps the one loaded.
    QTest::mouseClick(s.Window().PreviousCollectionButton(), Qt::LeftButton);
    QCOMPARE(s.Window().EntryCountLabel()->text(), QStringLiteral("共60个单元"));
    s.host.Expect("打开上一套数据出错！");
    QTest::mouseClick(s.Window().PreviousCollectionButton(), Qt::LeftButton);
    // The failed step leaves the path and the counts of the set that was loaded.
    QCOMPARE(s.doc.GetCollection().IdxPath(), s.dir / "Set00001.IDX");
    QCOMPARE(s.Window().EntryCountLabel()->text(), QStringLiteral("共60个单元"));
}

// A complete set (every word with its boxes recorded) whose next collection
// is not there: the button says so, and the window, the word and its boxes,
// its segmentation and a Modify saved with boxes are as before.
void TestCheckWindow::aFailedSwitchLeavesACompleteSetAsItWas() {
    CheckShell s;
    std::vector<WordRecord> words;
    for (int i = 0; i < 20; ++i) words.push_back(CellWord(i % 2 ? "中国" : "我们"));
    const std::string index = s.dir / "TestWord.IDX";  // its next one would be Tes00001.IDX
    test::WriteCollection(test::BuildCollection(words), index, s.dir / "TestWord.DAT");
    // One block for all 20 words, with the numbers in the order id, top, bottom, left, right,
    // strokes. The right edge of box 0 is 125, which the test later moves to 135.
    const test::Bytes block = test::SgmWordBytes({{0, 80, 120, 15, 125, {0}}, {1, 55, 165, 195, 205, {1}}});
    std::vector<std::int32_t> offsets;
    test::Bytes sgm;
    for (int i = 0; i < 20; ++i) {
        // The offset is the size so far, so entry i starts at i times the block length.
        offsets.push_back(static_cast<std::int32_t>(sgm.size()));
        sgm.insert(sgm.end(), block.begin(), block.end());
    }
    test::WriteFile(s.dir / "TestWord.SDX", test::SdxBytes(offsets));
    test::WriteFile(s.dir / "TestWord.SGM", sgm);
    QVERIFY(s.doc.OpenIndexFileAt(index));
    QCOMPARE(s.doc.GetCollection().Segmentation(), SegmentationState::Complete);
    // Shown as the menu shows it, maximized as the switch shows it again: four by four.
    s.doc.ShowCheckWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&s.Window()));
    QCOMPARE(s.Window().m_nColumns * s.Window().m_nRows, 16);
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    s.MoveTo(s.Cell(1) + QPoint(40, 40));
    QTest::mouseDClick(&s.Window(), Qt::LeftButton, {}, s.Cell(1) + QPoint(40, 40));
    QCOMPARE(s.doc.m_nCurrentIndex, 17);
    s.doc.OnCommand(ID_SEGMENTATION_STATE);
    QVERIFY(s.doc.ShowsRecordedBoxes());
    // The recorded boxes are taken up first, so that an edge can be moved.
    QVERIFY(s.doc.TakeUpStoredBoxes());
    // An edit that is in memory alone: if the failed switch loaded the set again, the edge would
    // be back at 125.
    QVERIFY(s.doc.MoveBoxEdge(0, 135, 100));  // box 0's right edge, not recorded
    const BoxSnapshot boxes = s.doc.Boxes().Snapshot();
    QCOMPARE(boxes.boxes[0].rect.right, 135);
    // Caption and page are kept from before the switch, to be compared with what the window shows
    // after it.
    const QString caption = s.Window().windowTitle();
    const QImage page = s.Grab();

    s.host.Expect("打开下一套数据出错！");
    QTest::mouseClick(s.Window().NextCollectionButton(), Qt::LeftButton);
    s.host.VerifyAndClear();
    QVERIFY(s.Window().isVisible());
    QCOMPARE(s.Window().windowTitle(), caption);
    QCOMPARE(s.Window().m_nCurrentPage, 1);
    QCOMPARE(s.Window().PageList()->currentIndex(), 1);
    QCOMPARE(s.Window().EntryCountLabel()->text(), QStringLiteral("共20个单元"));
    QCOMPARE(FirstDifference(s.Grab(), page), QString());
    QCOMPARE(s.doc.GetCollection().IdxPath(), index);
    QCOMPARE(s.doc.GetCollection().Segmentation(), SegmentationState::Complete);
    QVERIFY(!s.doc.GetCollection().IsReadOnly());
    QVERIFY(s.doc.m_bSegmentationState);
    QCOMPARE(s.doc.m_nCurrentIndex, 17);
    QVERIFY(s.doc.ShowsEntry(17));
    QVERIFY(s.doc.Boxes().Snapshot() == boxes);

    // Modify from the popup menu: the entry handed over, new ink saved with its boxes.
    QList<QPair<int, int>> requested;
    // Collects the mode and entry of each request. The real dialog is not needed: the steps below
    // do what it would do.
    connect(&s.Window(), &CShowWordsWindow::sampleDialogRequested,
            [&](int mode, int e) { requested << qMakePair(mode, e); });
    s.host.Expect("请注意！确定修改此数据？", MsgAnswer::Yes);
    // Cell 1 of page 1 is entry 17, and item 3 is Modify.
    s.MenuCommand(1, 3);
    QCOMPARE(requested, (QList<QPair<int, int>>{{1, 17}}));
    // In a set with complete boxes a modified sample needs boxes as well, otherwise the set would
    // no longer be complete.
    QVERIFY(s.doc.GetCollection().BoxesForSample(SampleMode::Modify, 17).needed);
    test::FillWord(s.doc.m_newSample, {{{30, 90}, {110, 90}}, {{210, 70}, {210, 150}}});
    QVERIFY(s.doc.BeginSampleBoxes(test::Gbk("中国")));
    // The corners are given as left, top, right, bottom. This box takes in the first new stroke (x
    // 30 to 110 at y 90), the next one the second stroke (x 210, y 70 to 150).
    QCOMPARE(s.doc.DrawNextBox(20, 80, 120, 100), BoxDraw::Drawn);
    QCOMPARE(s.doc.DrawNextBox(200, 60, 220, 160), BoxDraw::Drawn);
    QVERIFY(s.doc.CheckBoxesForRecording());
    // Copied out before EndSampleBoxes, which closes the sample's boxes; the copy then goes to
    // SaveSample.
    const SgmWord sampleBoxes = s.doc.Boxes().ToBlock();
    s.doc.EndSampleBoxes();
    QVERIFY(!s.doc.SaveSample(SampleMode::Modify, 17, -1, test::Gbk("中国"), &sampleBoxes));
    QVERIFY(test::ReadFile(s.dir / "TestWord.SGM").size() > sgm.size());
    // Drawn from x 20 but kept at 30: the box is drawn in to the leftmost point of its stroke.
    QCOMPARE(s.doc.Boxes().m_pSegAreas[0].left, 30);  // the saved word, shown with its new boxes
}

void TestCheckWindow::deleteAndResumeThroughTheMenu() {
    CheckShell s;
    s.Write(1, 20);
    const test::Bytes before = test::ReadFile(s.dir / "Set00001.IDX");
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    s.host.Expect("请注意！确定删除此数据？", MsgAnswer::Yes);
    s.MenuCommand(2, 0);  // entry 18
    s.host.VerifyAndClear();
    const Message& asked = s.host.shown.back();
    QCOMPARE(asked.caption, std::string("注意！"));
    QVERIFY(asked.icon == MsgIcon::Question && asked.buttons == MsgButtons::YesNo);
    test::Bytes deleted = before;
    // Entry 18's first byte is at 4 + 13 * 18 = 238. The whole file is compared, so no other byte
    // may have changed.
    deleted[4 + 13 * 18] |= 1;
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX"), deleted);
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX.bak"), before);
    QCOMPARE(s.Window().m_nCurrentPage, 1);  // counted again, on the page it showed
    QCOMPARE(s.Window().PageList()->currentIndex(), 1);
    QCOMPARE(s.Window().DeletedCountLabel()->text(), QStringLiteral("共1个删除的单元"));

    s.host.Expect("请注意！确定恢复此数据？", MsgAnswer::Yes);
    s.MenuCommand(2, 1);
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX"), before);
    // The backup goes one step back: it now holds the file with the deletion, not the first state
    // of the set.
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX.bak"), deleted);
    QCOMPARE(s.Window().DeletedCountLabel()->text(), QStringLiteral("共0个删除的单元"));
}

void TestCheckWindow::answeringNoChangesNothing() {
    CheckShell s;
    s.Write(1, 20);
    const test::Bytes before = test::ReadFile(s.dir / "Set00001.IDX");
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    QTest::mouseClick(s.Window().NextPageButton(), Qt::LeftButton);
    s.host.Expect("请注意！确定删除此数据？", MsgAnswer::No);
    s.MenuCommand(0, 0);
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX"), before);
    // No backup either, so the file was not rewritten with equal content but left alone.
    QVERIFY(!std::filesystem::exists(s.dir / "Set00001.IDX.bak"));
    QVERIFY(!s.doc.IsEntryDeleted(16));
    QCOMPARE(s.Window().m_nCurrentPage, 1);  // the window as it was
}

void TestCheckWindow::aFailedRewriteSaysSoTwiceAndKeepsTheFile() {
    CheckShell s;
    s.Write(1, 20);
    const test::Bytes before = test::ReadFile(s.dir / "Set00001.IDX");
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    std::filesystem::create_directory(s.dir / "Set00001.IDX.bak");  // the backup cannot be put there
    // With a file inside, the folder in the backup's place cannot simply be removed as an empty
    // one or replaced.
    test::WriteFile(s.dir / "Set00001.IDX.bak/keep", {1});
    s.host.Expect("请注意！确定删除此数据？", MsgAnswer::Yes);
    const std::string reason = "IDX文件刷新出错！IDX文件保持原样，这次的修改没有保存。\n“" +
                               (s.dir / "Set00001.IDX.bak") + "”不是普通文件（而是文件夹、管道或设备）。";
    // The order matters: first the document's reason, then the window's own short message. The
    // captions checked below tell the two apart.
    s.host.Expect(reason);
    s.host.Expect("删除数据出错！");
    s.MenuCommand(4, 0);
    s.host.VerifyAndClear();
    QCOMPARE(s.host.shown[s.host.shown.size() - 2].caption, std::string(kAppName));
    QCOMPARE(s.host.shown.back().caption, std::string("提示！"));
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX"), before);
    // The mark in memory has to agree with the file again; otherwise the cell would show a
    // deletion that was not saved.
    QVERIFY(!s.doc.IsEntryDeleted(4));
    QCOMPARE(s.Window().DeletedCountLabel()->text(), QStringLiteral("共0个删除的单元"));
}

void TestCheckWindow::closeHidesAndTheDocumentKnows() {
    CheckShell s;
    s.Write(1, 3);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    // Escape closes by hiding; the window object is still there for the checks that follow.
    QTest::keyClick(&s.Window(), Qt::Key_Escape);
    QVERIFY(!s.Window().isVisible());
    QVERIFY(!s.doc.m_bCheckWindowShown);
    // Opening another set hides it too, after it was shown again.
    s.doc.ShowCheckWindow();
    QVERIFY(s.Window().isVisible());
    s.Write(2, 2);
    s.host.ExpectChoice(s.dir / "Set00002.IDX");
    s.doc.OnCommand(ID_OPEN_IDX);
    QVERIFY(!s.Window().isVisible());
    // The counts belonged to the former set, so the window is no longer ready and has to be
    // counted again when it is next shown.
    QVERIFY(!s.doc.m_bCheckWindowReady);
}

void TestCheckWindow::addAndModifyAskThenHandTheEntryOver() {
    CheckShell s;
    s.Write(1, 20, {6});
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    CChangeRecorder seen(s.doc);
    QList<QPair<int, int>> requested;
    connect(&s.Window(), &CShowWordsWindow::sampleDialogRequested,
            [&](int mode, int e) { requested << qMakePair(mode, e); });
    // A No must stop before the signal, so the list is checked while it is still empty.
    s.host.Expect("请注意！确定在此增加数据？", MsgAnswer::No);
    s.MenuCommand(5, 2);
    QVERIFY(requested.isEmpty());
    s.host.Expect("请注意！确定在此增加数据？", MsgAnswer::Yes);
    s.MenuCommand(5, 2);
    s.host.Expect("请注意！确定修改此数据？", MsgAnswer::Yes);
    s.MenuCommand(7, 3);
    // Pairs of mode and entry: 2 is Add and 1 is Modify. The refused first request is not among
    // them.
    QCOMPARE(requested, (QList<QPair<int, int>>{{2, 5}, {1, 7}}));
    QCOMPARE(s.doc.m_nCurrentIndex, 7);  // the entry became the current word
    QCOMPARE(s.doc.m_currentEntry.idxNumber, 7);
    // The current word changes quietly: the request alone tells the receiver, and the views behind
    // get no update.
    QCOMPARE(seen.updatesAll + seen.updatesAllButDynamic, 0);  // without an update of the views
    // A deleted entry offers no Modify.
    s.MoveTo(s.Cell(6) + QPoint(40, 40));
    std::unique_ptr<QMenu> menu(s.Window().CreatePopupMenu());
    QVERIFY(menu->actions()[2]->isEnabled() && !menu->actions()[3]->isEnabled());
}

void TestCheckWindow::aSavedSampleShowsAtOnce() {
    CheckShell s;
    s.Write(1, 20);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    // One stroke from x 10 to 300 at y 150, unlike the strokes of the other words, so its pixel
    // shows that the cell holds the new sample.
    test::FillWord(s.doc.m_newSample, {{{10, 150}, {300, 150}}}, {{0, 0}, {1, 20}});
    QVERIFY(!s.doc.SaveSample(SampleMode::Add, 1, 4321, test::Gbk("新")));
    s.doc.ShowCheckWindow();  // as the dialog does after a save
    QCOMPARE(s.Window().EntryCountLabel()->text(), QStringLiteral("共21个单元"));
    const QImage img = s.Grab();
    // The new entry stands in cell 1 under the number it was saved with, 4321, which differs from
    // its position.
    QVERIFY(HasTextAt(img, QStringLiteral("编号:4321"), kBlack, s.Cell(1) + QPoint(50, 0)));
    QCOMPARE(img.pixel(s.Cell(1) + QPoint(150, 150)), kBlack);  // its stroke
}

void TestCheckWindow::theCaptionNamesTheCollection() {
    CheckShell s;
    // Before a set is opened the caption has no file name.
    QCOMPARE(s.Window().windowTitle(), QStringLiteral("查看检查窗体"));
    s.Write(1, 3);
    QVERIFY(s.Open(1));
    QCOMPARE(s.Window().windowTitle(), QStringLiteral("查看检查窗体 - Set00001.IDX"));
    s.Write(2, 3);
    QVERIFY(s.Open(2));
    QCOMPARE(s.Window().windowTitle(), QStringLiteral("查看检查窗体 - Set00002.IDX"));
}

void TestCheckWindow::aResizeLaysTheGridOutAgain() {
    CheckShell s;
    s.Write(1, 20);
    QVERIFY(s.Open(1));
    // 930 / 460 gives 2 columns and 460 leaves room for 2 rows of 220: 4 cells a page, 5 pages for
    // 20 entries.
    QVERIFY(s.ShowAt(QSize(930, 460)));  // 2 x 2: five pages
    QCOMPARE(s.Window().m_nPageCount, 5);
    s.Window().PageList()->setCurrentIndex(3);
    // Called directly, since setting the list's index from code does not count as a choice by the
    // user.
    s.Window().OnPageSelected(3);
    s.Window().resize(1400, 700);  // 3 x 3: three pages, page 4 no longer there
    QCOMPARE(s.Window().m_nColumns, 3);
    QCOMPARE(s.Window().m_nRows, 3);
    QCOMPARE(s.Window().m_nPageCount, 3);
    // Page index 3 is past the end of three pages, so the window moves to the last one, index 2.
    QCOMPARE(s.Window().m_nCurrentPage, 2);  // the last one
    QCOMPARE(s.Window().PageCountLabel()->text(), QStringLiteral("共3页"));
    s.Window().resize(930, 460);
    QCOMPARE(s.Window().m_nPageCount, 5);
    // The page from before the first resize is not remembered: the window stays on the page it
    // showed last.
    QCOMPARE(s.Window().m_nCurrentPage, 2);  // the page it showed
}

void TestCheckWindow::keysActOnTheHoveredOrTheLastClickedCell() {
    CheckShell s;
    s.Write(1, 20);
    const test::Bytes before = test::ReadFile(s.dir / "Set00001.IDX");
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    s.MoveTo(s.Cell(6) + QPoint(40, 40));
    s.host.Expect("请注意！确定删除此数据？", MsgAnswer::Yes);
    QTest::keyClick(&s.Window(), Qt::Key_Delete);
    s.host.VerifyAndClear();
    QVERIFY(s.doc.IsEntryDeleted(6));
    // Clicked, then the mouse left the grid: the keys still act on that cell.
    QTest::mouseClick(&s.Window(), Qt::LeftButton, {}, s.Cell(6) + QPoint(40, 40));
    // Above the top margin, so the hover is gone and the keys have just the clicked cell to go by.
    s.MoveTo(QPoint(5, 2));
    QCOMPARE(s.Window().m_nHovered, -1);
    s.host.Expect("请注意！确定恢复此数据？", MsgAnswer::Yes);
    QTest::keyClick(&s.Window(), Qt::Key_Delete, Qt::ShiftModifier);
    s.host.VerifyAndClear();
    QVERIFY(!s.doc.IsEntryDeleted(6));
    // Deleting and restoring give back the same bytes, so just the mark was touched.
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX"), before);
    // As the popup offers them: no restore for an entry that is not deleted, and No changes nothing.
    QTest::keyClick(&s.Window(), Qt::Key_Delete, Qt::ShiftModifier);
    s.host.Expect("请注意！确定删除此数据？", MsgAnswer::No);
    QTest::keyClick(&s.Window(), Qt::Key_Delete);
    s.host.VerifyAndClear();
    QCOMPARE(test::ReadFile(s.dir / "Set00001.IDX"), before);
}

void TestCheckWindow::arrowKeysMoveTheCellAndTheMenuKeyOpensItsPopup() {
    CheckShell s;
    s.Write(1, 10, {5});
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));  // 4 columns
    // The click gives the arrows their starting cell: Right leads from 0 to 1, Down adds the 4
    // columns and leads to 5.
    QTest::mouseClick(&s.Window(), Qt::LeftButton, {}, s.Cell(0) + QPoint(40, 40));
    QTest::keyClick(&s.Window(), Qt::Key_Right);
    QTest::keyClick(&s.Window(), Qt::Key_Down);
    QCOMPARE(s.Window().m_nHovered, 5);
    QCOMPARE(s.Window().HoveredEntry(), 5);
    QTest::keyClick(&s.Window(), Qt::Key_Down);  // 9 is on the page
    QTest::keyClick(&s.Window(), Qt::Key_Down);  // 13 is not: it stays
    QCOMPARE(s.Window().m_nHovered, 9);
    QTest::keyClick(&s.Window(), Qt::Key_Up);
    QStringList seen;
    // Queued before the key, which opens the menu and does not return until this closes it.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) seen << a->text() + (a->isEnabled() ? "+" : "-");
            menu->close();
        }
    });
    QTest::keyClick(&s.Window(), Qt::Key_Menu);
    QCOMPARE(seen, (QStringList{"删除-", "恢复+", "添加+", "修改-"}));  // entry 5 is deleted
    // Emptied, so that the second opening is judged by its own items.
    seen.clear();
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen << menu->actions()[0]->text();
            menu->close();
        }
    });
    QTest::keyClick(&s.Window(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(seen, QStringList{"删除"});
}

void TestCheckWindow::afterADoubleClickTheMainWindowHasTheKeyboard() {
    CheckShell s;
    QWidget main;
    main.resize(300, 200);
    main.show();
    // The window needs to know the main window to hand the keyboard over after a double-click.
    s.Window().SetMainWindow(&main);
    s.Write(1, 10);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    s.Window().activateWindow();
    // The check window must really be active first; otherwise the wait for the main window below
    // could succeed without a hand-over.
    QVERIFY(QTest::qWaitForWindowActive(&s.Window()));
    const QPoint at = s.Cell(2) + QPoint(40, 40);
    s.MoveTo(at);
    QTest::mouseDClick(&s.Window(), Qt::LeftButton, {}, at);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(s.doc.m_nCurrentIndex, 2);
}

void TestCheckWindow::anEmptyCollectionOffersItsFirstSample() {
    CheckShell s;
    s.Write(1, 0);
    QVERIFY(s.Open(1));
    QVERIFY(s.ShowAt(kClient));
    // No cell is hovered, and yet there is a menu: in a set without entries it is the way to the
    // first sample. A set with entries gives null in this state.
    std::unique_ptr<QMenu> menu(s.Window().CreatePopupMenu());
    QVERIFY(menu);
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text() + (a->isEnabled() ? "+" : "-");
    QCOMPARE(items, (QStringList{"删除-", "恢复-", "添加+", "修改-"}));
    QList<QPair<int, int>> requested;
    QObject::connect(&s.Window(), &CShowWordsWindow::sampleDialogRequested,
                     [&](int mode, int entry) { requested.append({mode, entry}); });
    s.host.Expect("请注意！确定在此增加数据？", MsgAnswer::Yes);
    menu->actions()[2]->trigger();
    s.host.VerifyAndClear();
    // Position 0, since there is no entry to add at.
    QCOMPARE(requested, (QList<QPair<int, int>>{{int(SampleMode::Add), 0}}));
    // Written as the dialog writes it: the collection's first entry.
    test::FillWord(s.doc.m_newSample, {{{10, 150}, {300, 150}}});
    QVERIFY(!s.doc.SaveSample(SampleMode::Add, 0, 7, test::Gbk("新")));
    // The count is right without showing the window again: saving the sample has updated it.
    QCOMPARE(s.Window().EntryCountLabel()->text(), QStringLiteral("共1个单元"));
    QCOMPARE(s.doc.GetCollection().EntryCount(), 1);
}

// The offscreen screen is 1900 x 1000, so that the maximized window has 4 x 4 cells.
int main(int argc, char** argv) { return virko::uitest::RunOnScreen<TestCheckWindow>(argc, argv, 1900, 1000); }
#include "test_check_window.moc"
