// The dynamic word view: replays on a worker thread, timed by an injected
// clock that records every wait and can hold the replay at a chosen wait.

#include <QApplication>
#include <QPolygon>
#include <QtTest>

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "CScriptedUi.h"
#include "WordViewTestSupport.h"
#include "document/CClock.h"
#include "document/CReadQTMData_V02Doc.h"
#include "views/CDynWordView.h"

using namespace virko;
using namespace virko::uitest;

namespace {


using Waits = QList<quint32>;


// Records every wait and returns at once, except that waits from number
// `holdAt` on (counted from 1) block until released.
class CFakeClock : public CClock {
public:
    std::uint32_t TickMs() override {
        std::lock_guard lock(m_mutex);
        return m_nNow;
    }
    void SleepMs(std::uint32_t ms) override {
        std::unique_lock lock(m_mutex);
        m_waits << ms;
        m_nNow += ms;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_waits.size() < m_nHoldAt || m_bReleased; });
    }
    void HoldAt(int n) {
        std::lock_guard lock(m_mutex);
        m_nHoldAt = n;
        m_bReleased = false;
    }
    // Blocks until the replay has reached wait number n.
    void WaitForWaits(int n) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waits.size() >= n; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }
    Waits Recorded() {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Waits m_waits;
    std::uint32_t m_nNow = 0;
    qsizetype m_nHoldAt = INT_MAX;
    bool m_bReleased = false;
};

// Lets the clock go the moment destruction begins, while the replay is held in a wait.
class CReleasingView : public CDynWordView {
public:
    CReleasingView(CReadQTMData_V02Doc& doc, QWidget* parent, CFakeClock& clock)
        : CDynWordView(doc, parent, &clock), m_clock(clock) {}
    ~CReleasingView() override { m_clock.Release(); }

private:
    CFakeClock& m_clock;
};

const QPolygon kStroke1({QPoint(10, 10), QPoint(60, 10), QPoint(60, 60)});  // points 0..2
const QPolygon kStroke2({QPoint(100, 20), QPoint(200, 20)});               // points 3..4
const QPoint kOnSegment1(30, 10);   // on the line from point 0 to point 1
const QPoint kOnSegment2(60, 30);   // from point 1 to point 2
const QPoint kOnStroke2(150, 20);

}  // namespace

class TestDynWordView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void displayOffStaysBlank();
    void replayDrawsTheWord_data();
    void replayDrawsTheWord();
    void replayTakesTheChosenSpeed();
    void heldAtWait_data();
    void heldAtWait();
    void onlyOneReplayAtATime();
    void changeDuringReplay_data();
    void changeDuringReplay();
    void anotherWordStopsTheReplayAndReplaysItself_data();
    void anotherWordStopsTheReplayAndReplaysItself();
    void whatStartsAReplay_data();
    void whatStartsAReplay();
    void destroyedDuringReplay();
    void uncoverKeepsTheFinishedDrawingInsteadOfReplaying();

private:
    QImage Grab() {
        QCoreApplication::sendPostedEvents();  // the steps queued by the replay
        return m_pView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The two-stroke word replaying, held at its wait before stroke 2; with
    // `deliverFirst` its first stroke is shown by then.
    void StartReplayHeldBeforeStroke2(bool deliverFirst) {
        SetWord(m_pDoc->m_currentWord, {kStroke1, kStroke2}, {{3, 6}});
        m_pDoc->m_bDynamicDisplay = true;
        m_pClock->HoldAt(1);
        m_pView->OnUpdate();
        m_pClock->WaitForWaits(1);
        if (deliverFirst) QCOMPARE(Grab().pixel(kOnSegment1), kBlack);
    }
    void Finish() {
        m_pClock->Release();
        m_pView->WaitForReplay();
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<CFakeClock> m_pClock;  // outlives the views
    std::unique_ptr<CScriptedUi> m_pUi;
    std::unique_ptr<CReadQTMData_V02Doc> m_pDoc;
    std::unique_ptr<QWidget> m_pHost;  // the pane's parent, as the main frame's splitter is
    CDynWordView* m_pView = nullptr;
};

void TestDynWordView::init() {
    m_pClock = std::make_unique<CFakeClock>();
    m_pUi = std::make_unique<CScriptedUi>();
    m_pUi->fail = [](const std::string& what) { QTest::qFail(what.c_str(), __FILE__, __LINE__); };
    m_pDoc = std::make_unique<CReadQTMData_V02Doc>(*m_pUi);
    m_pHost = std::make_unique<QWidget>();
    m_pHost->resize(320, 240);
    m_pView = new CDynWordView(*m_pDoc, m_pHost.get(), m_pClock.get());
    m_pDoc->AddObserver(m_pView);  // as the main frame registers it
    m_pView->setGeometry(0, 0, 300, 200);
    m_pHost->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pHost.get()));
    SetWord(m_pDoc->m_currentWord, {kStroke1, kStroke2});
}

