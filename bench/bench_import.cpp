// Importing a .pot file of 100,000 samples (one character of three 20-point
// strokes each, about 26 MB) as a segmented collection, against writing the
// same collection's bytes through CollectionWriter directly: the records and
// blocks the import wrote, read back beforehand. Both are timed in the same
// run, on a warm file cache; "ratio" is the median of import time / write
// time. BM_PotSteps times the import's reading steps alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CollectionBuilder.h"
#include "collection/CollectionWriter.h"
#include "collection/FileSet.h"
#include "collection/Import.h"
#include "formats/FileIo.h"
#include "formats/IdxFile.h"
#include "formats/SdxFile.h"
#include "formats/SgmFile.h"
#include "formats/interchange/PotReader.h"

using namespace virko;

namespace {

constexpr int kSamples = 100000;
constexpr int kCodes = 39 * 94;  // the first level of GB 2312 from 0xB0A1

void Put16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// The .pot file, tags as our export writes them, and the list of its characters.
struct PotInput {
    test::TempDir dir;
    std::string pot = dir / "samples.pot";
    std::string words = dir / "words.OSW";
    PotInput() {
        std::string bytes, list;
        for (int k = 0; k < kCodes; ++k) {
            list += static_cast<char>(0xB0 + k / 94);
            list += static_cast<char>(0xA1 + k % 94);
            list += "\r\n";
        }
        for (int k = 0; k < kSamples; ++k) {
            const int code = k % kCodes;
            Put16(bytes, 2 + 4 + 2 + 3 * (20 * 4 + 4) + 4);
            bytes += static_cast<char>(0xA1 + code % 94);
            bytes += static_cast<char>(0xB0 + code / 94);
            bytes += std::string(2, '\0');
            Put16(bytes, 3);
            for (int s = 0; s < 3; ++s) {
                for (int p = 0; p < 20; ++p) {
                    Put16(bytes, 20 + 40 * s + p % 5 + k % 7);
                    Put16(bytes, 30 + 4 * p);
                }
                Put16(bytes, -1);
                Put16(bytes, 0);
            }
            Put16(bytes, -1);
            Put16(bytes, -1);
        }
        test::WriteFile(pot, test::Bytes(bytes.begin(), bytes.end()));
        test::WriteFile(words, test::Bytes(list.begin(), list.end()));
    }
};

// What the import wrote, entry by entry, to be written again.
struct Written {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<IdxStruct> entries;
    std::vector<SgmWord> blocks;
};

bool ReadBack(const FileSet& set, Written& out) {
    FileBytes idx, dat, sdx, sgm;
    for (auto [path, bytes] : {std::pair{&set.idxPath, &idx}, {&set.datPath, &dat}, {&set.sdxPath, &sdx},
                               {&set.sgmPath, &sgm}})
        if (ReadWholeFile(*path, 1ull << 32, Access::ReadOnly, *bytes)) return false;
    std::int32_t count = 0;
    IdxFile::Validate(idx.data.get(), idx.size, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        IdxStruct e, next;
        if (!IdxFile::ReadEntry(idx.data.get(), idx.size, k, e)) return false;
        const std::size_t end = k + 1 < count && IdxFile::ReadEntry(idx.data.get(), idx.size, k + 1, next)
                                    ? static_cast<std::size_t>(next.datOffset)
                                    : dat.size;
        out.entries.push_back(e);
        out.records.emplace_back(dat.data.get() + e.datOffset, dat.data.get() + end);
        if (sdx.size < static_cast<std::size_t>(SdxRecordAt(k + 1))) return false;
        const SdxRecord rec = SdxFile::RecordAt(sdx.data.get() + SdxRecordAt(k));
        const SgmBlock block = SgmFile::ParseBlock(sgm.data.get(), sgm.size, rec.sgmOffset);
        if (block.end != SgmBlock::End::Complete) return false;
        out.blocks.push_back({block.characters});
    }
    return count == kSamples;
}

void Remove(const FileSet& set) {
    for (const std::string* p : {&set.idxPath, &set.datPath, &set.sdxPath, &set.sgmPath}) RemoveFile(*p);
}

void BM_ImportPotAgainstWritingTheSameCollection(benchmark::State& state) {
    static PotInput input;
    test::TempDir out;
    ImportOptions o;
    o.format = ImportFormat::Pot;
    o.out = out / "PotWord.IDX";
    o.words = input.words;
    o.inputs = {input.pot};
    const FileSet imported = DeriveFileSet(o.out);
    const FileSet direct = DeriveFileSet(out / "DirectWord.IDX");
    // Once untimed: the bytes to write directly, and a warm cache.
    ImportResult first = ImportCollection(o);
    Written w;
    if (first.error || !ReadBack(imported, w)) {
        state.SkipWithError(first.error ? first.error->text.c_str() : "the imported collection does not read back");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> imports, writes, ratios;
    const auto writeDirectly = [&] {
        CollectionWriter writer;
        std::optional<Error> failure = writer.Create(direct, {true, true});
        for (std::size_t k = 0; !failure && k < w.records.size(); ++k)
            failure = writer.AddWord(w.records[k], w.entries[k].oswNumber, &w.blocks[k], w.entries[k].state);
        return failure ? failure : writer.Finish();
    };
    for (auto _ : state) {
        Remove(imported);
        Remove(direct);
        // Who writes first after the removal pays for the pages it freed:
        // the import first and the write first in turn.
        const bool importFirst = imports.size() % 2 == 0;
        Clock::time_point t[4];
        ImportResult r;
        std::optional<Error> failure;
        for (int turn = 0; turn < 2; ++turn) {
            t[2 * turn] = Clock::now();
            if ((turn == 0) == importFirst)
                r = ImportCollection(o);
            else
                failure = writeDirectly();
            t[2 * turn + 1] = Clock::now();
        }
        if (r.error || failure || r.words != kSamples) {
            state.SkipWithError("the import or the write failed");
            break;
        }
        const auto seconds = [&](int turn) { return std::chrono::duration<double>(t[2 * turn + 1] - t[2 * turn]).count(); };
        imports.push_back(seconds(importFirst ? 0 : 1));
        writes.push_back(seconds(importFirst ? 1 : 0));
        ratios.push_back(imports.back() / writes.back());
        state.SetIterationTime(imports.back());
    }
    // Both end in writing the files to the disk, whose time varies from one
    // run to the next: each import is set against the write beside it, and
    // the middle of those ratios is the figure.
    const auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    state.counters["import_ms"] = 1e3 * median(imports);
    state.counters["write_ms"] = 1e3 * median(writes);
    state.counters["ratio"] = median(ratios);
    state.counters["goal_ratio"] = 1.5;
}
BENCHMARK(BM_ImportPotAgainstWritingTheSameCollection)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The import's own steps on the same file, each alone: where its time over the write goes.
void BM_PotSteps(benchmark::State& state) {
    static PotInput input;
    using Clock = std::chrono::steady_clock;
    double readS = 0, orderS = 0, parseS = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        FileBytes file;
        ReadWholeFile(input.pot, 1ull << 30, Access::ReadOnly, file);
        const auto t1 = Clock::now();
        const std::string_view bytes(reinterpret_cast<const char*>(file.data.get()), file.size);
        std::string why;
        ChoosePotTagOrder(bytes, nullptr, why);
        const auto t2 = Clock::now();
        std::size_t n = 0;
        ReadPotSamples(bytes, input.pot, PotTagOrder::TrailFirst, [&](ImportedWord&) { return ++n, true; });
        const auto t3 = Clock::now();
        readS += std::chrono::duration<double>(t1 - t0).count();
        orderS += std::chrono::duration<double>(t2 - t1).count();
        parseS += std::chrono::duration<double>(t3 - t2).count();
        benchmark::DoNotOptimize(n);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = 1e3 * readS / n;
    state.counters["order_ms"] = 1e3 * orderS / n;
    state.counters["parse_ms"] = 1e3 * parseS / n;
}
BENCHMARK(BM_PotSteps)->Iterations(5)->Unit(benchmark::kMillisecond);
}  // namespace
