#include "ProposedSplit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "CRecognizer.h"

namespace virko {

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();
// The geometric evidence is capped: a wide gap says "cut here", but not louder
// than the recogniser can say "these strokes are no character".
constexpr double kGapCap = 0.5;
// However few cut positions are asked for, a word gets this many per cut it needs.
constexpr int kCutsPerCut = 4;
// Breaks ties (characters the model does not know, no geometry) towards even runs.
constexpr double kEvenness = 1e-9;

int StrokeCount(const CurrentWord& w) { return std::min<int>(w.strokeCount, kMaxStrokes); }

struct Extent {
    int left = 0, right = 0;
    bool ink = false;
};

// The box of all of a word's ink.
struct Ink {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
};

std::vector<Extent> Extents(const CurrentWord& w, Ink& ink) {
    std::vector<Extent> out(static_cast<std::size_t>(StrokeCount(w)));
    for (std::size_t s = 0; s < out.size(); ++s) {
        const Stroke& st = w.strokes[s];
        const int n = std::min<int>(st.pointCount, kMaxStrokePoints);
        for (int j = 0; j < n; ++j) {
            const Point16 p = st.points[j];
            Extent& e = out[s];
            if (!e.ink) e = {p.x, p.x, true};
            e.left = std::min<int>(e.left, p.x);
            e.right = std::max<int>(e.right, p.x);
            if (!ink.any) ink = {p.x, p.y, p.x, p.y, true};
            ink.left = std::min<int>(ink.left, p.x);
            ink.top = std::min<int>(ink.top, p.y);
            ink.right = std::max<int>(ink.right, p.x);
            ink.bottom = std::max<int>(ink.bottom, p.y);
        }
    }
    return out;
}

std::vector<int> Range(int begin, int end) {
    std::vector<int> v(static_cast<std::size_t>(std::max(0, end - begin)));
    std::iota(v.begin(), v.end(), begin);
    return v;
}

// Whether each group has its character among the first `rank` candidates.
bool AllFound(const CRecognizer& r, const CurrentWord& word, const std::vector<std::string>& chars,
              const std::vector<std::vector<int>>& groups, int rank) {
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (groups[k].empty() || !r.Knows(chars[k])) return false;
        const std::vector<Candidate> c = r.Classify(word, groups[k], rank);
        if (std::none_of(c.begin(), c.end(), [&](const Candidate& x) { return x.gbk == chars[k]; })) return false;
    }
    return true;
}

}  // namespace

std::vector<double> CutGaps(const CurrentWord& word, int characters) {
    Ink ink;
    const std::vector<Extent> ext = Extents(word, ink);
    const int n = static_cast<int>(ext.size());
    std::vector<double> gaps(static_cast<std::size_t>(n), 0.0);
    if (n == 0 || !ink.any) return gaps;
    const double size = std::max({1.0, static_cast<double>(ink.bottom - ink.top),
                                  static_cast<double>(ink.right - ink.left) / std::max(1, characters)});
    // The rightmost ink before each cut and the leftmost from it on.
    std::vector<int> maxRight(static_cast<std::size_t>(n) + 1, std::numeric_limits<int>::min());
    std::vector<int> minLeft(static_cast<std::size_t>(n) + 1, std::numeric_limits<int>::max());
    for (int s = 0; s < n; ++s)
        maxRight[s + 1] = ext[s].ink ? std::max(maxRight[s], ext[s].right) : maxRight[s];
    for (int s = n - 1; s >= 0; --s) minLeft[s] = ext[s].ink ? std::min(minLeft[s + 1], ext[s].left) : minLeft[s + 1];
    for (int k = 1; k < n; ++k) {
        if (maxRight[k] == std::numeric_limits<int>::min() || minLeft[k] == std::numeric_limits<int>::max()) continue;
        gaps[k] = (minLeft[k] - maxRight[k]) / size;
    }
    return gaps;
}

ProposedSplit ProposeSplit(const CRecognizer* r, const CurrentWord& word, const SplitOptions& o) {
    std::string gbk(reinterpret_cast<const char*>(word.content), word.contentLength);
    gbk.resize(2 * static_cast<std::size_t>(CharCountOf(word)), '\0');
    return ProposeSplit(r, word, gbk, o);
}

