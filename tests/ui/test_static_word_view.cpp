// The static word view, checked by the pixels it paints.

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QtTest>

#include <memory>

#include "CScriptedUi.h"
#include "WordViewTestSupport.h"
#include "CollectionBuilder.h"
#include "document/CReadQTMData_V02Doc.h"
#include "views/CHighlightSource.h"
#include "views/CStaticWordView.h"

using namespace virko;
using namespace virko::uitest;

namespace {

// Marks the characters drawn below boxes and the next character at the origin.
const QRgb kBoxChar = qRgb(50, 50, 250);
const QRgb kBand = qRgb(0, 140, 138);
const QRgb kBandText = qRgb(220, 40, 40);


// A word with its text.
void SetWord(CurrentWord& w, const QList<QPolygon>& strokes, const std::string& utf8) {
    // The qualifier is needed: inside this namespace, ordinary lookup of SetWord stops at the
    // three-argument version.
    uitest::SetWord(w, strokes);
    SetContent(w, utf8);
}

// Pixels of `c` blended over white with at least half coverage (text is antialiased).
int CountTint(const QImage& img, const QRect& area, QRgb c) {
    int n = 0;
    // Clipping keeps pixel() within the image. QRect's bottom and right are inclusive, hence the
    // <= in the loops, and an area wholly outside leaves the count at 0.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            // How far a channel has moved from white (0) towards the colour (1). A colour channel
            // of 255 would divide by zero and says nothing about coverage, so it gives -1.
            const auto cov = [](int px, int cc) { return cc == 255 ? -1.0 : (255.0 - px) / (255.0 - cc); };
            double a = -1;
            bool ok = true;
            // All channels must agree on one coverage. For kBandText (220, 40, 40), a pixel (237,
            // 147, 147) gives 18/35 = 0.514 for red and 108/215 = 0.502 for green and blue; they
            // agree and reach 0.5, so it counts. Black gives 7.29 against 1.19 and does not.
            for (auto [px, cc] : {std::pair{qRed(p), qRed(c)}, {qGreen(p), qGreen(c)}, {qBlue(p), qBlue(c)}}) {
                if (cc == 255) {
                    // Blending this channel over white leaves it at white, so it is checked
                    // against near-white and takes no part in the coverage.
                    ok = ok && px >= 250;
                    continue;
                }
                const double ca = cov(px, cc);
                // The first usable channel sets the coverage that the later ones are compared
                // with.
                if (a < 0) a = ca;
                // The tolerance absorbs rounding to whole channel values: with red at 220, one
                // step is already 1/35, about 0.03.
                ok = ok && std::abs(ca - a) < 0.08;
            }
            // If all three channels of the colour are 255, a stays at -1 and nothing is counted.
            if (ok && a >= 0.5) ++n;
        }
    return n;
}


}  // namespace

// Fixture for the pixel tests. QtTest uses one object for the whole run and calls init() and
// cleanup() around each data row, so the document and view are new each time while m_dir and
// m_highlight carry over. A test puts state straight into the document or view, grabs the pane and
// compares pixels.
class TestStaticWordView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void strokePixels_data();
    void strokePixels();
    void captionAndContent();
    void highlight_data();
    void highlight();
    void boxes_data();
    void boxes();
    void boxCountPastTheBoxesIsHarmless();
    void loadedBoxes();
    void rubberBand_data();
    void rubberBand();
    void hugeBoxEdgesAreHarmless();
    void updateRepaints();
    void aRepaintShowsEveryChange_data();
    void aRepaintShowsEveryChange();

