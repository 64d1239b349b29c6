// Proposed splits against the demo's complete set, whose segmentation holds
// every word's true character groups; one pass over all its words per
// variant. "exact" is the share of words whose proposed groups equal the true
// ones, "ms_per_word" the time of one proposal on one core (the word's decode
// not counted). The folder is $VIRKO_DEMO, else "demo".
//
// Variants: the geometric term at its default weight or off; the default
// pruning of cut positions or every position tried; with the recogniser or
// with the geometry alone. Only the default variant with found:1 also checks
// that every group has its character among its first candidates ("found",
// which costs a full classification per character, as segment --report
// does); the others leave that check out, so that their time is the split's
// alone (bench/segment.sh compares virkotool segment with found:0).
//
// The demo writes each character in a cell of its own, so a gap always
// separates them. BM_ProposalsOnTouchingCharacters moves character k of each
// word left by k * 0.4 of the word's ink height first, so that neighbours
// touch or overlap and the gaps no longer tell where to cut.
//
// With the recogniser, "doubtful_right" and "doubtful_wrong" are the shares
// of right and wrong proposals below kDoubtfulConfidence, "absolute_right"
// and "absolute_wrong" those of the measure the confidence had before
// (bench/AbsoluteDoubt.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AbsoluteDoubt.h"
#include "document/CReadQTMData_V02Doc.h"
#include "recognition/CRecognizer.h"
#include "recognition/ProposedSplit.h"

using namespace virko;

namespace {

std::string DemoFolder() {
    const char* env = std::getenv("VIRKO_DEMO");
    return env && *env ? env : "demo";
}

// The model and the opened set, shared by the variants.
struct Demo {
    CSilentUi ui;
    std::unique_ptr<CReadQTMData_V02Doc> doc = std::make_unique<CReadQTMData_V02Doc>(ui);
    std::unique_ptr<CRecognizer> recognizer;
    std::string error;

