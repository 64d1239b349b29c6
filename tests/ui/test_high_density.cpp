// On a screen of more device pixels than logical ones every point of a word
// is painted, by every view that draws ink: the static and the dynamic pane,
// the check window's cells and the pad. The ratio comes from
// VIRKO_TEST_RATIO; the test runs once for each ratio it is given.

#include <QMouseEvent>
#include <QtTest>

#include <memory>

#include "CScriptedUi.h"
#include "CollectionBuilder.h"
#include "OffscreenScreen.h"
#include "WordViewTestSupport.h"
#include "check/CShowWordsWindow.h"
#include "document/CClock.h"
#include "document/CReadQTMData_V02Doc.h"
#include "editing/CWriteRect.h"
#include "views/CDynWordView.h"
#include "views/CStaticWordView.h"

using namespace virko;
using namespace virko::uitest;

namespace {

// Two characters across a 400 x 320 pane, as 不止 is written: strokes at
// every edge of it, in steps of a few pixels.
QList<QPolygon> WideWord() {
    const auto line = [](QPoint from, QPoint to) {
        QPolygon l;
        const int n = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / 3 + 1;
        for (int k = 0; k <= n; ++k) l << from + (to - from) * k / n;
        return l;
    };
    return {line({10, 30}, {180, 30}),  line({95, 30}, {95, 300}),   line({90, 80}, {20, 200}),
            line({100, 90}, {170, 160}), line({290, 20}, {290, 290}), line({290, 150}, {370, 150}),
            line({225, 90}, {225, 290}), line({205, 300}, {390, 300}), line({390, 10}, {392, 12})};
}

// The points a pen draws at: each stroke's every point but its last, which a
// thin line leaves out.
QList<QPoint> InkPoints(const QList<QPolygon>& strokes) {
    QList<QPoint> out;
    for (const QPolygon& s : strokes) out << s.mid(0, s.size() - 1);
    return out;
}

// The points not painted, as "(x, y)" for the message; `at` is where the word's origin is.
QString Unpainted(const QImage& device, const QList<QPoint>& points, QPoint at = {}) {
    const qreal r = device.devicePixelRatio();
    QString missing;
    for (const QPoint& q : points) {
        const QPoint probe(int((q.x() + at.x()) * r), int((q.y() + at.y()) * r));
        if (!device.rect().contains(probe) || device.pixel(probe) == kWhite)
            missing += QStringLiteral(" (%1, %2)").arg(q.x()).arg(q.y());
    }
    return missing;
}

QImage Grab(QWidget& w) {
    QCoreApplication::sendPostedEvents();
    QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return img;
}

class CNoWaits : public CClock {
public:
    std::uint32_t TickMs() override { return m_nNow; }
    void SleepMs(std::uint32_t ms) override { m_nNow += ms; }

private:
    std::atomic<std::uint32_t> m_nNow{0};
};

class CWindowHost : public CScriptedUi {
public:
    void CreateCheckWindow(CReadQTMData_V02Doc& doc) override { window = std::make_unique<CShowWordsWindow>(doc); }
    void DestroyCheckWindow() override { window.reset(); }
    std::unique_ptr<CShowWordsWindow> window;
};

}  // namespace