private:
    // grab() paints the widget at once, without waiting for the event loop. RGB32 makes pixel()
    // return opaque values, so they compare equal to qRgb() constants.
    QImage Grab() { return m_pView->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The first n of three boxes drawn as the mouse draws them; their rectangles.
    QList<QRect> DrawBoxes(int n) {
        // The corners are inclusive, so the first box is 60 by 60 pixels. The three lie apart so
        // that the pixels of one can be counted without another's.
        const QList<QRect> rects{QRect(QPoint(20, 40), QPoint(79, 99)), QRect(QPoint(120, 40), QPoint(169, 89)),
                                 QRect(QPoint(220, 150), QPoint(299, 219))};
        for (int k = 0; k < n; ++k) {
            const QRect r = rects[k];
            // DrawNextBox takes right and bottom one past the last pixel: the first box is passed
            // as 20, 40, 80, 100. QVERIFY returns without a value and cannot be used in a function
            // that returns a list, hence qFatal.
            if (m_pDoc->DrawNextBox(r.left(), r.top(), r.right() + 1, r.bottom() + 1) != BoxDraw::Drawn)
                qFatal("box %d not drawn", k);
        }
        // All three rectangles come back whatever n is, so a caller can also check that the boxes
        // not drawn left no ink.
        return rects;
    }
    // Opens a complete set whose first word is `word`, with `boxes` stored for it.
    bool OpenComplete(const WordRecord& word, const std::vector<test::SgmBox>& boxes) {
        // All four files must be in place before the index is opened. They overwrite those of an
        // earlier test, since the directory is shared by the whole run.
        test::WriteCollection(test::BuildCollection({word}), m_dir / "Word.IDX", m_dir / "Word.DAT");
        test::WriteFile(m_dir / "Word.SGM", test::SgmWordBytes(boxes));
        test::WriteFile(m_dir / "Word.SDX", test::SdxBytes(std::vector<std::int32_t>(8888, 0)));
        return m_pDoc->OpenIndexFileAt(m_dir / "Word.IDX");
    }

    test::TempDir m_dir;

    // The document is built on the UI and the view on the document, so this order makes the view
    // go first on destruction and the UI last.
    std::unique_ptr<CScriptedUi> m_pUi;
    std::unique_ptr<CReadQTMData_V02Doc> m_pDoc;
    std::unique_ptr<CStaticWordView> m_pView;
    CFixedHighlight m_highlight;
};

// Builds UI, document and view in that order, since each is passed to the next one's constructor.
void TestStaticWordView::init() {
    m_pUi = std::make_unique<CScriptedUi>();
    // Records a failure of the running test without leaving the function that caused it. The
    // reported line is this one, not the statement that triggered the call.
    m_pUi->fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
    m_pDoc = std::make_unique<CReadQTMData_V02Doc>(*m_pUi);
    m_pView = std::make_unique<CStaticWordView>(*m_pDoc);
    // Lets UpdateAllViews() reach the view, which updateRepaints() depends on.
    m_pDoc->AddObserver(m_pView.get());
    m_pView->SetHighlightSource(&m_highlight);
    // -1 selects nothing. The source outlives a single test, so a selection left by the previous
    // one has to be cleared.
    m_highlight.selection = -1;
    // The expected numbers depend on this size: column 419 is the last one, and the texts at y =
    // 300 and y = 320 fit below the strokes.
    m_pView->resize(420, 400);
    m_pView->show();
    // An unexposed window gets no paint events, and updateRepaints() counts them.
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
}

void TestStaticWordView::cleanup() {
    // Reverse order of init(), so that the view never outlives its document, nor the document its
    // UI.
    m_pView.reset();
    m_pDoc.reset();
    m_pUi.reset();
}

