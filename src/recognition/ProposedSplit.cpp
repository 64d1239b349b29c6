#include "ProposedSplit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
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
// How far outside a run's ink, in character sizes, a late stroke's middle may lie and still join it.
constexpr double kHeldSlack = 0.15;
// The score at which a group no alternative touches is half sure.
constexpr double kForcedCentre = -1.0;
// A split whose least sure group scores below this is searched further
// (every cut position, late strokes): wider than the doubt shown, since
// the search costs a few milliseconds and changes only what scores better.
constexpr double kSearchBelowScore = 0.0;
// A stroke whose middle lies this far (in character sizes) left of the stroke before it may be a late one.
constexpr double kLateJump = 0.2;
// Neighbouring groups whose ink lies less than this far apart (in character
// sizes) touch: where the cut could as well be a stroke over, the gap no longer
// tells, and the stroke counts are weighed (SplitOptions::countOnlyWhereInkOverlaps).
constexpr double kTouchingGap = 0.05;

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

double CharSize(const Ink& ink, int characters) {
    return std::max({1.0, static_cast<double>(ink.bottom - ink.top),
                     static_cast<double>(ink.right - ink.left) / std::max(1, characters)});
}

// The gap evidence in front of each place of `order` (stroke indices in the
// order they are taken), as CutGaps describes it.
std::vector<double> GapsOf(const std::vector<Extent>& ext, const Ink& ink, const std::vector<int>& order,
                           int characters) {
    const int n = static_cast<int>(order.size());
    std::vector<double> gaps(static_cast<std::size_t>(n), 0.0);
    if (n == 0 || !ink.any) return gaps;
    const double size = CharSize(ink, characters);
    // The rightmost ink before each cut and the leftmost from it on.
    std::vector<int> maxRight(static_cast<std::size_t>(n) + 1, std::numeric_limits<int>::min());
    std::vector<int> minLeft(static_cast<std::size_t>(n) + 1, std::numeric_limits<int>::max());
    for (int i = 0; i < n; ++i) {
        const Extent& e = ext[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        maxRight[i + 1] = e.ink ? std::max(maxRight[i], e.right) : maxRight[i];
    }
    for (int i = n - 1; i >= 0; --i) {
        const Extent& e = ext[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        minLeft[i] = e.ink ? std::min(minLeft[i + 1], e.left) : minLeft[i + 1];
    }
    for (int k = 1; k < n; ++k) {
        if (maxRight[k] == std::numeric_limits<int>::min() || minLeft[k] == std::numeric_limits<int>::max()) continue;
        gaps[k] = (minLeft[k] - maxRight[k]) / size;
    }
    return gaps;
}

// Per character, what the model's stroke-count feature adds to its score for
// each count, times the extra weight the split gives it (empty: nothing).
using CountTerms = std::vector<std::vector<double>>;
double CountTerm(const CountTerms& terms, std::size_t k, std::size_t strokes) {
    if (k >= terms.size() || terms[k].empty()) return 0.0;
    return terms[k][std::min(strokes, terms[k].size() - 1)];
}

// The recogniser's scores of groups of strokes (in the order given) as each
// of the word's characters, each group asked once per proposal: the searches
// with and without the count, with every cut position and with a late stroke
// share most of their runs.
class RawScores {
public:
    RawScores(const CNarrowRecognizer& narrow, const CurrentWord& word) : m_narrow(narrow), m_word(word) {}
    const std::vector<std::optional<double>>& Of(const std::vector<int>& strokes) {
        auto it = m_cache.find(strokes);
        if (it == m_cache.end()) it = m_cache.emplace(strokes, m_narrow.Scores(m_word, strokes)).first;
        return it->second;
    }

private:
    const CNarrowRecognizer& m_narrow;
    const CurrentWord& m_word;
    std::map<std::vector<int>, std::vector<std::optional<double>>> m_cache;
};

struct RunSplit {
    std::vector<std::vector<int>> groups;
    double score = kNone;
};

// The best cut of `order` (stroke indices in the order taken) into n runs,
// each scored by the recogniser as its character, plus the geometric term
// at each cut. With held >= 0 that stroke, left out of `order`, joins the one
// run whose ink it lies within horizontally, after the run's own strokes (it
// was written later).
RunSplit SplitRuns(RawScores* raw, const CountTerms& counts, const std::vector<Extent>& ext, const Ink& ink, const std::vector<int>& order, int n, int held,
                   const SplitOptions& o) {
    RunSplit out;
    const int strokes = static_cast<int>(order.size());
    if (n > strokes || n <= 0) return out;
    // Cut positions tried: 0 and `strokes` always; in between every one, or the widest gaps.
    const std::vector<double> gaps = GapsOf(ext, ink, order, n);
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

    auto runStrokes = [&](int a, int b, bool withHeld) {
        std::vector<int> g(order.begin() + pos[a], order.begin() + pos[b]);
        if (withHeld) g.push_back(held);
        return g;
    };
    // Whether the held stroke may join the run pos[a]..pos[b]: its middle within the run's ink, give or take.
    const double slack = kHeldSlack * CharSize(ink, n);
    const Extent heldInk = held >= 0 ? ext[static_cast<std::size_t>(held)] : Extent{};
    auto mayJoin = [&](int a, int b) {
        if (!heldInk.ink) return held >= 0;
        int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
        for (int i = pos[a]; i < pos[b]; ++i) {
            const Extent& e = ext[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
            if (!e.ink) continue;
            left = std::min(left, e.left);
            right = std::max(right, e.right);
        }
        const double middle = 0.5 * (heldInk.left + heldInk.right);
        return left <= right && middle >= left - slack && middle <= right + slack;
    };
    // The recogniser's scores of each run (and of each with the held stroke), found once.
    std::vector<const std::vector<std::optional<double>>*> cache(static_cast<std::size_t>(2 * m * m), nullptr);
    auto runScore = [&](int a, int b, int k, bool withHeld) -> double {
        if (!raw) return 0.0;
        auto& slot = cache[static_cast<std::size_t>((withHeld ? m * m : 0) + a * m + b)];
        if (!slot) slot = &raw->Of(runStrokes(a, b, withHeld));
        const std::optional<double>& s = (*slot)[static_cast<std::size_t>(k)];
        const std::size_t size = static_cast<std::size_t>(pos[b] - pos[a] + (withHeld ? 1 : 0));
        return s ? *s + CountTerm(counts, static_cast<std::size_t>(k), size) : 0.0;
    };
    const double even = static_cast<double>(strokes + (held >= 0)) / n;
    auto cutScore = [&](int p) { return o.geometryWeight * std::min(gaps[p], kGapCap); };

    // best[u][k][b]: the best split of places ..pos[b] into k runs, u whether
    // the held stroke has joined one; from[u][k][b] where its last run starts
    // and whether that run took the held stroke.
    const int states = held >= 0 ? 2 : 1;
    using Table = std::vector<std::vector<double>>;
    std::vector<Table> best(2, Table(static_cast<std::size_t>(n) + 1, std::vector<double>(m, kNone)));
    std::vector<std::vector<std::vector<std::pair<int, bool>>>> from(
        2, std::vector<std::vector<std::pair<int, bool>>>(static_cast<std::size_t>(n) + 1,
                                                          std::vector<std::pair<int, bool>>(m, {-1, false})));
    best[0][0][0] = 0.0;
    for (int k = 0; k < n; ++k) {
        const bool last = k == n - 1;
        for (int u = 0; u < states; ++u) {
            for (int a = 0; a < m; ++a) {
                if (best[u][k][a] == kNone) continue;
                // The runs still to come need a stroke each.
                for (int b = a + 1; b < m; ++b) {
                    const int run = pos[b] - pos[a];
                    if (run > maxRun) break;
                    if (last ? b != m - 1 : pos[b] > strokes - (n - 1 - k)) continue;
                    for (int take = 0; take <= (u == 0 && held >= 0 ? 1 : 0); ++take) {
                        if (take && (run + 1 > maxRun || !mayJoin(a, b))) continue;
                        const int size = run + take;
                        double s = best[u][k][a] + runScore(a, b, k, take != 0) - kEvenness * (size - even) * (size - even);
                        if (!last) s += cutScore(pos[b]);
                        const int v = u + take;
                        if (s > best[v][k + 1][b]) {
                            best[v][k + 1][b] = s;
                            from[v][k + 1][b] = {a, take != 0};
                        }
                    }
                }
            }
        }
    }
    int u = states - 1;
    if (best[u][n][m - 1] == kNone) return out;
    out.score = best[u][n][m - 1];
    out.groups.resize(static_cast<std::size_t>(n));
    for (int k = n, b = m - 1; k > 0; --k) {
        const auto [a, took] = from[u][k][b];
        std::vector<int> g = runStrokes(a, b, took);
        std::sort(g.begin(), g.end());
        out.groups[static_cast<std::size_t>(k - 1)] = std::move(g);
        if (took) u = 0;
        b = a;
    }
    return out;
}

// Each group's absolute score as its own character: the sum goes to `total`
// (when given); the scores themselves are no confidence (see SplitMargins).
void AddScores(const CNarrowRecognizer* narrow, const CurrentWord& word, const std::vector<std::vector<int>>& groups,
               double* total) {
    if (!narrow || !total) return;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (groups[k].empty()) continue;
        if (const std::optional<double> s = narrow->Scores(word, groups[k])[k]) *total += *s;
    }
}

// The least score of a group as its character (kNone when one is unknown or empty).
double MinScore(RawScores* raw, const std::vector<std::vector<int>>& groups) {
    if (!raw) return kNone;
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (groups[k].empty()) return kNone;
        const std::optional<double> s = raw->Of(groups[k])[k];
        if (!s) return kNone;
        least = std::min(least, *s);
    }
    return least;
}

// Scores groups of strokes as the character at their place, each group asked once.
class GroupScores {
public:
    explicit GroupScores(RawScores& raw, const CountTerms* counts = nullptr) : m_raw(raw), m_counts(counts) {}
    // Nothing for an empty group or a character the model does not know.
    std::optional<double> Of(const std::vector<int>& group, std::size_t k) {
        if (group.empty()) return std::nullopt;
        const std::vector<std::optional<double>>& s = m_raw.Of(group);
        if (k >= s.size() || !s[k]) return std::nullopt;
        return *s[k] + (m_counts ? CountTerm(*m_counts, k, group.size()) : 0.0);
    }

private:
    RawScores& m_raw;
    const CountTerms* m_counts;
};

// The geometric term between two neighbouring groups, as the split weighs it.
double PairGap(const std::vector<Extent>& ext, double size, const std::vector<int>& a, const std::vector<int>& b) {
    int right = std::numeric_limits<int>::min(), left = std::numeric_limits<int>::max();
    for (int s : a)
        if (ext[static_cast<std::size_t>(s)].ink) right = std::max(right, ext[static_cast<std::size_t>(s)].right);
    for (int s : b)
        if (ext[static_cast<std::size_t>(s)].ink) left = std::min(left, ext[static_cast<std::size_t>(s)].left);
    if (right == std::numeric_limits<int>::min() || left == std::numeric_limits<int>::max()) return 0.0;
    return std::min((left - right) / size, kGapCap);
}

// What a split scores as a whole, the way SplitMargins compares splits: each
// group as its character (with its weighed count), plus the geometric term
// between neighbouring groups; kNone when a group has no score.
double SplitValue(GroupScores& scores, const std::vector<Extent>& ext, const Ink& ink,
                  const std::vector<std::vector<int>>& groups, double geometryWeight) {
    const double size = CharSize(ink, static_cast<int>(groups.size()));
    double total = 0;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const std::optional<double> s = scores.Of(groups[k], k);
        if (!s) return kNone;
        total += *s;
        if (k + 1 < groups.size()) total += geometryWeight * PairGap(ext, size, groups[k], groups[k + 1]);
    }
    return total;
}

