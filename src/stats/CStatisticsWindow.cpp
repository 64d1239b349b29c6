/*
 * Shows statistics of the open collection, computed on a worker thread and displayed on the
 * window's own thread. Start() clears the view and launches the worker, which touches shared state
 * only through the atomics for stop and progress and hands its outcome back as a queued call to
 * Finished(). That call stores the results and lets ShowStat() fill the figures, the outliers and
 * the histogram from them. Stop() joins the worker and has to come before a new run, and the run
 * number m_run lets Finished() drop an outcome posted before the stop.
 */
#include "CStatisticsWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

#include "document/CReadQTMData_V02Doc.h"
#include "views/DrawWord.h"

namespace virko {

namespace {

constexpr int kOutliersShown = 20;
constexpr int kBins = 20;
// In the two word tables this role sits on the item of column 0 and holds the entry number that
// GoToSample() takes; in the list of statistics it holds the StatIndex.
constexpr int kEntryRole = Qt::UserRole;
// The bars' colours: a plain blue, and the bar whose words are listed.
const QColor kBarColor(0x3a, 0x6e, 0xc8);
const QColor kChosenBarColor(0xe0, 0x7b, 0x1a);

// A value that HasValue() refuses is shown as a dash. Others get six significant digits, so
// 1234567 reads 1.23457e+06.
QString Number(double v) {
    if (!HasValue(v)) return QStringLiteral("—");
    return QString::number(v, 'g', 6);
}

// Starts with no rows; the Fill methods set the row count before they place items. The vertical
// header is hidden here, and a table that names its rows has to show it again.
QTableWidget* NewTable(const QStringList& headers, QWidget* parent) {
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    return t;
}

// The item has no owner until setItem() hands it to a table, so every call has to be followed by
// one.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

// Enter on a row of a list of words shows the word, as a click does.
class CEnterFilter : public QObject {
public:
    // The table is the parent, so the filter goes when the table goes and callers need not keep
    // the pointer.
    CEnterFilter(QTableWidget* table, std::function<void(int row)> go) : QObject(table), m_go(std::move(go)) {
        table->installEventFilter(this);
    }
    // The cast to QTableWidget holds because the constructor installs the filter on its table
    // alone. With no current row, Enter is passed on as usual; otherwise it is consumed and does
    // not reach the table.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            auto* table = static_cast<QTableWidget*>(watched);
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && table->currentRow() >= 0) {
                m_go(table->currentRow());
                return true;
            }
        }
        return false;
    }

private:
    std::function<void(int)> m_go;
};

}  // namespace

QString CStatisticsWindow::StatTitle(Stat s) {
    switch (s) {
        case Stat::Strokes: return tr("笔划数与模型之差");
        case Stat::Duration: return tr("书写时间（毫秒）");
        case Stat::Speed: return tr("落笔速度（像素/毫秒）");
        case Stat::Pauses: return tr("笔划间停顿（毫秒）");
        case Stat::PointsPerStroke: return tr("每笔划点数");
        case Stat::Interval: return tr("采样间隔（毫秒）");
        case Stat::Size: return tr("字的大小（像素）");
        case Stat::Aspect: return tr("宽高比");
        case Stat::Slant: return tr("倾斜（度）");
        case Stat::Timing: return tr("时间异常");
        case Stat::Label: return tr("文字在识别结果中的名次");
        case Stat::Confidence: return tr("存储的框的识别置信度");
    }
    // Reached only by a value outside the cases above, which gets an empty title.
    return {};
}

