// Decoding the current word and painting the static view once, for a word of
// 200 strokes (the most a word holds) with a varying number of points.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <memory>

#include "CollectionBuilder.h"
#include "document/CDocumentUi.h"
#include "document/CReadQTMData_V02Doc.h"
#include "views/CHighlightSource.h"
#include "views/CStaticWordView.h"

using namespace virko;

namespace {

class CAllStrokes : public CHighlightSource {
public:
    int HighlightSelection() const override { return 0; }
};

// 200 short strokes spread over the pane, with a mark at each stroke's start.
WordRecord BigWord(int pointsPerStroke) {
    WordRecord w;
    const std::string text = test::Gbk("汉字");
    w.content.assign(text.begin(), text.end());
    for (int s = 0; s < kMaxStrokes; ++s) {
        std::vector<Point16> stroke;
        const int x0 = 20 + (s % 20) * 18, y0 = 20 + (s / 20) * 26;
        for (int j = 0; j < pointsPerStroke; ++j) {
            const double t = double(j) / pointsPerStroke;
            stroke.push_back({std::uint16_t(x0 + 15 * t), std::uint16_t(y0 + 10 * std::sin(6.283 * t))});
        }
        w.markPointIndex.push_back(std::uint16_t(s * pointsPerStroke));
        w.markDelayMs.push_back(80);
        w.strokes.push_back(std::move(stroke));
    }
    w.pointCount = w.CountPoints();
    return w;
}

void BM_DecodeAndPaintStaticView(benchmark::State& state) {
    const int points = int(state.range(0));
    const bool overlays = state.range(1) != 0;
    test::TempDir dir;
    test::WriteCollection(test::BuildCollection({BigWord(points)}), dir / "Bench00001.IDX", dir / "Bench00001.DAT");
    CSilentUi ui;
    auto doc = std::make_unique<CReadQTMData_V02Doc>(ui);
    if (doc->OpenIndexPath(dir / "Bench00001.IDX", OpenMode::ReadOnly) || !doc->SelectEntry(0)) {
        state.SkipWithError("collection did not open");
        return;
    }
    CAllStrokes all;
    CStaticWordView view(*doc);
    view.SetHighlightSource(&all);
    view.resize(420, 340);
    doc->m_bHighlight = overlays;
    doc->m_bSegmentationState = overlays;
    QImage image(view.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        doc->DecodeCurrentWord(&doc->m_currentEntry);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (doc->m_currentWord.strokeCount != kMaxStrokes) state.SkipWithError("word did not decode");
    state.counters["points"] = doc->m_currentWord.pointCount;
}
BENCHMARK(BM_DecodeAndPaintStaticView)
    ->ArgNames({"pointsPerStroke", "highlightAndBoxes"})
    ->Args({20, 0})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
