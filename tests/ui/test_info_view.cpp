// The information view: the point list of the highlighted stroke, checked by
// the texts at their places and by colour.

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QtTest>

#include <memory>

#include "CScriptedUi.h"
#include "WordViewTestSupport.h"
#include "document/CReadQTMData_V02Doc.h"
#include "views/CHighlightSource.h"
#include "views/CInfoView.h"

using namespace virko;
using namespace virko::uitest;

namespace {




// Strokes right of every list column (which end before x = 1050), so that
// the texts can be compared exactly.
QPoint PointOf(int s, int j) { return QPoint(1100 + 2 * j, 30 + 60 * s + (j % 3)); }

// Strokes of the given sizes, each point at PointOf.
void SetStrokeSizes(CurrentWord& w, const QList<int>& sizes, const Marks& marks) {
    // Strokes are stacked 60 pixels apart and their points advance by 2 pixels, so sizes {5, 4}
    // put stroke 0 at y 30 to 32 and stroke 1 at y 90 to 92. A size of 0 adds an empty polygon.
    QList<QPolygon> strokes;
    for (int s = 0; s < sizes.size(); ++s) {
        QPolygon poly;
        for (int j = 0; j < sizes[s]; ++j) poly << PointOf(s, j);
        strokes << poly;
    }
    // The marks are handed on as they are, so their first number counts points over the whole
    // word, not within a stroke.
    SetWord(w, strokes, marks);
}


}  // namespace

// Qt Test calls init() before and cleanup() after each data row, so the view, document and
// scripted UI are new each time; m_highlight alone lives on from row to row.
class TestInfoView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyCaption_data();
    void onlyCaption();
    void wholeWord();
    void pointList_data();
    void pointList();
    void columns_data();
    void columns();
    void wideCoordinates();
    void aTallFontIsMadeToFitTheLines_data();
    void aTallFontIsMadeToFitTheLines();

private:
    // grab() paints the widget synchronously, so a test may change the document and take the
    // picture at once. RGB32 gives the colour counts one fixed pixel format.
    QImage Grab() { return m_pView->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // What the pane writes its texts in.
    QFont Font() const { return m_pView->ListFont(); }

    // The document refers to the UI and the view to the document, so they are made in this order
    // and released in reverse.
    std::unique_ptr<CScriptedUi> m_pUi;
    std::unique_ptr<CReadQTMData_V02Doc> m_pDoc;
    std::unique_ptr<CInfoView> m_pView;
    CFixedHighlight m_highlight;
};

void TestInfoView::init() {
    m_pUi = std::make_unique<CScriptedUi>();
    // A failure reported through this callback is recorded against the running test, with this
    // file and line as its place.
    m_pUi->fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
    m_pDoc = std::make_unique<CReadQTMData_V02Doc>(*m_pUi);
    m_pView = std::make_unique<CInfoView>(*m_pDoc);
    m_pView->SetHighlightSource(&m_highlight);
    // The highlight source is not rebuilt between tests, so the selection left by the previous one
    // must be taken back here.
    m_highlight.selection = -1;
    m_pView->resize(1550, 500);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
}

void TestInfoView::cleanup() {
    // The view also holds the address of m_highlight, which outlives it because the view goes
    // here.
    m_pView.reset();
    m_pDoc.reset();
    m_pUi.reset();
}

// Each row breaks a single condition for the list and leaves the others met.
void TestInfoView::onlyCaption_data() {
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<int>("selection");
    QTest::addColumn<bool>("withSource");
    QTest::newRow("highlight off") << false << 1 << true;
    QTest::newRow("nothing selected") << true << -1 << true;
    QTest::newRow("no highlight source") << true << 1 << false;
    // The word has two strokes, so 1 and 2 name strokes and 3 is the first number past them.
    QTest::newRow("selection past the strokes") << true << 3 << true;
}

void TestInfoView::onlyCaption() {
    QFETCH(bool, highlight);
    QFETCH(int, selection);
    QFETCH(bool, withSource);
    SetStrokeSizes(m_pDoc->m_currentWord, {5, 4}, {{0, 50}});
    m_pDoc->m_bHighlight = highlight;
    m_highlight.selection = selection;
    if (!withSource) m_pView->SetHighlightSource(nullptr);
    const QImage img = Grab();
    // The caption drawn alone gives the pixel count to compare with. Equal counts, with the
    // caption found in its place, mean that nothing else was painted.
    const QImage caption = TextImage(QStringLiteral("This is InfoView!"), kBlack, Font());
    QVERIFY(HasTextAt(img, QStringLiteral("This is InfoView!"), kBlack, QPoint(0, 0), Font()));
    QCOMPARE(CountNotWhite(img, img.rect()), CountNotWhite(caption, caption.rect()));
}

