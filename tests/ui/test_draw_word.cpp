// The ink drawn as computed pixels gives the pixels the painter's own pen
// gives, stroke by stroke, and whatever order the strokes come in.

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QTest>

#include <random>

#include "WordViewTestSupport.h"
#include "formats/CurrentWord.h"
#include "views/DrawWord.h"

using namespace virko;
using namespace virko::uitest;

namespace {

const QPen kRoundTwo(Qt::red, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

QImage Blank(QSize size = {300, 240}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

Stroke StrokeOf(const QPolygon& points) {
    Stroke s;
    s.pointCount = std::uint16_t(points.size());
    for (int j = 0; j < points.size(); ++j) s.points[j] = {std::uint16_t(points[j].x()), std::uint16_t(points[j].y())};
    return s;
}

// Strokes as written: small steps, now and then a jump or a point repeated.
QList<QPolygon> Scribbles(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-4, 4), start(5, 290), len(2, 60), rare(0, 19);
    QList<QPolygon> out;
    for (int s = 0; s < count; ++s) {
        QPolygon line;
        QPoint at(start(rng), start(rng) * 4 / 5);
        for (int j = len(rng); j > 0; --j) {
            line << at;
            const int r = rare(rng);
            if (r == 0) continue;  // the same point again
            at += r == 1 ? QPoint(step(rng) * 9, step(rng) * 7) : QPoint(step(rng), step(rng));
            at.setX(std::clamp(at.x(), 0, 299));
            at.setY(std::clamp(at.y(), 0, 239));
        }
        out << line;
    }
    return out;
}

}  // namespace

class TestDrawWord : public QObject {
    Q_OBJECT
private slots:
    void roundTwoPenGivesTheStrokersPixels_data() {
        QTest::addColumn<QPolygon>("line");
        QTest::newRow("one segment") << QPolygon{{10, 10}, {40, 22}};
        QTest::newRow("steep") << QPolygon{{100, 10}, {103, 90}};
        QTest::newRow("diagonal") << QPolygon{{10, 10}, {60, 60}};
        QTest::newRow("turns") << QPolygon{{10, 10}, {30, 10}, {30, 30}, {12, 28}, {40, 5}};
        QTest::newRow("two points the same") << QPolygon{{50, 50}, {50, 50}};
        QTest::newRow("a point repeated") << QPolygon{{50, 50}, {52, 51}, {52, 51}, {60, 55}};
        QTest::newRow("back on itself") << QPolygon{{20, 20}, {80, 20}, {30, 20}};
        QTest::newRow("at the edge") << QPolygon{{0, 0}, {299, 0}, {299, 239}, {0, 239}};
        QTest::newRow("beyond the edge") << QPolygon{{-5, 100}, {400, 120}};
        const QList<QPolygon> scribbles = Scribbles(7, 400);
        for (int k = 0; k < scribbles.size(); ++k)
            QTest::newRow(qPrintable(QStringLiteral("scribble %1").arg(k))) << scribbles[k];
    }
    void roundTwoPenGivesTheStrokersPixels() {
        QFETCH(QPolygon, line);
        QImage expected = Blank(), drawn = Blank();
        {
            QPainter p(&expected);
            p.setPen(kRoundTwo);
            p.drawPolyline(line);
        }
        // A stroke holds 16-bit points: the edge cases beyond it are drawn by the polyline alone.
        if (std::any_of(line.begin(), line.end(), [](QPoint q) { return q.x() < 0 || q.y() < 0; })) return;
        {
            QPainter p(&drawn);
            p.setPen(kRoundTwo);
            DrawStroke(StrokeOf(line), p);
        }
        QCOMPARE(drawn, expected);
        // A clip makes the pixels go through the painter instead of straight into the image.
        QImage painted = Blank();
        {
            QPainter p(&painted);
            p.setClipRect(painted.rect());
            p.setPen(kRoundTwo);
            DrawStroke(StrokeOf(line), p);
        }
        QCOMPARE(painted, expected);
    }

    // One call for the whole word gives what a call per stroke gives.
    void aWordIsItsStrokes_data() {
        QTest::addColumn<QPen>("pen");
        QTest::newRow("thin") << QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap);
        QTest::newRow("round two") << kRoundTwo;
        QTest::newRow("round three") << QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    }
    void aWordIsItsStrokes() {
        QFETCH(QPen, pen);
        CurrentWord word;
        SetWord(word, Scribbles(11, 120));
        QImage whole = Blank(), each = Blank();
        {
            QPainter p(&whole);
            p.setPen(pen);
            QVERIFY(DrawWord(word, p));
        }
        {
            QPainter p(&each);
            p.setClipRect(each.rect());  // through the painter
            p.setPen(pen);
            for (int s = 0; s < word.strokeCount; ++s) DrawStroke(word.strokes[s], p);
        }
        QCOMPARE(whole, each);
        QVERIFY(CountNotWhite(whole, whole.rect()) > 1000);
    }

    // Every pixel of a word, on an image of any density, at its logical place.
    void everyDensityReachesTheWholeWord_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPen>("pen");
        for (qreal r : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            QTest::newRow(qPrintable(QStringLiteral("thin at %1").arg(r))) << r << QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap);
            QTest::newRow(qPrintable(QStringLiteral("round two at %1").arg(r))) << r << kRoundTwo;
        }
    }
    void everyDensityReachesTheWholeWord() {
        QFETCH(qreal, ratio);
        QFETCH(QPen, pen);
        const QSize logical(300, 240);
        QImage img(logical * ratio, QImage::Format_RGB32);
        img.setDevicePixelRatio(ratio);
        img.fill(Qt::white);
        CurrentWord word;
        SetWord(word, {QPolygon{{5, 5}, {294, 5}, {294, 234}, {5, 234}, {5, 6}}});
        {
            QPainter p(&img);
            p.setPen(pen);
            DrawWord(word, p);
        }
        // A probe at every corner and the middle of every side: the device pixel
        // under the point, which a pen of one pixel or more centred there covers.
        for (QPoint q : {QPoint(5, 5), QPoint(150, 5), QPoint(294, 5), QPoint(294, 120), QPoint(294, 233),
                         QPoint(150, 234), QPoint(5, 234), QPoint(5, 120)}) {
            const QPoint device(int(q.x() * ratio), int(q.y() * ratio));
            QVERIFY2(img.pixel(device) != kWhite, qPrintable(QStringLiteral("(%1, %2)").arg(q.x()).arg(q.y())));
        }
    }
};

QTEST_MAIN(TestDrawWord)
#include "test_draw_word.moc"
