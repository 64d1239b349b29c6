// Opening a large collection against reading its two files whole: 100,000
// entries of 300-point words, about 300 MB of data. Both are timed in the
// same run, on a warm file cache; "ratio" is open time / read time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "BigCollection.h"
#include "document/CReadQTMData_V02Doc.h"

using namespace virko;
using namespace virko::bench;

namespace {

// What reading a file whole costs at the least: one buffer of its size, filled by fread.
std::size_t ReadWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(buf.get(), 1, static_cast<std::size_t>(size), f);
    std::fclose(f);
    benchmark::DoNotOptimize(buf.get());
    return got;
}

void BM_OpenAgainstReadingWhole(benchmark::State& state) {
    static BigCollection big;
    CSilentUi ui;
    CReadQTMData_V02Doc doc(ui);
    ReadWhole(big.idxPath);  // warm the cache
    ReadWhole(big.datPath);
    using Clock = std::chrono::steady_clock;
    double readSeconds = 0, openSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::size_t read = ReadWhole(big.idxPath) + ReadWhole(big.datPath);
        const auto t1 = Clock::now();
        const bool opened = doc.OpenIndexFileAt(big.idxPath);
        const auto t2 = Clock::now();
        if (!opened || read != big.datSize + 4 + 13u * kEntries || doc.GetCollection().EntryCount() != kEntries) {
            state.SkipWithError("the collection did not open");
            break;
        }
        doc.CloseFileSet();  // the next open starts without a set to release
        const double r = std::chrono::duration<double>(t1 - t0).count();
        const double o = std::chrono::duration<double>(t2 - t1).count();
        readSeconds += r;
        openSeconds += o;
        state.SetIterationTime(o);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = 1e3 * readSeconds / n;
    state.counters["open_ms"] = 1e3 * openSeconds / n;
    state.counters["ratio"] = openSeconds / readSeconds;
    state.counters["goal_ratio"] = 1.3;
    state.counters["MB"] = static_cast<double>(big.datSize) / 1e6;
}
BENCHMARK(BM_OpenAgainstReadingWhole)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
