// The statistics of words worked out by hand, their summaries and outliers.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "CollectionBuilder.h"
#include "collection/Statistics.h"
#include "formats/DatFile.h"
#include "collection/CollectionReader.h"

namespace virko {
namespace {

struct P {
    int x, y;
};

// A word of the GBK text `gbk` whose strokes' points come every 10 ms, with
// `pause` ms before each stroke after the first.
CurrentWord Word(const std::string& gbk, const std::vector<std::vector<P>>& strokes, std::uint32_t pause = 100) {
    CurrentWord w;
    w.contentLength = static_cast<std::uint8_t>(gbk.size());
    for (std::size_t i = 0; i < gbk.size(); ++i) w.content[i] = static_cast<std::uint8_t>(gbk[i]);
    w.strokeCount = static_cast<std::uint16_t>(strokes.size());
    int j = 0;
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        w.strokes[s].pointCount = static_cast<std::uint16_t>(strokes[s].size());
        for (std::size_t q = 0; q < strokes[s].size(); ++q, ++j) {
            w.strokes[s].points[q] = Point16{static_cast<std::uint16_t>(strokes[s][q].x),
                                             static_cast<std::uint16_t>(strokes[s][q].y)};
            w.markPointIndex[w.markCount] = static_cast<std::uint16_t>(j);
            w.markDelayMs[w.markCount++] = j == 0 ? 0 : q == 0 ? pause : 10;
        }
    }
    w.pointCount = static_cast<std::uint16_t>(j);
    return w;
}

const std::string kDa = "\xB4\xF3";   // 大
const std::string kKou = "\xBF\xDA";  // 口

// A model that expects 大 in three strokes, 口 in three, and ranks by a table.
class FakeJudge : public CharacterJudge {
public:
    std::map<std::string, int> ranks;
    int ExpectedStrokes(std::string_view gbk) const override { return gbk == kDa || gbk == kKou ? 3 : 0; }
    int LabelRank(const CurrentWord&, std::span<const int> strokes, std::string_view gbk, int) const override {
        if (strokes.empty()) return 0;
        auto it = ranks.find(std::string(gbk));
        return it == ranks.end() ? 0 : it->second;
    }
    // Each box as sure as a tenth of its strokes; the groups seen kept.
    mutable std::vector<std::vector<int>> asked;
    bool BoxConfidences(const CurrentWord&, const std::vector<std::vector<int>>& groups, std::string_view,
                        std::vector<double>& out) const override {
        asked = groups;
        out.clear();
        for (const auto& g : groups) out.push_back(0.1 * static_cast<double>(g.size()));
        return true;
    }
};

double Value(const SampleValues& v, Stat s, std::size_t i = 0) { return v.values[static_cast<std::size_t>(StatIndex(s))][i]; }

TEST(Statistics, AWordWorkedOutByHand) {
    // Two strokes: (0,0)-(3,4)-(3,10) and (10,0)-(10,5); 10 ms between points, 100 before the second.
    const CurrentWord w = Word(kDa + kKou, {{{0, 0}, {3, 4}, {3, 10}}, {{10, 0}, {10, 5}}});
    FakeJudge judge;
    StatisticsOptions o;
    o.judge = &judge;
    SampleValues v;
    StatCounts c;
    MeasureWord(Sample{0, 7, -1}, w, nullptr, o, v, c);
    ASSERT_EQ(v.Size(), 1u);
    EXPECT_EQ(v.samples[0].idx, 7);
    // Times 0, 10, 20, 120, 130.
    EXPECT_DOUBLE_EQ(Value(v, Stat::Duration), 130);
    EXPECT_DOUBLE_EQ(Value(v, Stat::Speed), (5.0 + 6.0 + 5.0) / 30.0);
    EXPECT_DOUBLE_EQ(Value(v, Stat::Pauses), 100);
    EXPECT_DOUBLE_EQ(Value(v, Stat::PointsPerStroke), 2.5);
    EXPECT_DOUBLE_EQ(Value(v, Stat::Interval), 10);
    // W = 10, H = 10, two characters: the height.
    EXPECT_DOUBLE_EQ(Value(v, Stat::Size), 10);
    EXPECT_DOUBLE_EQ(Value(v, Stat::Aspect), 1);
    // Going down and right leans left: -(3) over the rise 4 + 6 + 5.
    EXPECT_DOUBLE_EQ(Value(v, Stat::Slant), std::atan2(-3.0, 15.0) * 180 / M_PI);
    EXPECT_DOUBLE_EQ(Value(v, Stat::Strokes), 2 - 6);
    EXPECT_DOUBLE_EQ(Value(v, Stat::Timing), 0);
    EXPECT_TRUE(std::isnan(Value(v, Stat::Label)));  // no boxes
    EXPECT_EQ(c.words, 1);
    EXPECT_EQ(c.characters, 2);
    EXPECT_EQ(c.points, 5);
    EXPECT_EQ(c.strokes, 2);
}

TEST(Statistics, ValuesAWordCannotHave) {
    StatisticsOptions o;  // no model
    SampleValues v;
    StatCounts c;
    MeasureWord(Sample{}, Word(kDa, {{{5, 5}}}), nullptr, o, v, c);
    MeasureWord(Sample{}, Word(kDa, {}), nullptr, o, v, c);
    for (std::size_t i = 0; i < 2; ++i) {
        for (Stat s : {Stat::Speed, Stat::Pauses, Stat::Interval, Stat::Aspect, Stat::Slant, Stat::Strokes, Stat::Label})
            EXPECT_TRUE(std::isnan(Value(v, s, i))) << StatName(s) << " of word " << i;
    }
    EXPECT_DOUBLE_EQ(Value(v, Stat::Duration, 0), 0);
    EXPECT_TRUE(std::isnan(Value(v, Stat::Duration, 1)));  // no points at all
}

struct TimingCase {
    const char* name;
    std::vector<std::pair<int, std::uint32_t>> marks;  // point, delay
    std::int64_t zero, backward, gaps, fixed;
};

class Timing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Timing, EachAnomalyCountedOnce) {
    const TimingCase& t = GetParam();
    CurrentWord w = Word(kDa, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}});
    w.markCount = static_cast<std::uint16_t>(t.marks.size());
    for (std::size_t i = 0; i < t.marks.size(); ++i) {
        w.markPointIndex[i] = static_cast<std::uint16_t>(t.marks[i].first);
        w.markDelayMs[i] = t.marks[i].second;
    }
    SampleValues v;
    StatCounts c;
    MeasureWord(Sample{}, w, nullptr, StatisticsOptions{}, v, c);
    EXPECT_EQ(c.zeroDelays, t.zero);
    EXPECT_EQ(c.backwardDelays, t.backward);
    EXPECT_EQ(c.gaps, t.gaps);
    EXPECT_EQ(c.fixedPaceWords, t.fixed);
    EXPECT_DOUBLE_EQ(Value(v, Stat::Timing), static_cast<double>(t.zero + t.backward + t.gaps + t.fixed));
}