// Each row lists points that must be black, points that must stay white, and the exact number of
// inked pixels, which catches stray ink at places not listed.
void TestStaticWordView::strokePixels_data() {
    QTest::addColumn<QPolygon>("stroke");
    QTest::addColumn<QPolygon>("black");
    QTest::addColumn<QPolygon>("white");
    QTest::addColumn<int>("inkPixels");

    // Columns 10 to 59 are inked and 60 is not, which makes 50 pixels.
    QTest::newRow("horizontal, end pixel left out")
        << QPolygon{QPoint(10, 50), QPoint(60, 50)} << QPolygon{QPoint(10, 50), QPoint(35, 50), QPoint(59, 50)}
        << QPolygon{QPoint(60, 50), QPoint(9, 50), QPoint(35, 49), QPoint(35, 51)} << 50;
    QTest::newRow("vertical") << QPolygon{QPoint(20, 30), QPoint(20, 80)}
                              << QPolygon{QPoint(20, 30), QPoint(20, 79)}
                              << QPolygon{QPoint(20, 80), QPoint(19, 50), QPoint(21, 50)} << 50;
    QTest::newRow("right to left")
        << QPolygon{QPoint(60, 40), QPoint(10, 40)} << QPolygon{QPoint(60, 40), QPoint(11, 40)}
        << QPolygon{QPoint(10, 40)} << 50;
    // Each leg inks 30 pixels. The corner (40, 10) is left out as the end of the first and drawn
    // as the start of the second, so the total is 60, not 61.
    QTest::newRow("joint drawn once, last point not")
        << QPolygon{QPoint(10, 10), QPoint(40, 10), QPoint(40, 40)}
        << QPolygon{QPoint(10, 10), QPoint(40, 10), QPoint(40, 39)}
        << QPolygon{QPoint(40, 40), QPoint(41, 10), QPoint(40, 9)} << 60;
    // Columns 100 to 119 get one pixel each. The slope is one half, so column 110 lies on row 105.
    QTest::newRow("diagonal, one pixel per column")
        << QPolygon{QPoint(100, 100), QPoint(120, 110)} << QPolygon{QPoint(100, 100), QPoint(110, 105)}
        << QPolygon{QPoint(120, 110)} << 20;
    QTest::newRow("single point is invisible") << QPolygon{QPoint(70, 70)} << QPolygon()
                                               << QPolygon{QPoint(70, 70)} << 0;
    QTest::newRow("repeated point adds nothing")
        << QPolygon{QPoint(10, 20), QPoint(10, 20), QPoint(30, 20)} << QPolygon{QPoint(10, 20), QPoint(29, 20)}
        << QPolygon{QPoint(30, 20)} << 20;
    // The pane is 420 pixels wide, so of this long stroke just columns 400 to 419 can show: 20
    // pixels.
    QTest::newRow("cut off at the pane's edge")
        << QPolygon{QPoint(400, 200), QPoint(60000, 200)} << QPolygon{QPoint(400, 200), QPoint(419, 200)}
        << QPolygon{QPoint(399, 200)} << 20;
}

void TestStaticWordView::strokePixels() {
    QFETCH(QPolygon, stroke);
    QFETCH(QPolygon, black);
    QFETCH(QPolygon, white);
    QFETCH(int, inkPixels);
    SetWord(m_pDoc->m_currentWord, {stroke});
    const QImage img = Grab();
    for (const QPoint& p : black) QCOMPARE(img.pixel(p), kBlack);
    for (const QPoint& p : white) QCOMPARE(img.pixel(p), kWhite);
    // Nothing else above the texts: the stroke is one pixel wide.
    QCOMPARE(CountNotWhite(img, QRect(0, 0, img.width(), 290)), inkPixels);
    // With the same count for black as for non-white, no pixel is grey: strokes are not
    // antialiased. The area ends at row 289, above the word's text at y = 300.
    QCOMPARE(CountColour(img, QRect(0, 0, img.width(), 290), kBlack), inkPixels);
}

void TestStaticWordView::captionAndContent() {
    SetWord(m_pDoc->m_currentWord, {}, "汉字");
    QImage img = Grab();
    QVERIFY(HasTextAt(img, QStringLiteral("This is StaticWordView!"), kBlack, QPoint(0, 320)));
    QVERIFY(HasTextAt(img, QStringLiteral("汉字"), kRed, QPoint(0, 300)));
    QCOMPARE(CountNotWhite(img, QRect(0, 0, img.width(), 300)), 0);  // a word without points: no ink

    m_pDoc->m_bStaticDisplay = false;
    img = Grab();
    QVERIFY(HasTextAt(img, QStringLiteral("This is StaticWordView!"), kBlack, QPoint(0, 320)));
    // The area now runs to row 319 and so takes in the line at y = 300: with the static display
    // off the text goes, while the caption stays.
    QCOMPARE(CountNotWhite(img, QRect(0, 0, img.width(), 320)), 0);
}

