// The one rule by which a box is fitted to strokes, and the block of a word
// cut into groups.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "formats/BoxOfStrokes.h"

namespace virko::test {
namespace {

std::unique_ptr<CurrentWord> WordOf(const std::vector<std::vector<Point16>>& strokes) {
    auto w = std::make_unique<CurrentWord>();
    w->strokeCount = static_cast<std::uint16_t>(strokes.size());
    for (std::size_t s = 0; s < strokes.size(); ++s) {
        w->strokes[s].pointCount = static_cast<std::uint16_t>(strokes[s].size());
        for (std::size_t j = 0; j < strokes[s].size(); ++j) w->strokes[s].points[j] = strokes[s][j];
        w->pointCount = static_cast<std::uint16_t>(w->pointCount + strokes[s].size());
    }
    return w;
}

TEST(BoxOfStrokes, SpansThePointsOfTheStrokesThatExistOnePastTheGreatest) {
    const auto w = WordOf({{{50, 60}, {10, 80}}, {}, {{90, 5}}, {{500, 500}}});
    const std::vector<std::int32_t> strokes{0, 1, 2, -1, 4, 200, 40000};
    const CRect box = BoxOfStrokes(*w, strokes);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.right, 91);
    EXPECT_EQ(box.bottom, 81);
    // Every point of the strokes lies inside the box.
    EXPECT_TRUE(PtInRect(box, 90, 5));
    EXPECT_TRUE(PtInRect(box, 10, 80));
    EXPECT_FALSE(HoldsNoPoint(box));
}

TEST(BoxOfStrokes, StrokesWithoutPointsGiveABoxThatHoldsNoPoint) {
    const auto w = WordOf({{{50, 60}}, {}});
    for (const std::vector<std::int32_t>& strokes : {std::vector<std::int32_t>{1}, {4}, {-1}, {}}) {
        const CRect box = BoxOfStrokes(*w, strokes);
        EXPECT_EQ((std::vector<std::int32_t>{box.left, box.top, box.right, box.bottom}),
                  (std::vector<std::int32_t>{9999999, 9999999, 1, 1}));
        EXPECT_TRUE(HoldsNoPoint(box));
    }
}

TEST(BoxOfStrokes, APointAtTheFarCornerGivesABoxPastSixteenBits) {
    const auto w = WordOf({{{65535, 65535}}});
    const CRect box = BoxOfStrokes(*w, std::vector<std::int32_t>{0});
    EXPECT_EQ(box.right, 65536);
    EXPECT_EQ(box.bottom, 65536);
}

// The loose form of a record's strokes gives the box of the word it decodes
// to: what lies beyond the capacities is not part of that word.
TEST(BoxOfStrokes, StrokesInTheLooseFormGiveTheBoxOfTheWordTheyDecodeTo) {
    using Strokes = std::vector<std::vector<Point16>>;
    std::vector<Point16> longStroke(kMaxStrokePoints, Point16{40, 40});
    longStroke.push_back({900, 1});  // the first point past a stroke's capacity
    Strokes many(kMaxStrokes, std::vector<Point16>{{7, 8}});
    many.push_back({{0, 0}});  // the first stroke past a word's capacity
    struct Case {
        Strokes strokes;
        std::vector<std::int32_t> indices;
    };
    const std::vector<Case> cases{
        {{{{50, 60}, {10, 80}}, {}, {{90, 5}}, {{500, 500}}}, {0, 1, 2, -1, 4, 200, 40000}},
        {{{{50, 60}}, {}}, {1, 4, -1}},
        {{{{65535, 65535}}}, {0}},
        {{longStroke}, {0}},
        {many, {0, kMaxStrokes - 1, kMaxStrokes}},
    };
    for (const Case& c : cases) {
        Strokes decoded(c.strokes.begin(), c.strokes.begin() + std::min<std::size_t>(c.strokes.size(), kMaxStrokes));
        for (auto& s : decoded) s.resize(std::min<std::size_t>(s.size(), kMaxStrokePoints));
        const CRect want = BoxOfStrokes(*WordOf(decoded), c.indices);
        const CRect got = BoxOfStrokes(c.strokes, c.indices);
        EXPECT_EQ((std::vector<std::int32_t>{got.left, got.top, got.right, got.bottom}),
                  (std::vector<std::int32_t>{want.left, want.top, want.right, want.bottom}));
    }
    EXPECT_EQ(BoxOfStrokes(Strokes{longStroke}, std::vector<std::int32_t>{0}).right, 41);
    EXPECT_EQ(BoxOfStrokes(many, std::vector<std::int32_t>{kMaxStrokes}).right, 1);
}

// Wherever in a stroke of any length the extreme point lies, the box reaches it.
TEST(BoxOfStrokes, ReachesTheExtremePointAtEveryPlaceOfStrokesOfManyLengths) {
    struct Case {
        Point16 odd;  // the one point unlike the others, at least one at (100, 200)
        std::vector<std::int32_t> box;
    };
    const std::vector<Case> cases{
        {{3, 65535}, {3, 200, 101, 65536}},
        {{60000, 0}, {100, 0, 60001, 201}},
        {{100, 200}, {100, 200, 101, 201}},
    };
    for (const std::size_t length : {2u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const Case& c : cases) {
                std::vector<Point16> stroke(length, Point16{100, 200});
                stroke[at] = c.odd;
                const std::vector<std::vector<Point16>> word{{}, stroke, {}};
                const CRect got = BoxOfStrokes(word, std::vector<std::int32_t>{0, 1, 2});
                EXPECT_EQ((std::vector<std::int32_t>{got.left, got.top, got.right, got.bottom}), c.box)
                    << "length " << length << ", at " << at;
                const CRect inWord = BoxOfStrokes(*WordOf(word), std::vector<std::int32_t>{1});
                EXPECT_EQ((std::vector<std::int32_t>{inWord.left, inWord.top, inWord.right, inWord.bottom}), c.box)
                    << "length " << length << ", at " << at;
            }
        }
    }
}

TEST(BlockOfGroups, OneCharacterPerGroupInOrderEachWithTheBoxOfItsStrokes) {
    const auto w = WordOf({{{10, 20}, {30, 40}}, {{100, 5}}, {}});
    const SgmWord block = BlockOfGroups(*w, {{0}, {1, 2}, {2}});
    ASSERT_EQ(block.characters.size(), 3u);
    const SgmCharacter& a = block.characters[0];
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ((std::vector<std::int32_t>{a.left, a.top, a.right, a.bottom}), (std::vector<std::int32_t>{10, 20, 31, 41}));
    EXPECT_EQ(a.strokes, (std::vector<std::int32_t>{0}));
    const SgmCharacter& b = block.characters[1];
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ((std::vector<std::int32_t>{b.left, b.top, b.right, b.bottom}), (std::vector<std::int32_t>{100, 5, 101, 6}));
    EXPECT_EQ(b.strokes, (std::vector<std::int32_t>{1, 2}));
    // A group whose strokes have no points keeps its strokes; its box holds no point.
    const SgmCharacter& c = block.characters[2];
    EXPECT_EQ((std::vector<std::int32_t>{c.left, c.top, c.right, c.bottom}),
              (std::vector<std::int32_t>{9999999, 9999999, 1, 1}));
    EXPECT_EQ(c.strokes, (std::vector<std::int32_t>{2}));
}

}  // namespace
}  // namespace virko::test