INSTANTIATE_TEST_SUITE_P(
    Marks, Timing,
    ::testing::Values(TimingCase{"measured", {{0, 0}, {1, 9}, {2, 11}, {3, 10}, {4, 12}, {5, 8}}, 0, 0, 0, 0},
                      TimingCase{"zero", {{0, 0}, {1, 0}, {2, 10}}, 1, 0, 0, 0},
                      TimingCase{"back_in_points", {{0, 0}, {3, 10}, {2, 10}}, 0, 1, 0, 0},
                      TimingCase{"clock_went_back", {{0, 0}, {1, 0xFFFFFFF0u}}, 0, 1, 0, 0},
                      TimingCase{"gap", {{0, 0}, {1, 10}, {2, 3000}, {3, 2999}}, 0, 0, 1, 0},
                      TimingCase{"fixed_pace", {{0, 0}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}}, 0, 0, 0, 1},
                      TimingCase{"too_few_to_be_a_pace", {{0, 0}, {1, 10}, {2, 10}, {3, 10}, {4, 10}}, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Statistics, CharactersOfBoxesAndTheirLabels) {
    // 大 in strokes 0 and 2 (listed with a repeat and one the word lacks), 口 in stroke 1.
    const CurrentWord w = Word(kDa + kKou, {{{0, 0}, {0, 10}}, {{20, 0}, {30, 0}, {30, 5}}, {{2, 0}, {4, 10}}});
    const std::vector<std::vector<std::int32_t>> groups = {{2, 0, 0, 9}, {1}};
    FakeJudge judge;
    judge.ranks = {{kDa, 1}, {kKou, 4}};
    StatisticsOptions o;
    o.judge = &judge;
    SampleValues words;
    StatCounts c;
    MeasureWord(Sample{3, 30, -1}, w, &groups, o, words, c);
    EXPECT_DOUBLE_EQ(Value(words, Stat::Label), 2.5);
    EXPECT_EQ(c.segmented, 1);
    // The boxes asked of as the word has them: each stroke once, ascending, none it lacks.
    EXPECT_EQ(judge.asked, (std::vector<std::vector<int>>{{0, 2}, {1}}));
    EXPECT_DOUBLE_EQ(Value(words, Stat::Confidence), 0.1);  // the least sure box's

    o.level = StatLevel::Character;
    SampleValues chars;
    MeasureWord(Sample{3, 30, -1}, w, &groups, o, chars, c);
    ASSERT_EQ(chars.Size(), 2u);
    EXPECT_EQ(chars.samples[1].character, 1);
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Strokes, 0), 2 - 3);
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Label, 1), 4);
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Confidence, 0), 0.2);
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Confidence, 1), 0.1);
    // Without label asked for, no confidence either.
    o.label = false;
    o.level = StatLevel::Word;
    SampleValues unasked;
    MeasureWord(Sample{3, 30, -1}, w, &groups, o, unasked, c);
    EXPECT_FALSE(HasValue(Value(unasked, Stat::Confidence)));
    // 大: strokes 0 (t 0..10) and 2 (t 230..240, after 口's 110..130); its pause spans 口.
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Duration, 0), 240 - 0);
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Pauses, 0), 230 - 10);
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Size, 1), 10);  // 口: W 10, H 5, one character
    EXPECT_DOUBLE_EQ(Value(chars, Stat::Aspect, 1), 2);
}