// How much better, per group, the split scores than the best split that
// differs from it next to that group: strokes moved across a boundary of the
// group (one to three from its end, as a cut put elsewhere; any single one
// whose ink lies within the other group's, as a stroke written late). A group of a character the model knows with
// strokes in a clear place scores far above its alternatives however low the
// model scores the shape itself; a cut that could as well be elsewhere has a
// margin near 0 (below 0 when an alternative is better). Unknown characters
// and empty groups get nothing.
struct BetterSplit {
    double gain = 0;  // how much better it scores
    std::size_t k = 0;
    std::vector<int> a, b;  // groups k and k + 1 instead
};
std::vector<std::optional<double>> SplitMargins(GroupScores& scores, const std::vector<Extent>& ext, const Ink& ink,
                                                const std::vector<std::vector<int>>& groups, double geometryWeight,
                                                BetterSplit* better = nullptr) {
    const std::size_t n = groups.size();
    std::vector<std::optional<double>> out(n);
    std::vector<std::optional<double>> own(n);
    for (std::size_t k = 0; k < n; ++k) own[k] = scores.Of(groups[k], k);
    for (std::size_t k = 0; k < n; ++k)
        if (own[k]) out[k] = std::numeric_limits<double>::infinity();
    if (n < 2) return out;
    const double size = CharSize(ink, static_cast<int>(n));
    const double slack = kHeldSlack * size;
    auto gap = [&](std::size_t, const std::vector<int>& a, const std::vector<int>& b) {
        // The term between groups k and k + 1.
        return geometryWeight * PairGap(ext, size, a, b);
    };
    // Groups k and k + 1 as (a, b) instead: the change of the split's score,
    // including the terms with the groups beside them.
    auto change = [&](std::size_t k, const std::vector<int>& a, const std::vector<int>& b) -> std::optional<double> {
        const std::optional<double> sa = scores.Of(a, k), sb = scores.Of(b, k + 1);
        if (!sa || !sb || !own[k] || !own[k + 1]) return std::nullopt;
        double d = (*sa + *sb) - (*own[k] + *own[k + 1]);
        d += gap(k, a, b) - gap(k, groups[k], groups[k + 1]);
        if (k > 0) d += gap(k - 1, groups[k - 1], a) - gap(k - 1, groups[k - 1], groups[k]);
        if (k + 2 < n) d += gap(k + 1, b, groups[k + 2]) - gap(k + 1, groups[k + 1], groups[k + 2]);
        return d;
    };
    auto note = [&](std::size_t k, const std::vector<int>& a, const std::vector<int>& b) {
        const std::optional<double> d = change(k, a, b);
        if (!d) return;
        if (better && *d > better->gain) *better = {*d, k, a, b};
        for (std::size_t g : {k, k + 1})
            if (out[g]) out[g] = std::min(*out[g], -*d);
    };
    constexpr std::size_t kShift = 3;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const std::vector<int>& a = groups[k];
        const std::vector<int>& b = groups[k + 1];
        // The cut moved: the last j strokes of a (in writing order) to b, or the first j of b to a.
        for (std::size_t j = 1; j <= kShift && j < a.size(); ++j) {
            std::vector<int> na(a.begin(), a.end() - static_cast<std::ptrdiff_t>(j)), nb(a.end() - static_cast<std::ptrdiff_t>(j), a.end());
            nb.insert(nb.end(), b.begin(), b.end());
            std::sort(nb.begin(), nb.end());
            note(k, na, nb);
        }
        for (std::size_t j = 1; j <= kShift && j < b.size(); ++j) {
            std::vector<int> na = a, nb(b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
            na.insert(na.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(j));
            std::sort(na.begin(), na.end());
            note(k, na, nb);
        }
        // One stroke from inside a group to the other (the ends are done
        // above), where its middle lies within the other's ink, give or take.
        const auto within = [&](int stroke, const std::vector<int>& g) {
            const Extent& e = ext[static_cast<std::size_t>(stroke)];
            if (!e.ink) return false;
            int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
            for (int t : g) {
                const Extent& x = ext[static_cast<std::size_t>(t)];
                if (!x.ink) continue;
                left = std::min(left, x.left);
                right = std::max(right, x.right);
            }
            const double middle = 0.5 * (e.left + e.right);
            return left <= right && middle >= left - slack && middle <= right + slack;
        };
        for (std::size_t i = 0; i + 1 < a.size(); ++i) {
            if (!within(a[i], b)) continue;
            std::vector<int> na = a, nb = b;
            na.erase(na.begin() + static_cast<std::ptrdiff_t>(i));
            nb.push_back(a[i]);
            std::sort(nb.begin(), nb.end());
            note(k, na, nb);
        }
        for (std::size_t i = 1; i < b.size(); ++i) {
            if (!within(b[i], a)) continue;
            std::vector<int> na = a, nb = b;
            nb.erase(nb.begin() + static_cast<std::ptrdiff_t>(i));
            na.push_back(b[i]);
            std::sort(na.begin(), na.end());
            note(k, na, nb);
        }
    }
    return out;
}