// Selection 0 is the whole word, 1 and up a single stroke, -1 nothing. Highlighted strokes show
// even with the static display off, and a number past the last stroke leaves the word black.
void TestStaticWordView::highlight_data() {
    QTest::addColumn<bool>("staticDisplay");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QRgb>("stroke1");  // colour of the strokes; white = not drawn
    QTest::addColumn<QRgb>("stroke2");

    QTest::newRow("stroke 1 over the word") << true << true << 1 << kRed << kBlack;
    QTest::newRow("stroke 2 over the word") << true << true << 2 << kBlack << kRed;
    QTest::newRow("whole word over the word") << true << true << 0 << kRed << kRed;
    QTest::newRow("whole word, static off") << false << true << 0 << kRed << kRed;
    QTest::newRow("stroke 2, static off") << false << true << 2 << kWhite << kRed;
    QTest::newRow("nothing selected") << true << true << -1 << kBlack << kBlack;
    QTest::newRow("nothing selected, static off") << false << true << -1 << kWhite << kWhite;
    QTest::newRow("highlight off") << true << false << 1 << kBlack << kBlack;
    QTest::newRow("selection past the strokes") << true << true << 3 << kBlack << kBlack;
}

void TestStaticWordView::highlight() {
    QFETCH(bool, staticDisplay);
    QFETCH(bool, highlight);
    QFETCH(int, selection);
    QFETCH(QRgb, stroke1);
    QFETCH(QRgb, stroke2);
    // The strokes do not meet: one lies on row 50, the other spans rows 100 to 199. A strip across
    // one therefore never picks up ink from the other.
    SetWord(m_pDoc->m_currentWord,
            {QPolygon{QPoint(20, 50), QPoint(120, 50)}, QPolygon{QPoint(60, 100), QPoint(60, 200)}});
    m_pDoc->m_bStaticDisplay = staticDisplay;
    m_pDoc->m_bHighlight = highlight;
    m_highlight.selection = selection;
    const QImage img = Grab();

    // A failing QCOMPARE returns from the lambda alone, so the second stroke is still checked
    // after the first has failed.
    const auto check = [&](QRgb colour, QPoint sample, QRect across) {
        QCOMPARE(img.pixel(sample), colour);
        // Black strokes are one pixel wide, red ones two.
        const int width = colour == kRed ? 2 : colour == kBlack ? 1 : 0;
        QCOMPARE(CountNotWhite(img, across), width);
        // Together with the count above, this shows that the ink across the stroke is of one
        // colour. For a stroke that must not be drawn, black is counted and has to be 0.
        QCOMPARE(CountColour(img, across, colour == kWhite ? kBlack : colour), width);
    };
    check(stroke1, QPoint(70, 50), QRect(70, 40, 1, 20));
    check(stroke2, QPoint(60, 150), QRect(50, 150, 20, 1));
}

// The character at the origin is the next one to box, so its index equals the number of boxes
// drawn: one box drawn gives index 1. It is -1 once all three are boxed or when segmentation is
// off.
void TestStaticWordView::boxes_data() {
    QTest::addColumn<int>("boxesDrawn");
    QTest::addColumn<bool>("lastOpen");  // the last box drawn was reopened by a right click
    QTest::addColumn<bool>("segmentation");
    QTest::addColumn<QList<QRgb>>("outlines");  // per box; white = no outline
    QTest::addColumn<int>("charAtOrigin");      // index of the character shown at (0, 0), or -1

    QTest::newRow("no box drawn yet: first character at the origin")
        << 0 << false << true << QList<QRgb>{kWhite, kWhite, kWhite} << 0;
    QTest::newRow("one confirmed box, second character next")
        << 1 << false << true << QList<QRgb>{kConfirmed, kWhite, kWhite} << 1;
    QTest::newRow("two boxes, second not confirmed")
        << 2 << true << true << QList<QRgb>{kConfirmed, kOpen, kWhite} << 2;
    QTest::newRow("all boxes drawn: nothing at the origin")
        << 3 << true << true << QList<QRgb>{kConfirmed, kConfirmed, kOpen} << -1;
    QTest::newRow("segmentation off") << 2 << false << false << QList<QRgb>{kWhite, kWhite, kWhite} << -1;
}