// Words of 大口 by a writer who writes 大 in four strokes (the model expects
// three), one of them with a stroke of 口 cut in two, and a word without
// boxes one stroke short: against the model's counts the cut word and the
// short one are as far from the rest; against the writer's own only the cut.
StatisticsResult WriterOwnCounts(StatLevel level, const CharacterJudge& judge) {
    StatisticsOptions o;
    o.judge = &judge;
    o.label = false;
    o.level = level;
    StatisticsBuilder b("", true, o);
    SliceStatistics slice;
    auto add = [&](int da, int kou, bool boxed) {
        std::vector<std::vector<P>> strokes;
        std::vector<std::vector<std::int32_t>> groups(2);
        for (int s = 0; s < da + kou; ++s) {
            strokes.push_back({{10 * s, 0}, {10 * s + 5, 10}});
            groups[s < da ? 0 : 1].push_back(s);
        }
        const std::int32_t entry = static_cast<std::int32_t>(slice.values.Size());
        MeasureWord(Sample{entry, 100 + entry, -1}, Word(kDa + kKou, strokes), boxed ? &groups : nullptr, o,
                    slice.values, slice.counts, &slice.boxes);
    };
    add(4, 4, true);   // idx 100: 口 cut in two
    add(4, 2, false);  // idx 101: no boxes, one stroke short
    for (int k = 0; k < 5; ++k) add(4, 3, true);
    b.Add(std::move(slice));
    return b.Finish();
}

