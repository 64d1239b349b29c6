// The check window with 4 x 4 cells of 300-point words: one page painted
// whole, and what the window repaints when the mouse moves to another cell.

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include "BigCollection.h"
#include "check/CShowWordsWindow.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
using namespace virko::bench;

namespace {

class CWindowHost : public CSilentUi {
public:
    void CreateCheckWindow(CReadQTMData_V02Doc& doc) override { window = std::make_unique<CShowWordsWindow>(doc); }
    void DestroyCheckWindow() override { window.reset(); }
    std::unique_ptr<CShowWordsWindow> window;
};

// Two pages of words, and the window laid out for 1900 x 1000.
struct CheckPage {
    test::TempDir dir;
    CWindowHost host;
    CReadQTMData_V02Doc doc{host};

    bool Open() {
        std::vector<WordRecord> words;
        for (int k = 0; k < 32; ++k) words.push_back(Word300(TextOf(k)));
        test::WriteCollection(test::BuildCollection(words), dir / "Page00001.IDX", dir / "Page00001.DAT");
        if (doc.OpenIndexPath(dir / "Page00001.IDX", OpenMode::ReadOnly)) return false;
        Window().resize(1900, 1000);
        Window().ComputeCounts(QSize(1900, 1000));
        return true;
    }
    CShowWordsWindow& Window() const { return *host.window; }
};

// The paint events the window gets, and the area they cover.
struct PaintWatch : QObject {
    int paints = 0;
    double pixels = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) pixels += double(r.width()) * r.height();
        }
        return false;
    }
};

void BM_CheckWindowPage(benchmark::State& state) {
    CheckPage page;
    if (!page.Open()) {
        state.SkipWithError("the collection did not open");
        return;
    }
    CShowWordsWindow& w = page.Window();
    QImage image(w.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        w.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["cells"] = w.m_nRows * w.m_nColumns;
    state.counters["goal_ms"] = 2;
}
BENCHMARK(BM_CheckWindowPage)->Unit(benchmark::kMillisecond);

// The window on show: the move as the platform delivers it, then the repaint
// Qt runs for it (what the window invalidated, painted into the backing store
// and flushed), as the event loop would run it next.
void BM_CheckWindowHover(benchmark::State& state) {
    CheckPage page;
    if (!page.Open()) {
        state.SkipWithError("the collection did not open");
        return;
    }
    CShowWordsWindow& w = page.Window();
    w.show();
    for (int k = 0; k < 100 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++k)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    PaintWatch watch;
    w.installEventFilter(&watch);
    int cell = 0;
    for (auto _ : state) {
        cell = (cell + 1) % 16;
        const QPoint at(w.m_nCellWidth * (cell % 4) + 100, w.m_nTopMargin + w.m_nCellHeight * (cell / 4) + 100);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &move);
        QCoreApplication::sendPostedEvents(&w, QEvent::UpdateRequest);
    }
    w.removeEventFilter(&watch);
    if (watch.paints != state.iterations()) {
        state.SkipWithError("not every move was repainted once");
        return;
    }
    // How much of the page a hover repaints, in cells.
    state.counters["cells_painted"] = watch.pixels / watch.paints / (w.m_nCellWidth * w.m_nCellHeight);
    state.counters["goal_ms"] = 0.5;
}
BENCHMARK(BM_CheckWindowHover)->Unit(benchmark::kMillisecond);

}  // namespace
