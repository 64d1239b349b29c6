// Painting one page of the check window: 4 x 4 cells of 300-point words,
// rendered offscreen; and the repaint after the mouse moves to another cell.

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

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

void BM_CheckWindowPage(benchmark::State& state) {
    const bool hoverChange = state.range(0) != 0;
    test::TempDir dir;
    std::vector<WordRecord> words;
    for (int k = 0; k < 32; ++k) words.push_back(Word300(TextOf(k)));
    test::WriteCollection(test::BuildCollection(words), dir / "Page00001.IDX", dir / "Page00001.DAT");
    CWindowHost host;
    CReadQTMData_V02Doc doc(host);
    if (doc.OpenIndexPath(dir / "Page00001.IDX", OpenMode::ReadOnly)) {
        state.SkipWithError("the collection did not open");
        return;
    }
    CShowWordsWindow& w = *host.window;
    w.resize(1900, 1000);
    w.ComputeCounts(QSize(1900, 1000));
    QImage image(w.size(), QImage::Format_RGB32);
    int cell = 0;
    for (auto _ : state) {
        if (hoverChange) {
            // Onto the next cell: the whole window is painted again.
            cell = (cell + 1) % 16;
            const QPoint at(w.m_nCellWidth * (cell % 4) + 100, w.m_nTopMargin + w.m_nCellHeight * (cell / 4) + 100);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &move);
        }
        w.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["cells"] = w.m_nRows * w.m_nColumns;
}
BENCHMARK(BM_CheckWindowPage)->ArgName("hoverChange")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