// Whether some group's ink reaches over, or up to, that of the group after it
// (closer than kTouchingGap).
bool TouchesNeighbour(const std::vector<Extent>& ext, const Ink& ink, const std::vector<std::vector<int>>& groups) {
    const double size = CharSize(ink, static_cast<int>(groups.size()));
    for (std::size_t k = 0; k + 1 < groups.size(); ++k)
        if (PairGap(ext, size, groups[k], groups[k + 1]) < kTouchingGap) return true;
    return false;
}

// Strokes that may have been written late: each one jumps back left of the
// ink of the stroke before it, the widest jumps first, at most `limit`.
std::vector<int> LateCandidates(const std::vector<Extent>& ext, const Ink& ink, int strokes, int characters, int limit) {
    const double size = CharSize(ink, characters);
    std::vector<std::pair<double, int>> jumps;
    int previous = -1;
    for (int s = 0; s < strokes; ++s) {
        const Extent& e = ext[static_cast<std::size_t>(s)];
        if (!e.ink) continue;
        if (previous >= 0) {
            const double jump = (ext[static_cast<std::size_t>(previous)].left - 0.5 * (e.left + e.right)) / size;
            if (jump > kLateJump) jumps.emplace_back(jump, s);
        }
        previous = s;
    }
    std::stable_sort(jumps.begin(), jumps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> out;
    for (std::size_t i = 0; i < jumps.size() && static_cast<int>(i) < limit; ++i) out.push_back(jumps[i].second);
    return out;
}

// Per group, BoxConfidence of its margin; 0 for a group without strokes or
// of a character the model does not know, and without a recogniser.
std::vector<double> SplitConfidences(GroupScores* scoresOrNull, const CurrentWord& word,
                                     const std::vector<std::vector<int>>& groups, const SplitOptions& o) {
    std::vector<double> out(groups.size(), 0.0);
    if (!scoresOrNull) return out;
    GroupScores& scores = *scoresOrNull;
    Ink ink;
    const std::vector<Extent> ext = Extents(word, ink);
    const std::vector<std::optional<double>> margins = SplitMargins(scores, ext, ink, groups, o.geometryWeight);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (!margins[k]) continue;
        out[k] = BoxConfidence(*margins[k]);
        // However sure the cut, ink that is plainly not the character (a
        // wrong text) is doubtful; where nothing else could be the group
        // (one character, or one stroke each) its score is all there is.
        const double floor = std::isinf(*margins[k]) ? kForcedCentre : kNotTheCharacterScore;
        if (const std::optional<double> s = scores.Of(groups[k], k))
            out[k] = std::min(out[k], 1.0 / (1.0 + std::exp(-kConfidenceSlope * (*s - floor))));
    }
    return out;
}

}  // namespace

