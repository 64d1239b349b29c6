#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CollectionBuilder.h"
#include "RecognitionSupport.h"
#include "formats/GbkCodec.h"
#include "recognition/CRecognizer.h"
#include "recognition/ProposedSplit.h"

namespace virko {
namespace {

using test::Gbk;
using Groups = std::vector<std::vector<int>>;

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Chars(const std::string& utf8) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        out.push_back(utf8.substr(i, n));
        i += n;
    }
    return out;
}

// A word of the fixture characters side by side, the way the demo lays out
// words; `groups` gets the true split.
std::unique_ptr<CurrentWord> Written(const std::string& utf8, double advance, Groups* groups) {
    std::vector<test::Glyph> glyphs;
    for (const std::string& ch : Chars(utf8)) glyphs.push_back(test::LoadGlyph(ch));
    auto w = std::make_unique<CurrentWord>();  // ~190 KB: never on the stack
    test::Layout layout;
    layout.cell = std::min(200.0, 350.0 / static_cast<double>(glyphs.size()));
    layout.advance = advance;
    test::WriteGlyphs(*w, glyphs, layout, groups);
    test::SetContent(*w, utf8);
    return w;
}

std::unique_ptr<CurrentWord> Strokes(const std::vector<std::vector<Point16>>& strokes) {
    auto w = std::make_unique<CurrentWord>();
    test::FillWord(*w, strokes);
    return w;
}

// ---- the geometric evidence ----

TEST(CutGaps, MeasureHowFarTheInkAfterACutLiesRightOfTheInkBefore) {
    // x extents 10..20, 15..30, none, 50..60; the ink is 100 high.
    const auto w = Strokes({{{10, 0}, {20, 100}}, {{15, 50}, {30, 50}}, {}, {{50, 40}, {60, 40}}});
    const std::vector<double> g = CutGaps(*w, 2);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_DOUBLE_EQ(g[0], 0.0);
    EXPECT_DOUBLE_EQ(g[1], (15 - 20) / 100.0);  // the second stroke overlaps the first
    EXPECT_DOUBLE_EQ(g[2], (50 - 30) / 100.0);  // the empty stroke counts on neither side
    EXPECT_DOUBLE_EQ(g[3], (50 - 30) / 100.0);
}

TEST(CutGaps, AFlatWordIsMeasuredInItsWidthPerCharacter) {
    // Two dashes 10 apart, 1 pixel high: the unit is the width per character, 100 / 2.
    const auto w = Strokes({{{0, 50}, {45, 51}}, {{55, 50}, {100, 50}}});
    EXPECT_DOUBLE_EQ(CutGaps(*w, 2)[1], 10 / 50.0);
    EXPECT_DOUBLE_EQ(CutGaps(*w, 1)[1], 10 / 100.0);
}

