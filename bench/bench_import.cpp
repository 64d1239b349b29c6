// Importing a .pot file of 100,000 samples (one character of three 20-point
// strokes each, about 26 MB) as a segmented collection, against writing the
// same collection's bytes through CollectionWriter directly: the records and
// blocks the import wrote, read back beforehand. Both are timed in the same
// run, on a warm file cache; "ratio" is import time / write time.

#include <benchmark/benchmark.h>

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
        state.SkipWithError(first.error ? first.error->c_str() : "the imported collection does not read back");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double importSeconds = 0, writeSeconds = 0;
    for (auto _ : state) {
        Remove(imported);
        Remove(direct);
        const auto t0 = Clock::now();
        const ImportResult r = ImportCollection(o);
        const auto t1 = Clock::now();
        CollectionWriter writer;
        std::optional<IoError> failure = writer.Create(direct, {true, true});
        for (std::size_t k = 0; !failure && k < w.records.size(); ++k)
            failure = writer.AddWord(w.records[k], w.entries[k].oswNumber, &w.blocks[k], w.entries[k].state);
        if (!failure) failure = writer.Finish();
        const auto t2 = Clock::now();
        if (r.error || failure || r.words != kSamples) {
            state.SkipWithError("the import or the write failed");
            break;
        }
        const double i = std::chrono::duration<double>(t1 - t0).count();
        importSeconds += i;
        writeSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(i);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["import_ms"] = 1e3 * importSeconds / n;
    state.counters["write_ms"] = 1e3 * writeSeconds / n;
    state.counters["ratio"] = importSeconds / writeSeconds;
    state.counters["goal_ratio"] = 1.5;
}
BENCHMARK(BM_ImportPotAgainstWritingTheSameCollection)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
