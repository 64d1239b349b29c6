// How closely a replay keeps to its recorded pauses on the real steady clock:
// the sum of the delays against the measured length of the replay.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>

#include "document/CDocumentUi.h"
#include "document/CReadQTMData_V02Doc.h"
#include "views/CDynWordView.h"
#include "views/CReplaySink.h"
#include "views/CReplayWorker.h"

using namespace virko;

namespace {

// 8 strokes of 50 points, a mark at every point, delays of 1, 2 and 3 ms in turn.
std::uint64_t FillWord(CurrentWord& w) {
    w.Clear();
    std::uint64_t total = 0;
    int j = 0;
    for (int s = 0; s < 8; ++s) {
        Stroke& stroke = w.strokes[s];
        stroke.pointCount = 50;
        for (int q = 0; q < 50; ++q, ++j) {
            stroke.points[q] = {std::uint16_t(10 + 4 * q), std::uint16_t(10 + 20 * s + q % 5)};
            w.markPointIndex[j] = std::uint16_t(j);
            w.markDelayMs[j] = std::uint32_t(1 + j % 3);
            total += w.markDelayMs[j];
        }
    }
    w.strokeCount = 8;
    w.pointCount = std::uint16_t(j);
    w.markCount = std::uint16_t(j);
    return total;
}

void Report(benchmark::State& state, double delaysMs, double measuredMs, int marks) {
    using benchmark::Counter;
    state.counters["marks"] = marks;
    state.counters["delays_ms"] = Counter(delaysMs, Counter::kAvgIterations);
    state.counters["measured_ms"] = Counter(measuredMs, Counter::kAvgIterations);
    state.counters["error_ms"] = Counter(measuredMs - delaysMs, Counter::kAvgIterations);
    state.counters["error_us_per_mark"] = Counter(1000.0 * (measuredMs - delaysMs) / marks, Counter::kAvgIterations);
    state.counters["drift_pct"] = 100.0 * (measuredMs - delaysMs) / delaysMs;
}

// The whole path: the view starts the worker, which queues every step for the UI thread.
void BM_ReplayTimingView(benchmark::State& state) {
    CSilentUi ui;
    auto doc = std::make_unique<CReadQTMData_V02Doc>(ui);
    doc->m_nReplaySpeed = static_cast<int>(state.range(0));
    const double delays = double(FillWord(doc->m_currentWord)) / doc->m_nReplaySpeed;
    doc->m_bDynamicDisplay = true;
    CDynWordView view(*doc);  // the steady clock of the system
    view.resize(300, 200);
    view.show();
    view.WaitForReplay();  // the first show replays once
    QCoreApplication::processEvents();
    double measured = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        view.OnUpdate();
        view.WaitForReplay();
        const auto t1 = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.SetIterationTime(ms / 1000.0);
        measured += ms;
        QCoreApplication::processEvents();  // the queued steps
    }
    Report(state, delays * double(state.iterations()), measured, doc->m_currentWord.markCount);
}
BENCHMARK(BM_ReplayTimingView)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// The replay alone on this thread, at the speed of the argument: what the
// clock's sleeps cost by themselves.
void BM_ReplayTimingCore(benchmark::State& state) {
    const int speed = static_cast<int>(state.range(0));
    struct CNoSink : CReplaySink {
        void MoveTo(int, int) override {}
        void LineTo(int, int) override {}
    } sink;
    auto word = std::make_unique<CurrentWord>();
    const double delays = double(FillWord(*word));
    CSteadyClock clock;
    const std::atomic<bool> stop{false};
    double measured = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CReplayWorker::ReplayWord(*word, clock, sink, stop, speed);
        const auto t1 = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.SetIterationTime(ms / 1000.0);
        measured += ms;
    }
    Report(state, delays / speed * double(state.iterations()), measured, word->markCount);
}
BENCHMARK(BM_ReplayTimingCore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

}  // namespace