TEST(CutGaps, NoInkNoEvidence) {
    const auto w = Strokes({{}, {}, {}});
    EXPECT_EQ(CutGaps(*w, 2), (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(CutGaps(*Strokes({}), 2).empty());
}

// ---- splits of written words ----

struct SplitCase {
    const char* name;
    const char* utf8;
    double advance;  // distance of the characters' cells, in cells: below 1 they overlap
    double geometryWeight;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name << " (" << c.utf8 << ")"; }

class ProposedSplits : public test::WithInstalledModel, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ProposedSplits, FindTheTrueGroups) {
    const SplitCase& c = GetParam();
    Groups truth;
    const auto w = Written(c.utf8, c.advance, &truth);
    SplitOptions o;
    o.geometryWeight = c.geometryWeight;
    const ProposedSplit s = ProposeSplit(model, *w, o);
    EXPECT_EQ(s.groups, truth) << ::testing::PrintToString(s.groups);
    EXPECT_TRUE(s.found);
}

constexpr double kDefault = SplitOptions{}.geometryWeight;

// Overlapping characters leave no gap to cut at: the recogniser has to find them.
INSTANTIATE_TEST_SUITE_P(
    Words, ProposedSplits,
    ::testing::Values(SplitCase{"SideBySide", "大人", 1.0, kDefault}, SplitCase{"SideBySide2", "人口", 1.0, kDefault},
                      SplitCase{"SideBySide3", "十二", 1.0, kDefault},
                      SplitCase{"ThreeSideBySide", "大人口", 1.0, kDefault},
                      SplitCase{"FourSideBySide", "口大十二", 1.0, kDefault},
                      SplitCase{"Overlapping", "大口", 0.6, kDefault}, SplitCase{"Overlapping2", "口十", 0.6, kDefault},
                      SplitCase{"OverlappingThree", "十口人", 0.6, kDefault},
                      SplitCase{"RecogniserAlone", "人大", 0.6, 0.0},
                      SplitCase{"RecogniserAloneFour", "人十一口", 0.6, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

class SplitEdges : public test::WithInstalledModel {};

TEST_F(SplitEdges, OneCharacterTakesEveryStroke) {
    Groups truth;
    const auto w = Written("大", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(model, *w);
    EXPECT_EQ(s.groups, (Groups{{0, 1, 2}}));
    EXPECT_TRUE(s.found);

    // Whatever the strokes are.
    const auto two = Written("大人", 1.0, &truth);
    EXPECT_EQ(ProposeSplit(model, *two, Gbk("大")).groups, (Groups{{0, 1, 2, 3, 4}}));
}

TEST_F(SplitEdges, MoreCharactersThanStrokesLeavesTheLastGroupsEmpty) {
    Groups truth;
    const auto w = Written("十", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(model, *w, Gbk("十口大"));
    EXPECT_EQ(s.groups, (Groups{{0}, {1}, {}}));
    EXPECT_FALSE(s.found);

    const ProposedSplit none = ProposeSplit(model, *Strokes({}), Gbk("十口"));
    EXPECT_EQ(none.groups, (Groups{{}, {}}));
    EXPECT_FALSE(none.found);
}

TEST_F(SplitEdges, AsManyCharactersAsStrokesGetOneEach) {
    Groups truth;
    const auto w = Written("一一", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(model, *w);
    EXPECT_EQ(s.groups, (Groups{{0}, {1}}));
    EXPECT_TRUE(s.found);
}

TEST_F(SplitEdges, AnEmptyTextHasNoGroups) {
    Groups truth;
    const auto w = Written("大人", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(model, *w, std::string());
    EXPECT_TRUE(s.groups.empty());
    EXPECT_FALSE(s.found);
}

TEST_F(SplitEdges, TheWordsOwnTextCountsTwoBytesPerCharacter) {
    Groups truth;
    auto w = Written("大人", 1.0, &truth);
    EXPECT_EQ(ProposeSplit(model, *w).groups, truth);
    w->content[w->contentLength++] = 'x';  // a stray fifth byte is no character
    EXPECT_EQ(ProposeSplit(model, *w).groups, truth);
}

TEST_F(SplitEdges, CharactersTheModelDoesNotKnowAreSplitByTheGeometry) {
    Groups truth;
    const auto w = Written("十口", 1.0, &truth);
    // 丂 (81 40) lies outside GB2312, which is all the model knows.
    const ProposedSplit s = ProposeSplit(model, *w, Gbk("十") + "\x81\x40");
    EXPECT_EQ(s.groups, truth);
    EXPECT_FALSE(s.found);

    const ProposedSplit none = ProposeSplit(model, *w, "\x81\x40\x81\x40");
    EXPECT_EQ(none.groups, truth);
    EXPECT_FALSE(none.found);
}

TEST(ProposedSplitWithoutRecogniser, RestsOnTheGeometry) {
    Groups truth;
    const auto w = Written("口大十二", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(nullptr, *w);
    EXPECT_EQ(s.groups, truth);
    EXPECT_FALSE(s.found);
}

TEST_F(SplitEdges, FewCandidateCutsStillLeaveEnoughForEveryCut) {
    Groups truth;
    const auto w = Written("口大十二", 1.0, &truth);
    SplitOptions o;
    o.candidateCuts = 1;
    EXPECT_EQ(ProposeSplit(model, *w, o).groups, truth);
}

TEST_F(SplitEdges, NoRunIsLongerThanAllowed) {
    Groups truth;
    const auto w = Written("口大十二", 1.0, &truth);  // 3 + 3 + 2 + 2 strokes
    SplitOptions o;
    o.maxGroupStrokes = 3;
    o.geometryWeight = 0;
    o.foundRank = 0;
    const ProposedSplit s = ProposeSplit(model, *w, Gbk("口大十"), o);  // 10 strokes cannot make 3 runs of 3
    ASSERT_EQ(s.groups.size(), 3u);
    int total = 0;
    for (const auto& g : s.groups) total += static_cast<int>(g.size());
    EXPECT_EQ(total, 10);  // an even split rather than none
    o.maxGroupStrokes = 4;
    for (const auto& g : ProposeSplit(model, *w, Gbk("口大十"), o).groups) EXPECT_LE(g.size(), 4u);
}

// ---- the stroke count, weighed where ink overlaps or touches ----

struct CountCase {
    const char* name;
    const char* utf8;
    double advance;
    bool overlapping;  // whether the characters' ink overlaps or nearly touches, so that the count is weighed
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name << " (" << c.utf8 << ")"; }

class StrokeCountWeight : public test::WithInstalledModel, public ::testing::WithParamInterface<CountCase> {};

// Side by side the split is what it is without the count; where the ink of
// neighbours overlaps, or lies too close for the gap to tell, it is what
// weighing the count in every word gives.
TEST_P(StrokeCountWeight, IsWeighedOnlyWhereNeighboursInkOverlapsOrTouches) {
    const CountCase& c = GetParam();
    Groups truth;
    const auto w = Written(c.utf8, c.advance, &truth);
    SplitOptions none;
    none.strokeCountWeight = 0;
    none.extraStrokeWeight = 0;
    SplitOptions gated;
    gated.strokeCountWeight = 3;
    gated.countOnlyWhereInkOverlaps = true;
    SplitOptions everywhere = gated;
    everywhere.countOnlyWhereInkOverlaps = false;
    const ProposedSplit without = ProposeSplit(model, *w, none);
    const ProposedSplit all = ProposeSplit(model, *w, everywhere);
    const ProposedSplit s = ProposeSplit(model, *w, gated);
    ASSERT_NE(all.score, without.score) << "the count should change the score of this word";
    const ProposedSplit& expected = c.overlapping ? all : without;
    EXPECT_EQ(s.groups, expected.groups);
    EXPECT_DOUBLE_EQ(s.score, expected.score);
    EXPECT_EQ(s.confidence, expected.confidence);
    EXPECT_EQ(s.groups, truth) << ::testing::PrintToString(s.groups);
}

INSTANTIATE_TEST_SUITE_P(Words, StrokeCountWeight,
                         ::testing::Values(CountCase{"SideBySide", "大人口", 1.0, false},
                                           CountCase{"FourSideBySide", "口大十二", 1.0, false},
                                           CountCase{"Overlapping", "大口", 0.6, true},
                                           CountCase{"Touching", "人口", 0.74, true},
                                           CountCase{"OverlappingThree", "十口人", 0.6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- strokes written late ----

struct LateCase {
    const char* name;
    const char* utf8;
    int late;  // the character whose last stroke is written after the next character
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name << " (" << c.utf8 << ")"; }

// The word with character c's last stroke moved after all of character c + 1;
// `groups` gets the true split of the strokes as they now stand.
std::unique_ptr<CurrentWord> WrittenLate(const std::string& utf8, int c, Groups* groups) {
    Groups truth;
    auto w = Written(utf8, 1.0, &truth);
    const int from = truth[static_cast<std::size_t>(c)].back();
    const int to = truth[static_cast<std::size_t>(c) + 1].back();
    std::rotate(w->strokes + from, w->strokes + from + 1, w->strokes + to + 1);
    for (auto& g : truth)
        for (int& s : g) s = s == from ? to : (s > from && s <= to ? s - 1 : s);
    for (auto& g : truth) std::sort(g.begin(), g.end());
    *groups = truth;
    return w;
}

class LateStrokes : public test::WithInstalledModel, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateStrokes, JoinTheirOwnCharacter) {
    const LateCase& c = GetParam();
    Groups truth;
    const auto w = WrittenLate(c.utf8, c.late, &truth);
    const ProposedSplit s = ProposeSplit(model, *w);
    EXPECT_EQ(s.groups, truth) << ::testing::PrintToString(s.groups);
    EXPECT_TRUE(s.lateStroke);

    // Runs of consecutive strokes alone cannot give it.
    SplitOptions inOrder;
    inOrder.lateCandidates = 0;
    inOrder.improveSteps = 0;
    const ProposedSplit consecutive = ProposeSplit(model, *w, inOrder);
    EXPECT_NE(consecutive.groups, truth);
    EXPECT_FALSE(consecutive.lateStroke);
}

INSTANTIATE_TEST_SUITE_P(Words, LateStrokes,
                         ::testing::Values(LateCase{"First", "大口", 0}, LateCase{"FirstOfThree", "大十口", 0},
                                           LateCase{"Middle", "口大十", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LateStrokes, AWordWrittenInOrderKeepsItsRuns) {
    Groups truth;
    const auto w = Written("大人口", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(model, *w);
    EXPECT_EQ(s.groups, truth);
    EXPECT_FALSE(s.lateStroke);
}

// ---- the confidence of each box ----

class SplitConfidence : public test::WithInstalledModel {};

TEST_F(SplitConfidence, OneValuePerGroupAndTheWordsIsTheLeast) {
    Groups truth;
    const auto w = Written("大人口", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(model, *w);
    ASSERT_EQ(s.confidence.size(), 3u);
    for (double c : s.confidence) {
        EXPECT_GT(c, 0.0);
        EXPECT_LT(c, 1.0);
    }
    EXPECT_EQ(s.Confidence(), *std::min_element(s.confidence.begin(), s.confidence.end()));
    EXPECT_GE(s.Confidence(), kDoubtfulConfidence);  // clear characters side by side
}

// Stored boxes are judged as a proposal of them would be: the right ones as
// sure as the proposal, a cut one stroke off or a wrong text doubtful.
TEST_F(SplitConfidence, OfGivenBoxes) {
    Groups truth;
    const auto w = Written("大人口", 1.0, &truth);
    const ProposedSplit s = ProposeSplit(model, *w);
    ASSERT_EQ(s.groups, truth);
    const std::vector<double> right = GroupConfidences(model, *w, Gbk("大人口"), truth);
    ASSERT_EQ(right.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(right[k], s.confidence[k], 1e-12) << k;
    Groups moved = truth;
    moved[0].push_back(moved[1].front());
    moved[1].erase(moved[1].begin());
    const std::vector<double> off = GroupConfidences(model, *w, Gbk("大人口"), moved);
    EXPECT_LT(std::min(off[0], off[1]), kDoubtfulConfidence);
    const std::vector<double> wrong = GroupConfidences(model, *w, Gbk("口二十"), truth);
    EXPECT_LT(*std::min_element(wrong.begin(), wrong.end()), kDoubtfulConfidence);
    EXPECT_EQ(GroupConfidences(nullptr, *w, Gbk("大人口"), truth), std::vector<double>(3, 0.0));
}

TEST_F(SplitConfidence, InkThatIsNotTheTextIsDoubtful) {
    Groups truth;
    const auto w = Written("大人", 1.0, &truth);
    EXPECT_LT(ProposeSplit(model, *w, Gbk("口二")).Confidence(), kDoubtfulConfidence);
}

TEST_F(SplitConfidence, NothingToScoreIsNoConfidence) {
    Groups truth;
    const auto w = Written("十口", 1.0, &truth);
    const ProposedSplit unknown = ProposeSplit(model, *w, Gbk("十") + "\x81\x40");
    EXPECT_EQ(unknown.confidence.size(), 2u);
    EXPECT_EQ(unknown.confidence[1], 0.0);
    EXPECT_EQ(ProposeSplit(nullptr, *w).Confidence(), 0.0);
    EXPECT_EQ(ProposedSplit{}.Confidence(), 0.0);
}

// The confidence says how sure the split is, not how typical the shapes are.
TEST_F(SplitConfidence, ACharacterOfOddShapeInAClearPlaceIsConfident) {
    // 口 with every stroke written backwards: the model scores it low as 口,
    // but every other cut or stroke moved scores far lower still.
    test::Glyph mouth = test::LoadGlyph("口");
    for (test::UnitStroke& stroke : mouth) std::reverse(stroke.begin(), stroke.end());
    auto w = std::make_unique<CurrentWord>();
    Groups truth;
    test::Layout layout;
    test::WriteGlyphs(*w, {test::LoadGlyph("大"), mouth}, layout, &truth);
    test::SetContent(*w, "大口");
    const std::unique_ptr<CNarrowRecognizer> narrow = model->Narrow({Gbk("大"), Gbk("口")});
    const std::optional<double> absolute = narrow->Scores(*w, truth[1])[1];
    ASSERT_TRUE(absolute);
    EXPECT_LT(*absolute, -1.0);  // what a confidence of the shape alone doubted
    EXPECT_GT(*absolute, kNotTheCharacterScore);

    const ProposedSplit s = ProposeSplit(model, *w);
    EXPECT_EQ(s.groups, truth);
    EXPECT_GE(s.Confidence(), kDoubtfulConfidence);
}

TEST_F(SplitConfidence, ACutThatCouldAsWellBeElsewhereIsDoubtful) {
    // Three equal dashes in a row as 一一: one of the two characters takes two
    // of them, and which one the ink cannot say.
    const auto w = Strokes({{{10, 100}, {110, 100}}, {{150, 100}, {250, 100}}, {{290, 100}, {390, 100}}});
    const ProposedSplit s = ProposeSplit(model, *w, Gbk("一一"));
    ASSERT_EQ(s.confidence.size(), 2u);
    EXPECT_LT(s.Confidence(), kDoubtfulConfidence);
    // Beside it the same ink as 一一一, where each dash has its own place.
    EXPECT_GE(ProposeSplit(model, *w, Gbk("一一一")).Confidence(), kDoubtfulConfidence);
}

TEST(BoxConfidenceOfMargins, RisesWithTheMarginAndIsHalfAtTheCentre) {
    EXPECT_DOUBLE_EQ(BoxConfidence(kConfidenceCentre), 0.5);
    EXPECT_LT(BoxConfidence(kConfidenceCentre - 1), BoxConfidence(kConfidenceCentre + 1));
    EXPECT_GT(BoxConfidence(-50), 0.0);
    EXPECT_LT(BoxConfidence(50), 1.0 + 1e-12);
    // A group no alternative touches (a word of one character) is sure.
    EXPECT_EQ(BoxConfidence(std::numeric_limits<double>::infinity()), 1.0);
}

}  // namespace
}  // namespace virko
