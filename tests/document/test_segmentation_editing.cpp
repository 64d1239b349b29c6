// The box edits of manual segmentation as document operations: drawing the
// next box, moving the nearest edge of the last one, confirming it, and
// starting again.

#include <gtest/gtest.h>

#include "DocFixture.h"

namespace virko::test {
namespace {

class Editing : public DocFixture {
protected:
    // Opens a set whose first word is `w`.
    void OpenWord(const WordRecord& w) {
        Open(Write("Set00001.IDX", {w, Word("中")}));
        ASSERT_TRUE(doc->m_bFileSetOpen);
    }
    std::vector<int> Box(int k) const {
        const CWordSegArea& b = doc->Boxes().m_pSegAreas[k];
        return {b.left, b.top, b.right, b.bottom};
    }
    std::vector<int> Strokes(int k) const {
        const CWordSegArea& b = doc->Boxes().m_pSegAreas[k];
        return std::vector<int>(b.m_pStrokeList, b.m_pStrokeList + b.m_nStrokeCount);
    }
    int State(int k) const { return doc->Boxes().m_pCharState[k]; }
};

// Two characters; stroke 0 from (10, 10) to (20, 30), stroke 1 a dot at
// (60, 60), stroke 2 from (100, 10) to (130, 40).
WordRecord ThreeStrokes() {
    return MakeWord(Gbk("我们"), {{{10, 10}, {15, 20}, {20, 30}}, {{60, 60}}, {{100, 10}, {130, 40}}});
}

struct DrawCase {
    const char* name;
    int x1, y1, x2, y2;
    std::vector<int> box;
    std::vector<int> strokes;
};

class DrawingABox : public Editing, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawingABox, SnapsToTheStrokesItTouches) {
    const DrawCase& c = GetParam();
    OpenWord(ThreeStrokes());
    const int repaints = seen->Count(kBoxesChanged);
    ASSERT_EQ(doc->DrawNextBox(c.x1, c.y1, c.x2, c.y2), BoxDraw::Drawn);
    EXPECT_EQ(Box(0), c.box);
    EXPECT_EQ(Strokes(0), c.strokes);
    EXPECT_EQ(State(0), 1) << "a new box is confirmed at once";
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 1);
    EXPECT_EQ(seen->Count(kBoxesChanged), repaints + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, DrawingABox,
    ::testing::Values(
        // From (100, 100) to (50, 150): put in order, and no stroke there.
        DrawCase{"touchingNothing", 100, 100, 50, 150, {50, 100, 100, 150}, {}},
        // Over the end of stroke 0 only: the whole stroke, the box one past its largest x and y.
        DrawCase{"partOfAStroke", 18, 25, 40, 45, {10, 10, 21, 31}, {0}},
        // Touching the end of stroke 2 grows the box back to its start.
        DrawCase{"growsAroundAStroke", 125, 35, 140, 50, {100, 10, 131, 41}, {2}},
        DrawCase{"twoStrokes", 0, 0, 61, 61, {10, 10, 61, 61}, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editing, StrokesInsideTheFittedBoxJoinIt) {
    // A dot inside the box fitted around a long stroke.
    OpenWord(MakeWord(Gbk("我"), {{{10, 10}, {90, 90}}, {{50, 40}}}));
    ASSERT_EQ(doc->DrawNextBox(0, 0, 20, 20), BoxDraw::Drawn);
    EXPECT_EQ(Box(0), (std::vector<int>{10, 10, 91, 91}));
    EXPECT_EQ(Strokes(0), (std::vector<int>{0, 1}));
}

TEST_F(Editing, ARightClickReopensTheLastBoxUntilItIsConfirmed) {
    OpenWord(ThreeStrokes());
    ASSERT_EQ(doc->DrawNextBox(0, 0, 61, 61), BoxDraw::Drawn);  // (10, 10, 61, 61): strokes 0 and 1
    // Nearer to the top edge: it moves down past stroke 0's start, which keeps a point inside.
    ASSERT_TRUE(doc->MoveLastBoxEdge(40, 14));
    EXPECT_EQ(Box(0), (std::vector<int>{10, 14, 61, 61}));
    EXPECT_EQ(Strokes(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(State(0), 0);
    // Again, now past the whole stroke: it leaves the box.
    ASSERT_TRUE(doc->MoveLastBoxEdge(40, 33));
    EXPECT_EQ(Box(0), (std::vector<int>{10, 33, 61, 61}));
    EXPECT_EQ(Strokes(0), (std::vector<int>{1}));

    EXPECT_EQ(doc->DrawNextBox(100, 0, 140, 50), BoxDraw::PreviousOpen);
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 1);
    EXPECT_FALSE(doc->ConfirmLastBox(5, 5)) << "outside the box";
    ASSERT_TRUE(doc->ConfirmLastBox(30, 40));
    EXPECT_EQ(State(0), 1);
    EXPECT_FALSE(doc->ConfirmLastBox(30, 40)) << "a confirmed box is left alone";
    EXPECT_EQ(doc->DrawNextBox(100, 0, 140, 50), BoxDraw::Drawn);
}

TEST_F(Editing, AMovedEdgeTakesInTheStrokesItNowTouches) {
    OpenWord(ThreeStrokes());
    ASSERT_EQ(doc->DrawNextBox(18, 25, 40, 45), BoxDraw::Drawn);  // (10, 10, 21, 31): stroke 0
    ASSERT_TRUE(doc->MoveLastBoxEdge(70, 20));                     // right edge out to 70
    EXPECT_EQ(Box(0), (std::vector<int>{10, 10, 70, 31}));
    EXPECT_EQ(Strokes(0), (std::vector<int>{0})) << "the dot at (60, 60) is below the box";
    ASSERT_TRUE(doc->MoveLastBoxEdge(40, 65));  // bottom edge down to 65
    EXPECT_EQ(Strokes(0), (std::vector<int>{0, 1})) << "not fitted again: the edge stays where it was put";
    EXPECT_EQ(Box(0), (std::vector<int>{10, 10, 70, 65}));
}

TEST_F(Editing, NoBoxBeyondTheLastCharacter) {
    OpenWord(ThreeStrokes());
    ASSERT_EQ(doc->DrawNextBox(0, 0, 61, 61), BoxDraw::Drawn);
    ASSERT_EQ(doc->DrawNextBox(90, 0, 140, 50), BoxDraw::Drawn);
    const int repaints = seen->Count(kBoxesChanged);
    EXPECT_EQ(doc->DrawNextBox(0, 0, 200, 200), BoxDraw::AllDrawn);
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 2);
    EXPECT_EQ(seen->Count(kBoxesChanged), repaints) << "a refused box changes nothing";
    // The last box can still be adjusted.
    EXPECT_TRUE(doc->MoveLastBoxEdge(120, 12));
}

TEST_F(Editing, AMoveWithoutABoxDoesNothing) {
    OpenWord(ThreeStrokes());
    const int repaints = seen->Count(kBoxesChanged);
    EXPECT_FALSE(doc->MoveLastBoxEdge(10, 10));
    EXPECT_FALSE(doc->ConfirmLastBox(10, 10));
    EXPECT_EQ(seen->Count(kBoxesChanged), repaints);
}

struct RebuildCase {
    const char* name;
    std::string content;
    int decoded;  // boxes after a decode
    int rebuilt;  // boxes after a rebuild
};

class Rebuilding : public Editing, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(Rebuilding, OneBoxPerTwoContentBytes) {
    const RebuildCase& c = GetParam();
    OpenWord(MakeWord(c.content, {{{10, 10}, {20, 20}}}));
    EXPECT_EQ(doc->Boxes().m_nCharCount, c.decoded);
    if (c.decoded > 0) {
        ASSERT_EQ(doc->DrawNextBox(0, 0, 30, 30), BoxDraw::Drawn);
    }
    doc->RebuildBoxes();
    EXPECT_EQ(doc->Boxes().m_nCharCount, c.rebuilt);
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 0);
    for (int k = 0; k < c.rebuilt; ++k) {
        EXPECT_EQ(Strokes(k), std::vector<int>{});
        EXPECT_EQ(State(k), 0);
        EXPECT_EQ(doc->Boxes().m_pSegAreas[k].m_nCharIndex, k);
    }
    EXPECT_EQ(doc->DrawNextBox(0, 0, 30, 30), c.rebuilt > 0 ? BoxDraw::Drawn : BoxDraw::AllDrawn);
}

INSTANTIATE_TEST_SUITE_P(Contents, Rebuilding,
                         ::testing::Values(RebuildCase{"empty", "", 1, 0}, RebuildCase{"oneByte", "A", 1, 0},
                                           RebuildCase{"fiveBytes", "\xD6\xD0\xB9\xFA\x41", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editing, ABoxDrawnOverAStoredBoxKeepsItsStrokes) {
    const auto path = Write("Word.IDX", {ThreeStrokes()});
    WriteFile(dir / "Word.SGM", SgmWordBytes({{0, 10, 31, 10, 21, {0}}, {1, 10, 41, 100, 131, {2}}}));
    WriteFile(dir / "Word.SDX", SdxBytes(std::vector<std::int32_t>(8888, 0)));
    Open(path);
    ASSERT_TRUE(doc->GetCollection().SegLoaded());
    // A drag over the dot only: stroke 0, stored with box 0, stays, and the box is fitted around both.
    ASSERT_EQ(doc->DrawNextBox(55, 55, 65, 65), BoxDraw::Drawn);
    EXPECT_EQ(Strokes(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(Box(0), (std::vector<int>{10, 10, 61, 61}));
    EXPECT_EQ(Strokes(1), (std::vector<int>{2})) << "box 1 keeps what was stored";
}

TEST_F(Editing, StrokesThatAStoredBoxSharesGoToTheBoxDrawn) {
    // Stored as an older version could leave it: stroke 0 in both boxes.
    const auto path = Write("Word.IDX", {ThreeStrokes()});
    WriteFile(dir / "Word.SGM", SgmWordBytes({{0, 10, 31, 10, 21, {0}}, {1, 10, 41, 10, 131, {0, 2}}}));
    WriteFile(dir / "Word.SDX", SdxBytes(std::vector<std::int32_t>(8888, 0)));
    Open(path);
    ASSERT_TRUE(doc->GetCollection().SegLoaded());
    ASSERT_TRUE(doc->Boxes().FindStrokeInTwoBoxes());
    ASSERT_EQ(doc->DrawNextBox(55, 55, 65, 65), BoxDraw::Drawn);
    EXPECT_EQ(Strokes(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(Strokes(1), (std::vector<int>{2}));
    EXPECT_EQ(Box(1), (std::vector<int>{100, 10, 131, 41})) << "fitted to what it keeps";
    EXPECT_FALSE(doc->Boxes().FindStrokeInTwoBoxes());
}

TEST_F(Editing, AnyDrawnBoxCanBeSelectedAndEdited) {
    OpenWord(ThreeStrokes());
    ASSERT_EQ(doc->DrawNextBox(5, 5, 25, 35), BoxDraw::Drawn);
    ASSERT_EQ(doc->DrawNextBox(95, 5, 135, 45), BoxDraw::Drawn);
    EXPECT_EQ(doc->Boxes().EditedBox(), 1);
    EXPECT_FALSE(doc->SelectBox(2)) << "no such box drawn";
    EXPECT_FALSE(doc->SelectBox(-2));
    ASSERT_TRUE(doc->SelectBox(0));
    EXPECT_EQ(doc->Boxes().EditedBox(), 0);
    // The first box's right and bottom edges out past the dot: the dot joins it; box 1 is untouched.
    ASSERT_TRUE(doc->MoveBoxEdge(doc->Boxes().EditedBox(), 70, 20));
    ASSERT_TRUE(doc->MoveBoxEdge(doc->Boxes().EditedBox(), 40, 70));
    EXPECT_EQ(Box(0), (std::vector<int>{10, 10, 70, 70}));
    EXPECT_EQ(Strokes(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(Strokes(1), (std::vector<int>{2}));
    EXPECT_EQ(State(0), 0);
    EXPECT_EQ(State(1), 1);
    EXPECT_FALSE(doc->ConfirmBoxAt(110, 20)) << "box 1 waits for nothing";
    EXPECT_TRUE(doc->ConfirmBoxAt(15, 20));
    EXPECT_EQ(State(0), 1);
    EXPECT_FALSE(doc->MoveBoxEdge(2, 70, 20));
    EXPECT_FALSE(doc->MoveBoxEdge(-1, 70, 20));
    doc->RebuildBoxes();
    EXPECT_EQ(doc->Boxes().SelectedBox(), -1);
    EXPECT_EQ(doc->Boxes().EditedBox(), -1);
}

}  // namespace
}  // namespace virko::test