TEST(Statistics, StrokesRankedAgainstTheWritersOwnCounts) {
    FakeJudge judge;
    const StatisticsResult words = WriterOwnCounts(StatLevel::Word, judge);
    const auto& top = words.outliers[StatIndex(Stat::Strokes)];
    EXPECT_DOUBLE_EQ(words.summaries[StatIndex(Stat::Strokes)].median, 1);  // the values stay the model's
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].sample.idx, 100);
    EXPECT_DOUBLE_EQ(top[0].value, 2);
    // Ranked by 1, 0 (no boxes: against the model), 0 x 5; no MAD, so the mean deviation.
    EXPECT_DOUBLE_EQ(top[0].score, 1 / (1.2533 * 1.0 / 7));

    const StatisticsResult chars = WriterOwnCounts(StatLevel::Character, judge);
    const auto& cut = chars.outliers[StatIndex(Stat::Strokes)];
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].sample.idx, 100);
    EXPECT_EQ(cut[0].sample.character, 1);
    EXPECT_DOUBLE_EQ(cut[0].value, 4 - 3);

    // Without other boxes of a character the model's count stands.
    StatisticsOptions o;
    o.judge = &judge;
    SampleValues one;
    StatCounts c;
    std::vector<StrokeBox> boxes;
    const std::vector<std::vector<std::int32_t>> groups = {{0, 1, 2, 3}, {4, 5, 6}};
    MeasureWord(Sample{0, 1, -1}, Word(kDa + kKou, {{{0, 0}}, {{1, 0}}, {{2, 0}}, {{3, 0}}, {{4, 0}}, {{5, 0}}, {{6, 0}}}),
                &groups, o, one, c, &boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].strokes, 4);
    EXPECT_EQ(StrokesAgainstWriter(one, boxes, judge, StatLevel::Word), std::vector<double>{1});
}

// The stroke counts given after the words were measured (countsLater) make
// what they make given at once: words of known, unknown and non-GBK
// characters, with boxes and without, over slices, at both levels; and a
// finish on several threads makes what one makes.
StatisticsResult OverSlices(const CollectionShape& shape, StatLevel level, const CharacterJudge* judge, bool later,
                            unsigned threads = 1) {
    StatisticsOptions o;
    o.threads = threads;
    o.label = false;
    o.level = level;
    o.judge = later ? nullptr : judge;
    o.countsLater = later;
    StatisticsBuilder b(shape.set.idxPath, true, o);
    for (std::int64_t first = 0; first < shape.entries; first += 5) {
        SliceStatistics slice;
        const Slice s{0, 0, first, std::min(first + 5, shape.entries), first == 0, first + 5 >= shape.entries};
        EXPECT_EQ(MeasureSlice(shape, s, o, slice), std::nullopt);
        b.Add(std::move(slice));
    }
    return later ? b.Finish(judge) : b.Finish();
}

