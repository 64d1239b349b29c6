// The replay core: the order of moves, lines and waits, and stopping a replay.

#include <QPolygon>
#include <QStringList>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "document/CClock.h"
#include "views/CReplaySink.h"
#include "views/CReplayWorker.h"

using namespace virko;

namespace {

using Marks = QList<QPair<int, quint32>>;  // point index, delay in ms

// Builds a word on the heap from plain lists. A mark's point index counts through the whole word,
// not within its stroke: with strokes of 3 and 2 points, index 3 is the first point of the second
// stroke. Nothing is clamped here, so strokes, points and marks must fit the arrays of
// CurrentWord, and coordinates must fit 16 bits.
std::unique_ptr<CurrentWord> MakeWord(const QList<QPolygon>& strokes, const Marks& marks) {
    auto w = std::make_unique<CurrentWord>();
    int total = 0;
    for (int s = 0; s < strokes.size(); ++s) {
        w->strokes[s].pointCount = quint16(strokes[s].size());
        for (int j = 0; j < strokes[s].size(); ++j)
            w->strokes[s].points[j] = {quint16(strokes[s][j].x()), quint16(strokes[s][j].y())};
        total += int(strokes[s].size());
    }
    w->strokeCount = quint16(strokes.size());
    w->pointCount = quint16(total);
    w->markCount = quint16(marks.size());
    for (int k = 0; k < marks.size(); ++k) {
        w->markPointIndex[k] = quint16(marks[k].first);
        w->markDelayMs[k] = marks[k].second;
    }
    return w;
}

// Clock and sink in one: every wait, move and line in the order they came.
// Its time goes on by exactly what is slept. Waits from `holdFrom` on block
// until released.
class CRecorder : public CClock, public CReplaySink {
public:
    std::uint32_t TickMs() override {
        std::lock_guard lock(m_mutex);
        return m_nNow;
    }
    // Time, log and count are updated before blocking, so a thread woken in WaitForWaits already
    // finds this wait in the log. With HoldFrom(1) the first wait makes the count 1, 1 < 1 fails,
    // and the caller stays here until Release.
    void SleepMs(std::uint32_t ms) override {
        std::unique_lock lock(m_mutex);
        m_nNow += ms;
        m_log << QStringLiteral("W%1").arg(ms);
        ++m_nWaits;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_nWaits < m_nHoldFrom || m_bReleased; });
    }
    void MoveTo(int x, int y) override { Add(QStringLiteral("M%1,%2").arg(x).arg(y)); }
    void LineTo(int x, int y) override { Add(QStringLiteral("L%1,%2").arg(x).arg(y)); }

    // Takes no lock, so call it before a replay runs on another thread.
    void HoldFrom(int n) { m_nHoldFrom = n; }
    void WaitForWaits(int n) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_nWaits >= n; });
    }
    // The release is final: nothing sets the flag back, so later waits pass too.
    void Release() {
        std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }
    QString Log() {
        std::lock_guard lock(m_mutex);
        return m_log.join(' ');
    }

private:
    // SleepMs writes to the log directly instead of calling this, as it already holds the mutex,
    // which is not recursive.
    void Add(const QString& s) {
        std::lock_guard lock(m_mutex);
        m_log << s;
    }
    std::mutex m_mutex;
    // Serves both directions, a replay held in SleepMs and a test in WaitForWaits, hence
    // notify_all.
    std::condition_variable m_changed;
    QStringList m_log;
    int m_nWaits = 0;
    std::uint32_t m_nNow = 0;
    int m_nHoldFrom = 1 << 30;
    bool m_bReleased = false;
};

}  // namespace

// The first four tests call ReplayWord on the test's own thread; the last two go through a
// CReplayWorker and its thread.
class TestDynReplay : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void speedDividesEveryWait_data();
    void speedDividesEveryWait();
    void deadlinesMakeUpForOversleeping();
    void capacitiesAreNeverExceeded();
    void stopBetweenWaits();
    void startClearsTheFlagAtItsEnd();
};