void TestStaticWordView::boxes() {
    QFETCH(int, boxesDrawn);
    QFETCH(bool, lastOpen);
    QFETCH(bool, segmentation);
    QFETCH(QList<QRgb>, outlines);
    QFETCH(int, charAtOrigin);
    SetWord(m_pDoc->m_currentWord, {}, "汉字词");
    m_pDoc->m_bStaticDisplay = false;  // only the boxes and their characters
    // Has to follow SetWord, which changes the word directly: the boxes drawn next belong to its
    // three characters.
    m_pDoc->RebuildBoxes();
    // Without strokes to snap to, a drawn box keeps its rectangle.
    const QList<QRect> rects = DrawBoxes(boxesDrawn);
    // Needs at least one drawn box, or the index below would be -1. The rows that set lastOpen
    // draw two or three.
    if (lastOpen) {
        // A right click on the top edge of the last box: it stays where it is, unconfirmed.
        const QRect last = rects[boxesDrawn - 1];
        QVERIFY(m_pDoc->MoveLastBoxEdge(last.center().x(), last.top()));
    }
    // Switching the state off leaves the drawn boxes in the document; the last row checks that
    // they are no longer painted.
    m_pDoc->m_bSegmentationState = segmentation;
    const QImage img = Grab();

    const QStringList chars{QStringLiteral("汉"), QStringLiteral("字"), QStringLiteral("词")};
    for (int k = 0; k < 3; ++k) {
        const QRect r = rects[k];
        if (outlines[k] == kWhite) {
            // The margin of two pixels also catches an outline drawn slightly off its place.
            QCOMPARE(CountNotWhite(img, r.adjusted(-2, -2, 2, 2)), 0);
            continue;
        }
        // The outline covers left..right-1 and top..bottom-1 of the box, one pixel wide.
        for (const QPoint& p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), QPoint(r.center().x(), r.top())})
            QCOMPARE(img.pixel(p), outlines[k]);
        // r.right() + 1 is the box's own right edge, which is exclusive and must stay blank; the
        // next check looks just inside the left edge.
        QCOMPARE(img.pixel(r.right() + 1, r.center().y()), kWhite);
        QCOMPARE(img.pixel(r.left() + 1, r.center().y()), kWhite);
        // The four corners belong to two sides each, hence the minus 4: a 60 by 60 box has 236
        // outline pixels.
        QCOMPARE(CountColour(img, r, outlines[k]), 2 * r.width() + 2 * r.height() - 4);
        // Its character below the bottom-left corner.
        QVERIFY(HasTextAt(img, chars[k], kBoxChar, QPoint(r.left(), r.bottom() + 1)));
    }
    if (charAtOrigin >= 0)
        QVERIFY(HasTextAt(img, chars[charAtOrigin], kBoxChar, QPoint(0, 0)));
    else
        QCOMPARE(CountNotWhite(img, QRect(0, 0, 20, 20)), 0);
}

void TestStaticWordView::boxCountPastTheBoxesIsHarmless() {
    // No operation leaves such a count; the paint stops at the last box all the same.
    SetWord(m_pDoc->m_currentWord, {}, "汉字词");
    m_pDoc->m_bStaticDisplay = false;
    m_pDoc->RebuildBoxes();
    const QList<QRect> rects = DrawBoxes(3);
    // Written past the document's own operations: seven boxes claimed where the word has three.
    const_cast<CWordBoxes&>(m_pDoc->Boxes()).m_nBoxesDrawn = 7;
    m_pDoc->m_bSegmentationState = true;
    const QImage img = Grab();
    for (const QRect& r : rects) QCOMPARE(CountColour(img, r, kConfirmed), 2 * r.width() + 2 * r.height() - 4);
    QCOMPARE(CountNotWhite(img, QRect(0, 0, 20, 20)), 0);
}