ProposedSplit ProposeSplit(const CRecognizer* r, const CurrentWord& word, std::string_view gbk,
                           const SplitOptions& o) {
    ProposedSplit out;
    const int n = static_cast<int>(gbk.size() / 2);
    const int strokes = StrokeCount(word);
    std::vector<std::string> chars;
    for (int k = 0; k < n; ++k) chars.emplace_back(gbk.substr(static_cast<std::size_t>(2 * k), 2));
    out.groups.resize(static_cast<std::size_t>(n));
    if (n == 0) return out;

    const bool check = r && o.foundRank > 0;
    if (n == 1 || n >= strokes) {
        // Nothing to choose: one run of everything, or one stroke per character while they last.
        if (n == 1) {
            out.groups[0] = Range(0, strokes);
        } else {
            for (int k = 0; k < strokes; ++k) out.groups[static_cast<std::size_t>(k)] = {k};
        }
        if (r) {
            const std::unique_ptr<CNarrowRecognizer> narrow = r->Narrow(chars);
            for (int k = 0; k < n; ++k) {
                const std::vector<int>& g = out.groups[static_cast<std::size_t>(k)];
                if (g.empty()) continue;
                if (const std::optional<double> s = narrow->Scores(word, g)[static_cast<std::size_t>(k)]) out.score += *s;
            }
        }
        out.found = check && n <= strokes && AllFound(*r, word, chars, out.groups, o.foundRank);
        return out;
    }

    // Cut positions tried: 0 and `strokes` always; in between every one, or the widest gaps.
    const std::vector<double> gaps = CutGaps(word, n);
    std::vector<int> cuts = Range(1, strokes);
    const int tried = std::max(o.candidateCuts, kCutsPerCut * (n - 1));
    if (o.candidateCuts > 0 && static_cast<int>(cuts.size()) > tried) {
        std::stable_sort(cuts.begin(), cuts.end(), [&](int a, int b) { return gaps[a] > gaps[b]; });
        cuts.resize(static_cast<std::size_t>(tried));
        std::sort(cuts.begin(), cuts.end());
    }
    std::vector<int> pos{0};
    pos.insert(pos.end(), cuts.begin(), cuts.end());
    pos.push_back(strokes);
    const int m = static_cast<int>(pos.size());
    const int maxRun = std::max(1, o.maxGroupStrokes);

    // A full classification weighs every character of the model (milliseconds);
    // the word's own characters alone cost microseconds, so every run can be scored.
    const std::unique_ptr<CNarrowRecognizer> narrow = r ? r->Narrow(chars) : nullptr;
    // The recogniser's scores of the run pos[a]..pos[b], asked once per run.
    std::vector<std::optional<std::vector<std::optional<double>>>> cache(static_cast<std::size_t>(m * m));
    auto runScore = [&](int a, int b, int k) -> double {
        if (!narrow) return 0.0;
        auto& slot = cache[static_cast<std::size_t>(a * m + b)];
        if (!slot) slot = narrow->Scores(word, Range(pos[a], pos[b]));
        const std::optional<double>& s = (*slot)[static_cast<std::size_t>(k)];
        return s ? *s : 0.0;
    };
    const double even = static_cast<double>(strokes) / n;
    auto cutScore = [&](int p) { return o.geometryWeight * std::min(gaps[p], kGapCap); };

    // best[k][b]: the best split of strokes ..pos[b] into k runs; from[k][b] where its last run starts.
    std::vector<std::vector<double>> best(static_cast<std::size_t>(n) + 1, std::vector<double>(m, kNone));
    std::vector<std::vector<int>> from(static_cast<std::size_t>(n) + 1, std::vector<int>(m, -1));
    best[0][0] = 0.0;
    for (int k = 0; k < n; ++k) {
        const bool last = k == n - 1;
        for (int a = 0; a < m; ++a) {
            if (best[k][a] == kNone) continue;
            // The runs still to come need a stroke each.
            for (int b = a + 1; b < m; ++b) {
                const int run = pos[b] - pos[a];
                if (run > maxRun) break;
                if (last ? b != m - 1 : pos[b] > strokes - (n - 1 - k)) continue;
                double s = best[k][a] + runScore(a, b, k) - kEvenness * (run - even) * (run - even);
                if (!last) s += cutScore(pos[b]);
                if (s > best[k + 1][b]) {
                    best[k + 1][b] = s;
                    from[k + 1][b] = a;
                }
            }
        }
    }
    if (best[n][m - 1] == kNone) {
        // No split fits the run limit: even runs, which always exist.
        for (int k = 0; k < n; ++k)
            out.groups[static_cast<std::size_t>(k)] = Range(k * strokes / n, (k + 1) * strokes / n);
    } else {
        out.score = best[n][m - 1];
        for (int k = n, b = m - 1; k > 0; --k) {
            const int a = from[k][b];
            out.groups[static_cast<std::size_t>(k - 1)] = Range(pos[a], pos[b]);
            b = a;
        }
    }
    out.found = check && AllFound(*r, word, chars, out.groups, o.foundRank);
    return out;
}

}  // namespace virko