void TestDynReplay::order_data() {
    QTest::addColumn<QList<QPolygon>>("strokes");
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<QString>("log");

    // Points 0 to 2 and 3 to 4 in the numbering the marks use.
    const QList<QPolygon> two{QPolygon({QPoint(1, 1), QPoint(5, 1), QPoint(5, 5)}),
                              QPolygon({QPoint(9, 9), QPoint(12, 9)})};
    const QString plain = "M1,1 L5,1 L5,5 M9,9 L12,9";

    QTest::newRow("no marks: no wait") << two << Marks{} << plain;
    QTest::newRow("first point: wait, then move") << two << Marks{{0, 60}} << "W60 " + plain;
    QTest::newRow("later point: line, then wait")
        << two << Marks{{1, 30}} << "M1,1 L5,1 W30 L5,5 M9,9 L12,9";
    QTest::newRow("pause between strokes comes before the move")
        << two << Marks{{3, 40}} << "M1,1 L5,1 L5,5 W40 M9,9 L12,9";
    // Marks 2 and 3 stand side by side: W3 follows the line that ends stroke one, W4 precedes the
    // move that begins stroke two.
    QTest::newRow("one mark per point")
        << two << Marks{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}} << "W1 M1,1 L5,1 W2 L5,5 W3 W4 M9,9 L12,9 W5";
    // Marks are met in list order while the point index only rises. After {1, 7} is taken at point
    // 1, {1, 8} is next in line but point 1 has passed, so it also blocks {2, 9} and {4, 10}.
    QTest::newRow("repeated index: the first is taken, no later one")
        << two << Marks{{1, 7}, {1, 8}, {2, 9}, {4, 10}} << "M1,1 L5,1 W7 L5,5 M9,9 L12,9";
    QTest::newRow("falling index stops all later marks")
        << two << Marks{{2, 7}, {1, 8}, {4, 9}} << "M1,1 L5,1 L5,5 W7 M9,9 L12,9";
    QTest::newRow("mark beyond the last point is never reached") << two << Marks{{5, 9}} << plain;
    QTest::newRow("zero delay is still a wait") << two << Marks{{3, 0}} << "M1,1 L5,1 L5,5 W0 M9,9 L12,9";
    QTest::newRow("long wait in slices")
        << two << Marks{{0, 250}} << "W100 W100 W50 " + plain;
    QTest::newRow("single-point strokes only move")
        << QList<QPolygon>{QPolygon({QPoint(3, 4)}), QPolygon({QPoint(6, 7)})} << Marks{{0, 5}, {1, 6}}
        << "W5 M3,4 W6 M6,7";
    // The empty stroke uses up no index, so mark 2 still belongs to (6, 7).
    QTest::newRow("stroke without points is skipped")
        << QList<QPolygon>{QPolygon({QPoint(3, 4), QPoint(8, 4)}), QPolygon(), QPolygon({QPoint(6, 7)})}
        << Marks{{2, 6}} << "M3,4 L8,4 W6 M6,7";
}

void TestDynReplay::order() {
    QFETCH(QList<QPolygon>, strokes);
    QFETCH(Marks, marks);
    QFETCH(QString, log);
    auto word = MakeWord(strokes, marks);
    CRecorder rec;
    const std::atomic<bool> stop{false};
    QVERIFY(CReplayWorker::ReplayWord(*word, rec, rec, stop));
    QCOMPARE(rec.Log(), log);
}

void TestDynReplay::speedDividesEveryWait_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("waits");
    QTest::addColumn<int>("endMs");
    // Delays 40, 80, 96 and 9 ms: 225 ms at the recorded pace. This clock
    // sleeps whole milliseconds: the last part of one is all that is lost.
    QTest::newRow("1x") << 1 << "W40 W80 W96 W9" << 225;
    // 40, 80 and 96 divide evenly by 2, 4 and 8, so only the 9 ms delay loses a fraction: 4, 2 and
    // 1 ms are left of it.
    QTest::newRow("2x") << 2 << "W20 W40 W48 W4" << 112;
    QTest::newRow("4x: a quarter of the time") << 4 << "W10 W20 W24 W2" << 56;
    QTest::newRow("8x") << 8 << "W5 W10 W12 W1" << 28;
}

void TestDynReplay::speedDividesEveryWait() {
    QFETCH(int, speed);
    QFETCH(QString, waits);
    QFETCH(int, endMs);
    auto word = MakeWord({QPolygon({QPoint(1, 1), QPoint(5, 1), QPoint(5, 5)}), QPolygon({QPoint(9, 9), QPoint(12, 9)})},
                         {{0, 40}, {1, 80}, {3, 96}, {4, 9}});
    CRecorder rec;
    const std::atomic<bool> stop{false};
    QVERIFY(CReplayWorker::ReplayWord(*word, rec, rec, stop, speed));
    QStringList log = rec.Log().split(' ');
    // Only the waits matter here. No delay exceeds 100 ms, so none is sliced and each mark leaves
    // one entry.
    log.removeIf([](const QString& s) { return !s.startsWith('W'); });
    QCOMPARE(log.join(' '), waits);
    QCOMPARE(int(rec.TickMs()), endMs);
}

