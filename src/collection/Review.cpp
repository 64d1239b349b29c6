// The review queue and its decisions; docs/review.md defines the reasons and
// the score.

#include "collection/Review.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "collection/Messages.h"
#include "collection/Texts.h"
#include "formats/FileIo.h"
#include "formats/GbkCodec.h"
#include "formats/IdxStruct.h"

namespace virko {

namespace {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A label's rank r among kLabelCandidates: nothing up to 3 (a right character
// is often second or third), all at kLabelCandidates + 1 (not among them).
double RankStrength(int rank) {
    // A rank of 0 or less gives no suspicion, and must be sorted out before the logarithm, which
    // is not defined there.
    if (rank <= 0) return 0;
    // The logarithm makes ratios count, not distances: going from rank 3 to 6 adds as much as
    // going from 6 to 12. Ranks 1 and 2 come out negative and are clamped to 0.
    return Clamp01((std::log(rank) - std::log(3.0)) / (std::log(kLabelCandidates + 1.0) - std::log(3.0)));
}

// A robust z from 3 (nothing) to 9 (all).
double OutlierStrength(double z) { return Clamp01((z - 3.0) / 6.0); }

// The statistics each outlier reason stands for.
struct OutlierGroup {
    ReviewReason reason;
    std::vector<Stat> stats;
};
// Label, Boxes and Proposal have no group here because ReviewWord derives them from the judge;
// these three come from comparing a word with the rest of its collection.
const std::vector<OutlierGroup>& OutlierGroups() {
    static const std::vector<OutlierGroup> groups = {
        {ReviewReason::Strokes, {Stat::Strokes}},
        {ReviewReason::Timing, {Stat::Duration, Stat::Speed, Stat::Pauses, Stat::Interval, Stat::Timing}},
        {ReviewReason::Size, {Stat::Size, Stat::Aspect, Stat::Slant}},
    };
    return groups;
}

// Puts first the reason that contributes most to the score, which is strength times weight: a
// Label of 0.5 (0.5) comes before a Timing of 1.0 (0.3). Reasons of equal weight keep the order in
// which they were added.
void SortReasons(std::vector<SuspectReason>& reasons) {
    std::stable_sort(reasons.begin(), reasons.end(), [](const SuspectReason& a, const SuspectReason& b) {
        return a.strength * ReviewReasonWeight(a.kind) > b.strength * ReviewReasonWeight(b.kind);
    });
}

}  // namespace

const char* ReviewReasonName(ReviewReason r) {
    // There is no default, so a compiler that checks enum switches can point out a reason added
    // without a name.
    switch (r) {
        case ReviewReason::Label: return "label";
        case ReviewReason::Boxes: return "boxes";
        case ReviewReason::Proposal: return "proposal";
        case ReviewReason::Strokes: return "strokes";
        case ReviewReason::Timing: return "timing";
        case ReviewReason::Size: return "size";
    }
    return "?";
}

// The highest score that a reason can reach alone, at full strength. A certain Label gives 1,
// while Timing or Size by itself stops at 0.3, so a threshold above that leaves out words that are
// merely unusual in one of these.
double ReviewReasonWeight(ReviewReason r) {
    switch (r) {
        case ReviewReason::Label: return 1.0;
        case ReviewReason::Boxes: return 0.9;
        case ReviewReason::Proposal: return 0.6;
        case ReviewReason::Strokes: return 0.5;
        case ReviewReason::Timing:
        case ReviewReason::Size: return 0.3;
    }
    return 0;
}

// Combines the reasons as if they were independent chances of a mistake. Boxes at 0.5 and Timing
// at 1.0 leave 0.55 * 0.7 = 0.385, so the score is 0.615. More reasons cannot lower it, it stays
// within 0 to 1, and no reasons give 0.
double ReviewScore(const std::vector<SuspectReason>& reasons) {
    double keep = 1.0;
    for (const SuspectReason& r : reasons) keep *= 1.0 - ReviewReasonWeight(r.kind) * Clamp01(r.strength);
    return 1.0 - keep;
}

// Does the part that needs one word alone: its text, its measured values and the reasons that come
// from the judge. The outlier reasons and the score need the whole collection and are added in
// RankReview. A null `groups` means the word has no stored boxes, a null `judge` that no model is
// asked.
ReviewedWord ReviewWord(std::int64_t entry, std::int32_t idx, const CurrentWord& word,
                        const std::vector<std::vector<std::int32_t>>* groups, const WordJudge* judge) {
    ReviewedWord out;
    ReviewItem& item = out.item;
    item.entry = entry;
    item.idx = idx;
    // The stored length is capped at the size of the content array before anything is read from
    // it.
    const int len = std::min<int>(word.contentLength, kMaxContentBytes);
    const int chars = len / 2;
    // The judge gets whole two-byte characters, while the shown text is decoded from the full
    // length: with 5 bytes it sees 2 characters in 4 bytes, and item.text is made from all 5.
    const std::string_view gbk(reinterpret_cast<const char*>(word.content), static_cast<std::size_t>(2 * chars));
    item.text = GbkCodec::ToUtf8(std::string_view(reinterpret_cast<const char*>(word.content), static_cast<std::size_t>(len))).utf8;
    item.boxes = groups != nullptr;

    StatisticsOptions so;
    so.judge = judge;
    so.label = false;  // the labels are judged below, per character with the candidates' rank
    SampleValues values;
    StatCounts counts;
    MeasureWord(Sample{entry, idx, -1}, word, groups, so, values, counts);
    // Set first, so that a word for which MeasureWord yields no row keeps "no value" in every
    // statistic and is passed over by the outlier test.
    out.values.fill(kNoValue);
    if (values.Size() == 1)
        for (int k = 0; k < kStatCount; ++k) out.values[static_cast<std::size_t>(k)] = values.values[static_cast<std::size_t>(k)][0];

    // Without a judge or a whole character the word keeps its measured values and can still enter
    // the queue through them.
    if (!judge || chars == 0) return out;
    const int strokes = std::min<int>(word.strokeCount, kMaxStrokes);
    // Tests the first byte of the character: GBK two-byte codes start at 0x81, so pairs that begin
    // with an ASCII byte are not ranked.
    auto known = [&](int k) { return static_cast<unsigned char>(gbk[static_cast<std::size_t>(2 * k)]) >= 0x81; };
    if (groups) {
        // The stored boxes: each character's rank among the candidates for its box's strokes.
        std::vector<std::vector<int>> stored;
        // Boxes beyond the last character are ignored. With fewer boxes than characters, `stored`
        // stays short and the comparison with the proposal is skipped.
        for (int k = 0; k < std::min<int>(chars, static_cast<int>(groups->size())); ++k) {
            std::vector<int> g;
            // Stroke numbers outside the word are dropped, since the judge would use them to index
            // its strokes.
            for (std::int32_t s : (*groups)[static_cast<std::size_t>(k)])
                if (s >= 0 && s < strokes) g.push_back(s);
            // Sorted and without duplicates, because the comparison with the proposed groups below
            // goes element by element.
            std::sort(g.begin(), g.end());
            g.erase(std::unique(g.begin(), g.end()), g.end());
            stored.push_back(g);
            // The group is stored before this check, so stored[k] keeps belonging to character k
            // even if that character is not ranked.
            if (g.empty() || !known(k)) continue;
            const int rank = judge->LabelRank(word, g, gbk.substr(static_cast<std::size_t>(2 * k), 2), kLabelCandidates);
            if (const double s = RankStrength(rank); s > 0) item.reasons.push_back({ReviewReason::Label, k, s, double(rank)});
        }
        // The boxes against the split the model proposes for the same text:
        // where they differ, as sure as the model is of its own groups there.
        if (chars >= 2 && static_cast<int>(stored.size()) == chars) {
            // Asked just for two or more characters: with one there is no other way to share out
            // the strokes among boxes.
            const ProposalVerdict v = judge->Propose(word, gbk);
            // The sizes are checked before the loop indexes groups and confidence by the position
            // in `stored`.
            if (v.judged && v.groups.size() == stored.size() && v.confidence.size() == stored.size()) {
                double least = 1.0;
                int differ = 0, first = -1;
                for (std::size_t k = 0; k < stored.size(); ++k) {
                    if (v.groups[k] == stored[k]) continue;
                    if (first < 0) first = static_cast<int>(k);
                    ++differ;
                    // Takes the lowest confidence among the differing characters and ignores the
                    // others. With confidences 0.9, 0.6 and 0.8 and a difference in the last two,
                    // the strength is 0.6 and the reason names no single character (-1); a lone
                    // difference names its character.
                    least = std::min(least, v.confidence[k]);
                }
                if (differ > 0 && least > 0)
                    item.reasons.push_back({ReviewReason::Boxes, differ == 1 ? first : -1, least, least});
            }
        }
    } else {
        // Without stored boxes there is nothing to compare, so the doubt comes from the proposal
        // itself.
        const ProposalVerdict v = judge->Propose(word, gbk);
        if (v.judged && !v.confidence.empty()) {
            const double least = *std::min_element(v.confidence.begin(), v.confidence.end());
            // The less sure the model is of its weakest group, the stronger the reason: a least
            // confidence of 0.3 gives strength 0.7, and 0.3 is kept as the reason's value.
            if (least < 1.0) item.reasons.push_back({ReviewReason::Proposal, -1, 1.0 - least, least});
            // No split reads the text: as strong as a label the model ranks nowhere.
            if (!v.found) item.reasons.push_back({ReviewReason::Label, -1, 0.8, double(kLabelCandidates + 1)});
        }
    }
    return out;
}

// Runs after every word has been measured, because a word is unusual only against its whole
// collection. The items are moved out of `words`, so the caller's vector is used up.
ReviewQueue RankReview(std::string index, std::vector<ReviewedWord>&& words, double threshold) {
    ReviewQueue q;
    q.index = std::move(index);
    // Counts the words that were examined, including those that do not make it into the queue.
    q.words = static_cast<std::int64_t>(words.size());
    // Each statistic's median and scale over the collection's words.
    std::array<double, kStatCount> median{}, scale{};
    for (int k = 0; k < kStatCount; ++k) {
        std::vector<double> col;
        col.reserve(words.size());
        for (const ReviewedWord& w : words) col.push_back(w.values[static_cast<std::size_t>(k)]);
        const StatSummary s = Summarize(col, 1);
        median[static_cast<std::size_t>(k)] = s.median;
        // A statistic that no word has gets no scale, and the loop below then leaves it out.
        scale[static_cast<std::size_t>(k)] = s.count > 0 ? OutlierScale(col, s.median, s.mad) : kNoValue;
    }
    for (ReviewedWord& w : words) {
        for (const OutlierGroup& g : OutlierGroups()) {
            // A group is as strong as its most unusual statistic. Several odd timings in one word
            // therefore make one Timing reason and do not add up in the score.
            double z = 0;
            for (Stat s : g.stats) {
                const auto k = static_cast<std::size_t>(StatIndex(s));
                const double v = w.values[k];
                // A scale of 0 tells nothing about distance and would divide by zero, so such a
                // statistic gives no reason.
                if (HasValue(v) && HasValue(median[k]) && HasValue(scale[k]) && scale[k] > 0)
                    z = std::max(z, std::fabs(v - median[k]) / scale[k]);
            }
            // The strength grows from z = 3 to z = 9, so a z of 6 gives 0.5. The z itself is kept
            // as the value, and -1 says that the reason is about the word, not one character.
            if (const double s = OutlierStrength(z); s > 0) w.item.reasons.push_back({g.reason, -1, s, z});
        }
        w.item.score = ReviewScore(w.item.reasons);
        // The test for no reasons matters when the threshold is 0: a score of 0 is not below it,
        // and words without a reason would fill the queue.
        if (w.item.score < threshold || w.item.reasons.empty()) continue;
        SortReasons(w.item.reasons);
        q.items.push_back(std::move(w.item));
    }
    // Stable, so words with the same score stay in the order in which they were given.
    std::stable_sort(q.items.begin(), q.items.end(),
                     [](const ReviewItem& a, const ReviewItem& b) { return a.score > b.score; });
    return q;
}

// Measures the words slice by slice through RunCollections and ranks them together at the end. On
// a failure `out` is left untouched.
RunEnd BuildReviewQueue(const std::string& indexFile, const ReviewOptions& options, ReviewQueue& out) {
    const CollectionPlan plan = PlanCollections({indexFile}, options.jobs, 256, options.judge ? 1 : 2048);
    std::vector<ReviewedWord> words;
    CollectionRun<std::vector<ReviewedWord>> run;
    // Writes to the slice's own result `r` and not to the shared `words`, so slices do not touch
    // each other's data.
    run.work = [&](const Slice& s, std::vector<ReviewedWord>& r) -> Failure {
        const CollectionPlan::Collection& col = plan.collections[s.collection];
        // An unreadable collection (negative count) is passed over here without an error, as
        // run.begin is where it is reported.
        if (col.entries <= 0) return std::nullopt;
        return ForEachWord(col.shape, s, [&](const EntryRead& e) {
            // Deleted entries and those without a readable word are left out altogether, so they
            // affect neither the medians nor the word count of the queue.
            if ((e.index.state & kStateDeleted) || !e.word) return;
            r.push_back(ReviewWord(e.entry, e.index.idxNumber, *e.word, e.Groups(), options.judge));
        });
    };
    run.take = [&](const Slice&, std::vector<ReviewedWord>&& r) -> Failure {
        // Appends without a lock, so this must not run for two slices at once. The order in which
        // slices are taken also decides the order of words with equal scores.
        std::move(r.begin(), r.end(), std::back_inserter(words));
        return std::nullopt;
    };
    run.begin = [&](std::size_t c) -> Failure {
        if (plan.collections[c].entries < 0) return Failure{"cannot read " + indexFile};
        return std::nullopt;
    };
    run.stop = options.stop;
    run.progress = options.progress;
    RunEnd end = RunCollections(plan, run);
    if (!end.failure) out = RankReview(indexFile, std::move(words), options.threshold);
    return end;
}

// ---- decisions ----

const char* ReviewDecisionName(ReviewDecision d) {
    // These names are written into the decision file and read back from it. Renaming one makes
    // Load refuse files that hold the old name.
    switch (d) {
        case ReviewDecision::Segmentation: return "segmentation";
        case ReviewDecision::Label: return "label";
        case ReviewDecision::Ambiguous: return "ambiguous";
        case ReviewDecision::Remove: return "remove";
        case ReviewDecision::Fine: return "fine";
    }
    return "?";
}

// Searches through ReviewDecisionName, so writing and reading cannot drift apart. This needs the
// enumerators to run from 0 to kReviewDecisionCount - 1 without gaps.
std::optional<ReviewDecision> ReviewDecisionByName(std::string_view name) {
    for (int k = 0; k < kReviewDecisionCount; ++k)
        if (name == ReviewDecisionName(static_cast<ReviewDecision>(k))) return static_cast<ReviewDecision>(k);
    return std::nullopt;
}

std::string DecisionsPathOf(const std::string& indexFile) { return indexFile + "-review.jsonl"; }

namespace {

void Quote(std::string& o, std::string_view s) {
    o += '"';
    for (const char c : s) {
        // Where char is signed, a UTF-8 byte is negative and would pass the test for control
        // characters below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            o += '\\';
            o += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            o += buf;
        } else {
            o += c;
        }
    }
    o += '"';
}

void Reasons(std::string& o, const std::vector<std::string>& reasons) {
    o += '[';
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (i) o += ", ";
        Quote(o, reasons[i]);
    }
    o += ']';
}