void TestStaticWordView::loadedBoxes() {
    const QList<QRect> rects{QRect(10, 10, 50, 60), QRect(80, 10, 40, 60), QRect(150, 10, 30, 30)};
    std::vector<test::SgmBox> stored;
    // The stored order is index, top, bottom, left, right, with bottom and right one past the last
    // pixel. The first rectangle becomes 0, 10, 70, 10, 60.
    for (int k = 0; k < 3; ++k)
        stored.push_back({k, rects[k].top(), rects[k].bottom() + 1, rects[k].left(), rects[k].right() + 1, {}});
    QVERIFY(OpenComplete(test::MakeWord(test::Gbk("汉字词"), {{{30, 60}, {50, 60}}}), stored));
    QVERIFY(m_pDoc->GetCollection().SegLoaded());
    const QImage img = Grab();
    // Stored boxes alternate between two colours by position, and they show here without the test
    // switching segmentation on.
    const QList<QRgb> colours{kGreen, kBlue, kGreen};
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(img.pixel(rects[k].topLeft()), colours[k]);
        QCOMPARE(img.pixel(rects[k].bottomRight()), colours[k]);
        // The word's stroke lies inside the first box and clear of its outline, so the full
        // outline count still holds.
        QCOMPARE(CountColour(img, rects[k], colours[k]), 2 * rects[k].width() + 2 * rects[k].height() - 4);
    }
    QCOMPARE(img.pixel(40, 60), kBlack);  // the word is under them
    QCOMPARE(CountTint(img, img.rect(), kBoxChar), 0);  // no character labels
}

void TestStaticWordView::rubberBand_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<bool>("leftDrag");

    QTest::newRow("down and right") << QPoint(50, 60) << QPoint(200, 180) << true;
    QTest::newRow("up and left: edges swapped") << QPoint(200, 180) << QPoint(50, 60) << true;
    QTest::newRow("current point near the top") << QPoint(100, 150) << QPoint(250, 15) << true;
    QTest::newRow("no drag: no band") << QPoint(50, 60) << QPoint(200, 180) << false;
}

void TestStaticWordView::rubberBand() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, current);
    QFETCH(bool, leftDrag);
    SetWord(m_pDoc->m_currentWord, {}, "汉字");
    m_pDoc->RebuildBoxes();
    m_pDoc->m_bSegmentationState = true;
    // The drag is set up through the fields that the paint reads, with no mouse events sent.
    m_pDoc->m_nPressX = press.x();
    m_pDoc->m_nPressY = press.y();
    m_pDoc->m_nCurrentX = current.x();
    m_pDoc->m_nCurrentY = current.y();
    m_pView->m_bLeftDrag = leftDrag;
    const QImage img = Grab();

    // Orders the edges whichever way the drag went, so the same checks serve all directions.
    const QRect band = QRect(press, current).normalized();
    const int midX = (band.left() + band.right()) / 2;
    const int midY = (band.top() + band.bottom()) / 2;
    if (!leftDrag) {
        QCOMPARE(CountColour(img, img.rect(), kBand), 0);
        QCOMPARE(CountTint(img, img.rect(), kBandText), 0);
        return;
    }
    // A 3-pixel frame on every edge of the band.
    QCOMPARE(CountColour(img, QRect(midX, band.top() - 3, 1, 7), kBand), 3);
    // The strip is seven pixels long, so a frame thicker than three would raise the count. With
    // the bottom at 180 it covers rows 176 to 182.
    QCOMPARE(CountColour(img, QRect(midX, band.bottom() - 4, 1, 7), kBand), 3);
    QCOMPARE(CountColour(img, QRect(band.left() - 3, midY, 7, 1), kBand), 3);
    QCOMPARE(CountColour(img, QRect(band.right() - 4, midY, 7, 1), kBand), 3);
    // The band is a frame, not a filled rectangle.
    QCOMPARE(img.pixel(midX, midY), kWhite);

    // The two coordinate texts; the frame is drawn over them, so compare where it is not.
    const auto textMatches = [&](const QString& text, QPoint at) {
        QImage expected = TextImage(text, kBandText);
        // The text may reach beyond the pane, where copy() fills in pixels that were never
        // painted. With the current point at (250, 15) the text starts at y = -5, so its first
        // five rows are skipped below.
        const QImage got = img.copy(QRect(at, expected.size()));
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QPoint pane = at + QPoint(x, y);
                if (!img.rect().contains(pane) || got.pixel(x, y) == kBand) continue;
                if (got.pixel(x, y) != expected.pixel(x, y)) return false;
            }
        // Guards against an empty success: enough text must be visible after the skipped pixels.
        return CountTint(got, got.rect(), kBandText) > 10;
    };
    QVERIFY(textMatches(QString::asprintf("%i,%i", press.x(), press.y()), press));
    // The press text starts at the press point, the other 20 pixels above the current point: for
    // (200, 180) it reads "200,180" and starts at (200, 160).
    QVERIFY(textMatches(QString::asprintf("%i,%i", current.x(), current.y()), current - QPoint(0, 20)));
}