void TestInfoView::wholeWord() {
    // From an empty word the fields are filled by hand, because PointOf cannot give these
    // coordinates.
    SetStrokeSizes(m_pDoc->m_currentWord, {}, {});
    CurrentWord& w = m_pDoc->m_currentWord;
    w.strokeCount = 2;
    // The word's count has to match the sum over its strokes, 2 + 2.
    w.pointCount = 4;
    w.strokes[0].pointCount = 2;
    w.strokes[0].points[0] = {100, 200};
    w.strokes[0].points[1] = {300, 200};
    w.strokes[1].pointCount = 2;
    w.strokes[1].points[0] = {400, 100};
    w.strokes[1].points[1] = {400, 300};
    m_pDoc->m_bHighlight = true;
    // Selection 0 stands for the whole word; strokes count from 1.
    m_highlight.selection = 0;
    const QImage img = Grab();
    QVERIFY(HasTextAt(img, QStringLiteral("This is InfoView!"), kBlack, QPoint(0, 0), Font()));
    // Both strokes green and two pixels wide; no list.
    QCOMPARE(CountColour(img, QRect(200, 190, 1, 20), kGreen), 2);
    // The second stroke runs down x = 400, so a strip one pixel high across it holds just the
    // pen's width.
    QCOMPARE(CountColour(img, QRect(390, 200, 20, 1), kGreen), 2);
    // List lines would be black or red, so below the caption every inked pixel must be green.
    QCOMPARE(CountNotWhite(img, QRect(0, 15, img.width(), img.height() - 15)),
             CountColour(img, QRect(0, 15, img.width(), img.height() - 15), kGreen));
}

void TestInfoView::pointList_data() {
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<int>("selection");
    // Unlike the marks, these points count from the start of the selected stroke.
    QTest::addColumn<Marks>("redLines");  // point of the stroke, delay shown

    QTest::newRow("stroke 1, first mark at point 0")
        << QList<int>{5, 4} << Marks{{0, 120}} << 1 << Marks{{0, 120}};
    // Stroke 2 holds the word's points 40 to 45, so marks 43 and 44 become its points 3 and 4;
    // mark 5 belongs to stroke 1.
    QTest::newRow("stroke 2 counts on from stroke 1")
        << QList<int>{40, 6} << Marks{{5, 10}, {43, 77}, {44, 78}} << 2 << Marks{{3, 77}, {4, 78}};
    QTest::newRow("marks of later strokes stay out")
        << QList<int>{5, 4} << Marks{{2, 9}, {6, 33}} << 1 << Marks{{2, 9}};
    // The last delay is above the signed 32 bit range; the expected line is formed through int and
    // reads -294967296.
    QTest::newRow("marked points in between")
        << QList<int>{8} << Marks{{1, 5}, {4, 6}, {7, 4000000000u}} << 1 << Marks{{1, 5}, {4, 6}, {7, 4000000000u}};
    // Stroke 2 holds points 3 to 8. Mark 4 is its point 1; marks 3 and 5 would be points 0 and 2,
    // yet both lines are expected black.
    QTest::newRow("after a mark out of order no more")
        << QList<int>{3, 6} << Marks{{4, 5}, {3, 6}, {5, 7}} << 2 << Marks{{1, 5}};
    QTest::newRow("stroke without marks") << QList<int>{3, 6} << Marks{{0, 5}} << 2 << Marks{};
}

void TestInfoView::pointList() {
    QFETCH(QList<int>, sizes);
    QFETCH(Marks, marks);
    QFETCH(int, selection);
    QFETCH(Marks, redLines);
    SetStrokeSizes(m_pDoc->m_currentWord, sizes, marks);
    m_pDoc->m_bHighlight = true;
    m_highlight.selection = selection;
    const QImage img = Grab();

    const int n = sizes[selection - 1];
    QVERIFY(HasTextAt(img, QString::asprintf("The Total Point Num of this line is %03i! Format:(X;Y)", n), kBlack,
                      QPoint(0, 0), Font()));
    QMap<int, quint32> red;
    for (const auto& [p, delay] : redLines) red[p] = delay;
    for (int p = 0; p < n; ++p) {
        const QPoint pt = PointOf(selection - 1, p);
        // Numbers are padded to at least three digits: point 3 of stroke 2 gives 003:(1106;090).
        const QString line = QString::asprintf("%03i:(%03i;%03i)", p, pt.x(), pt.y());
        const QPoint at = CInfoView::PointLinePosition(p);
        if (red.contains(p))
            QVERIFY2(HasTextAt(img, line + QString::asprintf(" %d", int(red[p])), kRed, at, Font()), qPrintable(line));
        else
            QVERIFY2(HasTextAt(img, line, kBlack, at, Font()), qPrintable(line));
    }
    // The stroke as a green polyline, the other strokes not at all.
    for (int s = 0; s < sizes.size(); ++s) {
        // The band covers y 20 to 39 of the stroke's row and starts right of the list columns, so
        // it sees strokes and no text.
        const QRect area(1090, 20 + 60 * s, 440, 20);
        // A lower bound: n - 1 segments, each 2 pixels across and 2 thick, so 5 points need at
        // least 16 green pixels. Slopes and line ends may add more.
        if (s == selection - 1)
            QVERIFY(CountColour(img, area, kGreen) >= 2 * (2 * (n - 1)));
        else
            QCOMPARE(CountNotWhite(img, area), 0);
    }
}