// The values a decision line holds: strings, integers and arrays of strings
// in one flat object. Anything else is refused.
class LineParser {
public:
    // Keeps a view, not a copy, so the text must outlive the parser.
    explicit LineParser(std::string_view s) : m_s(s) {}

    // Returns nothing on success, otherwise what is wrong, which Load puts into its message. The
    // fields may come in any order. On a failure `out` may be partly filled.
    std::optional<std::string> Parse(DecisionRecord& out) {
        bool entry = false, idx = false, category = false, before = false, after = false;
        Space();
        if (!Eat('{')) return "not an object";
        Space();
        if (Eat('}')) return "no fields";
        for (;;) {
            std::string key;
            Space();
            if (!String(key)) return "a field name is not a string";
            Space();
            if (!Eat(':')) return "no ':' after a field name";
            Space();
            if (key == "entry" || key == "idx") {
                std::int64_t v = 0;
                if (!Integer(v)) return "\"" + key + "\" is not an integer";
                if (key == "entry") {
                    if (v < 0) return "\"entry\" is negative";
                    out.entry = v, entry = true;
                } else {
                    // Checked on the 64-bit value, before the cast to 32 bits could change the
                    // number.
                    if (v < INT32_MIN || v > INT32_MAX) return "\"idx\" is out of range";
                    out.idx = static_cast<std::int32_t>(v), idx = true;
                }
            } else if (key == "category") {
                std::string v;
                if (!String(v)) return "\"category\" is not a string";
                const auto d = ReviewDecisionByName(v);
                if (!d) return "no category \"" + v + "\"";
                out.category = *d, category = true;
            } else if (key == "before" || key == "after") {
                std::string v;
                if (!String(v)) return "\"" + key + "\" is not a string";
                (key == "before" ? out.before : out.after) = v;
                (key == "before" ? before : after) = true;
            } else if (key == "reasons") {
                if (!Eat('[')) return "\"reasons\" is not an array";
                Space();
                if (!Eat(']')) {
                    for (;;) {
                        std::string v;
                        Space();
                        if (!String(v)) return "a reason is not a string";
                        out.reasons.push_back(v);
                        Space();
                        if (Eat(']')) break;
                        if (!Eat(',')) return "no ',' between reasons";
                    }
                }
            } else {
                // Refused rather than skipped: the file is rewritten from the parsed records, so
                // an unknown field would be lost at the next write.
                return "an unknown field \"" + key + "\"";
            }
            Space();
            if (Eat('}')) break;
            // After a comma the loop expects another field name, so a comma before the closing
            // brace is an error.
            if (!Eat(',')) return "no ',' between fields";
        }
        Space();
        if (m_i != m_s.size()) return "more after the object";
        // "reasons" is not asked for: a line without it gives an empty list.
        if (!entry || !idx || !category || !before || !after) return "a field is missing";
        return std::nullopt;
    }

private:
    // Skipping '\r' lets files with CRLF line ends pass; '\n' cannot occur, because Load has split
    // the text there.
    void Space() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\r')) ++m_i;
    }
    bool Eat(char c) {
        if (m_i < m_s.size() && m_s[m_i] == c) return ++m_i, true;
        return false;
    }
    bool Integer(std::int64_t& v) {
        const bool negative = Eat('-');
        std::size_t digits = 0;
        std::uint64_t u = 0;
        while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
            // At most 12 digits keep the value far inside 64 bits, so neither the sum nor the
            // negation can overflow.
            if (++digits > 12) return false;  // far past any entry
            u = u * 10 + static_cast<unsigned>(m_s[m_i++] - '0');
        }
        if (digits == 0) return false;
        v = negative ? -static_cast<std::int64_t>(u) : static_cast<std::int64_t>(u);
        return true;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Takes a code point up to 0x10ffff; surrogates are sorted out by the caller. U+4E2D, for
    // example, becomes the three bytes e4 b8 ad.
    void PutUtf8(std::string& o, std::uint32_t c) {
        if (c < 0x80) {
            o += static_cast<char>(c);
        } else if (c < 0x800) {
            o += static_cast<char>(0xc0 | (c >> 6));
            o += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            o += static_cast<char>(0xe0 | (c >> 12));
            o += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            o += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            o += static_cast<char>(0xf0 | (c >> 18));
            o += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            o += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            o += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    bool Hex4(std::uint32_t& v) {
        // m_i does not pass the end of the text, so this subtraction cannot wrap around.
        if (m_s.size() - m_i < 4) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = Hex(m_s[m_i++]);
            if (h < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(h);
        }
        return true;
    }
    // Appends the decoded text to `o`. It fails on a raw control character, an unknown escape, or
    // a text that ends before the closing quote.
    bool String(std::string& o) {
        if (!Eat('"')) return false;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                o += c;
                continue;
            }
            if (m_i >= m_s.size()) return false;
            const char e = m_s[m_i++];
            switch (e) {
                case '"': case '\\': case '/': o += e; break;
                case 'b': o += '\b'; break;
                case 'f': o += '\f'; break;
                case 'n': o += '\n'; break;
                case 'r': o += '\r'; break;
                case 't': o += '\t'; break;
                case 'u': {
                    std::uint32_t c1 = 0;
                    if (!Hex4(c1)) return false;
                    if (c1 >= 0xd800 && c1 < 0xdc00) {
                        std::uint32_t c2 = 0;
                        if (!Eat('\\') || !Eat('u') || !Hex4(c2) || c2 < 0xdc00 || c2 >= 0xe000) return false;
                        c1 = 0x10000 + ((c1 - 0xd800) << 10) + (c2 - 0xdc00);
                    } else if (c1 >= 0xdc00 && c1 < 0xe000) {
                        // A second half without a first stands for no character.
                        return false;
                    }
                    PutUtf8(o, c1);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

}  // namespace

// Writes the fields that LineParser accepts, under the same names, so what is written can be read
// back. The newline is added by ReviewDecisions::Write.
std::string DecisionLine(const DecisionRecord& r) {
    std::string o = "{\"entry\": " + std::to_string(r.entry) + ", \"idx\": " + std::to_string(r.idx) +
                    ", \"category\": ";
    Quote(o, ReviewDecisionName(r.category));
    o += ", \"before\": ";
    Quote(o, r.before);
    o += ", \"after\": ";
    Quote(o, r.after);
    o += ", \"reasons\": ";
    Reasons(o, r.reasons);
    return o + "}";
}

std::optional<std::string> ParseDecisionLine(std::string_view line, DecisionRecord& out) {
    // Cleared first, because the parser appends to the reasons and a reused record would keep its
    // old ones.
    out = DecisionRecord{};
    return LineParser(line).Parse(out);
}

// A review of the biggest collection is some thousands of lines.
constexpr std::uint64_t kMostDecisionBytes = 256u << 20;

// Reads the whole file or nothing: one bad line ends the load with an error and no records. A
// missing file is no error, since it simply holds no decisions yet; the first Write then creates
// it.
std::optional<Error> ReviewDecisions::Load(const std::string& path) {
    m_path = path;
    m_records.clear();
    m_exists = false;
    if (!PathExists(path)) return std::nullopt;
    FileBytes bytes;
    if (auto e = ReadWholeFile(path, kMostDecisionBytes, Access::ReadOnly, bytes)) return e;
    m_exists = true;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
    std::size_t at = 0;
    int line = 0;
    std::vector<DecisionRecord> records;
    while (at < all.size()) {
        // find gives npos on a last line without a newline; the minimum turns that into the end of
        // the text, so the line is still read.
        const std::size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view text = all.substr(at, end - at);
        // Blank lines are counted too, so the number in the message is the one an editor shows.
        ++line;
        at = end + 1;
        if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        DecisionRecord r;
        if (const auto why = ParseDecisionLine(text, r)) {
            Error e(ErrorCode::ReviewFileDamaged,
                    FormatText(QT_TRANSLATE_NOOP("Messages", "审阅记录“%s”的第%d行无法读取（%s），它不会被改写。"),
                               path.c_str(), line, why->c_str()));
            e.path = path;
            return e;
        }
        records.push_back(std::move(r));
    }
    // Handed over after the last line has parsed, so a damaged file leaves no half-filled list.
    m_records = std::move(records);
    return std::nullopt;
}

// Searches from the end, so the latest decision on an entry wins over earlier ones. The pointer
// leads into m_records and is good until the list is next changed.
const DecisionRecord* ReviewDecisions::Of(std::int64_t entry) const {
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (it->entry == entry) return &*it;
    return nullptr;
}

// Writes the full list given, not m_records, so callers can replace their list after the write has
// succeeded.
std::optional<Error> ReviewDecisions::Write(const std::vector<DecisionRecord>& records) {
    std::string text;
    for (const DecisionRecord& r : records) text += DecisionLine(r) + "\n";
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (m_exists) return RewriteWithBackup(m_path, data, text.size());
    NewFile f;
    // Refuses to replace a file that appeared after Load found none: its decisions are not in the
    // list and would be lost.
    if (auto e = f.Create(m_path, NewFile::Existing::Refuse)) return e;
    if (auto e = f.Write(data, text.size())) return e;
    if (auto e = f.Publish(true)) return e;
    // Set after publishing, so a failed first attempt is tried again as a new file.
    m_exists = true;
    return std::nullopt;
}

// Works on a copy and takes it over once it is on disk, so after an error the list in memory still
// matches the one last written.
std::optional<Error> ReviewDecisions::Add(const DecisionRecord& r) {
    std::vector<DecisionRecord> next = m_records;
    next.push_back(r);
    if (auto e = Write(next)) return e;
    m_records = std::move(next);
    return std::nullopt;
}

// Removes the last record of the list, which may also come from an earlier session. If the same
// entry has an older decision, Of finds that one again. An empty list is no error, and `undone`
// stays false.
std::optional<Error> ReviewDecisions::UndoLast(bool& undone) {
    undone = false;
    if (m_records.empty()) return std::nullopt;
    std::vector<DecisionRecord> next(m_records.begin(), m_records.end() - 1);
    if (auto e = Write(next)) return e;
    m_records = std::move(next);
    undone = true;
    return std::nullopt;
}

bool IsErratum(const DecisionRecord& r) { return r.category != ReviewDecision::Fine; }

// Like a decision line, but with the collection's name and "idxNumber" in place of "idx", so
// ParseDecisionLine does not accept it.
std::string ErratumLine(const std::string& collection, const DecisionRecord& r) {
    std::string o = "{\"collection\": ";
    Quote(o, collection);
    o += ", \"idxNumber\": " + std::to_string(r.idx) + ", \"entry\": " + std::to_string(r.entry) + ", \"category\": ";
    Quote(o, ReviewDecisionName(r.category));
    o += ", \"before\": ";
    Quote(o, r.before);
    o += ", \"after\": ";
    // A removed sample has no text afterwards; null keeps that apart from a correction to an empty
    // text.
    if (r.category == ReviewDecision::Remove)
        o += "null";
    else
        Quote(o, r.after);
    o += ", \"reasons\": ";
    Reasons(o, r.reasons);
    return o + "}";
}

}  // namespace virko
