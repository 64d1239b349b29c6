// 工具 → 统计… in the real main frame: the window opens from the menu, its
// worker finishes with the planted odd words at the top of their rankings, a
// click or Enter on a word shows it in the main window, the histogram paints
// its bars and a click on one lists its words, and the work stops cleanly
// whenever the window, the collection or the frame goes.

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <memory>

#include "FrameShell.h"
#include "OffscreenScreen.h"
#include "stats/CStatisticsWindow.h"

using namespace virko;
using namespace virko::uitest;
using virko::test::Gbk;
using virko::test::TempDir;

namespace {

constexpr int kWords = 200;
constexpr int kSlowWord = 37;   // its delays five times the others'
constexpr int kSmallWord = 120;  // its ink shrunk into a corner

// Word i: two strokes of three points, a little larger or smaller from word
// to word and written at a slightly changing pace, so that no statistic is
// the same for all.
Point16 P(int x, int y) { return {std::uint16_t(x), std::uint16_t(y)}; }

WordRecord OrdinaryWord(int i, std::uint32_t delay) {
    const int s = 60 + 4 * (i % 5);
    return test::MakeWord(Gbk("词语"),
                          {{P(10, 10), P(10 + s / 2, 12), P(10 + s, 14)},
                           {P(10 + s / 2, 0), P(12 + s / 2, s / 2), P(14 + s / 2, s)}},
                          delay);
}

std::vector<WordRecord> PlantedWords(int n) {
    std::vector<WordRecord> words;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t delay = 10 + std::uint32_t(i % 3);
        if (i == kSmallWord)
            words.push_back(test::MakeWord(Gbk("词语"), {{{1, 1}, {2, 1}, {3, 2}}, {{2, 0}, {2, 2}, {3, 3}}}, delay));
        else
            words.push_back(OrdinaryWord(i, i == kSlowWord ? 5 * delay : delay));
    }
    return words;
}

QAction* MenuItem(QMenuBar* bar, const QString& menu, const QString& item, QAction** title) {
    for (QAction* a : bar->actions())
        if (a->text() == menu && a->menu())
            for (QAction* i : a->menu()->actions())
                if (i->text() == item) {
                    *title = a;
                    return i;
                }
    return nullptr;
}

void ClickRow(QTableWidget* table, int row) {
    table->scrollToItem(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
}

}  // namespace

class TestStatisticsWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theMenuOpensTheWindowWithThePlantedWordsFirst_data();
    void theMenuOpensTheWindowWithThePlantedWordsFirst();
    void anOutlierShowsItsWord_data();
    void anOutlierShowsItsWord();
    void theHistogramPaintsItsBarsAndListsABar();
    void theFolderIsComparedWhenAsked();
    void theWorkStopsCleanly_data();
    void theWorkStopsCleanly();

private:
    // 工具 → 统计… clicked as the user clicks it; the window it opened.
    CStatisticsWindow* OpenFromMenu();
    bool WaitComputed(CStatisticsWindow* w) {
        return QTest::qWaitFor([w] { return !w->Computing() && w->Result(); }, 20000);
    }
    void ChooseStat(CStatisticsWindow* w, Stat s) {
        QListWidget* list = w->StatList();
        QListWidgetItem* item = list->item(StatIndex(s));
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<Shell> m_shell;
};

void TestStatisticsWindow::init() {
    m_dir = std::make_unique<TempDir>();
    test::WriteCollection(test::BuildCollection(PlantedWords(kWords)), *m_dir / "Set00001.IDX", *m_dir / "Set00001.DAT");
    m_shell = std::make_unique<Shell>();
    QVERIFY(m_shell->Show());
    QVERIFY(m_shell->doc.OpenIndexFileAt(*m_dir / "Set00001.IDX"));
}

void TestStatisticsWindow::cleanup() {
    m_shell.reset();
    m_dir.reset();
}

CStatisticsWindow* TestStatisticsWindow::OpenFromMenu() {
    QMenuBar* bar = m_shell->frame.menuBar();
    QAction* title = nullptr;
    QAction* item = MenuItem(bar, QStringLiteral("工具"), QStringLiteral("统计…"), &title);
    if (!item) return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    if (!QTest::qWaitFor([&] { return title->menu()->isVisible(); })) return nullptr;
    QTest::mouseClick(title->menu(), Qt::LeftButton, {}, title->menu()->actionGeometry(item).center());
    CStatisticsWindow* w = m_shell->frame.Statistics();
    if (w && !QTest::qWaitForWindowExposed(w)) return nullptr;
    return w;
}