void TestDynWordView::cleanup() {
    m_pClock->Release();  // a failed test must not leave the replay held
    m_pHost.reset();
    QVERIFY(!m_pDoc->m_bReplayRunning);
    m_pDoc.reset();
    m_pUi.reset();
    m_pClock.reset();
}

void TestDynWordView::displayOffStaysBlank() {
    m_pView->OnUpdate();
    QVERIFY(!m_pDoc->m_bReplayRunning);
    m_pView->WaitForReplay();
    const QImage img = Grab();
    QCOMPARE(img.pixel(kOnSegment1), kWhite);
    QVERIFY(m_pClock->Recorded().isEmpty());
}

void TestDynWordView::replayDrawsTheWord_data() {
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<Waits>("waits");
    QTest::newRow("no marks: drawn at once") << Marks{} << Waits{};
    QTest::newRow("a wait per mark") << Marks{{0, 7}, {2, 8}, {3, 9}} << Waits{7, 8, 9};
    QTest::newRow("repeated index stops further waits") << Marks{{1, 7}, {1, 8}, {3, 9}} << Waits{7};
    QTest::newRow("mark at the last point") << Marks{{4, 11}} << Waits{11};
}

void TestDynWordView::replayDrawsTheWord() {
    QFETCH(Marks, marks);
    QFETCH(Waits, waits);
    SetWord(m_pDoc->m_currentWord, {kStroke1, kStroke2}, marks);
    m_pDoc->m_bDynamicDisplay = true;
    m_pView->OnUpdate();
    m_pView->WaitForReplay();
    QVERIFY(!m_pDoc->m_bReplayRunning);
    const QImage img = Grab();
    for (const QPoint& p : {kStroke1[0], kOnSegment1, kStroke1[1], kOnSegment2, kStroke2[0], kOnStroke2})
        QCOMPARE(img.pixel(p), kBlack);
    // One pixel wide, last point of each stroke not drawn, nothing between the strokes.
    QCOMPARE(img.pixel(kOnSegment1 + QPoint(0, 1)), kWhite);
    QCOMPARE(img.pixel(kStroke1[2]), kWhite);
    QCOMPARE(img.pixel(kStroke2[1]), kWhite);
    QCOMPARE(img.pixel(80, 15), kWhite);
    QCOMPARE(m_pClock->Recorded(), waits);
}

void TestDynWordView::replayTakesTheChosenSpeed() {
    SetWord(m_pDoc->m_currentWord, {kStroke1, kStroke2}, {{0, 40}, {2, 80}, {3, 400}});
    m_pDoc->m_bDynamicDisplay = true;
    QVERIFY(m_pDoc->OnCommand(ID_REPLAY_SPEED_4));
    m_pView->OnUpdate();
    m_pView->WaitForReplay();
    // 520 ms recorded, 130 on the clock; the 100 ms wait is taken in slices as ever.
    QCOMPARE(m_pClock->Recorded(), (Waits{10, 20, 100}));
    QCOMPARE(m_pClock->TickMs(), 130u);
    QCOMPARE(Grab().pixel(kOnStroke2), kBlack);
}

void TestDynWordView::heldAtWait_data() {
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<int>("holdAt");
    QTest::addColumn<QPolygon>("drawn");
    QTest::addColumn<QPolygon>("notYet");
    QTest::newRow("wait at point 0 comes before anything")
        << Marks{{0, 5}} << 1 << QPolygon() << QPolygon({kOnSegment1, kOnSegment2, kOnStroke2});
    QTest::newRow("segment drawn, then its wait")
        << Marks{{1, 5}} << 1 << QPolygon({kOnSegment1}) << QPolygon({kOnSegment2, kOnStroke2});
    QTest::newRow("pause before a stroke: the stroke before is complete")
        << Marks{{0, 5}, {3, 6}} << 2 << QPolygon({kOnSegment1, kOnSegment2}) << QPolygon({kOnStroke2});
}