// Qt::Window makes this a top-level window although it has a parent. The widgets are built first,
// since Clear() at the end writes to nearly all of them, and the document is observed last, so
// that a change is reported only to a finished window.
CStatisticsWindow::CStatisticsWindow(CReadQTMData_V02Doc& doc, QWidget* parent) : QWidget(parent, Qt::Window), m_doc(doc) {
    setWindowTitle(tr("统计"));
    resize(1000, 700);

    m_pStatus = new QLabel(this);
    m_pStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 1000);
    m_pProgress->setTextVisible(false);
    m_pProgress->hide();
    m_pCompare = new QCheckBox(tr("与同一文件夹的全部数据比较"), this);
    // A toggle while the window is hidden or nothing is open starts no run; the box is read again
    // by RunFiles() at the next Start().
    connect(m_pCompare, &QCheckBox::toggled, this, [this] {
        if (isVisible() && m_doc.m_bFileSetOpen) Start();
    });

    m_pStatList = new QListWidget(this);
    // Row i of the list stands for kAllStats[i], while ShowStat() selects row StatIndex(s). Both
    // agree only as long as kAllStats is in StatIndex order, so a new statistic has to keep it.
    for (Stat s : kAllStats) {
        auto* item = new QListWidgetItem(StatTitle(s), m_pStatList);
        item->setData(kEntryRole, StatIndex(s));
    }
    // Selected before the signal is connected, so this first choice does not call ShowStat().
    m_pStatList->setCurrentRow(0);
    m_pStatList->setMaximumWidth(220);
    connect(m_pStatList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < kStatCount) ShowStat(kAllStats[std::size_t(row)]);
    });

    m_pChart = new QChart;
    m_pChart->legend()->hide();
    m_pChartView = new QChartView(m_pChart, this);
    m_pChartView->setRenderHint(QPainter::Antialiasing, false);
    m_pChartView->setMinimumSize(360, 260);

    m_pFigures = NewTable({tr("本套数据"), tr("全部数据")}, this);
    m_pFigures->setSelectionMode(QAbstractItemView::NoSelection);
    // The order of these names has to match the order of the values in FillFigures(), which places
    // them by row number.
    const QStringList rows = {tr("数目"), tr("平均值"), tr("中位数"), tr("中位数绝对偏差"), tr("最小值"), tr("最大值")};
    m_pFigures->setRowCount(int(rows.size()));
    m_pFigures->setVerticalHeaderLabels(rows);
    m_pFigures->verticalHeader()->setVisible(true);
    m_pFigures->setMaximumWidth(360);

    m_pOutliers = NewTable({tr("检索号"), tr("文字"), tr("值"), tr("离群分数")}, this);
    m_pBarSamples = NewTable({tr("检索号"), tr("文字"), tr("值")}, this);
    // The word of the row clicked, or of the row Enter is pressed on.
    for (QTableWidget* t : {m_pOutliers, m_pBarSamples}) {
        connect(t, &QTableWidget::cellClicked, this, [this, t](int row, int) {
            if (QTableWidgetItem* item = t->item(row, 0)) GoToSample(item->data(kEntryRole).toLongLong());
        });
        new CEnterFilter(t, [this, t](int row) {
            if (QTableWidgetItem* item = t->item(row, 0)) GoToSample(item->data(kEntryRole).toLongLong());
        });
    }

    auto* outlierBox = new QWidget(this);
    auto* outlierLayout = new QVBoxLayout(outlierBox);
    outlierLayout->setContentsMargins(0, 0, 0, 0);
    outlierLayout->addWidget(new QLabel(tr("最不寻常的样本："), outlierBox));
    outlierLayout->addWidget(m_pOutliers);
    auto* barBox = new QWidget(this);
    auto* barLayout = new QVBoxLayout(barBox);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_pBarLabel = new QLabel(tr("点击直方图的一条，列出其中的样本："), barBox);
    barLayout->addWidget(m_pBarLabel);
    barLayout->addWidget(m_pBarSamples);

    auto* upper = new QHBoxLayout;
    upper->addWidget(m_pStatList);
    upper->addWidget(m_pChartView, 1);
    upper->addWidget(m_pFigures);
    auto* lower = new QHBoxLayout;
    lower->addWidget(outlierBox, 1);
    lower->addWidget(barBox, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_pStatus, 1);
    top->addWidget(m_pProgress);
    top->addWidget(m_pCompare);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(upper, 3);
    layout->addLayout(lower, 2);

    m_pTick = new QTimer(this);
    connect(m_pTick, &QTimer::timeout, this, [this] {
        // The total is 0 until the worker first reports, which the check below keeps out of the
        // division. The bar runs to 1000: 250 of 2000 entries done gives 125.
        const std::int64_t total = m_total.load(), done = m_done.load();
        if (total > 0) m_pProgress->setValue(int(std::min<std::int64_t>(1000, done * 1000 / total)));
    });

    Clear(QString());
    m_doc.AddObserver(this);
}

// Leaving the document first means no change can start another run during the teardown. The join
// in Stop() is needed because the worker uses this object's members, and because destroying a
// std::thread that is still joinable ends the program.
CStatisticsWindow::~CStatisticsWindow() {
    m_doc.RemoveObserver(this);
    Stop();
}