TEST(Statistics, StrokeCountsGivenLaterAreCountsGivenAtOnceAndThreadsChangeNothing) {
    const std::string texts[] = {kDa + kKou, kDa, kKou + kKou, kDa + "ab", "\xB0\xA1" + kDa, kKou + kDa + kKou, kDa + kDa,
                                 "", kKou, kDa + kKou, "\xB0\xA1" + kDa, kDa};
    std::vector<WordRecord> words;
    std::vector<std::int32_t> blocks;
    test::Bytes sgm;
    for (std::size_t k = 0; k < std::size(texts); ++k) {
        std::vector<std::vector<Point16>> strokes;
        const int n = 2 + static_cast<int>(k % 5);
        for (int st = 0; st < n; ++st)
            strokes.push_back({{static_cast<std::uint16_t>(10 * st), 0}, {static_cast<std::uint16_t>(10 * st + 4), 9}});
        words.push_back(test::MakeWord(texts[k], strokes));
        blocks.push_back(static_cast<std::int32_t>(sgm.size()));
        std::vector<test::SgmBox> boxes;
        const int chars = std::max<int>(1, static_cast<int>(texts[k].size()) / 2);
        for (int c = 0; c < chars; ++c) {
            test::SgmBox box{c, 0, 400, 0, 400, {}};
            for (int st = c; st < n; st += chars) box.strokes.push_back(st);
            boxes.push_back(box);
        }
        const test::Bytes w = test::SgmWordBytes(boxes);
        sgm.insert(sgm.end(), w.begin(), w.end());
    }
    blocks.resize(blocks.size() - 3);  // the last words without boxes
    test::TempDir dir;
    test::WriteCollection(test::BuildCollection(words), dir / "LaterWord.IDX", dir / "LaterWord.DAT");
    test::WriteFile(dir / "LaterWord.SDX", test::SdxBytes(blocks));
    test::WriteFile(dir / "LaterWord.SGM", sgm);
    const CollectionShape shape = CollectionShape::Measure(dir / "LaterWord.IDX");
    ASSERT_EQ(shape.entries, static_cast<std::int64_t>(std::size(texts)));
    FakeJudge judge;
    for (StatLevel level : {StatLevel::Word, StatLevel::Character}) {
        const StatisticsResult now = OverSlices(shape, level, &judge, false);
        const StatisticsResult later = OverSlices(shape, level, &judge, true, 4);
        int valued = 0;
        auto same = [&](const std::vector<double>& a, const std::vector<double>& b, const char* what) {
            ASSERT_EQ(a.size(), b.size()) << what;
            for (std::size_t i = 0; i < a.size(); ++i)
                EXPECT_TRUE(HasValue(a[i]) == HasValue(b[i]) && (!HasValue(a[i]) || a[i] == b[i]))
                    << what << " " << i << ": " << a[i] << ", " << b[i];
        };
        const auto& a = now.values.values[StatIndex(Stat::Strokes)];
        same(a, later.values.values[StatIndex(Stat::Strokes)], "strokes");
        same(now.strokesRanked, later.strokesRanked, "ranked");
        for (double x : a) valued += HasValue(x);
        EXPECT_GT(valued, 3);
        EXPECT_LT(valued, static_cast<int>(a.size()));
        // The writer's own counts moved some of them.
        int moved = 0;
        for (std::size_t i = 0; i < a.size() && i < now.strokesRanked.size(); ++i)
            moved += HasValue(a[i]) && now.strokesRanked[i] != a[i];
        EXPECT_GT(moved, 0);
        for (Stat s : kAllStats) {
            const auto& x = now.outliers[StatIndex(s)];
            const auto& y = later.outliers[StatIndex(s)];
            ASSERT_EQ(x.size(), y.size()) << StatName(s);
            for (std::size_t i = 0; i < x.size(); ++i) {
                EXPECT_EQ(x[i].sample.entry, y[i].sample.entry) << StatName(s);
                EXPECT_EQ(x[i].sample.character, y[i].sample.character) << StatName(s);
                EXPECT_EQ(x[i].score, y[i].score) << StatName(s);
            }
            EXPECT_EQ(now.missing[StatIndex(s)], later.missing[StatIndex(s)]) << StatName(s);
            const StatSummary& m = now.summaries[StatIndex(s)];
            const StatSummary& n = later.summaries[StatIndex(s)];
            EXPECT_EQ(m.count, n.count) << StatName(s);
            if (m.count > 0) {
                EXPECT_EQ(m.median, n.median) << StatName(s);
                EXPECT_EQ(m.mad, n.mad) << StatName(s);
                EXPECT_EQ(m.histogram.counts, n.histogram.counts) << StatName(s);
            }
        }
    }
    // No model after all: `strokes` has none, as without a judge.
    const StatisticsResult none = OverSlices(shape, StatLevel::Word, nullptr, true);
    EXPECT_EQ(none.summaries[StatIndex(Stat::Strokes)].count, 0);
    EXPECT_EQ(none.missing[StatIndex(Stat::Strokes)], "no model");
}