// The first deadline is 3: 3 ms are asked and the clock shows 4. The next is 6, so 2 are asked and
// it shows 7, and so on up to 61 after the twentieth.
void TestDynReplay::deadlinesMakeUpForOversleeping() {
    // Every sleep lasts a millisecond longer than asked: the next one is asked that much less.
    struct COversleeper : CClock {
        std::uint32_t now = 0;
        QList<std::uint32_t> asked;
        std::uint32_t TickMs() override { return now; }
        void SleepMs(std::uint32_t ms) override {
            asked << ms;
            now += ms + 1;
        }
    } clock;
    struct CNoSink : CReplaySink {
        void MoveTo(int, int) override {}
        void LineTo(int, int) override {}
    } sink;
    QList<QPoint> points;
    Marks marks;
    for (int k = 0; k < 20; ++k) {
        points << QPoint(k, k);
        marks.append({k, 3});
    }
    auto word = MakeWord({QPolygon(points)}, marks);
    const std::atomic<bool> stop{false};
    QVERIFY(CReplayWorker::ReplayWord(*word, clock, sink, stop));
    QCOMPARE(clock.asked.size(), 20);
    QCOMPARE(clock.asked.first(), 3u);
    QCOMPARE(clock.asked.last(), 2u);
    QCOMPARE(clock.now, 61u);  // 60 ms recorded and the last sleep's overshoot, not 20 of them
}

void TestDynReplay::capacitiesAreNeverExceeded() {
    // Counts beyond the word's capacities must not lead past its arrays (the word is on the heap).
    auto word = MakeWord({QPolygon({QPoint(1, 1), QPoint(2, 2)})}, {});
    word->strokeCount = 0xFFFF;
    word->markCount = 0xFFFF;
    word->pointCount = 0xFFFF;
    for (int s = 0; s < kMaxStrokes; ++s) word->strokes[s].pointCount = 0xFFFF;
    // Rising indexes 1, 9, 17 and so on, so no mark blocks the next. The delays are not set here;
    // the W0 count below relies on them being zero.
    for (int k = 0; k < kMaxMarks; ++k) word->markPointIndex[k] = quint16(k * 8 + 1);
    CRecorder rec;
    const std::atomic<bool> stop{false};
    QVERIFY(CReplayWorker::ReplayWord(*word, rec, rec, stop));
    const QStringList log = rec.Log().split(' ');
    QCOMPARE(log.count(QStringLiteral("W0")), kMaxMarks);  // every mark, once
    // One entry for each point the arrays can hold, plus one for each mark.
    QCOMPARE(int(log.size()), kMaxStrokes * kMaxStrokePoints + kMaxMarks);
}

void TestDynReplay::stopBetweenWaits() {
    auto word = MakeWord({QPolygon({QPoint(1, 1), QPoint(2, 1), QPoint(3, 1), QPoint(4, 1)})},
                         {{1, 10}, {2, 10}, {3, 10}});
    CRecorder rec;
    rec.HoldFrom(1);
    std::atomic<bool> running{true};
    {
        CReplayWorker worker(rec, rec);
        worker.Start(std::move(word), running);
        // Makes sure the worker is inside its first wait. The stop must then be requested before
        // Release, or the worker could draw the next line first.
        rec.WaitForWaits(1);
        QVERIFY(running.load());
        worker.RequestStop();
        rec.Release();
        worker.Join();
    }
    QVERIFY(!running.load());
    QCOMPARE(rec.Log(), QStringLiteral("M1,1 L2,1 W10"));
}

void TestDynReplay::startClearsTheFlagAtItsEnd() {
    CRecorder rec;
    std::atomic<bool> running{true};
    CReplayWorker worker(rec, rec);
    worker.Start(MakeWord({}, {}), running);  // no points: ends at once
    worker.Join();
    QVERIFY(!running.load());
    QCOMPARE(rec.Log(), QString());

    // The caller raises the flag and the replay lowers it. Without this line the check after the
    // second run would pass on the first run's result.
    running = true;
    worker.Start(MakeWord({QPolygon({QPoint(1, 1), QPoint(2, 1)})}, {{1, 3}}), running);
    worker.Join();
    QVERIFY(!running.load());
    QCOMPARE(rec.Log(), QStringLiteral("M1,1 L2,1 W3"));
}

// No GUI application is needed: points and polygons are plain values, and nothing is painted.
QTEST_GUILESS_MAIN(TestDynReplay)
#include "test_dyn_replay.moc"
