#pragma once
// 工具 → 统计…: the open collection's statistics, computed on a worker thread
// by the collection layer while the window stays usable: a histogram per
// statistic, its figures (beside those of every collection of the folder
// when asked), its most unusual words, and the words of a histogram bar. A
// click on a word shows it in the main window. Every number is the
// collection layer's; the window only shows them.

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "collection/Statistics.h"
#include "document/CDocumentObserver.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QTableWidget;
class QTimer;

class QChart;
class QChartView;
class QBarSet;

namespace virko {

class CReadQTMData_V02Doc;

class CStatisticsWindow : public QWidget, public CDocumentObserver {
    Q_OBJECT
public:
    // Registers with the document; starts hidden.
    explicit CStatisticsWindow(CReadQTMData_V02Doc& doc, QWidget* parent = nullptr);
    // Stops the work and waits for it.
    ~CStatisticsWindow() override;

    // The window in front, its statistics computed anew for the open collection.
    void ShowStatistics();
    void OnDocumentChanged(DocChanges what) override;

    // What judges the characters for `strokes` and `label`; none leaves them without values.
    void SetJudge(const CharacterJudge* judge) { m_pJudge = judge; }
    // The run itself; tests hold it up to see the window while it works.
    std::function<RunEnd(const StatisticsRun&)> compute = ComputeStatistics;

    bool Computing() const { return m_worker.joinable(); }
    // The statistic shown, and the one chosen.
    Stat Shown() const { return m_shown; }
    void ShowStat(Stat s);
    // The open collection's result, and the folder's when compared; none until computed.
    const StatisticsResult* Result() const { return m_result ? &*m_result : nullptr; }
    const StatisticsResult* Database() const { return m_database ? &*m_database : nullptr; }

    QListWidget* StatList() const { return m_pStatList; }
    QChartView* Chart() const { return m_pChartView; }
    QTableWidget* Figures() const { return m_pFigures; }
    QTableWidget* Outliers() const { return m_pOutliers; }
    QTableWidget* BarSamples() const { return m_pBarSamples; }
    QProgressBar* Progress() const { return m_pProgress; }
    QCheckBox* CompareFolder() const { return m_pCompare; }
    QLabel* StatusLabel() const { return m_pStatus; }
    // The bar of the histogram shown whose words are listed, or -1.
    int ChosenBar() const { return m_nChosenBar; }
    // The bars of the histogram shown, for a click on one.
    QBarSet* Bars() const { return m_pBars; }

    // The name of a statistic as the window shows it.
    static QString StatTitle(Stat s);

signals:
    // The work ended: its results shown, or stopped, or failed (said in the window).
    void computed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // What the worker hands over once it is done.
    struct Outcome {
        std::vector<StatisticsResult> results;  // the open collection's first
        RunEnd end;
    };
    void Start();
    // Asks the worker to stop and waits for it; what it made is dropped.
    void Stop();
    void Finished(std::uint64_t run, std::shared_ptr<Outcome> outcome);
    void Clear(const QString& status);
    void FillFigures();
    void FillOutliers();
    void FillChart();
    void ChooseBar(int bar);
    // Shows entry `entry` in the main window.
    void GoToSample(std::int64_t entry);
    // The text of entry `entry` of the open collection, as the window lists it.
    QString TextOf(std::int64_t entry) const;
    // The index files the run is over: the open collection's, then the folder's others when compared.
    std::vector<std::string> RunFiles() const;

    CReadQTMData_V02Doc& m_doc;
    const CharacterJudge* m_pJudge = nullptr;
    QLabel* m_pStatus = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QCheckBox* m_pCompare = nullptr;
    QListWidget* m_pStatList = nullptr;
    QChart* m_pChart = nullptr;
    QChartView* m_pChartView = nullptr;
    QBarSet* m_pBars = nullptr;
    QTableWidget* m_pFigures = nullptr;
    QTableWidget* m_pOutliers = nullptr;
    QTableWidget* m_pBarSamples = nullptr;
    QLabel* m_pBarLabel = nullptr;
    QTimer* m_pTick = nullptr;  // the progress bar follows the worker

    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_done{0}, m_total{0};
    std::uint64_t m_run = 0;  // results of an older run are dropped
    StatisticsOptions m_options;  // of the run shown
    std::optional<StatisticsResult> m_result, m_database;
    Stat m_shown = Stat::Strokes;
    int m_nChosenBar = -1;
    bool m_bPlaced = false;  // placed beside the main window's word once
};

}  // namespace virko