std::vector<double> CutGaps(const CurrentWord& word, int characters) {
    Ink ink;
    const std::vector<Extent> ext = Extents(word, ink);
    return GapsOf(ext, ink, Range(0, static_cast<int>(ext.size())), characters);
}

std::vector<double> GroupConfidences(const CRecognizer* r, const CurrentWord& word, std::string_view gbk,
                                     const std::vector<std::vector<int>>& groups, const SplitOptions& o) {
    if (!r) return std::vector<double>(groups.size(), 0.0);
    std::vector<std::string> chars;
    for (std::size_t k = 0; k < groups.size(); ++k)
        chars.emplace_back(2 * k + 2 <= gbk.size() ? gbk.substr(2 * k, 2) : std::string_view());
    const std::unique_ptr<CNarrowRecognizer> narrow = r->Narrow(chars);
    if (!narrow) return std::vector<double>(groups.size(), 0.0);
    RawScores raw(*narrow, word);
    GroupScores scores(raw);
    return SplitConfidences(&scores, word, groups, o);
}

double BoxConfidence(double margin) {
    if (std::isinf(margin)) return margin > 0 ? 1.0 : 0.0;
    return 1.0 / (1.0 + std::exp(-kConfidenceSlope * (margin - kConfidenceCentre)));
}

