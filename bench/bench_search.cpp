// The search page's content search over 100,000 entries of 300-point words,
// beside a raw scan of the same loaded records that compares content bytes
// only. Both in one run. A record whose text matches is also checked as a
// decode would check it, once per open collection: each iteration opens the
// collection anew (not timed) and searches twice. "first_ratio" is the first
// search's time / raw scan time, "ratio" the second's, the time reported.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "BigCollection.h"
#include "document/CReadQTMData_V02Doc.h"
#include "collection/Search.h"

using namespace virko;
using namespace virko::bench;

namespace {

// Entry offsets and content bytes straight from the buffers, nothing checked.
std::size_t RawScan(const CReadQTMData_V02Doc& doc, const std::string& gbk) {
    std::size_t hits = 0;
    const std::uint8_t* idx = doc.GetCollection().IdxBuffer();
    const std::uint8_t* dat = doc.GetCollection().DatBuffer();
    for (std::int32_t i = 0; i < doc.GetCollection().EntryCount(); ++i) {
        std::uint32_t offset;
        std::memcpy(&offset, idx + 4 + 13 * static_cast<std::size_t>(i) + 9, 4);
        const std::uint8_t len = dat[offset];
        hits += len == gbk.size() && std::memcmp(dat + offset + 1, gbk.data(), len) == 0;
    }
    return hits;
}

void BM_ContentSearchAgainstRawScan(benchmark::State& state) {
    // range(0): how many different texts the collection holds; the one searched for recurs 100,000 / range(0) times.
    static BigCollection varied(1000), same(1);
    const BigCollection& big = state.range(0) == 1 ? same : varied;
    CSilentUi ui;
    CReadQTMData_V02Doc doc(ui);
    const std::string text = TextOf(0);
    const auto expected = static_cast<std::size_t>(kEntries / state.range(0));
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    double rawSeconds = 0, firstSeconds = 0, laterSeconds = 0;
    for (auto _ : state) {
        if (doc.OpenIndexPath(big.idxPath, OpenMode::ReadOnly)) {
            state.SkipWithError("the collection did not open");
            break;
        }
        auto t = Clock::now();
        const std::size_t raw = RawScan(doc, text);
        const double rawTime = since(t);
        t = Clock::now();
        const std::size_t first = FindByContent(doc.GetCollection(), text).size();
        const double firstTime = since(t);
        t = Clock::now();
        const std::size_t later = FindByContent(doc.GetCollection(), text).size();
        const double laterTime = since(t);
        if (raw != expected || first != expected || later != expected) {
            state.SkipWithError("the scans disagree");
            break;
        }
        rawSeconds += rawTime;
        firstSeconds += firstTime;
        laterSeconds += laterTime;
        state.SetIterationTime(laterTime);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["raw_ms"] = 1e3 * rawSeconds / n;
    state.counters["first_ms"] = 1e3 * firstSeconds / n;
    state.counters["search_ms"] = 1e3 * laterSeconds / n;
    state.counters["first_ratio"] = firstSeconds / rawSeconds;
    state.counters["ratio"] = laterSeconds / rawSeconds;
    state.counters["goal_ratio"] = 3;  // every search, the first too, within 3x the raw scan
}
BENCHMARK(BM_ContentSearchAgainstRawScan)
    ->ArgName("distinctTexts")
    ->Arg(1000)  // the text is in 100 words, as a real word is
    ->Arg(1)     // every word holds it: each is checked to its end
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