struct SummaryCase {
    const char* name;
    std::vector<double> values;
    double mean, median, mad;
    std::vector<double> edges;
    std::vector<std::int64_t> counts;
};

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, AsNumPyHasIt) {
    const SummaryCase& t = GetParam();
    const StatSummary s = Summarize(t.values, 4);
    EXPECT_DOUBLE_EQ(s.mean, t.mean);
    EXPECT_DOUBLE_EQ(s.median, t.median);
    EXPECT_DOUBLE_EQ(s.mad, t.mad);
    EXPECT_EQ(s.histogram.edges, t.edges);
    EXPECT_EQ(s.histogram.counts, t.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, Summary,
    ::testing::Values(
        // An odd count; 2 lies on an inner edge and goes into the bin after it, the max into the last.
        SummaryCase{"odd", {0, 2, 8, 1, 4}, 3, 2, 2, {0, 2, 4, 6, 8}, {2, 1, 1, 1}},
        // An even count: the mean of the two middle values; values without one left out.
        SummaryCase{"even_with_gaps", {1, kNoValue, 3, 2, 10}, 4, 2.5, 1, {1, 3.25, 5.5, 7.75, 10}, {3, 0, 0, 1}},
        // All alike: the range widened by a half each way.
        SummaryCase{"alike", {5, 5, 5}, 5, 5, 0, {4.5, 4.75, 5, 5.25, 5.5}, {0, 0, 3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Statistics, OutliersByScoreAndTheScaleWithoutADeviation) {
    SampleValues v;
    const std::vector<double> col = {0, 0, 0, 0, 4, 0, -2, kNoValue};
    for (std::size_t i = 0; i < col.size(); ++i) {
        v.samples.push_back(Sample{static_cast<std::int64_t>(i), static_cast<std::int32_t>(100 + i), -1});
        for (auto& c : v.values) c.push_back(col[i]);
    }
    const StatSummary s = Summarize(v.values[0], 20);
    EXPECT_EQ(s.mad, 0);
    // The MAD is 0: 1.2533 times the mean absolute deviation, 6 / 7.
    const double scale = OutlierScale(v.values[0], s.median, s.mad);
    EXPECT_DOUBLE_EQ(scale, 1.2533 * 6.0 / 7.0);
    const std::vector<Outlier> top = RankOutliers(v, kAllStats[0], s.median, scale, 5);
    ASSERT_EQ(top.size(), 2u);  // those at the median are no outliers
    EXPECT_EQ(top[0].sample.idx, 104);
    EXPECT_DOUBLE_EQ(top[0].score, 4 / scale);
    EXPECT_EQ(top[1].sample.idx, 106);
    EXPECT_DOUBLE_EQ(OutlierScale(std::vector<double>{1, 2, 3}, 2, 1), 1.4826);
    EXPECT_DOUBLE_EQ(OutlierScale(std::vector<double>{3, 3}, 3, 0), 1);
}

TEST(Statistics, TheSummaryOverCollections) {
    StatisticsOptions o;
    std::vector<StatisticsResult> results(2);
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i <= r; ++i) {
            SampleValues& v = results[static_cast<std::size_t>(r)].values;
            v.samples.push_back(Sample{i, i, -1});
            for (auto& c : v.values) c.push_back(10.0 * (r + 1) + i);
        }
        results[static_cast<std::size_t>(r)].counts.words = r + 1;
        results[static_cast<std::size_t>(r)].codes = {static_cast<std::uint16_t>(0xB4F3 + r)};
        FinishStatistics(results[static_cast<std::size_t>(r)], o, false);
    }
    const StatisticsResult pooled = CombineStatistics(results, o);
    EXPECT_EQ(pooled.counts.words, 3);
    EXPECT_EQ(pooled.counts.distinctCharacters, 2);
    EXPECT_EQ(pooled.summaries[0].count, 3);
    EXPECT_DOUBLE_EQ(pooled.summaries[0].median, 20);
    o.level = StatLevel::Collection;
    const StatisticsResult each = CombineStatistics(results, o);
    EXPECT_EQ(each.summaries[0].count, 2);  // one sample a collection: its median
    EXPECT_DOUBLE_EQ(each.summaries[0].mean, (10 + 20.5) / 2);
}

// A record measured where it lies must give what its decoded word gives:
// words whose marks the replay only partly reaches, zero, backward and long
// delays, empty strokes, boxes with repeats and strokes the word lacks.
struct RecordCase {
    const char* name;
    std::vector<std::vector<Point16>> strokes;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> marks;  // point, delay; empty: every 10 ms
};

class RecordAsDecoded : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordAsDecoded, EveryValueAndCount) {
    const RecordCase& rc = GetParam();
    WordRecord w = test::MakeWord(kDa + kKou, rc.strokes);
    if (!rc.marks.empty()) {
        w.markPointIndex.clear(), w.markDelayMs.clear();
        for (auto [p, d] : rc.marks) w.markPointIndex.push_back(p), w.markDelayMs.push_back(d);
    }
    const test::Bytes bytes = test::RecordBytes(w);
    CurrentWord decoded;
    ASSERT_EQ(DatFile::DecodeRecord(bytes.data(), bytes.size(), 0, decoded), DatFile::Decode::Ok);
    RecordLayout layout;
    ASSERT_EQ(DatFile::LayOut(bytes.data(), bytes.size(), 0, layout), DatFile::Decode::Ok);
    const std::vector<std::vector<std::int32_t>> groups = {{2, 0, 0, 9}, {1, 3}};
    FakeJudge judge;
    for (StatLevel level : {StatLevel::Word, StatLevel::Character}) {
        StatisticsOptions o;
        o.judge = &judge;
        o.label = false;
        o.level = level;
        SampleValues a, b;
        StatCounts ca, cb;
        MeasureWord(Sample{1, 2, -1}, decoded, &groups, o, a, ca);
        MeasureRecord(Sample{1, 2, -1}, layout, &groups, o, b, cb);
        ASSERT_EQ(a.Size(), b.Size());
        for (Stat s : kAllStats)
            for (std::size_t i = 0; i < a.Size(); ++i) {
                const double x = Value(a, s, i), y = Value(b, s, i);
                EXPECT_TRUE(HasValue(x) == HasValue(y) && (!HasValue(x) || x == y))
                    << StatName(s) << " of sample " << i << ": " << x << " decoded, " << y << " laid out";
            }
        EXPECT_EQ(ca.points, cb.points);
        EXPECT_EQ(ca.strokes, cb.strokes);
        EXPECT_EQ(ca.zeroDelays, cb.zeroDelays);
        EXPECT_EQ(ca.backwardDelays, cb.backwardDelays);
        EXPECT_EQ(ca.gaps, cb.gaps);
        EXPECT_EQ(ca.fixedPaceWords, cb.fixedPaceWords);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordAsDecoded,
    ::testing::Values(
        RecordCase{"evenly_timed", {{{0, 0}, {3, 4}, {3, 10}}, {{10, 0}, {10, 5}}, {{1, 1}, {9, 9}, {2, 30}}}, {}},
        RecordCase{"marks_stall_half_way",
                   {{{0, 0}, {3, 4}, {3, 10}}, {{10, 0}, {10, 5}}, {{1, 1}, {9, 9}}},
                   {{0, 7}, {1, 10}, {3, 500}, {3, 9}, {5, 40}}},
        RecordCase{"zero_backward_and_gap",
                   {{{0, 0}, {3, 4}}, {{10, 0}, {10, 5}, {12, 9}}, {{5, 5}}},
                   {{1, 0}, {2, 0x80000001u}, {3, 4000}, {4, 10}, {5, 10}}},
        RecordCase{"an_empty_stroke_and_far_steps",
                   {{{0, 0}, {60000, 2}}, {}, {{10, 0}, {10, 65000}, {9, 1}}}, {}},
        RecordCase{"no_marks_after_the_first", {{{0, 0}, {3, 4}}, {{1, 1}, {2, 2}}}, {{0, 0}}}),
    [](const ::testing::TestParamInfo<RecordCase>& i) { return std::string(i.param.name); });

TEST(Statistics, NamesRoundTrip) {
    for (Stat s : kAllStats) EXPECT_EQ(StatByName(StatName(s)), s);
    EXPECT_FALSE(StatByName("nothing"));
}

}  // namespace
}  // namespace virko
