// The proposed split on held-out words of each kind (bench/HeldOutWords.h),
// 300 words a kind: "exact" is the share whose proposed groups equal the true
// ones, "ms_per_word" and "max_ms" the time of one proposal on one core.
// "doubtful_right" and "doubtful_wrong" are the shares of the right and of
// the wrong proposals marked doubtful (ProposedSplit::Doubtful): the doubt
// should catch most wrong ones and few right ones. "absolute_right"
// and "absolute_wrong" are the same shares for the measure the confidence
// had before (bench/AbsoluteDoubt.h), outside the timed part.
//
// VIRKO_SEED picks another fixed set of words (424242 by default): a check
// that a change helps beyond the words it was measured on. VIRKO_COUNT_WEIGHT
// sets SplitOptions::strokeCountWeight (0 leaves the stroke count to the
// recogniser's own weight); VIRKO_COUNT_EVERYWHERE=1 weighs it in every word,
// not only where the split puts overlapping ink side by side;
// VIRKO_EXTRA_STROKE and VIRKO_MISSING_STROKE set SplitOptions::extraStrokeWeight
// and missingStrokeWeight.
// VIRKO_DUMP_CONFIDENCE=1 prints each proposal's line to stderr: "word KIND
// RIGHT(0/1) GROUPS DOUBTFUL(0/1) CONFIDENCE...", for a calibration of the doubt by hand.
// VIRKO_DUMP_WRONG=1 prints each wrong proposal to stderr: the text, the
// true groups, the proposed ones, their confidences, and the recogniser's
// score of each true and each proposed group as its character.
//
// The second argument, late:0, leaves out the search for late strokes: the
// split as it was, for the time of the consecutive case beside it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AbsoluteDoubt.h"
#include "HeldOutWords.h"
#include "formats/GbkCodec.h"
#include "recognition/ProposedSplit.h"

using namespace virko;
using namespace virko::bench;

namespace {

constexpr int kWordsPerKind = 300;
constexpr unsigned kDefaultSeed = 424242;

unsigned Seed() {
    const char* env = std::getenv("VIRKO_SEED");
    return env && *env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : kDefaultSeed;
}

std::string GroupsText(const std::vector<std::vector<int>>& groups) {
    std::string out;
    for (const std::vector<int>& g : groups) {
        out += '[';
        for (std::size_t i = 0; i < g.size(); ++i) out += (i ? " " : "") + std::to_string(g[i]);
        out += ']';
    }
    return out;
}

// Per group, the recogniser's score of its strokes as its character.
std::string GroupScoresText(const CRecognizer& r, const HeldOutWord& w, const std::vector<std::vector<int>>& groups) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i + 1 < w.gbk.size(); i += 2) chars.push_back(w.gbk.substr(i, 2));
    const std::unique_ptr<CNarrowRecognizer> narrow = r.Narrow(chars);
    std::string out;
    for (std::size_t k = 0; k < groups.size() && k < chars.size(); ++k) {
        const std::optional<double> s = narrow->Scores(*w.word, groups[k])[k];
        char buf[32];
        std::snprintf(buf, sizeof buf, " %.2f", s.value_or(std::nan("")));
        out += buf;
    }
    return out;
}

void DumpWrong(const CRecognizer& r, WordKind kind, const HeldOutWord& w, const ProposedSplit& split) {
    std::string confidences;
    for (double c : split.confidence) confidences += " " + std::to_string(c).substr(0, 5);
    std::fprintf(stderr, "%s %s truth %s proposed %s confidence%s%s\n   scores truth%s proposed%s\n", KindName(kind),
                 GbkCodec::ToUtf8(w.gbk).utf8.c_str(), GroupsText(w.truth).c_str(), GroupsText(split.groups).c_str(),
                 confidences.c_str(), split.lateStroke ? " late" : "", GroupScoresText(r, w, w.truth).c_str(),
                 GroupScoresText(r, w, split.groups).c_str());
}