void TestStaticWordView::hugeBoxEdgesAreHarmless() {
    // Edges loaded from a file can be anything: far-off edges draw what is on the pane only.
    // Box 1's edges are swapped: it is drawn between the two corners, as the rubber band is.
    QVERIFY(OpenComplete(test::MakeWord(test::Gbk("汉字"), {}),
                         {{0, 30, 60, -2000000000, 2000000000, {}}, {1, 9999999, 1, 9999999, 1, {}}}));
    m_pDoc->m_bSegmentationState = true;  // box 0 and its character far off the pane as well
    // Box 0 is 4000000000 pixels wide, more than a 32-bit int can hold, so this grab also
    // exercises edges whose difference overflows.
    const QImage img = Grab();
    // Box 1 is drawn after box 0 and crosses it at x = 1.
    QCOMPARE(CountColour(img, QRect(0, 30, img.width(), 1), kGreen), img.width() - 1);
    // The bottom edge is exclusive: 60 in the file puts the line on row 59.
    QCOMPARE(CountColour(img, QRect(0, 59, img.width(), 1), kGreen), img.width() - 1);
    QCOMPARE(img.pixel(1, 30), kBlue);
    // The side edges lie far off the pane and must not be pulled in to its border.
    QCOMPARE(CountColour(img, QRect(0, 31, img.width(), 28), kGreen), 0);
    // The smaller corner of box 1 is (1, 1), so its left side runs down column 1 and its top along
    // row 1, while column 0 stays blank.
    QCOMPARE(img.pixel(1, 200), kBlue);
    QCOMPARE(img.pixel(200, 1), kBlue);
    QCOMPARE(img.pixel(0, 200), kWhite);
}

void TestStaticWordView::updateRepaints() {
    int paints = 0;
    // Counts the paint events on their way to the view. Returning false passes them on, so the
    // view still paints.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*n;
            return false;
        }
    } counter(&paints);
    m_pView->installEventFilter(&counter);
    // Delivers paints still pending from init(), so that they are not counted as an answer to the
    // update.
    QCoreApplication::processEvents();
    paints = 0;
    // The repaint comes later through the event loop, so the check below polls instead of looking
    // once.
    m_pDoc->UpdateAllViews(kWordChanged);
    QTRY_VERIFY(paints > 0);
    // A change the pane does not show repaints nothing.
    QCoreApplication::processEvents();
    paints = 0;
    m_pDoc->UpdateAllViews(kPagesChanged | kCheckWindowChanged);
    // Gives an unwanted repaint time to arrive; checking at once would pass even if one had been
    // scheduled.
    QTest::qWait(20);
    QCOMPARE(paints, 0);
    m_pView->removeEventFilter(&counter);
}