double ProposedSplit::Confidence() const {
    if (confidence.empty()) return 0.0;
    return *std::min_element(confidence.begin(), confidence.end());
}

ProposedSplit ProposeSplit(const CRecognizer* r, const CurrentWord& word, const SplitOptions& o) {
    std::string gbk(reinterpret_cast<const char*>(word.content), word.contentLength);
    gbk.resize(2 * static_cast<std::size_t>(CharCountOf(word)), '\0');
    return ProposeSplit(r, word, gbk, o);
}

namespace {

ProposedSplit ProposeOnce(const CRecognizer* r, const CurrentWord& word, std::string_view gbk, const SplitOptions& o) {
    ProposedSplit out;
    const int n = static_cast<int>(gbk.size() / 2);
    const int strokes = StrokeCount(word);
    std::vector<std::string> chars;
    for (int k = 0; k < n; ++k) chars.emplace_back(gbk.substr(static_cast<std::size_t>(2 * k), 2));
    out.groups.resize(static_cast<std::size_t>(n));
    if (n == 0) return out;

    const bool check = r && o.foundRank > 0;
    // A full classification weighs every character of the model (milliseconds);
    // the word's own characters alone cost microseconds, so every run can be scored.
    const std::unique_ptr<CNarrowRecognizer> narrow = r ? r->Narrow(chars) : nullptr;
    std::optional<RawScores> rawScores;
    if (narrow) rawScores.emplace(*narrow, word);
    RawScores* raw = rawScores ? &*rawScores : nullptr;
    if (n == 1 || n >= strokes) {
        // Nothing to choose: one run of everything, or one stroke per character while they last.
        if (n == 1) {
            out.groups[0] = Range(0, strokes);
        } else {
            for (int k = 0; k < strokes; ++k) out.groups[static_cast<std::size_t>(k)] = {k};
        }
        AddScores(narrow.get(), word, out.groups, &out.score);
        std::optional<GroupScores> scores;
        if (raw) scores.emplace(*raw);
        out.confidence = SplitConfidences(scores ? &*scores : nullptr, word, out.groups, o);
        out.found = check && n <= strokes && AllFound(*r, word, chars, out.groups, o.foundRank);
        return out;
    }

    Ink ink;
    const std::vector<Extent> ext = Extents(word, ink);
    // The search: consecutive runs, every cut position where in doubt, a late stroke where the ink says so.
    struct Found {
        RunSplit runs;
        std::vector<std::vector<int>> groups;
        double score = 0;
        bool lateStroke = false;
    };
    auto search = [&](const CountTerms& counts) {
        Found f;
        f.runs = SplitRuns(raw, counts, ext, ink, Range(0, strokes), n, -1, o);
        RunSplit& runs = f.runs;
        if (narrow && o.candidateCuts > 0 && strokes - 1 > std::max(o.candidateCuts, kCutsPerCut * (n - 1)) &&
            runs.score != kNone && MinScore(raw, runs.groups) < kSearchBelowScore) {
            // Where characters touch the widest gaps are no guide: a split in
            // doubt is tried again with every cut position.
            SplitOptions every = o;
            every.candidateCuts = 0;
            RunSplit all = SplitRuns(raw, counts, ext, ink, Range(0, strokes), n, -1, every);
            if (all.score > runs.score) runs = std::move(all);
        }
        if (runs.score == kNone) {
            // No split fits the run limit: even runs, which always exist.
            f.groups.resize(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k)
                f.groups[static_cast<std::size_t>(k)] = Range(k * strokes / n, (k + 1) * strokes / n);
            return f;
        }
        f.score = runs.score;
        f.groups = runs.groups;
        // Only a split in some doubt is worth the search for a stroke written late:
        // a word written in order costs what it always did.
        if (narrow && o.lateCandidates > 0 && MinScore(raw, f.groups) < kSearchBelowScore) {
            RunSplit bestLate;
            for (const int s : LateCandidates(ext, ink, strokes, n, o.lateCandidates)) {
                std::vector<int> order = Range(0, strokes);
                order.erase(order.begin() + s);
                RunSplit late = SplitRuns(raw, counts, ext, ink, order, n, s, o);
                if (late.score > bestLate.score) bestLate = std::move(late);
            }
            if (bestLate.score != kNone) {
                // The runs' gaps leave the late stroke out, which flatters a
                // split that takes away a stroke reaching over a neighbour
                // (often one that then joins its own run at the end): the two
                // are compared with every stroke's ink in its group.
                GroupScores compare(*raw, &counts);
                const double late = SplitValue(compare, ext, ink, bestLate.groups, o.geometryWeight);
                const double consecutive = SplitValue(compare, ext, ink, f.groups, o.geometryWeight);
                if (late != kNone && late > consecutive + o.lateMargin) {
                    f.score += late - consecutive;
                    f.groups = std::move(bestLate.groups);
                    f.lateStroke = true;
                }
            }
        }
        return f;
    };
    CountTerms counts;
    if (narrow && (o.strokeCountWeight > 0 || o.extraStrokeWeight > 0 || o.missingStrokeWeight > 0))
        for (const std::string& c : chars) {
            counts.push_back(r->StrokeCountTerms(c));
            std::vector<double>& terms = counts.back();
            for (double& t : terms) t *= o.strokeCountWeight;
            // The model's own count term is alike for every wrong count; these grow with the distance.
            const int expected = r->ExpectedStrokeCount(c);
            for (std::size_t strokes = 0; expected > 0 && strokes < terms.size(); ++strokes) {
                const int n = static_cast<int>(strokes);
                terms[strokes] -= o.extraStrokeWeight * std::max(0, n - expected) +
                                  o.missingStrokeWeight * std::max(0, expected - n);
            }
        }
    Found found;
    if (!counts.empty() && o.countOnlyWhereInkOverlaps) {
        // Side by side, the count only moves cuts the gaps already place
        // well: it is weighed only when the split found without it has
        // neighbouring characters whose ink overlaps or touches.
        found = search({});
        if (TouchesNeighbour(ext, ink, found.groups)) found = search(counts);
        else counts.clear();
    } else {
        found = search(counts);
    }
    const RunSplit& runs = found.runs;
    out.groups = std::move(found.groups);
    out.score = found.score;
    out.lateStroke = found.lateStroke;
    std::optional<GroupScores> scores;
    if (raw) scores.emplace(*raw, &counts);
    if (scores && o.improveSteps > 0 && runs.score != kNone) {
        // The search keeps each character one run (or takes one late stroke
        // where the ink says so); a split one stroke away that scores clearly
        // better is taken, a step at a time.
        for (int step = 0; step < o.improveSteps; ++step) {
            BetterSplit better;
            better.gain = o.improveMargin;
            SplitMargins(*scores, ext, ink, out.groups, o.geometryWeight, &better);
            if (better.a.empty()) break;
            out.groups[better.k] = std::move(better.a);
            out.groups[better.k + 1] = std::move(better.b);
            out.score += better.gain;
            out.lateStroke = true;
        }
    }
    out.confidence = SplitConfidences(scores ? &*scores : nullptr, word, out.groups, o);
    out.found = check && AllFound(*r, word, chars, out.groups, o.foundRank);
    return out;
}

}  // namespace