    Demo() {
        CRecognizer::Opened opened = CRecognizer::Open();
        if (!opened.recognizer) {
            error = opened.error;
            return;
        }
        recognizer = std::move(opened.recognizer);
        const std::string path = DemoFolder() + "/CompleteWord.IDX";
        if (doc->OpenIndexPath(path, OpenMode::ReadOnly) || doc->GetCollection().Segmentation() != SegmentationState::Complete ||
            doc->GetCollection().EntryCount() == 0)
            error = "no complete demo set at " + path + " (run scripts/run.sh, or set VIRKO_DEMO)";
    }
};

// The word's true groups, as the segmentation stores them.
std::vector<std::vector<int>> TrueGroups(const CReadQTMData_V02Doc& doc) {
    std::vector<std::vector<int>> groups;
    for (int k = 0; k < doc.Boxes().m_nCharCount; ++k) {
        const CWordSegArea& a = doc.Boxes().m_pSegAreas[k];
        std::vector<int> g(a.m_pStrokeList, a.m_pStrokeList + a.UsedStrokes());
        std::sort(g.begin(), g.end());
        groups.push_back(std::move(g));
    }
    return groups;
}

// Character k of the word moved left by k * `shift` of its ink height.
void PushTogether(CurrentWord& w, const std::vector<std::vector<int>>& groups, double shift) {
    int top = 65535, bottom = 0;
    for (int s = 0; s < w.strokeCount; ++s)
        for (int j = 0; j < w.strokes[s].pointCount; ++j) {
            top = std::min<int>(top, w.strokes[s].points[j].y);
            bottom = std::max<int>(bottom, w.strokes[s].points[j].y);
        }
    const int by = static_cast<int>(shift * std::max(0, bottom - top));
    for (std::size_t k = 0; k < groups.size(); ++k)
        for (int s : groups[k])
            for (int j = 0; j < w.strokes[s].pointCount; ++j) {
                Point16& p = w.strokes[s].points[j];
                p.x = static_cast<std::uint16_t>(std::max(0, p.x - static_cast<int>(k) * by));
            }
}

// VIRKO_COUNT_WEIGHT sets SplitOptions::strokeCountWeight, VIRKO_COUNT_EVERYWHERE=1
// weighs the count in every word, VIRKO_EXTRA_STROKE and VIRKO_MISSING_STROKE
// set SplitOptions::extraStrokeWeight and missingStrokeWeight (as bench_split_kinds).
SplitOptions CountOptions() {
    SplitOptions options;
    if (const char* e = std::getenv("VIRKO_COUNT_WEIGHT")) options.strokeCountWeight = std::atof(e);
    if (const char* e = std::getenv("VIRKO_COUNT_EVERYWHERE")) options.countOnlyWhereInkOverlaps = std::atoi(e) == 0;
    if (const char* e = std::getenv("VIRKO_EXTRA_STROKE")) options.extraStrokeWeight = std::atof(e);
    if (const char* e = std::getenv("VIRKO_MISSING_STROKE")) options.missingStrokeWeight = std::atof(e);
    return options;
}

void BM_ProposalsOnCompleteSet(benchmark::State& state) {
    static Demo demo;
    if (!demo.error.empty()) {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    const bool geometry = state.range(0) != 0, pruned = state.range(1) != 0, recognise = state.range(2) != 0;
    SplitOptions options = CountOptions();
    if (!geometry) options.geometryWeight = 0;
    if (!pruned) options.candidateCuts = 0;
    const bool check = geometry && pruned && recognise && state.range(3) != 0;
    if (!check) options.foundRank = 0;
    const CRecognizer* recognizer = recognise ? demo.recognizer.get() : nullptr;
    CReadQTMData_V02Doc& doc = *demo.doc;
    using Clock = std::chrono::steady_clock;
    int words = 0, exact = 0, found = 0;
    int doubtfulRight = 0, doubtfulWrong = 0, absoluteRight = 0, absoluteWrong = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < doc.GetCollection().EntryCount(); ++i) {
            if (!doc.GoToEntry(i)) continue;
            const auto t0 = Clock::now();
            const ProposedSplit split = ProposeSplit(recognizer, doc.m_currentWord, options);
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
            ++words;
            const bool ok = split.groups == TrueGroups(doc);
            exact += ok;
            found += split.found;
            if (recognizer) {
                const std::string_view gbk(reinterpret_cast<const char*>(doc.m_currentWord.content),
                                           doc.m_currentWord.contentLength);
                (ok ? doubtfulRight : doubtfulWrong) += split.Confidence() < kDoubtfulConfidence;
                (ok ? absoluteRight : absoluteWrong) +=
                    bench::AbsolutelyDoubtful(*recognizer, doc.m_currentWord, gbk, split.groups);
            }
        }
    }
    const int wrong = words - exact;
    if (recognizer) {
        state.counters["doubtful_right"] = exact ? static_cast<double>(doubtfulRight) / exact : 0;
        state.counters["doubtful_wrong"] = wrong ? static_cast<double>(doubtfulWrong) / wrong : 0;
        state.counters["absolute_right"] = exact ? static_cast<double>(absoluteRight) / exact : 0;
        state.counters["absolute_wrong"] = wrong ? static_cast<double>(absoluteWrong) / wrong : 0;
    }
    state.counters["words"] = words;
    state.counters["exact"] = static_cast<double>(exact) / words;
    if (check) state.counters["found"] = static_cast<double>(found) / words;
    state.counters["ms_per_word"] = 1e3 * seconds / words;
}
BENCHMARK(BM_ProposalsOnCompleteSet)
    ->ArgNames({"geometry", "pruned", "recogniser", "found"})
    ->Args({1, 1, 1, 1})  // the default, told whether each character was found
    ->Args({1, 1, 1, 0})  // the default split alone
    ->Args({0, 1, 1, 0})
    ->Args({0, 0, 1, 0})  // the recogniser alone
    ->Args({1, 1, 0, 0})  // the geometry alone
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_ProposalsOnTouchingCharacters(benchmark::State& state) {
    static Demo demo;
    if (!demo.error.empty()) {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    const bool geometry = state.range(0) != 0, recognise = state.range(1) != 0;
    SplitOptions options = CountOptions();
    if (!geometry) options.geometryWeight = 0;
    options.foundRank = 0;
    const CRecognizer* recognizer = recognise ? demo.recognizer.get() : nullptr;
    CReadQTMData_V02Doc& doc = *demo.doc;
    auto word = std::make_unique<CurrentWord>();
    using Clock = std::chrono::steady_clock;
    int words = 0, exact = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < doc.GetCollection().EntryCount(); ++i) {
            if (!doc.GoToEntry(i)) continue;
            const std::vector<std::vector<int>> truth = TrueGroups(doc);
            *word = doc.m_currentWord;
            PushTogether(*word, truth, 0.4);
            const auto t0 = Clock::now();
            const ProposedSplit split = ProposeSplit(recognizer, *word, options);
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
            ++words;
            exact += split.groups == truth;
        }
    }
    state.counters["words"] = words;
    state.counters["exact"] = static_cast<double>(exact) / words;
    state.counters["ms_per_word"] = 1e3 * seconds / words;
}
BENCHMARK(BM_ProposalsOnTouchingCharacters)
    ->ArgNames({"geometry", "recogniser"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
