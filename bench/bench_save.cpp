// Saving a modified sample in a collection of 100,000 entries of 300-point
// words (about 300 MB of data) against copying both files, in one run: a plain
// copy inside the system, as cp does, and a copy flushed to the disk, as a
// save that may not lose its files is. "ratio_copy" and "ratio_durable" are
// save time / copy time.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BigCollection.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
using namespace virko::bench;

namespace {

// A copy of `from` as `to` made inside the system; flushed to the disk when `durable`.
bool Copy(const std::string& from, const std::string& to, bool durable) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
    }
    if (ok && durable) ok = ::fdatasync(out) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

void BM_SaveAgainstCopying(benchmark::State& state) {
    static BigCollection big;
    CSilentUi ui;
    CReadQTMData_V02Doc doc(ui);
    if (doc.OpenIndexPath(big.idxPath, OpenMode::Interactive)) {
        state.SkipWithError("the collection did not open");
        return;
    }
    // A 300-point sample as the pad leaves it.
    const WordRecord sample = Word300(TextOf(5));
    std::vector<std::pair<int, std::uint32_t>> marks;
    for (int k = 0; k < 300; ++k) marks.emplace_back(k, k ? 12u : 0u);
    test::FillWord(doc.m_newSample, sample.strokes, marks);

    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    double save = 0, copy = 0, durable = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool copied = Copy(big.idxPath, big.idxPath + ".copy", false) && Copy(big.datPath, big.datPath + ".copy", false);
        const auto t1 = Clock::now();
        const bool flushed = Copy(big.idxPath, big.idxPath + ".sync", true) && Copy(big.datPath, big.datPath + ".sync", true);
        const auto t2 = Clock::now();
        const bool saved = !doc.SaveSample(SampleMode::Modify, 5, 5, TextOf(5));
        const auto t3 = Clock::now();
        if (!copied || !flushed || !saved) {
            state.SkipWithError("a copy or the save failed");
            break;
        }
        copy += seconds(t0, t1);
        durable += seconds(t1, t2);
        save += seconds(t2, t3);
        state.SetIterationTime(seconds(t2, t3));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = 1e3 * save / n;
    state.counters["copy_ms"] = 1e3 * copy / n;
    state.counters["durable_copy_ms"] = 1e3 * durable / n;
    state.counters["ratio_copy"] = save / copy;
    state.counters["ratio_durable"] = save / durable;
    for (const char* suffix : {".copy", ".sync"}) {
        ::unlink((big.idxPath + suffix).c_str());
        ::unlink((big.datPath + suffix).c_str());
    }
}
BENCHMARK(BM_SaveAgainstCopying)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