// The pane keeps what it drew while nothing it shows has changed; any
// change, however it is made, shows at the next paint as a fresh pane would
// draw it.
void TestStaticWordView::aRepaintShowsEveryChange_data() {
    QTest::addColumn<int>("change");
    // The position of a name is the case number in the test's switch, so the two must be kept in
    // the same order.
    const char* names[] = {"a point moved", "the text", "highlight on", "another stroke highlighted",
                           "segmentation state", "a box moved", "a box confirmed", "the band dragged", "the font",
                           "the size"};
    for (int k = 0; k < int(std::size(names)); ++k) QTest::newRow(names[k]) << k;
}

void TestStaticWordView::aRepaintShowsEveryChange() {
    QFETCH(int, change);
    SetWord(m_pDoc->m_currentWord, {QPolygon{{20, 50}, {200, 60}}, QPolygon{{50, 20}, {60, 220}}}, "汉字");
    // Case 3 starts with the highlight on, so that the selection is the one thing that changes.
    // Case 2 starts with it off and turns it on.
    m_pDoc->m_bHighlight = change == 3;
    m_highlight.selection = 1;
    // Cases 4 and up need boxes to show. Leaving the second open gives case 6 something to
    // confirm.
    if (change >= 4) {
        // Boxes without strokes in them, the second left open.
        m_pDoc->RebuildBoxes();
        const QList<QRect> rects = DrawBoxes(2);
        QVERIFY(m_pDoc->MoveLastBoxEdge(rects[1].center().x(), rects[1].top()));
    }
    // Case 4 switches the state on itself; the later ones need it on from the start, or their
    // change would not be seen.
    m_pDoc->m_bSegmentationState = change >= 5;
    const QImage before = Grab();
    switch (change) {
    case 0: m_pDoc->m_currentWord.strokes[1].points[1].x = 90; break;
    // Flips one bit and keeps the length, so the difference lies in the bytes alone.
    case 1: m_pDoc->m_currentWord.content[0] ^= 1; break;
    case 2: m_pDoc->m_bHighlight = true; break;
    case 3: m_highlight.selection = 2; break;
    case 4: m_pDoc->m_bSegmentationState = true; break;
    // Changes the stored edge directly, from 170 to 180, without any operation of the document
    // that could announce it.
    case 5: m_pDoc->Boxes().m_pSegAreas[1].right += 10; break;
    case 6: m_pDoc->Boxes().m_pCharState[1] = 1; break;
    case 7:
        // The drag flag belongs to the view while the coordinates belong to the document; the band
        // needs both.
        m_pView->m_bLeftDrag = true;
        m_pDoc->m_nPressX = m_pDoc->m_nPressY = 10;
        m_pDoc->m_nCurrentX = m_pDoc->m_nCurrentY = 300;
        break;
    case 8: {
        QFont f = m_pView->font();
        f.setPointSize(f.pointSize() + 4);
        m_pView->setFont(f);
        break;
    }
    case 9: m_pView->resize(430, 410); break;
    }
    m_pView->update();  // not through the document
    const QImage after = Grab();
    // Makes sure the change is visible at all; otherwise the comparison with a fresh view would
    // prove little.
    QVERIFY(after != before);
    // A new view has nothing kept from an earlier paint, so equal images mean that the old one
    // left nothing stale.
    CStaticWordView fresh(*m_pDoc);
    fresh.SetHighlightSource(&m_highlight);
    fresh.setFont(m_pView->font());
    // State held by the view itself has to be copied over: highlight source, font, drag flag and
    // size. Any further view field that affects painting needs the same here.
    fresh.m_bLeftDrag = m_pView->m_bLeftDrag;
    fresh.resize(m_pView->size());
    QCOMPARE(after, fresh.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// Creates the QApplication that widgets need. The moc output is included after it because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestStaticWordView)
#include "test_static_word_view.moc"