void CStatisticsWindow::ShowStatistics() {
    // At first over the right of the main window, leaving its word panes in view.
    if (!m_bPlaced && parentWidget()) {
        // The top edge is lowered by an eighth of the owner's height, at most 120 pixels: 100 for
        // a height of 800, and 120 rather than 150 for one of 1200.
        const QRect owner = parentWidget()->window()->geometry();
        QRect r(QPoint(0, 0), size());
        r.moveTopRight(QPoint(owner.right(), owner.top() + std::min(120, owner.height() / 8)));
        if (const QScreen* screen = parentWidget()->screen()) {
            // Keeps the window on the screen. The left and top limits are applied last, so a
            // window larger than the screen still has its top left corner in view.
            const QRect area = screen->availableGeometry();
            r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() - r.width())));
            r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() - r.height())));
        }
        move(r.topLeft());
        m_bPlaced = true;
    }
    show();
    raise();
    activateWindow();
    Start();
}

void CStatisticsWindow::OnDocumentChanged(DocChanges what) {
    // Another collection, or entries written: what is shown no longer holds.
    if (!(what & (kCollectionChanged | kEntriesChanged))) return;
    // Stopped before anything else, since the worker was started for the state before the change.
    // A hidden window only drops its results; ShowStatistics() computes them anew.
    Stop();
    if (isVisible() && m_doc.m_bFileSetOpen) Start();
    else Clear(m_doc.m_bFileSetOpen ? QString() : tr("没有打开的数据。"));
}

void CStatisticsWindow::closeEvent(QCloseEvent* e) {
    Stop();
    // Start() has already cleared the old result, so closing during a run leaves none, and the
    // status would go on saying that work is in progress. A finished result is kept.
    if (!m_result) Clear(QString());
    QWidget::closeEvent(e);
}

std::vector<std::string> CStatisticsWindow::RunFiles() const {
    const std::string own = m_doc.GetCollection().IdxPath();
    // The open collection has to stay first: Finished() takes the front result as the one to show.
    std::vector<std::string> files{own};
    if (!m_pCompare->isChecked()) return files;
    // The folder's other collections, in the order of their names.
    const QFileInfo ownInfo(QFile::decodeName(QByteArray::fromStdString(own)));
    const QFileInfoList others = QDir(ownInfo.absolutePath())
                                     .entryInfoList({QStringLiteral("*.IDX"), QStringLiteral("*.idx")},
                                                    QDir::Files, QDir::Name);
    // The open collection is in its own folder too; skipping it by absolute path keeps it from
    // being counted twice.
    for (const QFileInfo& f : others)
        if (f.absoluteFilePath() != ownInfo.absoluteFilePath())
            files.push_back(QFile::encodeName(f.absoluteFilePath()).toStdString());
    return files;
}

// Runs on the window's thread. The members the run depends on, such as the check box and the
// judge, are read here before the worker exists, so a later change to them takes effect at the
// next start.
void CStatisticsWindow::Start() {
    Stop();
    if (!m_doc.m_bFileSetOpen) {
        Clear(tr("没有打开的数据。"));
        return;
    }
    const std::vector<std::string> files = RunFiles();
    Clear(files.size() > 1 ? tr("正在统计%1套数据…").arg(files.size()) : tr("正在统计…"));
    m_done = 0;
    m_total = 0;
    // Has to follow Stop(), which leaves the flag set; otherwise the new run would be told to stop
    // at its first question. The previous worker is joined by then, so it cannot miss its own
    // request.
    m_stop = false;
    m_pProgress->setValue(0);
    m_pProgress->show();
    m_pTick->start(50);

    StatisticsRun run;
    run.indexFiles = files;
    run.options.level = StatLevel::Word;
    // Only the pointer is passed on, so the judge has to outlive the run. Without one, the label
    // statistic is not asked for.
    run.options.judge = m_pJudge;
    run.options.label = m_pJudge != nullptr;
    run.options.outliers = kOutliersShown;
    run.options.bins = kBins;
    // Kept because `run` is moved into the worker, while Finished() needs the same options to
    // combine the results.
    m_options = run.options;
    const std::uint64_t id = ++m_run;
    // The worker holds its own copy of `compute`, so replacing the member during a run does not
    // disturb it. The callbacks are set inside the lambda because they refer to `outcome`, which
    // is created there.
    m_worker = std::thread([this, id, run = std::move(run), compute = compute]() mutable {
        // Shared, because the worker's function returns while the queued call still needs the
        // results.
        auto outcome = std::make_shared<Outcome>();
        run.each = [&outcome](StatisticsResult&& r) {
            outcome->results.push_back(std::move(r));
            return Failure{};
        };
        run.stop = [this] { return m_stop.load(); };
        // Called on the worker, so it only stores two atomics; the timer on the window's thread
        // moves the bar from them.
        run.progress = [this](const RunProgress& p) {
            m_total = p.entries;
            m_done = p.entriesDone;
        };
        outcome->end = compute(run);
        // Dropped with the window when it is gone by then; Stop() waits for this thread first.
        QMetaObject::invokeMethod(this, [this, id, outcome] { Finished(id, outcome); }, Qt::QueuedConnection);
    });
}

