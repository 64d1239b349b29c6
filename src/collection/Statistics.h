#pragma once
// Statistics of collections: a value of each statistic per word (and per
// character, where the collection has boxes), summarised per collection and
// over several, with the samples of each that lie furthest from the rest.
// docs/statistics.md defines every value exactly. The work runs on the
// collection runner a slice at a time; what a collection keeps is its
// values as numbers, never its words, so a window can compute it on a
// worker thread and a command over many collections at once. No globals:
// each run has its options, its stop and its progress.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collection/Runner.h"
#include "formats/CharacterJudge.h"
#include "formats/CurrentWord.h"
#include "formats/DatFile.h"

namespace virko {

// The statistics, in the order they are reported.
enum class Stat : int {
    Strokes,          // strokes written less the strokes the model expects of the text
    Duration,         // ms from the first point to the last
    Speed,            // pen-down ink length per ms of pen-down time
    Pauses,           // mean pen-up time between strokes, ms
    PointsPerStroke,  // points per stroke with points
    Interval,         // mean time between consecutive points of a stroke, ms
    Size,             // the size a character has: the ink's height, or its width per character when more
    Aspect,           // the ink's width over its height
    Slant,            // degrees the pen-down strokes lean right of vertical
    Timing,           // timing anomalies: zero and backward delays, gaps, a fixed pace
    Label,            // the rank of the labelled character among the model's candidates
    Confidence,       // how sure the recogniser is of the stored boxes, 0 to 1
};
constexpr int kStatCount = 12;
constexpr std::array<Stat, kStatCount> kAllStats = {Stat::Strokes,         Stat::Duration, Stat::Speed,  Stat::Pauses,
                                                    Stat::PointsPerStroke, Stat::Interval, Stat::Size,   Stat::Aspect,
                                                    Stat::Slant,           Stat::Timing,   Stat::Label,  Stat::Confidence};
// The name of a statistic in the JSON and the CSV ("strokes", "points_per_stroke", ...).
const char* StatName(Stat s);
std::optional<Stat> StatByName(std::string_view name);
inline int StatIndex(Stat s) { return static_cast<int>(s); }

// What the statistics are taken over: each word, each character of a word
// with boxes, or each collection (its median over its words).
enum class StatLevel { Word, Character, Collection };

// No value: a statistic that says nothing of this sample (a word of one
// stroke has no pauses). Values are never NaN otherwise.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
inline bool HasValue(double v) { return !std::isnan(v); }

// The candidates `label` looks among: enough that a wrong text stands apart
// from a character the model only ranks low.
constexpr int kLabelCandidates = 100;

struct StatisticsOptions {
    StatLevel level = StatLevel::Word;
    const CharacterJudge* judge = nullptr;  // none: `strokes` and `label` have no values
    bool label = true;                      // false: `label` and `confidence` are not computed (they cost the recogniser's work a character)
    int outliers = 10;                      // samples kept per statistic, furthest first
    int bins = 20;                          // of each histogram
    // Without a judge yet: each sample's written strokes and characters are
    // kept, and `strokes` is reckoned when the judge is given to
    // StatisticsBuilder::Finish, so that the model can be read while the
    // words are.
    bool countsLater = false;
    // Threads the finish of a collection may take, a statistic each (1: the calling thread only).
    unsigned threads = 1;
};

// One sample the values are of: a word, or a character of it (character >= 0).
struct Sample {
    std::int64_t entry = 0;      // its entry in the index
    std::int32_t idx = 0;        // its idxNumber
    std::int32_t character = -1; // the character of the word, at the character level
};

// The values of a run of samples, a column per statistic (kNoValue where none).
struct SampleValues {
    std::vector<Sample> samples;
    std::array<std::vector<double>, kStatCount> values;
    void Clear();
    std::size_t Size() const { return samples.size(); }
};

struct Histogram {
    std::vector<double> edges;         // bins + 1 of them, evenly from min to max
    std::vector<std::int64_t> counts;  // per bin; a value on an inner edge is in the bin after it, max in the last
};

// A statistic summarised over the samples that have a value of it.
struct StatSummary {
    std::int64_t count = 0;
    double mean = kNoValue, median = kNoValue, mad = kNoValue, min = kNoValue, max = kNoValue;
    Histogram histogram;
};

struct Outlier {
    Sample sample;
    double value = 0;
    double score = 0;  // |value - median| / the statistic's scale
};

// The counts of a collection's entries.
struct StatCounts {
    std::int64_t entries = 0;     // entries read from the index
    std::int64_t deleted = 0;     // marked deleted (not taken as values)
    std::int64_t damaged = 0;     // not deleted, and their record could not be read or decoded (not taken as values)
    std::int64_t words = 0;       // the words the values are of
    std::int64_t characters = 0;  // characters of their texts (two bytes each)
    std::int64_t distinctCharacters = 0;
    std::int64_t points = 0;
    std::int64_t strokes = 0;
    std::int64_t segmented = 0;   // words with boxes
    // Timing anomalies over the words, by kind.
    std::int64_t zeroDelays = 0, backwardDelays = 0, gaps = 0, fixedPaceWords = 0;
    void Add(const StatCounts& o);
};

// One collection's statistics (at the collection level, as at the word level:
// a collection is one sample only among several, CombineStatistics).
struct StatisticsResult {
    std::string path;     // the index file
    bool opened = false;  // its index file could be opened
    StatCounts counts;
    SampleValues values;  // every sample's values, in entry order
    std::array<StatSummary, kStatCount> summaries;
    std::array<std::vector<Outlier>, kStatCount> outliers;
    // Why a statistic has no values at all: "no model" or "no boxes" (empty when it has).
    std::array<std::string, kStatCount> missing;
    std::vector<std::uint16_t> codes;  // the character codes of the texts, sorted, each once
    // What `strokes` is ranked by, per sample (empty: by its values): the
    // strokes written less a count in which each boxed character that has
    // other boxes in the collection counts their median stroke count instead
    // of the model's (StrokesAgainstWriter).
    std::vector<double> strokesRanked;
};

// The summary of one column: count, mean, median, MAD, min, max and a histogram of `bins`.
StatSummary Summarize(std::span<const double> values, int bins);
// The scale the outlier score divides by: 1.4826 x MAD, or when that is 0,
// 1.2533 x the mean absolute deviation from the median, or when that is 0, 1.
double OutlierScale(std::span<const double> values, double median, double mad);
// The `n` samples of a column furthest from its median, furthest first (ties in
// sample order); none at the median itself.
std::vector<Outlier> RankOutliers(const SampleValues& values, Stat s, double median, double scale, int n);
// The same ranked by another column of the samples (`by`, one per sample),
// each outlier still given its value of `s`.
std::vector<Outlier> RankOutliersBy(const SampleValues& values, Stat s, std::span<const double> by, double median,
                                    double scale, int n);

// A box of a character as `strokes` is ranked by: its sample (its place
// among the samples), its character and the strokes with points it holds.
struct StrokeBox {
    std::uint32_t sample = 0;
    std::uint16_t code = 0;  // the two GBK bytes, the first in the low byte
    std::uint16_t strokes = 0;
};

// The values of one decoded word, appended to `out` (one sample, or one per
// character at the character level); its counts added to `counts`. `groups`
// are its boxes' stroke lists (EntryRead::Groups), null without boxes;
// `boxes`, when given, gets those of characters `strokes` has a value for.
void MeasureWord(const Sample& sample, const CurrentWord& word, const std::vector<std::vector<std::int32_t>>* groups,
                 const StatisticsOptions& options, SampleValues& out, StatCounts& counts,
                 std::vector<StrokeBox>* boxes = nullptr);

// The same of a record read where it lies (DatFile::LayOut), without
// decoding it: every value but `label`, which needs the decoded word.
void MeasureRecord(const Sample& sample, const RecordLayout& record,
                   const std::vector<std::vector<std::int32_t>>* groups, const StatisticsOptions& options,
                   SampleValues& out, StatCounts& counts, std::vector<StrokeBox>* boxes = nullptr);

// The column `strokes` is ranked by (StatisticsResult::strokesRanked): a
// writer keeps to a count of their own for each character, so a stroke cut
// in two stands out against it where the model's count ties with ordinary
// words one or two strokes off. Each box's character, when other boxes of it
// are in `boxes`, counts the median of their strokes instead of the model's.
std::vector<double> StrokesAgainstWriter(const SampleValues& values, std::span<const StrokeBox> boxes,
                                         const CharacterJudge& judge, StatLevel level);

// A slice's share of a collection: what the runner's threads make.
struct SliceStatistics {
    StatCounts counts;
    SampleValues values;
    std::vector<std::uint16_t> codes;  // the character codes it met, sorted, each once
    bool sawBoxes = false;
    std::vector<StrokeBox> boxes;      // with a judge: the boxes of characters the model knows
    // With countsLater: the characters `strokes` waits for, sample i's from
    // textEnds[i - 1] (0 for the first) to textEnds[i]; the boxes are all
    // that might count, and the `strokes` column holds the strokes written.
    std::vector<std::uint16_t> texts;
    std::vector<std::uint32_t> textEnds;
};
// Measures the entries of `slice` (a worker thread's part).
Failure MeasureSlice(const CollectionShape& shape, const Slice& slice, const StatisticsOptions& options,
                     SliceStatistics& out);

// One collection's slices put together in order, then finished.
class StatisticsBuilder {
public:
    StatisticsBuilder(std::string path, bool opened, const StatisticsOptions& options);
    void Add(SliceStatistics&& slice);
    StatisticsResult Finish();
    // With countsLater: `strokes` reckoned by `judge` first (null: there is
    // none, and `strokes` has no values), then finished.
    StatisticsResult Finish(const CharacterJudge* judge);

private:
    StatisticsOptions m_options;
    StatisticsResult m_result;
    std::vector<bool> m_codes;
    bool m_sawBoxes = false;
    std::vector<StrokeBox> m_boxes;
    std::vector<std::uint16_t> m_texts;
    std::vector<std::uint32_t> m_textEnds;
};
// Summaries, outliers and what is missing, from the values and counts of `r`.
void FinishStatistics(StatisticsResult& r, const StatisticsOptions& options, bool sawBoxes);

// The summary over several collections: counts added, values pooled (their
// samples keep their entries; `path` is empty). At the collection level each
// collection is one sample of its medians, its entry its place in `results`.
StatisticsResult CombineStatistics(std::span<const StatisticsResult> results, const StatisticsOptions& options);
// The same taking the results: one collection's becomes the summary without a copy.
StatisticsResult CombineStatistics(std::vector<StatisticsResult>&& results, const StatisticsOptions& options);

// A whole run over `indexFiles`: each collection handed to `each` as it is
// finished (in order), on the calling thread. `stop` is asked between
// slices; `progress` told after each. Its end says the first failure.
struct StatisticsRun {
    std::vector<std::string> indexFiles;
    StatisticsOptions options;
    unsigned jobs = 0;  // threads; 0 for every core
    std::function<Failure(StatisticsResult&&)> each;
    std::function<bool()> stop;
    std::function<void(const RunProgress&)> progress;
};
RunEnd ComputeStatistics(const StatisticsRun& run);

}  // namespace virko
