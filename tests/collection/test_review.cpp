// The review queue's reasons and ranking with a judge of our own, and the
// decisions file: its lines both ways, a damaged one refused, undo, backups.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "collection/Review.h"

namespace virko {
namespace {

// Both names hold the GBK bytes of one character, two bytes each, so kDa + kKou is a four-byte
// content of two characters. The queue gives the text back as UTF-8, which is why the expectations
// spell it 大口.
const std::string kDa = "\xB4\xF3";   // 大
const std::string kKou = "\xBF\xDA";  // 口

// A word of one horizontal stroke per entry of `xs`, each at that x; 10 ms a point.
CurrentWord Word(const std::string& gbk, const std::vector<int>& xs) {
    // The point index j runs on across strokes, since marks index points of the whole word, not of
    // one stroke. For xs {10, 100} the strokes lie at x 10, 15, 20 and 100, 105, 110, pointCount
    // is 6, and marks 0 to 5 carry delays 0, 10, 10, 10, 10, 10. Nothing here checks the sizes of
    // the word's arrays, so keep texts and stroke lists short.
    CurrentWord w;
    w.contentLength = static_cast<std::uint8_t>(gbk.size());
    for (std::size_t i = 0; i < gbk.size(); ++i) w.content[i] = static_cast<std::uint8_t>(gbk[i]);
    w.strokeCount = static_cast<std::uint16_t>(xs.size());
    int j = 0;
    for (std::size_t s = 0; s < xs.size(); ++s) {
        w.strokes[s].pointCount = 3;
        for (int q = 0; q < 3; ++q, ++j) {
            w.strokes[s].points[q] = Point16{static_cast<std::uint16_t>(xs[s] + 5 * q), 50};
            w.markPointIndex[w.markCount] = static_cast<std::uint16_t>(j);
            // The increment belongs in this second assignment: index and delay of one mark must
            // land in the same slot.
            w.markDelayMs[w.markCount++] = j == 0 ? 0 : 10;
        }
    }
    w.pointCount = static_cast<std::uint16_t>(j);
    return w;
}

// A model that ranks by a table and proposes a split it is given.
class FakeJudge : public WordJudge {
public:
    // A character absent from the table ranks 0, which the queue takes as no opinion rather than
    // as a bad rank.
    std::map<std::string, int> ranks;  // by character
    ProposalVerdict proposal;
    int ExpectedStrokes(std::string_view) const override { return 0; }
    int LabelRank(const CurrentWord&, std::span<const int> strokes, std::string_view gbk, int) const override {
        // No strokes means nothing to rank, so the table is not consulted.
        if (strokes.empty()) return 0;
        auto it = ranks.find(std::string(gbk));
        return it == ranks.end() ? 0 : it->second;
    }
    // The same stored proposal answers for whatever word is asked about. A test with several words
    // therefore has to set it before each ReviewWord call.
    ProposalVerdict Propose(const CurrentWord&, std::string_view) const override { return proposal; }
};

// The order of the reasons is kept, so a comparison against this list pins their order as well as
// their kinds.
std::vector<ReviewReason> Kinds(const ReviewItem& it) {
    std::vector<ReviewReason> k;
    for (const SuspectReason& r : it.reasons) k.push_back(r.kind);
    return k;
}

// Each reason contributes weight times strength, and the score is one minus the product of what
// these leave over. With no reasons the product is 1 and the score 0.
TEST(ReviewQueue, TheScoreIsTheNoisyOrOfTheWeightedReasons) {
    EXPECT_DOUBLE_EQ(ReviewScore({}), 0.0);
    EXPECT_DOUBLE_EQ(ReviewScore({{ReviewReason::Label, 0, 1.0, 101}}), 1.0);
    // Boxes weigh 0.9 and Size 0.3, so this is 1 - 0.55 * 0.7 = 0.615. The tolerance allows for
    // rounding in the product.
    EXPECT_NEAR(ReviewScore({{ReviewReason::Boxes, -1, 0.5, 0.5}, {ReviewReason::Size, -1, 1.0, 9}}),
                1 - (1 - 0.9 * 0.5) * (1 - 0.3), 1e-12);
    // Two weak reasons together outrank either alone, never a strong one.
    const double weak = ReviewScore({{ReviewReason::Timing, -1, 0.5, 6}, {ReviewReason::Size, -1, 0.5, 6}});
    EXPECT_GT(weak, ReviewScore({{ReviewReason::Timing, -1, 0.5, 6}}));
    // Label has weight 1, so it scores 0.5 here, and Size adds 0.15. The comparison holds only
    // while the weight of Timing stays below about 0.82; raising it beyond that breaks this line.
    EXPECT_LT(weak, ReviewScore({{ReviewReason::Label, 0, 0.5, 10}}));
}

struct LabelCase {
    const char* name;
    // 0 stands for a character the judge cannot rank and must not queue the word, though it is
    // numerically the lowest value. Between 3, which passes, and 9, which is suspect, no case
    // fixes the limit.
    int rank;        // of 口, the second character
    bool queued;
};

class LabelRanks : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelRanks, ALabelIsSuspectOnlyWhenItRanksLow) {
    const LabelCase& c = GetParam();
    FakeJudge judge;
    // The first character always ranks first, so a reason can come only from the second.
    judge.ranks = {{kDa, 1}, {kKou, c.rank}};
    const std::vector<std::vector<std::int32_t>> groups = {{0}, {1}};
    // Were the proposed split different from the stored groups, a Boxes reason would join the
    // Label one and the exact comparison of kinds would fail.
    judge.proposal = {true, true, {{0}, {1}}, {0.99, 0.99}};  // the same boxes
    std::vector<ReviewedWord> words;
    words.push_back(ReviewWord(0, 1, Word(kDa + kKou, {10, 100}), &groups, &judge));
    const ReviewQueue q = RankReview("x.IDX", std::move(words));
    ASSERT_EQ(q.items.size(), c.queued ? 1u : 0u);
    // An unqueued word leaves items empty, so the indexing below must not be reached.
    if (!c.queued) return;
    EXPECT_EQ(Kinds(q.items[0]), std::vector<ReviewReason>{ReviewReason::Label});
    // Characters are counted from 0, so 1 is 口.
    EXPECT_EQ(q.items[0].reasons[0].character, 1);
    EXPECT_EQ(q.items[0].reasons[0].value, c.rank);
    EXPECT_EQ(q.items[0].text, "大口");
}

INSTANTIATE_TEST_SUITE_P(Ranks, LabelRanks,
                         ::testing::Values(LabelCase{"first", 1, false}, LabelCase{"third", 3, false},
                                           LabelCase{"ninth", 9, true}, LabelCase{"nowhere", kLabelCandidates + 1, true},
                                           LabelCase{"unknown", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReviewQueue, StoredBoxesUnlikeASureProposalAreSuspectAsSureAsItIs) {
    FakeJudge judge;
    judge.ranks = {{kDa, 1}, {kKou, 1}};
    const std::vector<std::vector<std::int32_t>> groups = {{0, 1}, {2}};  // stroke 1 belongs to 口, says the model
    std::vector<ReviewedWord> words;
    // One judge serves all three words, each reviewed before the next certainty is set. The entry
    // number is the size before the push, giving 0, 1 and 2 in falling order of certainty.
    for (double sure : {0.95, 0.6, 0.05}) {
        judge.proposal = {true, true, {{0}, {1, 2}}, {sure, 0.99}};
        words.push_back(ReviewWord(static_cast<std::int64_t>(words.size()), 0, Word(kDa + kKou, {10, 60, 100}), &groups, &judge));
    }
    const ReviewQueue q = RankReview("x.IDX", std::move(words));
    ASSERT_EQ(q.items.size(), 2u);  // the unsure one is under the threshold
    EXPECT_EQ(q.items[0].entry, 0);
    EXPECT_EQ(q.items[1].entry, 1);
    EXPECT_EQ(Kinds(q.items[0]), std::vector<ReviewReason>{ReviewReason::Boxes});
    // The strength is the lower of the two certainties, 0.95 and not 0.99: a split is as sure as
    // its least sure character.
    EXPECT_DOUBLE_EQ(q.items[0].reasons[0].strength, 0.95);
    EXPECT_EQ(q.items[0].reasons[0].character, -1);  // both boxes differ
}

TEST(ReviewQueue, AWordWithoutBoxesIsSuspectByItsProposal) {
    // The rank table stays empty, so LabelRank answers 0 throughout. The Label reason expected
    // below for entry 1 thus comes from the proposal that reads no text, not from a low rank.
    FakeJudge judge;
    std::vector<ReviewedWord> words;
    judge.proposal = {true, true, {{0}, {1}}, {0.9, 0.3}};
    words.push_back(ReviewWord(0, 0, Word(kDa + kKou, {10, 100}), nullptr, &judge));
    judge.proposal = {true, false, {{0}, {1}}, {0.9, 0.9}};  // no split reads the text
    words.push_back(ReviewWord(1, 0, Word(kDa + kKou, {10, 100}), nullptr, &judge));
    judge.proposal = {false, false, {}, {}};  // a character the model does not know
    words.push_back(ReviewWord(2, 0, Word(kDa + kKou, {10, 100}), nullptr, &judge));
    const ReviewQueue q = RankReview("x.IDX", std::move(words));
    ASSERT_EQ(q.items.size(), 2u);
    EXPECT_EQ(q.items[0].entry, 1);
    EXPECT_EQ(Kinds(q.items[0]), (std::vector<ReviewReason>{ReviewReason::Label, ReviewReason::Proposal}));
    EXPECT_EQ(q.items[1].entry, 0);
    // The weakest character is sure to 0.3, and the doubt is the rest: 1 - 0.3 = 0.7.
    EXPECT_NEAR(q.items[1].reasons[0].strength, 0.7, 1e-12);
}

TEST(ReviewQueue, WithoutAJudgeTheOutliersOfTheStatisticsRank) {
    // Forty words of two strokes 90 apart, and one much wider: a size outlier.
    std::vector<ReviewedWord> words;
    // i % 3 varies the second stroke's x from 100 to 102, so the ordinary words have a small
    // spread of their own against which the outlier can be measured.
    for (int i = 0; i < 40; ++i) words.push_back(ReviewWord(i, i, Word(kDa + kKou, {10, 100 + i % 3}), nullptr, nullptr));
    words.push_back(ReviewWord(40, 40, Word(kDa + kKou, {10, 3000}), nullptr, nullptr));
    const ReviewQueue q = RankReview("x.IDX", std::move(words));
    // The count covers every word handed in, queued or not.
    EXPECT_EQ(q.words, 41);
    ASSERT_FALSE(q.items.empty());
    EXPECT_EQ(q.items[0].entry, 40);
    EXPECT_EQ(q.items[0].reasons[0].kind, ReviewReason::Size);
    EXPECT_GT(q.items[0].reasons[0].value, 9);
}

// ---- decisions ----

class DecisionsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps the fixtures of different tests apart, and clearing the directory
        // first removes what an interrupted run may have left.
        dir = std::filesystem::temp_directory_path() /
              ("virko-review-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // W.IDX itself is never created; only the path beside it is needed.
        path = DecisionsPathOf((dir / "W.IDX").string());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Binary mode lets the tests compare line ends byte for byte. A file that cannot be opened
    // reads as an empty string.
    static std::string Read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(DecisionsFile, DecisionsAreKeptBesideTheCollectionAndTheLastOneUndone) {
    EXPECT_EQ(path, (dir / "W.IDX-review.jsonl").string());
    ReviewDecisions d;
    // A false result means no error: a decisions file that does not exist yet loads as an empty
    // list.
    ASSERT_FALSE(d.Load(path));
    EXPECT_TRUE(d.All().empty());
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing written until decided
    // The first two records share entry 4, so that Of must pick the later one and fall back to the
    // earlier after an undo. The third holds a quote, a backslash and a newline, which have to be
    // escaped for the record to stay on one line.
    const DecisionRecord a{4, 5, ReviewDecision::Label, "大口", "大人", {"label", "size"}};
    const DecisionRecord b{4, 5, ReviewDecision::Fine, "大口", "大口", {}};
    const DecisionRecord c{9, 10, ReviewDecision::Remove, "a\"\\\n", "a\"\\\n", {"timing"}};
    ASSERT_FALSE(d.Add(a));
    const std::string one = Read(path);
    EXPECT_EQ(one, DecisionLine(a) + "\n");
    ASSERT_FALSE(d.Add(b));
    ASSERT_FALSE(d.Add(c));
    // The backup is one step behind: after the third Add it holds the first two lines.
    EXPECT_EQ(Read(path + ".bak"), one + DecisionLine(b) + "\n");  // the rewrite keeps what was there
    EXPECT_EQ(d.Of(4)->category, ReviewDecision::Fine);

    // A second object sees only the file, so what follows shows that order, escapes and reasons
    // survive the disk and that undo works on loaded decisions.
    ReviewDecisions again;  // another day
    ASSERT_FALSE(again.Load(path));
    ASSERT_EQ(again.All().size(), 3u);
    EXPECT_EQ(again.All()[2].before, "a\"\\\n");
    EXPECT_EQ(again.All()[0].reasons, (std::vector<std::string>{"label", "size"}));
    bool undone = false;
    ASSERT_FALSE(again.UndoLast(undone));
    EXPECT_TRUE(undone);
    EXPECT_EQ(again.Of(9), nullptr);
    ASSERT_FALSE(again.UndoLast(undone));
    EXPECT_EQ(again.Of(4)->category, ReviewDecision::Label);
    EXPECT_EQ(Read(path), one);
    ASSERT_FALSE(again.UndoLast(undone));
    // Undoing with nothing left is no error. The flag was true from the call before, so the call
    // itself must set it to false.
    ASSERT_FALSE(again.UndoLast(undone));
    EXPECT_FALSE(undone);
    EXPECT_EQ(Read(path), "");
}

TEST(DecisionLines, EveryCategoryGoesBothWays) {
    // The cast relies on the categories being numbered from 0 without gaps up to
    // kReviewDecisionCount.
    for (int k = 0; k < kReviewDecisionCount; ++k) {
        const auto cat = static_cast<ReviewDecision>(k);
        EXPECT_EQ(ReviewDecisionByName(ReviewDecisionName(cat)), cat);
        // A negative idx is valid, unlike a negative entry, which is refused further down.
        const DecisionRecord r{123456789, -3, cat, "\xe4\xb8\x80\t", "", {"boxes"}};
        DecisionRecord back;
        ASSERT_FALSE(ParseDecisionLine(DecisionLine(r), back)) << DecisionLine(r);
        EXPECT_EQ(back.entry, r.entry);
        EXPECT_EQ(back.idx, r.idx);
        EXPECT_EQ(back.category, cat);
        EXPECT_EQ(back.before, r.before);
        EXPECT_EQ(back.after, r.after);
        EXPECT_EQ(back.reasons, r.reasons);
    }
    DecisionRecord back;
    ASSERT_FALSE(ParseDecisionLine(R"( {"reasons": [], "after": "\u4e00\ud83d\ude00", "before": "", "category": "fine", "idx": 0, "entry": 0} )", back));
    EXPECT_EQ(back.after, "\xe4\xb8\x80\xf0\x9f\x98\x80");
}

class BadDecisionLines : public ::testing::TestWithParam<const char*> {};

TEST_P(BadDecisionLines, AreRefusedWithAReason) {
    DecisionRecord r;
    const auto why = ParseDecisionLine(GetParam(), r);
    ASSERT_TRUE(why);
    EXPECT_FALSE(why->empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadDecisionLines,
    ::testing::Values("", "[]", "{}", "{\"entry\": 1}",
                      R"({"entry": 1, "idx": 1, "category": "wrong", "before": "", "after": "", "reasons": []})",
                      R"({"entry": -1, "idx": 1, "category": "fine", "before": "", "after": "", "reasons": []})",
                      R"({"entry": 1, "idx": 99999999999, "category": "fine", "before": "", "after": "", "reasons": []})",
                      R"({"entry": 9999999999999, "idx": 1, "category": "fine", "before": "", "after": "", "reasons": []})",
                      R"({"entry": 1.5, "idx": 1, "category": "fine", "before": "", "after": "", "reasons": []})",
                      R"({"entry": 1, "idx": 1, "category": "fine", "before": "\ud800", "after": "", "reasons": []})",
                      R"({"entry": 1, "idx": 1, "category": "fine", "before": "\x", "after": "", "reasons": []})",
                      R"({"entry": 1, "idx": 1, "category": "fine", "before": "", "after": "", "reasons": [2]})",
                      R"({"entry": 1, "idx": 1, "category": "fine", "before": "", "after": "", "reasons": []} x)",
                      R"({"entry": 1, "idx": 1, "category": "fine", "before": "", "after": "", "reasons": [], "more": 1})",
                      "{\"entry\": 1, \"idx\": 1, \"category\": \"fine\", \"before\": \"\x01\", \"after\": \"\", \"reasons\": []}",
                      R"({"entry": 1, "idx": 1, "category": "fine", "before": "", "after": "", "reasons": [)",
                      R"({"entry": 1, "idx": 1, "category": "fine", "before": "", "after": ")"));

TEST_F(DecisionsFile, ADamagedFileIsRefusedAndNeverWrittenOver) {
    const std::string good = DecisionLine({1, 2, ReviewDecision::Fine, "a", "a", {}});
    {
        std::ofstream f(path, std::ios::binary);
        f << good << "\n\n" << good << "\n{\"entry\": 2\n";
    }
    const std::string before = Read(path);
    ReviewDecisions d;
    const auto e = d.Load(path);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, ErrorCode::ReviewFileDamaged);
    EXPECT_EQ(e->Kind(), ErrorKind::Refused);
    EXPECT_NE(e->text.find("4"), std::string::npos);  // the line, counted with the empty one
    // The good lines ahead of the damage are not kept either; a load succeeds whole or leaves no
    // decisions.
    EXPECT_TRUE(d.All().empty());
    EXPECT_EQ(Read(path), before);
}

TEST(Errata, AnErratumSaysWhatChangedAndWhy) {
    EXPECT_FALSE(IsErratum({1, 2, ReviewDecision::Fine, "a", "a", {}}));
    EXPECT_EQ(ErratumLine("W.IDX", {1, 2, ReviewDecision::Label, "大口", "大人", {"label"}}),
              R"({"collection": "W.IDX", "idxNumber": 2, "entry": 1, "category": "label", "before": "大口", "after": "大人", "reasons": ["label"]})");
    // For a removal, after is written as null even though the record itself still carries the old
    // text there.
    EXPECT_EQ(ErratumLine("W.IDX", {1, 2, ReviewDecision::Remove, "a", "a", {}}),
              R"({"collection": "W.IDX", "idxNumber": 2, "entry": 1, "category": "remove", "before": "a", "after": null, "reasons": []})");
}

}  // namespace
}  // namespace virko