class TestHighDensity : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_pUi = std::make_unique<CWindowHost>();
        m_pUi->fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
        m_pDoc = std::make_unique<CReadQTMData_V02Doc>(*m_pUi);
    }
    void cleanup() {
        m_pDoc.reset();
        m_pUi.reset();
    }

    void theScreenIsDense() {
        // Else every test below would pass for nothing.
        QWidget w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.devicePixelRatioF(), qEnvironmentVariable("VIRKO_TEST_RATIO").toDouble());
        QCOMPARE(Grab(w).devicePixelRatio(), w.devicePixelRatioF());
    }

    void staticViewDrawsEveryPoint_data() {
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<int>("selection");
        QTest::newRow("ink") << false << -1;
        QTest::newRow("whole word highlighted") << true << 0;
        QTest::newRow("ink and a stroke highlighted") << true << 5;
    }
    void staticViewDrawsEveryPoint() {
        QFETCH(bool, highlight);
        QFETCH(int, selection);
        CStaticWordView view(*m_pDoc);
        CFixedHighlight source;
        source.selection = selection;
        view.SetHighlightSource(&source);
        m_pDoc->AddObserver(&view);
        view.resize(420, 340);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SetWord(m_pDoc->m_currentWord, WideWord());
        m_pDoc->m_bHighlight = highlight;
        view.OnUpdate();
        const QImage img = Grab(view);
        QCOMPARE(img.size(), view.size() * view.devicePixelRatioF());
        QList<QPoint> points = InkPoints(WideWord());
        if (selection >= 1) points = InkPoints({WideWord()[selection - 1]});
        QVERIFY2(Unpainted(img, points).isEmpty(), qPrintable(Unpainted(img, points)));
        m_pDoc->RemoveObserver(&view);
    }

    void zoomedStaticViewDrawsEveryPointAndBoxEdgeOnItsPixels() {
        // Zoom and the screen's ratio multiply: word pixel (x, y) at 200 % covers
        // device pixels from 2 * ratio * (x, y), and every ink point and box edge is there.
        CStaticWordView view(*m_pDoc);
        m_pDoc->AddObserver(&view);
        view.resize(420, 340);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SetWord(m_pDoc->m_currentWord, WideWord());
        m_pDoc->m_bSegmentationState = true;
        m_pDoc->BuildSegAreas(2);
        QCOMPARE(m_pDoc->DrawNextBox(85, 25, 100, 40), BoxDraw::Drawn);  // fitted around stroke 2: (95, 30, 96, 301)
        view.SetZoom(200);
        const QImage img = Grab(view);
        const qreal r = img.devicePixelRatio();
        img.save("/tmp/hd.png");
        QList<QPoint> shown;
        for (const QPoint& q : InkPoints(WideWord()))
            if (q.x() * 2 < 400 && q.y() * 2 < 320) shown << q * 2;
        QVERIFY(!shown.isEmpty());
        QVERIFY2(Unpainted(img, shown).isEmpty(), qPrintable(Unpainted(img, shown)));
        const CWordSegArea& box = m_pDoc->Boxes().m_pSegAreas[0];
        const QRgb confirmed = qRgb(0, 0, 138);
        // The top edge, a little right of the stroke: the two zoomed rows of word row `top`, no others.
        const int x = int((box.left + 1) * 2 * r) + 1;
        QList<int> rows;
        for (int y = int((box.top - 2) * 2 * r); y < int((box.top + 3) * 2 * r); ++y)
            if (img.pixel(x, y) == confirmed) rows << y;
        QList<int> expected;
        for (int y = int(box.top * 2 * r); y < int((box.top + 1) * 2 * r); ++y) expected << y;
        QCOMPARE(rows, expected);
        m_pDoc->RemoveObserver(&view);
    }

    void dynamicViewsFinishedDrawingHasEveryPoint() {
        CNoWaits clock;
        QWidget host;
        host.resize(420, 340);
        auto* view = new CDynWordView(*m_pDoc, &host, &clock);
        m_pDoc->AddObserver(view);
        view->setGeometry(0, 0, 420, 340);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        SetWord(m_pDoc->m_currentWord, WideWord());
        m_pDoc->m_bDynamicDisplay = true;
        view->OnUpdate();
        view->WaitForReplay();
        const QImage img = Grab(*view);
        QVERIFY2(Unpainted(img, InkPoints(WideWord())).isEmpty(), qPrintable(Unpainted(img, InkPoints(WideWord()))));
        m_pDoc->RemoveObserver(view);
    }

    void checkWindowCellsHaveEveryPoint() {
        test::TempDir dir;
        std::vector<std::vector<Point16>> ink;
        for (const QPolygon& s : WideWord()) {
            ink.emplace_back();
            // A cell is 460 x 220: the word shrunk to fit below its text line.
            for (const QPoint& q : s) ink.back().push_back({quint16(q.x()), quint16(30 + q.y() * 3 / 5)});
        }
        test::WriteCollection(test::BuildCollection({test::MakeWord(test::Gbk("不止"), ink), test::MakeWord(test::Gbk("不止"), ink)}),
                              dir / "Set00001.IDX", dir / "Set00001.DAT");
        QVERIFY(m_pDoc->OpenIndexFileAt(dir / "Set00001.IDX"));
        m_pDoc->ShowCheckWindow();
        CShowWordsWindow& w = *m_pUi->window;
        w.showNormal();
        w.resize(1000, 600);
        w.ComputeCounts(QSize(1000, 600));
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage img = Grab(w);
        QList<QPoint> points;
        for (const auto& s : ink)
            for (const Point16& q : s) points << QPoint(q.x, q.y);
        for (int cell = 0; cell < 2; ++cell) {
            const QPoint at(w.m_nCellWidth * cell, w.m_nTopMargin);
            QVERIFY2(Unpainted(img, points, at).isEmpty(), qPrintable(Unpainted(img, points, at)));
        }
    }

    void thePadShowsEveryPointWritten() {
        CWriteRect pad(*m_pDoc);
        pad.resize(400, 320);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        const QList<QPolygon> strokes = WideWord();
        for (const QPolygon& s : strokes) {
            QTest::mousePress(&pad, Qt::LeftButton, Qt::NoModifier, s.first());
            for (const QPoint& q : s.mid(1)) {
                QMouseEvent move(QEvent::MouseMove, QPointF(q), pad.mapToGlobal(QPointF(q)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&pad, &move);
            }
            QTest::mouseRelease(&pad, Qt::LeftButton, Qt::NoModifier, s.last());
        }
        QCOMPARE(int(m_pDoc->m_newSample.strokeCount), int(strokes.size()));
        QList<QPoint> points;
        for (const QPolygon& s : strokes) points << s;  // a wide pen reaches the last point too
        const QImage img = Grab(pad);
        QVERIFY2(Unpainted(img, points).isEmpty(), qPrintable(Unpainted(img, points)));
    }

private:
    std::unique_ptr<CWindowHost> m_pUi;
    std::unique_ptr<CReadQTMData_V02Doc> m_pDoc;
};

int main(int argc, char** argv) {
    const double ratio = qEnvironmentVariable("VIRKO_TEST_RATIO", QStringLiteral("1")).toDouble();
    return virko::uitest::RunOnScreen<TestHighDensity>(argc, argv, 1920, 1200, ratio);
}
#include "test_high_density.moc"