void TestInfoView::columns_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("columns");
    QTest::newRow("31 points: one column") << 31 << 1;
    QTest::newRow("62 points: two columns") << 62 << 2;
    // 200 = 6 * 31 + 14, so the seventh column holds 14 lines.
    QTest::newRow("200 points: seven columns") << 200 << 7;
}

void TestInfoView::columns() {
    QFETCH(int, points);
    QFETCH(int, columns);
    SetStrokeSizes(m_pDoc->m_currentWord, {points}, {});
    m_pDoc->m_bHighlight = true;
    m_highlight.selection = 1;
    const QImage img = Grab();
    const int lineHeight = QFontMetrics(Font()).height();
    // A taller line would reach into the next one and give the gap rectangles below a negative
    // height.
    QVERIFY(lineHeight <= 15);
    for (int c = 0; c < 7; ++c) {
        // Lines left for column c, cut to 0 to 31: with 62 points, column 1 gets 31 and column 2
        // gets 0.
        const int lines = std::clamp(points - 31 * c, 0, 31);
        for (int row = 0; row < 31; ++row) {
            // Lines 15 pixels apart from y = 15; nothing between them.
            const QRect line(150 * c, 15 * (row + 1), 150, lineHeight);
            QCOMPARE(CountNotWhite(img, line) > 0, row < lines);
            QCOMPARE(CountNotWhite(img, QRect(150 * c, 15 * (row + 1) + lineHeight, 150, 15 - lineHeight)), 0);
        }
        QCOMPARE(CountNotWhite(img, QRect(150 * c, 480, 150, 20)), 0);
    }
    // Unused columns stay blank up to x = 1050; with seven columns the rectangle has no width.
    QCOMPARE(CountNotWhite(img, QRect(150 * columns, 15, 1050 - 150 * columns, 485)), 0);
    QCOMPARE(CInfoView::PointLinePosition(30), QPoint(0, 465));
    QCOMPARE(CInfoView::PointLinePosition(31), QPoint(150, 15));
    // 199 = 6 * 31 + 13, so x = 6 * 150 and y = 15 * (13 + 1).
    QCOMPARE(CInfoView::PointLinePosition(199), QPoint(900, 210));
}

void TestInfoView::wideCoordinates() {
    // Coordinates past 999 widen the line; the stroke lies far off the pane.
    SetStrokeSizes(m_pDoc->m_currentWord, {}, {});
    CurrentWord& w = m_pDoc->m_currentWord;
    w.strokeCount = 1;
    w.pointCount = 2;
    w.strokes[0].pointCount = 2;
    // 56789 and 65535 exceed the signed 16 bit range and must still be listed as positive numbers.
    w.strokes[0].points[0] = {1234, 56789};
    w.strokes[0].points[1] = {65535, 7};
    w.markCount = 1;
    // The mark arrays run in parallel: entry 0 ties point 1 to its delay of 2500, which turns that
    // line red.
    w.markPointIndex[0] = 1;
    w.markDelayMs[0] = 2500;
    m_pDoc->m_bHighlight = true;
    m_highlight.selection = 1;
    const QImage img = Grab();
    QVERIFY(HasTextAt(img, QStringLiteral("000:(1234;56789)"), kBlack, QPoint(0, 15), Font()));
    QVERIFY(HasTextAt(img, QStringLiteral("001:(65535;007) 2500"), kRed, QPoint(0, 30), Font()));
}

void TestInfoView::aTallFontIsMadeToFitTheLines_data() {
    QTest::addColumn<int>("pixelSize");
    // 0 leaves the font's size alone.
    QTest::newRow("the application's font") << 0;
    QTest::newRow("16 pixels") << 16;
    QTest::newRow("30 pixels") << 30;
}

void TestInfoView::aTallFontIsMadeToFitTheLines() {
    QFETCH(int, pixelSize);
    QFont f = QApplication::font();
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    m_pView->setFont(f);
    QVERIFY(QFontMetrics(Font()).height() <= 15);
    if (QFontMetrics(f).height() <= 15) QCOMPARE(Font(), f);  // one that fits is kept
    // Every line whole at its place, none painted over by the next.
    SetStrokeSizes(m_pDoc->m_currentWord, {4}, {});
    m_pDoc->m_bHighlight = true;
    m_highlight.selection = 1;
    const QImage img = Grab();
    QVERIFY(HasTextAt(img, QStringLiteral("The Total Point Num of this line is 004! Format:(X;Y)"), kBlack, QPoint(0, 0),
                      Font()));
    // Lines are painted 15 pixels apart, so a font too tall would have its descenders damaged by
    // the following line.
    for (int p = 0; p < 4; ++p) {
        const QPoint pt = PointOf(0, p);
        const QString line = QString::asprintf("%03i:(%03i;%03i)", p, pt.x(), pt.y());
        QVERIFY2(HasTextAt(img, line, kBlack, CInfoView::PointLinePosition(p), Font()), qPrintable(line));
    }
}

QTEST_MAIN(TestInfoView)
#include "test_info_view.moc"