void TestStatisticsWindow::theMenuOpensTheWindowWithThePlantedWordsFirst_data() {
    QTest::addColumn<int>("stat");
    QTest::addColumn<int>("planted");
    QTest::newRow("duration") << StatIndex(Stat::Duration) << kSlowWord;
    QTest::newRow("pauses") << StatIndex(Stat::Pauses) << kSlowWord;
    QTest::newRow("size") << StatIndex(Stat::Size) << kSmallWord;
}

void TestStatisticsWindow::theMenuOpensTheWindowWithThePlantedWordsFirst() {
    QFETCH(int, stat);
    QFETCH(int, planted);
    CStatisticsWindow* w = OpenFromMenu();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(WaitComputed(w));
    QVERIFY(!w->Progress()->isVisible());
    QCOMPARE(w->Result()->counts.words, kWords);
    ChooseStat(w, kAllStats[std::size_t(stat)]);
    QCOMPARE(StatIndex(w->Shown()), stat);
    QTableWidget* t = w->Outliers();
    QVERIFY(t->rowCount() > 1);
    QCOMPARE(t->item(0, 0)->text(), QString::number(planted));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("词语"));
    // Furthest first.
    QVERIFY(t->item(0, 3)->text().toDouble() >= t->item(1, 3)->text().toDouble());
    // The figures are the chosen statistic's, over every word.
    QCOMPARE(w->Figures()->item(0, 0)->text(), QString::number(kWords));
    QVERIFY(w->Figures()->isColumnHidden(1));
}

void TestStatisticsWindow::anOutlierShowsItsWord_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void TestStatisticsWindow::anOutlierShowsItsWord() {
    QFETCH(bool, byEnter);
    CStatisticsWindow* w = OpenFromMenu();
    QVERIFY(w);
    QVERIFY(WaitComputed(w));
    ChooseStat(w, Stat::Size);
    QTableWidget* t = w->Outliers();
    QCOMPARE(m_shell->doc.m_nCurrentIndex, 0);
    QTRY_COMPARE(QApplication::activeWindow(), w);
    ClickRow(t, 0);
    QCOMPARE(m_shell->doc.m_nCurrentIndex, kSmallWord);
    // The keys stay in the list, for the next word.
    QCOMPARE(QApplication::activeWindow(), w);
    if (byEnter) {
        // The next row reached with the keys shows nothing until Enter.
        QTest::keyClick(t, Qt::Key_Down);
        QCOMPARE(t->currentRow(), 1);
        QCOMPARE(m_shell->doc.m_nCurrentIndex, kSmallWord);
        QTest::keyClick(t, Qt::Key_Return);
        const int second = t->item(1, 0)->text().toInt();
        QVERIFY(second != kSmallWord);
        QCOMPARE(m_shell->doc.m_nCurrentIndex, second);
    }
    QVERIFY(m_shell->doc.ShowsEntry(m_shell->doc.m_nCurrentIndex));
}

void TestStatisticsWindow::theHistogramPaintsItsBarsAndListsABar() {
    CStatisticsWindow* w = OpenFromMenu();
    QVERIFY(w);
    QVERIFY(WaitComputed(w));
    ChooseStat(w, Stat::Size);
    QBarSet* bars = w->Bars();
    QVERIFY(bars);
    // The tallest bar, probed at its middle in the chart's own pixels.
    int tallest = 0;
    for (int i = 0; i < bars->count(); ++i)
        if (bars->at(i) > bars->at(tallest)) tallest = i;
    QChart* chart = w->Chart()->chart();
    QAbstractSeries* series = chart->series().first();
    const QPointF inChart = chart->mapToPosition(QPointF(tallest, bars->at(tallest) / 2), series);
    const QPoint at = w->Chart()->mapFromScene(chart->mapToScene(inChart));
    QWidget* view = w->Chart()->viewport();
    const auto pixel = [&](QPoint p) { return view->grab().toImage().pixelColor(p); };
    QCOMPARE(pixel(at), bars->color());
    // Above the tallest bar is no bar.
    const QPoint above = w->Chart()->mapFromScene(
        chart->mapToScene(chart->mapToPosition(QPointF(tallest, bars->at(tallest) * 1.02 + 0.5), series)));
    QVERIFY(above.y() < at.y());
    QVERIFY(pixel(above) != bars->color());

    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QCOMPARE(w->ChosenBar(), tallest);
    QTRY_COMPARE(pixel(at), bars->selectedColor());
    QTableWidget* listed = w->BarSamples();
    QCOMPARE(listed->rowCount(), int(bars->at(tallest)));
    const int last = listed->rowCount() - 1;
    const int entry = listed->item(last, 0)->text().toInt();
    QVERIFY(entry != m_shell->doc.m_nCurrentIndex);
    ClickRow(listed, last);
    QCOMPARE(m_shell->doc.m_nCurrentIndex, entry);

    // Another statistic forgets the bar.
    ChooseStat(w, Stat::Duration);
    QCOMPARE(w->ChosenBar(), -1);
    QCOMPARE(listed->rowCount(), 0);
}