// Blocks the caller until `compute` returns, and does no harm when nothing runs. The join cannot
// deadlock on the posted outcome, since the worker queues it without waiting. If run 2 has already
// posted its outcome, m_run becomes 3 here and Finished(2) returns at once.
void CStatisticsWindow::Stop() {
    m_stop = true;
    if (m_worker.joinable()) m_worker.join();
    ++m_run;  // what the stopped run posted is not shown
    m_pTick->stop();
    m_pProgress->hide();
}

void CStatisticsWindow::Finished(std::uint64_t run, std::shared_ptr<Outcome> outcome) {
    if (run != m_run) return;
    // Posting was the worker's last step, so this wait is short. It is still needed: Computing()
    // reports true until the join, and assigning a new thread over a joinable one would end the
    // program.
    if (m_worker.joinable()) m_worker.join();
    m_pTick->stop();
    m_pProgress->hide();
    if (outcome->end.stopped) {
        Clear(tr("统计已停止。"));
    } else if (outcome->end.failure) {
        Clear(tr("无法统计：%1").arg(QString::fromStdString(outcome->end.failure->text)));
    } else if (outcome->results.empty() || !outcome->results.front().opened) {
        Clear(tr("无法打开这套数据的索引文件。"));
    } else {
        // The combination has to come before the move below, which empties the front result that
        // it also reads.
        if (outcome->results.size() > 1)
            m_database = CombineStatistics(std::span<const StatisticsResult>(outcome->results), m_options);
        m_result = std::move(outcome->results.front());
        const StatCounts& c = m_result->counts;
        QString status = tr("%1：%2个条目，%3个词组，%4个字（%5个不同的字），删除%6个，损坏%7个")
                             .arg(QFileInfo(QFile::decodeName(QByteArray::fromStdString(m_result->path))).fileName())
                             .arg(c.entries)
                             .arg(c.words)
                             .arg(c.characters)
                             .arg(c.distinctCharacters)
                             .arg(c.deleted)
                             .arg(c.damaged);
        if (m_database) status += tr("；比较的%1套数据共%2个词组").arg(outcome->results.size()).arg(m_database->counts.words);
        m_pStatus->setText(status);
        // Shows the statistic chosen last, even if it was chosen during the run, when ShowStat()
        // could only note it.
        ShowStat(m_shown);
    }
    // Sent after a stop or a failure as well, but not for an outcome dropped by its run number.
    emit computed();
}

void CStatisticsWindow::Clear(const QString& status) {
    m_result.reset();
    m_database.reset();
    m_pStatus->setText(status);
    m_pOutliers->setRowCount(0);
    m_pBarSamples->setRowCount(0);
    m_nChosenBar = -1;
    for (int r = 0; r < m_pFigures->rowCount(); ++r)
        for (int c = 0; c < m_pFigures->columnCount(); ++c) m_pFigures->setItem(r, c, Cell(QString()));
    m_pFigures->setColumnHidden(1, true);
    // Removing the series deletes them together with the bar set, so m_pBars is reset below. The
    // axes are separate: removeAxis() gives each back to the caller, who has to delete it.
    m_pChart->removeAllSeries();
    for (QAbstractAxis* a : m_pChart->axes()) {
        m_pChart->removeAxis(a);
        delete a;
    }
    m_pBars = nullptr;
    m_pChart->setTitle(QString());
}

