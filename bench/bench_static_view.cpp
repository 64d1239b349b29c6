// Decoding the current word and painting the static view, for a word of 200
// strokes (the most a word holds) with a varying number of points. Each
// paint is of another word than the last, so that it draws; beside it, in
// the same run, one call drawing the same pixels in row order (the least a
// paint of them can cost), and a repaint with nothing changed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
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

// 200 short strokes spread over the pane, with a mark at each stroke's start;
// `shift` moves them, for a second word that differs everywhere.
WordRecord BigWord(int pointsPerStroke, int shift) {
    WordRecord w;
    const std::string text = test::Gbk("汉字");
    w.content.assign(text.begin(), text.end());
    for (int s = 0; s < kMaxStrokes; ++s) {
        std::vector<Point16> stroke;
        const int x0 = 20 + shift + (s % 20) * 18, y0 = 20 + shift + (s / 20) * 26;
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

// The ink's pixels of a painted pane, in row order.
QList<QPoint> InkPixels(const QImage& pane) {
    QList<QPoint> out;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            if (pane.pixel(x, y) == qRgb(0, 0, 0)) out.append(QPoint(x, y));
    return out;
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Pane {
    test::TempDir dir;
    CSilentUi ui;
    std::unique_ptr<CReadQTMData_V02Doc> doc;
    CAllStrokes all;
    std::unique_ptr<CStaticWordView> view;
    bool Open(int points, bool overlays) {
        test::WriteCollection(test::BuildCollection({BigWord(points, 0), BigWord(points, 1)}),
                              dir / "Bench00001.IDX", dir / "Bench00001.DAT");
        doc = std::make_unique<CReadQTMData_V02Doc>(ui);
        if (doc->OpenIndexPath(dir / "Bench00001.IDX", OpenMode::ReadOnly) || !doc->SelectEntry(0)) return false;
        view = std::make_unique<CStaticWordView>(*doc);
        view->SetHighlightSource(&all);
        view->resize(420, 340);
        doc->m_bHighlight = overlays;
        doc->m_bSegmentationState = overlays;
        return true;
    }
};

void BM_DecodeAndPaintStaticView(benchmark::State& state) {
    const int points = int(state.range(0));
    const bool overlays = state.range(1) != 0;
    Pane pane;
    if (!pane.Open(points, overlays)) {
        state.SkipWithError("collection did not open");
        return;
    }
    QImage image(pane.view->size(), QImage::Format_RGB32);
    int entry = 0;
    double paintMs = 0;
    for (auto _ : state) {
        entry ^= 1;
        const auto t0 = Clock::now();
        pane.doc->m_currentEntry.datOffset = pane.doc->GetCollection().Entry(entry)->datOffset;
        pane.doc->DecodeCurrentWord(&pane.doc->m_currentEntry);
        pane.view->render(&image);
        paintMs += Ms(Clock::now() - t0);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (pane.doc->m_currentWord.strokeCount != kMaxStrokes) state.SkipWithError("word did not decode");
    paintMs /= double(state.iterations());

    // The same pixels in one call, in row order; and a repaint of the word shown.
    const QList<QPoint> pixels = InkPixels(image);
    QImage blank(image.size(), QImage::Format_RGB32);
    double rowOrderedMs = 0, repaintMs = 0;
    constexpr int kRepeats = 200;
    for (int k = 0; k < kRepeats; ++k) {
        blank.fill(Qt::white);
        const auto t0 = Clock::now();
        QPainter p(&blank);
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
        p.drawPoints(pixels.constData(), int(pixels.size()));
        p.end();
        const auto t1 = Clock::now();
        pane.view->render(&image);
        repaintMs += Ms(Clock::now() - t1);
        rowOrderedMs += Ms(t1 - t0);
    }
    rowOrderedMs /= kRepeats;
    repaintMs /= kRepeats;
    state.counters["points"] = pane.doc->m_currentWord.pointCount;
    state.counters["paint_ms"] = paintMs;
    state.counters["repaint_ms"] = repaintMs;
    if (!overlays) {
        state.counters["row_ordered_ms"] = rowOrderedMs;
        state.counters["ratio"] = paintMs / rowOrderedMs;
    }
    // The limits: a 4,000-point word 0.5 ms and twice the row-ordered draw; 40,000 points with everything on 2 ms.
    state.counters["goal_ms"] = overlays ? 2.0 : points <= 20 ? 0.5 : 0;
}
BENCHMARK(BM_DecodeAndPaintStaticView)
    ->ArgNames({"pointsPerStroke", "highlightAndBoxes"})
    ->Args({20, 0})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