ProposedSplit ProposeSplit(const CRecognizer* r, const CurrentWord& word, std::string_view gbk,
                           const SplitOptions& o) {
    ProposedSplit out = ProposeOnce(r, word, gbk, o);
    if (!r || out.confidence.empty()) return out;
    const std::size_t n = out.groups.size();
    out.doubtful.assign(n, false);
    double product = 1.0;
    for (const double c : out.confidence) product *= c;
    if (product < kDoubtfulProduct) {
        for (std::size_t k = 0; k < n; ++k) out.doubtful[k] = out.confidence[k] < kDoubtfulConfidence;
        out.doubtful[static_cast<std::size_t>(std::min_element(out.confidence.begin(), out.confidence.end()) -
                                              out.confidence.begin())] = true;
    }
    const int strokes = StrokeCount(word);
    if (!o.crossCheck || n < 2 || static_cast<int>(n) >= strokes) return out;
    // Where nothing else could be the split there is nothing to cross-check.
    SplitOptions others[3] = {o, o, o};
    others[0].strokeCountWeight = others[0].extraStrokeWeight = others[0].missingStrokeWeight = 0;
    others[1].geometryWeight = o.geometryWeight / 2;
    others[2].geometryWeight = o.geometryWeight * 2;
    for (SplitOptions& other : others) {
        other.crossCheck = false;
        const ProposedSplit alt = ProposeOnce(r, word, gbk, other);
        for (std::size_t k = 0; k < n && k < alt.groups.size(); ++k)
            if (alt.groups[k] != out.groups[k]) out.doubtful[k] = true;
    }
    return out;
}

bool ProposedSplit::Doubtful() const {
    return doubtful.empty() || std::find(doubtful.begin(), doubtful.end(), true) != doubtful.end();
}

std::vector<double> ProposedSplit::BoxDoubt() const {
    std::vector<double> out = confidence;
    for (std::size_t k = 0; k < out.size() && k < doubtful.size(); ++k)
        if (doubtful[k]) out[k] = std::min(out[k], std::nextafter(kDoubtfulConfidence, 0.0));
    return out;
}

}  // namespace virko