void CStatisticsWindow::ShowStat(Stat s) {
    m_shown = s;
    // Selecting the row emits currentRowChanged, which calls this method again; that call finds
    // the row already set, so it goes no deeper. Without a result the choice is only remembered.
    if (m_pStatList->currentRow() != StatIndex(s)) m_pStatList->setCurrentRow(StatIndex(s));
    if (!m_result) return;
    m_nChosenBar = -1;
    m_pBarSamples->setRowCount(0);
    FillFigures();
    FillOutliers();
    FillChart();
}

void CStatisticsWindow::FillFigures() {
    // Fills one column from one summary: 0 for the open collection, 1 for the comparison, which
    // stays hidden when there is none.
    const auto put = [this](int column, const StatSummary& sum) {
        const QString values[] = {QString::number(sum.count), Number(sum.mean), Number(sum.median),
                                  Number(sum.mad),            Number(sum.min),  Number(sum.max)};
        for (int r = 0; r < 6; ++r) m_pFigures->setItem(r, column, Cell(values[r]));
    };
    put(0, m_result->summaries[std::size_t(StatIndex(m_shown))]);
    m_pFigures->setColumnHidden(1, !m_database);
    if (m_database) put(1, m_database->summaries[std::size_t(StatIndex(m_shown))]);
}

QString CStatisticsWindow::TextOf(std::int64_t entry) const {
    const Collection& c = m_doc.GetCollection();
    // The range is checked before the entry number is narrowed to 32 bits. An entry that cannot be
    // read, or whose record is not accepted, gives an empty text, so its row stays in the list
    // without a word.
    if (!m_doc.m_bFileSetOpen || entry < 0 || entry >= c.EntryCount()) return {};
    const std::optional<IdxStruct> e = c.Entry(std::int32_t(entry));
    if (!e || !c.RecordAccepted(std::int32_t(entry), *e)) return {};
    const RecordInk ink = c.Ink(*e);
    return GbkText(reinterpret_cast<const unsigned char*>(ink.content.data()), int(ink.content.size()));
}

void CStatisticsWindow::FillOutliers() {
    const std::vector<Outlier>& list = m_result->outliers[std::size_t(StatIndex(m_shown))];
    m_pOutliers->setRowCount(int(list.size()));
    for (int r = 0; r < int(list.size()); ++r) {
        const Outlier& o = list[std::size_t(r)];
        // The cell shows the sample's idx, but a click goes by the entry number stored with it;
        // the two are different fields and must not be swapped.
        QTableWidgetItem* idx = Cell(QString::number(o.sample.idx));
        idx->setData(kEntryRole, qlonglong(o.sample.entry));
        m_pOutliers->setItem(r, 0, idx);
        m_pOutliers->setItem(r, 1, Cell(TextOf(o.sample.entry), Qt::AlignLeft | Qt::AlignVCenter));
        m_pOutliers->setItem(r, 2, Cell(Number(o.value)));
        m_pOutliers->setItem(r, 3, Cell(QString::number(o.score, 'f', 2)));
    }
}

void CStatisticsWindow::FillChart() {
    m_pChart->removeAllSeries();
    for (QAbstractAxis* a : m_pChart->axes()) {
        m_pChart->removeAxis(a);
        delete a;
    }
    m_pBars = nullptr;
    const std::size_t k = std::size_t(StatIndex(m_shown));
    const StatSummary& sum = m_result->summaries[k];
    const Histogram& h = sum.histogram;
    // Without values there are no bars and no edges to read, so only a title giving the reason is
    // set and m_pBars stays null, which ChooseBar() checks.
    if (sum.count == 0 || h.counts.empty()) {
        m_pChart->setTitle(m_result->missing[k] == "no model"   ? tr("没有识别器的模型，这一项没有值。")
                           : m_result->missing[k] == "no boxes" ? tr("这套数据没有切分的框，这一项没有值。")
                                                                : tr("这一项没有值。"));
        return;
    }
    m_pChart->setTitle(StatTitle(m_shown));
    m_pBars = new QBarSet(StatTitle(m_shown));
    m_pBars->setColor(kBarColor);
    m_pBars->setBorderColor(kBarColor);
    m_pBars->setSelectedColor(kChosenBarColor);
    std::int64_t most = 0;
    for (std::int64_t c : h.counts) {
        *m_pBars << double(c);
        most = std::max(most, c);
    }
    auto* series = new QBarSeries;
    series->setBarWidth(1.0);  // a histogram's bars touch
    series->append(m_pBars);
    m_pChart->addSeries(series);
    // The bars stand on their bins; the values under them are the edges'.
    auto* bins = new QBarCategoryAxis;
    QStringList names;
    // The names are never seen, but a category axis ignores repeated ones, so each bar gets its
    // own number.
    for (std::size_t i = 0; i < h.counts.size(); ++i) names << QString::number(int(i));
    bins->append(names);
    bins->setVisible(false);
    m_pChart->addAxis(bins, Qt::AlignBottom);
    series->attachAxis(bins);
    // This axis is not attached to the series; it merely spans the same width from the first edge
    // to the last. Its labels match the bars only while all bins are equally wide.
    auto* edges = new QValueAxis;
    edges->setRange(h.edges.front(), h.edges.back());
    // Whole numbers where the values span hundreds, else a few decimals.
    const double span = h.edges.back() - h.edges.front();
    // A span of 250 is labelled without decimals, one of 12 with two, and one of 0.5 with three
    // significant digits.
    edges->setLabelFormat(span >= 100 ? QStringLiteral("%.0f") : span >= 1 ? QStringLiteral("%.2f") : QStringLiteral("%.3g"));
    m_pChart->addAxis(edges, Qt::AlignBottom);
    auto* counts = new QValueAxis;
    // At least 1, so that the axis never has an empty range.
    counts->setRange(0, double(std::max<std::int64_t>(most, 1)));
    counts->setLabelFormat(QStringLiteral("%d"));
    m_pChart->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    // The connection ends with the bar set, which each redraw replaces, so it has to be made anew
    // here.
    connect(m_pBars, &QBarSet::clicked, this, &CStatisticsWindow::ChooseBar);
}