void TestDynWordView::heldAtWait() {
    QFETCH(Marks, marks);
    QFETCH(int, holdAt);
    QFETCH(QPolygon, drawn);
    QFETCH(QPolygon, notYet);
    SetWord(m_pDoc->m_currentWord, {kStroke1, kStroke2}, marks);
    m_pDoc->m_bDynamicDisplay = true;
    m_pClock->HoldAt(holdAt);
    m_pView->OnUpdate();
    m_pClock->WaitForWaits(holdAt);
    QVERIFY(m_pDoc->m_bReplayRunning);
    QImage img = Grab();
    for (const QPoint& p : drawn) QCOMPARE(img.pixel(p), kBlack);
    for (const QPoint& p : notYet) QCOMPARE(img.pixel(p), kWhite);
    Finish();
    QVERIFY(!m_pDoc->m_bReplayRunning);
    img = Grab();
    for (const QPoint& p : notYet) QCOMPARE(img.pixel(p), kBlack);
}

void TestDynWordView::onlyOneReplayAtATime() {
    SetWord(m_pDoc->m_currentWord, {kStroke1, kStroke2}, {{0, 5}, {3, 6}});
    m_pDoc->m_bDynamicDisplay = true;
    m_pClock->HoldAt(1);
    m_pView->OnUpdate();
    m_pClock->WaitForWaits(1);
    m_pView->OnUpdate();  // each erases the pane; none starts a second replay
    m_pView->OnUpdate();
    QVERIFY(m_pDoc->m_bReplayRunning);
    Finish();
    QCOMPARE(m_pClock->Recorded(), (Waits{5, 6}));
    // Once it has ended, the next update replays again.
    m_pView->OnUpdate();
    m_pView->WaitForReplay();
    QCOMPARE(m_pClock->Recorded(), (Waits{5, 6, 5, 6}));
    QCOMPARE(Grab().pixel(kOnStroke2), kBlack);
}

void TestDynWordView::changeDuringReplay_data() {
    QTest::addColumn<bool>("switchOff");
    QTest::addColumn<bool>("deliverFirst");  // steps already on the pane, or still queued, at the erase
    QTest::newRow("an update, steps on the pane") << false << true;
    QTest::newRow("an update, steps still queued") << false << false;
    QTest::newRow("display off") << true << true;
}

void TestDynWordView::changeDuringReplay() {
    QFETCH(bool, switchOff);
    QFETCH(bool, deliverFirst);
    StartReplayHeldBeforeStroke2(deliverFirst);
    const QPolygon other({QPoint(20, 150), QPoint(250, 150)});
    if (switchOff)
        m_pDoc->m_bDynamicDisplay = false;
    else
        SetWord(m_pDoc->m_currentWord, {other}, {});
    m_pView->OnUpdate();  // erases; the running replay goes on with its word
    QVERIFY(m_pDoc->m_bReplayRunning);
    QCOMPARE(Grab().pixel(kOnSegment1), kWhite);

    Finish();
    QVERIFY(!m_pDoc->m_bReplayRunning);
    QImage img = Grab();
    QCOMPARE(img.pixel(kOnSegment1), kWhite);
    QCOMPARE(img.pixel(kOnSegment2), kWhite);
    // The rest of the old replay: drawn on, but never shown with the display off.
    QCOMPARE(img.pixel(kOnStroke2), switchOff ? kWhite : kBlack);
    QCOMPARE(img.pixel(100, 150), kWhite);
    m_pView->repaint();
    QCOMPARE(Grab().pixel(kOnStroke2), switchOff ? kWhite : kBlack);

    // The next update replays the new word, or nothing with the display off.
    m_pView->OnUpdate();
    m_pView->WaitForReplay();
    img = Grab();
    QCOMPARE(img.pixel(kOnStroke2), kWhite);
    QCOMPARE(img.pixel(100, 150), switchOff ? kWhite : kBlack);
}

void TestDynWordView::anotherWordStopsTheReplayAndReplaysItself_data() {
    QTest::addColumn<uint>("change");
    QTest::addColumn<bool>("deliverFirst");  // steps already on the pane, or still queued, at the change
    QTest::newRow("another word, steps on the pane") << uint(kWordChanged) << true;
    QTest::newRow("another word, steps still queued") << uint(kWordChanged) << false;
    QTest::newRow("another collection") << uint(kCollectionChanged | kWordChanged) << true;
}

void TestDynWordView::anotherWordStopsTheReplayAndReplaysItself() {
    QFETCH(uint, change);
    QFETCH(bool, deliverFirst);
    StartReplayHeldBeforeStroke2(deliverFirst);
    const QPolygon other({QPoint(20, 150), QPoint(250, 150)});
    SetWord(m_pDoc->m_currentWord, {other}, {{0, 9}});
    m_pDoc->UpdateAllViews(change);  // as moving to another word tells it, while the old replay waits
    QCOMPARE(Grab().pixel(kOnSegment1), kWhite);

    m_pClock->Release();
    // The old replay ends at its wait; its end starts the new word's replay from its start.
    QTRY_COMPARE(m_pClock->Recorded(), (Waits{6, 9}));
    m_pView->WaitForReplay();
    QTRY_VERIFY(!m_pDoc->m_bReplayRunning);
    const QImage img = Grab();
    QCOMPARE(img.pixel(kOnSegment1), kWhite);
    QCOMPARE(img.pixel(kOnStroke2), kWhite);  // nothing more of the old word
    QCOMPARE(img.pixel(100, 150), kBlack);    // the new word, whole
}