void TestStatisticsWindow::theFolderIsComparedWhenAsked() {
    test::WriteCollection(test::BuildCollection(PlantedWords(50)), *m_dir / "Set00002.IDX", *m_dir / "Set00002.DAT");
    CStatisticsWindow* w = OpenFromMenu();
    QVERIFY(w);
    QVERIFY(WaitComputed(w));
    QVERIFY(!w->Database());
    QTest::mouseClick(w->CompareFolder(), Qt::LeftButton, {}, w->CompareFolder()->rect().center());
    QVERIFY(w->CompareFolder()->isChecked());
    QVERIFY(WaitComputed(w));
    QVERIFY(w->Database());
    ChooseStat(w, Stat::Duration);
    QVERIFY(!w->Figures()->isColumnHidden(1));
    QCOMPARE(w->Figures()->item(0, 0)->text(), QString::number(kWords));
    QCOMPARE(w->Figures()->item(0, 1)->text(), QString::number(kWords + 50));
    // The outliers stay the open collection's, whose entries the main window shows.
    QCOMPARE(w->Outliers()->item(0, 0)->text(), QString::number(kSlowWord));
}

void TestStatisticsWindow::theWorkStopsCleanly_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("window closed") << QStringLiteral("close");
    QTest::newRow("another collection") << QStringLiteral("open");
    QTest::newRow("frame gone") << QStringLiteral("frame");
}

void TestStatisticsWindow::theWorkStopsCleanly() {
    QFETCH(QString, how);
    test::WriteCollection(test::BuildCollection(PlantedWords(30)), *m_dir / "Set00002.IDX", *m_dir / "Set00002.DAT");
    // The first run is held until it is asked to stop; the ones after it run at once.
    std::atomic<bool> held{false}, stopSeen{false};
    std::atomic<int> runs{0};
    m_shell->frame.OnCommand(ID_STATISTICS);
    CStatisticsWindow* w = m_shell->frame.Statistics();
    QVERIFY(w);
    QVERIFY(WaitComputed(w));
    w->compute = [&](const StatisticsRun& run) {
        if (runs++ == 0) {
            held = true;
            while (!run.stop()) std::this_thread::yield();
            stopSeen = true;
        }
        return ComputeStatistics(run);
    };
    m_shell->frame.OnCommand(ID_STATISTICS);
    QTRY_VERIFY(held);
    QVERIFY(w->Computing());
    QVERIFY(w->Progress()->isVisible());
    QVERIFY(!w->Result());
    // The main window goes on meanwhile, once the user is back in it.
    m_shell->frame.activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == &m_shell->frame);
    QTest::keyClick(m_shell->frame.StaticView(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_shell->doc.m_nCurrentIndex, 1);

    if (how == QLatin1String("close")) {
        QSignalSpy ended(w, &CStatisticsWindow::computed);
        QVERIFY(w->close());
        QVERIFY(stopSeen);
        QVERIFY(!w->Computing());
        QVERIFY(!w->isVisible());
        QVERIFY(!w->Result());
        QTest::qWait(50);  // what the stopped run posted comes to nothing
        QVERIFY(!w->Result());
        QCOMPARE(ended.count(), 0);
        QCOMPARE(runs.load(), 1);
    } else if (how == QLatin1String("open")) {
        QVERIFY(m_shell->doc.OpenIndexFileAt(*m_dir / "Set00002.IDX"));
        QVERIFY(stopSeen);
        QVERIFY(WaitComputed(w));
        QCOMPARE(runs.load(), 2);
        QCOMPARE(w->Result()->counts.words, 30);
    } else {
        m_shell.reset();
        QVERIFY(stopSeen);
        QTest::qWait(50);
    }
}

int main(int argc, char** argv) { return virko::uitest::RunOnScreen<TestStatisticsWindow>(argc, argv, 1280, 1024); }

#include "test_statistics_window.moc"