struct Model {
    std::unique_ptr<CRecognizer> recognizer;
    GlyphPool pool;
    std::string error;
    Model() {
        CRecognizer::Opened opened = CRecognizer::Open();
        recognizer = std::move(opened.recognizer);
        if (!recognizer) {
            error = opened.error;
            return;
        }
        pool = LoadPool(*recognizer);
        error = pool.error;
    }
};

void BM_SplitKinds(benchmark::State& state) {
    static Model model;
    if (!model.error.empty()) {
        state.SkipWithError(model.error.c_str());
        return;
    }
    const auto kind = static_cast<WordKind>(state.range(0));
    const std::vector<HeldOutWord> words = MakeWords(model.pool, kind, kWordsPerKind, Seed());
    SplitOptions options;
    options.foundRank = 0;
    if (const char* e = std::getenv("VIRKO_COUNT_WEIGHT")) options.strokeCountWeight = std::atof(e);
    if (const char* e = std::getenv("VIRKO_COUNT_EVERYWHERE")) options.countOnlyWhereInkOverlaps = std::atoi(e) == 0;
    if (const char* e = std::getenv("VIRKO_EXTRA_STROKE")) options.extraStrokeWeight = std::atof(e);
    if (const char* e = std::getenv("VIRKO_MISSING_STROKE")) options.missingStrokeWeight = std::atof(e);
    if (state.range(1) == 0) options.lateCandidates = 0;
    const char* dump = std::getenv("VIRKO_DUMP_WRONG");
    const bool dumpWrong = dump && std::atoi(dump) != 0 && state.range(1) != 0;
    const char* all = std::getenv("VIRKO_DUMP_CONFIDENCE");
    const bool dumpAll = all && std::atoi(all) != 0 && state.range(1) != 0;
    using Clock = std::chrono::steady_clock;
    int right = 0, wrong = 0, doubtfulRight = 0, doubtfulWrong = 0, late = 0;
    int absoluteRight = 0, absoluteWrong = 0;
    double seconds = 0, longest = 0;
    for (auto _ : state) {
        for (const HeldOutWord& w : words) {
            const auto t0 = Clock::now();
            const ProposedSplit split = ProposeSplit(model.recognizer.get(), *w.word, w.gbk, options);
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            seconds += t;
            longest = std::max(longest, t);
            const bool ok = split.groups == w.truth;
            if (!ok && dumpWrong) DumpWrong(*model.recognizer, kind, w, split);
            if (dumpAll) {
                std::string conf;
                for (double c : split.confidence) conf += " " + std::to_string(c);
                std::fprintf(stderr, "word %s %d %zu %d%s\n", KindName(kind), ok ? 1 : 0, split.groups.size(),
                             split.Doubtful() ? 1 : 0, conf.c_str());
            }
            const bool doubtful = split.Doubtful();
            (ok ? right : wrong) += 1;
            (ok ? doubtfulRight : doubtfulWrong) += doubtful;
            late += split.lateStroke;
            (ok ? absoluteRight : absoluteWrong) += AbsolutelyDoubtful(*model.recognizer, *w.word, w.gbk, split.groups);
        }
    }
    state.SetLabel(KindName(kind));
    const int total = right + wrong;
    state.counters["words"] = total;
    state.counters["exact"] = static_cast<double>(right) / total;
    state.counters["doubtful_right"] = right ? static_cast<double>(doubtfulRight) / right : 0;
    state.counters["doubtful_wrong"] = wrong ? static_cast<double>(doubtfulWrong) / wrong : 0;
    state.counters["absolute_right"] = right ? static_cast<double>(absoluteRight) / right : 0;
    state.counters["absolute_wrong"] = wrong ? static_cast<double>(absoluteWrong) / wrong : 0;
    state.counters["late_taken"] = late;
    state.counters["ms_per_word"] = 1e3 * seconds / total;
    state.counters["max_ms"] = 1e3 * longest;
}
BENCHMARK(BM_SplitKinds)
    ->ArgNames({"kind", "late"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1}})
    ->Args({0, 0})
    ->Args({5, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