void TestDynWordView::whatStartsAReplay_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<uint>("change");  // for the trigger "change": what the document tells
    QTest::newRow("update of the views") << "update" << true << 0u;
    QTest::newRow("another word") << "change" << true << uint(kWordChanged);
    QTest::newRow("another collection") << "change" << true << uint(kCollectionChanged | kWordChanged);
    QTest::newRow("a display switched") << "change" << true << uint(kDisplayChanged);
    QTest::newRow("highlight: left alone") << "change" << false << uint(kHighlightChanged);
    QTest::newRow("segmentation state: left alone") << "change" << false << uint(kSegmentationChanged);
    QTest::newRow("boxes: left alone") << "change" << false << uint(kBoxesChanged);
    QTest::newRow("pages refilled: left alone") << "change" << false << uint(kPagesChanged);
    QTest::newRow("resize") << "resize" << true << 0u;
    QTest::newRow("shown again") << "hide-show" << true << 0u;
    QTest::newRow("plain repaint") << "repaint" << false << 0u;
    QTest::newRow("update while hidden") << "hidden-update" << false << 0u;
}

void TestDynWordView::whatStartsAReplay() {
    QFETCH(QString, trigger);
    QFETCH(bool, starts);
    QFETCH(uint, change);
    m_pDoc->m_bDynamicDisplay = true;
    if (trigger == "update") {
        m_pView->OnUpdate();
    } else if (trigger == "change") {
        m_pDoc->UpdateAllViews(change);
    } else if (trigger == "resize") {
        m_pView->resize(310, 210);
    } else if (trigger == "hide-show") {
        m_pView->hide();
        QVERIFY(!m_pDoc->m_bReplayRunning);
        m_pView->show();
    } else if (trigger == "repaint") {
        m_pView->repaint();
    } else if (trigger == "hidden-update") {
        m_pView->hide();
        m_pView->OnUpdate();
    }
    m_pView->WaitForReplay();
    QCOMPARE(Grab().pixel(kOnSegment1), starts ? kBlack : kWhite);
    QVERIFY(!m_pDoc->m_bReplayRunning);
}

void TestDynWordView::uncoverKeepsTheFinishedDrawingInsteadOfReplaying() {
    SetWord(m_pDoc->m_currentWord, {kStroke1, kStroke2}, {{3, 6}});
    m_pDoc->m_bDynamicDisplay = true;
    m_pView->OnUpdate();
    Finish();
    const Waits replayed = m_pClock->Recorded();
    QCOMPARE(Grab().pixel(kOnStroke2), kBlack);
    // A window moved away from the pane: the platform repaints it, nothing replays.
    QWidget cover;
    cover.setGeometry(m_pHost->geometry());
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    cover.hide();
    m_pView->repaint();
    QCOMPARE(Grab().pixel(kOnStroke2), kBlack);
    QCOMPARE(Grab().pixel(kOnSegment1), kBlack);
    QCOMPARE(m_pClock->Recorded(), replayed);
    QVERIFY(!m_pDoc->m_bReplayRunning);
}

void TestDynWordView::destroyedDuringReplay() {
    // Many marks, held in the first wait: destruction must stop the worker and join it.
    QList<QPolygon> strokes;
    Marks marks;
    for (int s = 0; s < 40; ++s) {
        QPolygon stroke;
        for (int j = 0; j < 50; ++j) stroke << QPoint(5 * s, 4 * j);
        strokes << stroke;
    }
    for (int k = 0; k < 2000; ++k) marks << qMakePair(k, quint32(20));
    SetWord(m_pDoc->m_currentWord, strokes, marks);
    m_pDoc->m_bDynamicDisplay = true;
    m_pClock->HoldAt(1);
    auto* view = new CReleasingView(*m_pDoc, m_pHost.get(), *m_pClock);
    view->setGeometry(0, 0, 300, 200);
    view->show();
    QVERIFY(m_pDoc->m_bReplayRunning);
    m_pClock->WaitForWaits(1);
    delete view;
    QVERIFY(!m_pDoc->m_bReplayRunning);  // cleared by the worker as its last step
    QCoreApplication::sendPostedEvents();  // nothing may reach the destroyed view
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestDynWordView)
#include "test_dyn_word_view.moc"
