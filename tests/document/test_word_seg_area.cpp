/*
 * Checks an area object, a box with a list of stroke indices, against small words built in memory.
 * A test hands a word to Init, which sizes the list, gives the box its edges with SetBox, then
 * calls the adding, removing, fitting or edge-moving methods and compares the outcome. The word is
 * passed again to each call that looks at points, because the list holds indices and not
 * coordinates. Results are read straight from the public fields, through Listed for the counted
 * places and Room for the whole list, so places behind the count are checked too. Later tests
 * cover missing words and lists, tied edges and counts far beyond the arrays.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "CollectionBuilder.h"
#include "document/CWordSegArea.h"

namespace virko {
namespace {

using StrokePoints = std::vector<Point16>;

// CurrentWord is ~190 KB: always on the heap.
std::unique_ptr<CurrentWord> NewWord(const std::vector<StrokePoints>& strokes) {
    // make_unique value-initialises the word, so the places behind the points filled in read as
    // (0, 0). The test with corrupt counts depends on that.
    auto w = std::make_unique<CurrentWord>();
    test::FillWord(*w, strokes);
    return w;
}

// Takes the edges as given, without putting them in order: several tests need a box whose left
// lies past its right.
CRect Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    CRect c;
    c.left = l;
    c.top = t;
    c.right = r;
    c.bottom = b;
    return c;
}

// Trusts m_nStrokeCount as the length, so it must not be used after a test has set that field
// beyond the room; Room goes by the capacity instead. Without a list both ends are null and the
// result is empty.
std::vector<std::int32_t> Listed(const CWordSegArea& a) {
    return std::vector<std::int32_t>(a.m_pStrokeList, a.m_pStrokeList + a.m_nStrokeCount);
}

// The whole list, unused places included.
std::vector<std::int32_t> Room(const CWordSegArea& a) {
    return std::vector<std::int32_t>(a.m_pStrokeList, a.m_pStrokeList + a.StrokeCapacity());
}

void ExpectRect(const CRect& r, std::int32_t l, std::int32_t t, std::int32_t rt, std::int32_t b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

// Against the box (10, 10, 50, 50): stroke 0 inside, stroke 1 with one point
// inside, stroke 2 outside, stroke 3 without points.
class WordSegAreaTest : public ::testing::Test {
protected:
    // The stroke without points counts for the room as well, so the list has four places and the
    // indices 0 to 3 are valid. SetBox may follow Init because Init leaves the edges alone.
    void SetUp() override {
        word = NewWord({
            {{12, 20}, {40, 33}},
            {{45, 45}, {70, 70}},
            {{80, 80}, {90, 85}},
            {},
        });
        ASSERT_TRUE(box.Init(word.get()));
        box.SetBox(Rect(10, 10, 50, 50));
    }

    std::unique_ptr<CurrentWord> word;
    CWordSegArea box;
};

TEST(WordSegArea, StartsEmptyWithoutAList) {
    const CWordSegArea a;
    ExpectRect(a, 0, 0, 0, 0);
    EXPECT_EQ(a.m_nCharIndex, -1);
    EXPECT_EQ(a.m_nStrokeCount, 0);
    EXPECT_EQ(a.m_pStrokeList, nullptr);
    EXPECT_EQ(a.m_wCharCode, 0);
}

struct PointCase {
    CRect box;
    std::int32_t x, y;
    bool inside;
};

class WordSegAreaPtInRect : public ::testing::TestWithParam<PointCase> {};

// A point is inside when left <= x < right and top <= y < bottom. With edges 10 and 50, x = 49 is
// inside and x = 50 is not; a box from 10 to 10 would need 10 <= x < 10, which nothing meets.
TEST_P(WordSegAreaPtInRect, RightAndBottomAreExclusive) {
    const PointCase& c = GetParam();
    EXPECT_EQ(PtInRect(c.box, c.x, c.y), c.inside) << "(" << c.x << ", " << c.y << ")";
}

// The points outside the well-ordered box break one of the four comparisons each, so a single
// wrong comparison shows up as its own failing case.
INSTANTIATE_TEST_SUITE_P(
    Points, WordSegAreaPtInRect,
    ::testing::Values(PointCase{Rect(10, 10, 50, 50), 50, 30, false}, PointCase{Rect(10, 10, 50, 50), 49, 49, true},
                      PointCase{Rect(10, 10, 50, 50), 10, 10, true}, PointCase{Rect(10, 10, 50, 50), 9, 30, false},
                      PointCase{Rect(10, 10, 50, 50), 30, 9, false}, PointCase{Rect(10, 10, 50, 50), 30, 50, false},
                      // Boxes out of order or without width hold nothing.
                      PointCase{Rect(50, 10, 10, 50), 30, 30, false}, PointCase{Rect(10, 50, 50, 10), 30, 30, false},
                      PointCase{Rect(10, 10, 10, 50), 10, 30, false}));

TEST(WordSegArea, InitMakesAnEmptyListWithRoomForTheWordsStrokes) {
    const auto word = NewWord({{{1, 1}}, {{2, 2}}, {{3, 3}}});
    CWordSegArea a;
    // The box and the index are both set before Init to tell them apart afterwards: the index goes
    // back to -1, while the edges 1, 2, 3, 4 stay.
    a.SetBox(Rect(1, 2, 3, 4));
    a.m_nCharIndex = 5;

    ASSERT_TRUE(a.Init(word.get()));
    EXPECT_EQ(a.StrokeCapacity(), 3);
    EXPECT_EQ(Room(a), (std::vector<std::int32_t>{-1, -1, -1}));
    EXPECT_EQ(a.m_nStrokeCount, 0);
    EXPECT_EQ(a.m_nCharIndex, -1);
    ExpectRect(a, 1, 2, 3, 4);
}

TEST(WordSegArea, InitForAnotherWordDropsTheOldList) {
    const auto big = NewWord({{{1, 1}}, {{2, 2}}, {{3, 3}}});
    const auto small = NewWord({{{1, 1}}});
    CWordSegArea a;
    ASSERT_TRUE(a.Init(big.get()));
    // Stroke 2 is valid in the word of three strokes and not in the word of one, so an old entry
    // or an old capacity left behind by the second Init would be noticed below.
    ASSERT_TRUE(a.AddStroke(2));

    ASSERT_TRUE(a.Init(small.get()));
    EXPECT_EQ(a.StrokeCapacity(), 1);
    EXPECT_EQ(a.m_nStrokeCount, 0);
    EXPECT_FALSE(a.HasStroke(2));
    EXPECT_FALSE(a.AddStroke(2));  // not a stroke of this word
    EXPECT_TRUE(a.AddStroke(0));
}

TEST(WordSegArea, InitWithoutWordFailsAndChangesNothing) {
    const auto word = NewWord({{{1, 1}}, {{2, 2}}});
    CWordSegArea a;
    ASSERT_TRUE(a.Init(word.get()));
    ASSERT_TRUE(a.AddStroke(1));
    a.m_nCharIndex = 3;

    // The null word has to be refused before the list is dropped or the index reset; a caller
    // whose Init fails can go on with the former list.
    EXPECT_FALSE(a.Init(nullptr));
    EXPECT_EQ(Listed(a), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(a.m_nCharIndex, 3);
}

TEST(WordSegArea, WordWithoutStrokesGivesRoomForNone) {
    const auto word = NewWord({});
    CWordSegArea a;
    ASSERT_TRUE(a.Init(word.get()));
    EXPECT_EQ(a.StrokeCapacity(), 0);
    EXPECT_FALSE(a.AddStroke(0));
    // 0 says that the search ran and found nothing. The failure value is -1, which is kept for a
    // missing word or a missing list, so callers must not treat the two alike.
    EXPECT_EQ(a.AddTouchingStrokes(word.get()), 0);
    EXPECT_FALSE(a.FitToStrokes(word.get()));
}

TEST(WordSegArea, SetBoxTakesTheEdgesAsTheyAre) {
    CWordSegArea a;
    EXPECT_TRUE(a.SetBox(Rect(50, 60, 10, 20)));
    ExpectRect(a, 50, 60, 10, 20);
}

TEST_F(WordSegAreaTest, AddStrokeAppendsDistinctStrokesOfTheWord) {
    EXPECT_TRUE(box.AddStroke(2));
    EXPECT_TRUE(box.AddStroke(0));
    EXPECT_FALSE(box.AddStroke(2));  // listed already
    // New strokes go behind the earlier ones in the order of the calls, not by index, and the
    // refused repeat takes up no place.
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{2, 0, -1, -1}));
    EXPECT_EQ(box.m_nStrokeCount, 2);

    EXPECT_TRUE(box.HasStroke(0));
    EXPECT_FALSE(box.HasStroke(1));
    EXPECT_EQ(box.FindStroke(2), 0);
    EXPECT_EQ(box.FindStroke(0), 1);
    EXPECT_EQ(box.FindStroke(1), -1);
    EXPECT_EQ(box.FindStroke(-1), -1);  // the unused places hold -1, but -1 is no stroke
}

TEST_F(WordSegAreaTest, AddStrokeRefusesIndicesOutsideTheRoom) {
    // 4 is the first index past the room of this word. The two extreme values catch a range check
    // that does arithmetic on the index before comparing it.
    for (std::int32_t s : {-1, 4, 200, INT_MAX, INT_MIN}) EXPECT_FALSE(box.AddStroke(s)) << s;
    EXPECT_EQ(box.m_nStrokeCount, 0);
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{-1, -1, -1, -1}));

    // The refusals used no place, so the four strokes still fit. As entries are distinct and lie
    // in 0 to 3, valid calls cannot overflow the list.
    for (std::int32_t s = 0; s < 4; ++s) EXPECT_TRUE(box.AddStroke(s));
    EXPECT_EQ(Listed(box), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST(WordSegArea, WithoutAListEveryOperationGivesItsFailureValue) {
    const auto word = NewWord({{{12, 20}}});
    CWordSegArea a;
    a.SetBox(Rect(10, 10, 50, 50));

    EXPECT_FALSE(a.HasStroke(0));
    EXPECT_EQ(a.FindStroke(0), -1);
    EXPECT_FALSE(a.AddStroke(0));
    EXPECT_EQ(a.AddTouchingStrokes(word.get()), -1);
    EXPECT_FALSE(a.AddEnclosedStrokes(word.get()));
    EXPECT_EQ(a.RemoveStrokesOutside(word.get()), -1);
    EXPECT_FALSE(a.FitToStrokes(word.get()));
    // Zero strokes would be accepted by an area that has a list, as the case "None" shows; here
    // the missing list alone makes the call fail.
    EXPECT_FALSE(a.SetStrokes(nullptr, 0));
    // Having nothing to sort counts as success, unlike the calls above that need a place to work
    // on.
    EXPECT_TRUE(a.SortStrokes());
    EXPECT_EQ(a.m_pStrokeList, nullptr);
    EXPECT_EQ(a.m_nStrokeCount, 0);
    ExpectRect(a, 10, 10, 50, 50);
}

TEST_F(WordSegAreaTest, WithoutWordEveryOperationGivesItsFailureValue) {
    // With a stroke listed, FitToStrokes has to fail for want of a word and not because the list
    // is empty.
    ASSERT_TRUE(box.AddStroke(2));
    EXPECT_EQ(box.AddTouchingStrokes(nullptr), -1);
    EXPECT_FALSE(box.AddEnclosedStrokes(nullptr));
    EXPECT_EQ(box.RemoveStrokesOutside(nullptr), -1);
    EXPECT_FALSE(box.FitToStrokes(nullptr));
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{2, -1, -1, -1}));
    ExpectRect(box, 10, 10, 50, 50);
}

TEST_F(WordSegAreaTest, AddTouchingStrokesTakesStrokesWithAPointInside) {
    EXPECT_EQ(box.AddTouchingStrokes(word.get()), 2);
    EXPECT_EQ(Listed(box), (std::vector<std::int32_t>{0, 1}));
    // A second pass finds nothing new; the stroke without points never touches.
    EXPECT_EQ(box.AddTouchingStrokes(word.get()), 0);
    EXPECT_EQ(box.m_nStrokeCount, 2);
}

TEST_F(WordSegAreaTest, AddTouchingStrokesKeepsWhatIsListed) {
    ASSERT_TRUE(box.AddStroke(2));
    // The result counts the strokes added by this call, not the length of the list. Stroke 2 lies
    // outside the box and still stays: adding never takes a stroke away.
    EXPECT_EQ(box.AddTouchingStrokes(word.get()), 2);
    EXPECT_EQ(Listed(box), (std::vector<std::int32_t>{2, 0, 1}));
}

// A stroke is taken when none of its points lies outside, which also holds for a stroke with no
// points. The result is true on the second call too, so it doesn't tell whether anything was
// added.
TEST_F(WordSegAreaTest, AddEnclosedStrokesTakesWhollyInsideStrokesAndStrokesWithoutPoints) {
    EXPECT_TRUE(box.AddEnclosedStrokes(word.get()));
    EXPECT_EQ(Listed(box), (std::vector<std::int32_t>{0, 3}));
    EXPECT_TRUE(box.AddEnclosedStrokes(word.get()));
    EXPECT_EQ(box.m_nStrokeCount, 2);
}

TEST_F(WordSegAreaTest, RemoveStrokesOutsideClosesUpTheList) {
    // This order puts the strokes that go, 2 and 3, at places 0 and 2, so both survivors have to
    // move forward: 0 from place 1 to 0, and 1 from place 3 to 1. The vacated places must go back
    // to -1.
    for (std::int32_t s : {2, 0, 3, 1}) ASSERT_TRUE(box.AddStroke(s));

    EXPECT_EQ(box.RemoveStrokesOutside(word.get()), 2);
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{0, 1, -1, -1}));
    EXPECT_EQ(box.m_nStrokeCount, 2);
    EXPECT_EQ(box.RemoveStrokesOutside(word.get()), 0);
}

TEST_F(WordSegAreaTest, RemoveStrokeClosesUpTheListInOrder) {
    for (std::int32_t s : {2, 0, 3, 1}) ASSERT_TRUE(box.AddStroke(s));
    // Stroke 0 sits at place 1, so 3 and 1 each move one place forward and the last place becomes
    // -1. The others keep their order.
    EXPECT_TRUE(box.RemoveStroke(0));
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{2, 3, 1, -1}));
    EXPECT_FALSE(box.RemoveStroke(0));  // no longer listed: nothing changes
    EXPECT_TRUE(box.RemoveStroke(1));   // the last one
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{2, 3, -1, -1}));
    EXPECT_EQ(box.m_nStrokeCount, 2);
    box.m_nStrokeCount = 99;  // a count past the room is never followed
    EXPECT_TRUE(box.RemoveStroke(3));
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{2, -1, -1, -1}));
    EXPECT_FALSE(CWordSegArea().RemoveStroke(0));  // no list
}

TEST_F(WordSegAreaTest, StrokeWithoutPointsIsEnclosedButNeverTouches) {
    box.SetBox(Rect(0, 0, 5, 5));  // holds no point of any stroke
    EXPECT_EQ(box.AddTouchingStrokes(word.get()), 0);
    EXPECT_TRUE(box.AddEnclosedStrokes(word.get()));
    EXPECT_EQ(Listed(box), (std::vector<std::int32_t>{3}));
    // Removal asks for a point inside, a stricter question than the one AddEnclosedStrokes asks. A
    // stroke without points that was just added as enclosed is therefore taken out again.
    EXPECT_EQ(box.RemoveStrokesOutside(word.get()), 1);
    EXPECT_EQ(box.m_nStrokeCount, 0);
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{-1, -1, -1, -1}));
}

TEST_F(WordSegAreaTest, EdgeMovedOutAndBackListsTheStrokeOnceAgain) {
    ASSERT_EQ(box.AddTouchingStrokes(word.get()), 2);  // strokes 0 and 1
    const std::int32_t before = box.m_nStrokeCount;

    // The right edge is 9 away, top and bottom 20, left 31, so right moves to 41. Stroke 0 stays
    // because its point at x = 40 is still below the exclusive edge.
    box.MoveNearestEdge(41, 30);  // right edge in: (45, 45) of stroke 1 falls out
    ExpectRect(box, 10, 10, 41, 50);
    EXPECT_EQ(box.RemoveStrokesOutside(word.get()), 1);
    EXPECT_EQ(Listed(box), (std::vector<std::int32_t>{0}));

    box.MoveNearestEdge(50, 30);  // and back out
    ExpectRect(box, 10, 10, 50, 50);
    EXPECT_EQ(box.AddTouchingStrokes(word.get()), 1);
    EXPECT_EQ(box.m_nStrokeCount, before);
    EXPECT_EQ(Listed(box), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(WordSegAreaTest, FitToStrokesBoundsTheListedPointsOnly) {
    ASSERT_TRUE(box.AddStroke(0));
    EXPECT_TRUE(box.FitToStrokes(word.get()));
    // The points are (12, 20) and (40, 33). Right and bottom go one past the greatest coordinates,
    // to 41 and 34, or the exclusive edges would leave the outermost point out of its own box.
    ExpectRect(box, 12, 20, 41, 34);
    EXPECT_TRUE(PtInRect(box, 40, 33));

    ASSERT_TRUE(box.AddStroke(2));
    ASSERT_TRUE(box.AddStroke(3));  // no points: no effect on the bounds
    EXPECT_TRUE(box.FitToStrokes(word.get()));
    ExpectRect(box, 12, 20, 91, 86);
}

TEST_F(WordSegAreaTest, FitToStrokesWithoutListedStrokeFails) {
    EXPECT_FALSE(box.FitToStrokes(word.get()));
    ExpectRect(box, 10, 10, 50, 50);
}

TEST_F(WordSegAreaTest, FitToStrokesOverStrokesWithoutPointsLeavesABoxThatHoldsNothing) {
    ASSERT_TRUE(box.AddStroke(3));
    // Success means that a stroke was listed, not that the box is usable. Here left is far past
    // right, so PtInRect can accept no point, and a caller must not take true as a promise of a
    // box with area.
    EXPECT_TRUE(box.FitToStrokes(word.get()));
    ExpectRect(box, 9999999, 9999999, 1, 1);
    EXPECT_EQ(box.AddTouchingStrokes(word.get()), 0);
}

struct EdgeCase {
    const char* name;
    CRect before;
    std::int32_t x, y;
    CRect after;
};

class WordSegAreaMoveEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(WordSegAreaMoveEdge, MovesTheNearestEdgeOntoThePoint) {
    const EdgeCase& c = GetParam();
    CWordSegArea a;
    a.SetBox(c.before);
    EXPECT_TRUE(a.MoveNearestEdge(c.x, c.y));
    ExpectRect(a, c.after.left, c.after.top, c.after.right, c.after.bottom);
}

// Its centre is (30, 30), 20 away from each of the four edges, which makes ties easy to set up.
const CRect kBox = Rect(10, 10, 50, 50);

// Ties go to left before the others, to right before bottom and to top before bottom. At (20, 20)
// left and top are both 10 away and left moves. In the extreme case the distance from 0 to INT_MIN
// is 2147483648, one more than to INT_MAX and too much for 32 bits, so right is nearer and the
// distances need a wider type.
INSTANTIATE_TEST_SUITE_P(
    Points, WordSegAreaMoveEdge,
    ::testing::Values(
        EdgeCase{"AboveMovesTop", kBox, 30, 5, Rect(10, 5, 50, 50)},
        EdgeCase{"BelowMovesBottom", kBox, 30, 55, Rect(10, 10, 50, 55)},
        EdgeCase{"LeftMovesLeft", kBox, 5, 30, Rect(5, 10, 50, 50)},
        EdgeCase{"RightMovesRight", kBox, 60, 30, Rect(10, 10, 60, 50)},
        EdgeCase{"CentreTieGoesToLeft", kBox, 30, 30, Rect(30, 10, 50, 50)},
        EdgeCase{"InsideNearTop", kBox, 30, 12, Rect(10, 12, 50, 50)},
        EdgeCase{"InsideNearRight", kBox, 48, 30, Rect(10, 10, 48, 50)},
        EdgeCase{"InsideNearBottom", kBox, 30, 47, Rect(10, 10, 50, 47)},
        EdgeCase{"TieLeftTopGoesToLeft", kBox, 20, 20, Rect(20, 10, 50, 50)},
        EdgeCase{"TieRightBottomGoesToRight", kBox, 40, 40, Rect(10, 10, 40, 50)},
        EdgeCase{"TieTopBottomGoesToTop", Rect(10, 10, 90, 50), 50, 30, Rect(10, 30, 90, 50)},
        // Neither extent holds the point: left moves, past right.
        EdgeCase{"DiagonalMovesLeft", kBox, 60, 60, Rect(60, 10, 50, 50)},
        EdgeCase{"OnTheTopEdgeMovesTop", kBox, 30, 10, Rect(10, 10, 50, 50)},
        EdgeCase{"ExtremeEdges", Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0, 0,
                 Rect(INT_MIN, INT_MIN, 0, INT_MAX)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordSegArea, DiagonalMoveLeavesABoxWithNoPointInside) {
    CWordSegArea a;
    a.SetBox(kBox);
    a.MoveNearestEdge(60, 60);
    // ASSERT stops at the first point found inside; EXPECT could report up to 4900 of them.
    for (std::int32_t x = 0; x < 70; ++x)
        for (std::int32_t y = 0; y < 70; ++y) ASSERT_FALSE(PtInRect(a, x, y)) << x << "," << y;
}

TEST_F(WordSegAreaTest, SortStrokesOrdersTheListedStrokes) {
    for (std::int32_t s : {3, 0, 2}) ASSERT_TRUE(box.AddStroke(s));
    EXPECT_TRUE(box.SortStrokes());
    // Sorting has to stop at the count: taken over the whole room, the unused -1 would come to the
    // front.
    EXPECT_EQ(Room(box), (std::vector<std::int32_t>{0, 2, 3, -1}));
}

struct SetStrokesCase {
    const char* name;
    std::vector<std::int32_t> strokes;
    // -1 cannot serve as the mark because it is itself a count under test.
    std::int32_t count;  // -2: the size of `strokes`
    bool ok;
};

class WordSegAreaSetStrokes : public WordSegAreaTest, public ::testing::WithParamInterface<SetStrokesCase> {};

TEST_P(WordSegAreaSetStrokes, ReplacesTheListOnlyWhenItFitsTheRoom) {
    const SetStrokesCase& c = GetParam();
    // Stroke 1 is listed beforehand so that a refused call can be seen to leave the old list in
    // place.
    ASSERT_TRUE(box.AddStroke(1));
    const std::int32_t count = c.count == -2 ? static_cast<std::int32_t>(c.strokes.size()) : c.count;

    EXPECT_EQ(box.SetStrokes(c.strokes.data(), count), c.ok);
    if (c.ok) {
        std::vector<std::int32_t> room = c.strokes;
        room.resize(4, -1);
        EXPECT_EQ(Room(box), room);
        EXPECT_EQ(box.m_nStrokeCount, count);
    } else {
        EXPECT_EQ(Room(box), (std::vector<std::int32_t>{1, -1, -1, -1}));
        EXPECT_EQ(box.m_nStrokeCount, 1);
    }
}

// "NegativeIndex" begins with a valid stroke, so checking and copying in one pass would already
// have overwritten the list. "Repeated" has three entries for four places and is refused for the
// second 2 alone.
INSTANTIATE_TEST_SUITE_P(
    Lists, WordSegAreaSetStrokes,
    ::testing::Values(SetStrokesCase{"Some", {3, 0}, -2, true}, SetStrokesCase{"Full", {0, 1, 2, 3}, -2, true},
                      SetStrokesCase{"None", {}, -2, true}, SetStrokesCase{"NegativeCount", {0}, -1, false},
                      SetStrokesCase{"MoreThanTheRoom", {0, 1, 2, 3, 0}, -2, false},
                      SetStrokesCase{"NegativeIndex", {0, -1}, -2, false},
                      SetStrokesCase{"IndexPastTheRoom", {4}, -2, false},
                      SetStrokesCase{"Repeated", {2, 0, 2}, -2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordSegArea, CorruptCountsNeverReachPastTheArrays) {
    // Counts as a damaged file might leave them; under the sanitizers any
    // read past a stroke, a point array or the list fails here.
    auto word = NewWord({{{20, 20}}});
    word->strokeCount = 60000;
    // This covers the strokes beyond the one filled in as well; each then claims points far past
    // its array.
    for (auto& s : word->strokes) s.pointCount = 60000;

    CWordSegArea a;
    a.SetBox(Rect(0, 0, 100, 100));
    ASSERT_TRUE(a.Init(word.get()));
    EXPECT_EQ(a.StrokeCapacity(), kMaxStrokes);
    EXPECT_EQ(a.AddTouchingStrokes(word.get()), kMaxStrokes);  // every stroke holds (0, 0) points
    EXPECT_TRUE(a.AddEnclosedStrokes(word.get()));
    EXPECT_TRUE(a.FitToStrokes(word.get()));
    // The first stroke gives the greatest coordinate, 20, and so the edges at 21. The zeroed
    // places give the smallest, 0.
    ExpectRect(a, 0, 0, 21, 21);

    a.m_nStrokeCount = 100000;  // a public field: loops must keep to the room
    EXPECT_FALSE(a.HasStroke(-7));
    EXPECT_FALSE(a.AddStroke(0));
    EXPECT_TRUE(a.SortStrokes());
    // Neither (0, 0) nor (20, 20) lies in this box, so the whole list goes. The result must be the
    // number of places, not the 100000 in the count.
    a.SetBox(Rect(-10, -10, -5, -5));
    EXPECT_EQ(a.RemoveStrokesOutside(word.get()), kMaxStrokes);
    EXPECT_EQ(a.m_nStrokeCount, 0);
}

}  // namespace
}  // namespace virko