void CStatisticsWindow::ChooseBar(int bar) {
    if (!m_result || !m_pBars) return;
    const std::size_t k = std::size_t(StatIndex(m_shown));
    const Histogram& h = m_result->summaries[k].histogram;
    // There is one more edge than there are bars, so this check also covers the read of edge bar +
    // 1 below.
    if (bar < 0 || std::size_t(bar) >= h.counts.size()) return;
    m_nChosenBar = bar;
    m_pBars->deselectAllBars();
    m_pBars->selectBar(bar);
    // The bins as the collection layer counts them: an inner edge belongs to the bin after it, the maximum to the last.
    const double lo = h.edges[std::size_t(bar)], hi = h.edges[std::size_t(bar) + 1];
    // With edges 0, 10 and 20, the value 10 is listed under bar 1 and not bar 0, and 20 is listed
    // under bar 1 only because that is the last.
    const bool last = std::size_t(bar) + 1 == h.counts.size();
    const SampleValues& v = m_result->values;
    const std::vector<double>& column = v.values[k];
    m_pBarSamples->setRowCount(0);
    std::vector<std::size_t> in;
    // Samples and the column run in parallel, so index i means the same word in both. The second
    // bound covers a column shorter than the samples.
    for (std::size_t i = 0; i < v.Size() && i < column.size(); ++i) {
        const double x = column[i];
        if (HasValue(x) && x >= lo && (x < hi || (last && x <= hi))) in.push_back(i);
    }
    m_pBarSamples->setRowCount(int(in.size()));
    for (int r = 0; r < int(in.size()); ++r) {
        const Sample& s = v.samples[in[std::size_t(r)]];
        QTableWidgetItem* idx = Cell(QString::number(s.idx));
        idx->setData(kEntryRole, qlonglong(s.entry));
        m_pBarSamples->setItem(r, 0, idx);
        m_pBarSamples->setItem(r, 1, Cell(TextOf(s.entry), Qt::AlignLeft | Qt::AlignVCenter));
        m_pBarSamples->setItem(r, 2, Cell(Number(column[in[std::size_t(r)]])));
    }
    m_pBarLabel->setText(tr("%1到%2之间的%3个样本：").arg(Number(lo), Number(hi)).arg(in.size()));
}

void CStatisticsWindow::GoToSample(std::int64_t entry) {
    // The entry number comes from a table item and may be out of range for the collection now
    // open; such a number is ignored.
    if (!m_doc.m_bFileSetOpen || entry < 0 || entry >= m_doc.GetCollection().EntryCount()) return;
    // The keys stay here, so that the next word of the list is a key away;
    // the main window lies under this one, which it owns.
    // The word shown already keeps the boxes drawn on it.
    if (!m_doc.ShowsEntry(std::int32_t(entry))) m_doc.GoToEntry(std::int32_t(entry));
}

}  // namespace virko
