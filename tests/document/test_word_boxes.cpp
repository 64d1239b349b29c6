// The box editor on its own, without a document or a window: what it tells
// its listener of each edit, the proposal's confidence, the boxes as a value
// and back, the checks before recording, and the block it is recorded as.
// How a box snaps to the strokes is in test_segmentation_editing.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "CollectionBuilder.h"
#include "document/CWordBoxes.h"

namespace virko::test {
namespace {

// Two characters; stroke 0 from (10, 10) to (20, 30), stroke 1 a dot at
// (60, 60), stroke 2 from (100, 10) to (130, 40).
std::unique_ptr<CurrentWord> ThreeStrokes() {
    auto w = std::make_unique<CurrentWord>();
    // A box's right and bottom lie one past the outermost ink, so strokes 0 and 1 fit (10, 10, 61,
    // 61) and stroke 2 fits (100, 10, 131, 41), the numbers many tests below expect.
    FillWord(*w, {{{10, 10}, {15, 20}, {20, 30}}, {{60, 60}}, {{100, 10}, {130, 40}}});
    SetContent(*w, "我们");
    return w;
}

// CRect is left, top, right, bottom, while the record holds top, bottom, left, right. So {100, 10,
// 131, 41} becomes top 10, bottom 41, left 100, right 131.
SgmCharacter Char(std::int32_t index, CRect r, std::vector<std::int32_t> strokes) {
    return {index, r.top, r.bottom, r.left, r.right, std::move(strokes)};
}

SgmWord Block(std::vector<SgmCharacter> characters) { return {std::move(characters)}; }

// The record of the word as a complete set would hold it.
SgmWord Recorded() { return Block({Char(0, {10, 10, 61, 61}, {1, 0}), Char(1, {100, 10, 131, 41}, {2})}); }

// The fixture is itself the listener: what the boxes tell it collects in edits and notes, which a
// test can clear after its preparation to count only what follows. wantsEdits is its answer to
// WantsEdits().
class WordBoxes : public ::testing::Test, public CWordBoxes::Listener {
protected:
    void SetUp() override {
        boxes.SetListener(this);
        boxes.BuildSegAreas(CharCountOf(*word));
    }

    void BoxesEdited(BoxEdit what, BoxSnapshot before, BoxSnapshot after) override {
        edits.push_back({what, std::move(before), std::move(after)});
    }
    void EditNote(const std::string& text) override { notes.push_back(text); }
    bool WantsEdits() const override { return wantsEdits; }

    // Gives the strokes in the order the box holds them, which need not be sorted, so a test can
    // see where a moved stroke was put. UsedStrokes() bounds the copy, as a snapshot may bring in
    // a count larger than the room.
    std::vector<std::int32_t> Strokes(int k) const {
        const CWordSegArea& b = boxes.m_pSegAreas[k];
        return std::vector<std::int32_t>(b.m_pStrokeList, b.m_pStrokeList + b.UsedStrokes());
    }

    struct Edit {
        BoxEdit what;
        BoxSnapshot before, after;
    };
    std::unique_ptr<CurrentWord> word = ThreeStrokes();
    // Declared after word, since members are initialised in this order and this one is built from
    // *word; it is also destroyed first.
    CWordBoxes boxes{*word};
    std::vector<Edit> edits;
    std::vector<std::string> notes;
    bool wantsEdits = true;
};

// ---- what the listener hears ----

using Step = std::function<bool(CWordBoxes&)>;

bool Draw(CWordBoxes& b, int x1, int y1, int x2, int y2) { return b.DrawNextBox(x1, y1, x2, y2) == BoxDraw::Drawn; }
bool DrawFirst(CWordBoxes& b) { return Draw(b, 0, 0, 61, 61); }  // (10, 10, 61, 61): strokes 0 and 1
bool DrawBoth(CWordBoxes& b) { return DrawFirst(b) && Draw(b, 90, 0, 140, 50); }  // then (100, 10, 131, 41): stroke 2
// The point lies 4 below the top edge at 10. Moving the edge leaves the box open until it is
// confirmed.
bool OpenFirst(CWordBoxes& b) { return DrawFirst(b) && b.MoveLastBoxEdge(40, 14); }
bool Loaded(CWordBoxes& b) { return b.FromStored(Recorded()); }

struct EditCase {
    const char* name;
    Step prepare;
    Step edit;
    BoxEdit what;
};

class EditTold : public WordBoxes, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTold, OnceWithTheBoxesBeforeAndAfterAndTheSameWithoutAListener) {
    const EditCase& c = GetParam();
    ASSERT_TRUE(c.prepare(boxes));
    // Draws made in the preparation were told too and would spoil the count of one.
    edits.clear();
    const BoxSnapshot before = boxes.Snapshot();
    ASSERT_TRUE(c.edit(boxes));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].what, c.what);
    EXPECT_EQ(edits[0].before, before);
    EXPECT_EQ(edits[0].after, boxes.Snapshot());
    // Guards against a case whose edit changes nothing, for which the two comparisons above would
    // prove little.
    EXPECT_FALSE(edits[0].after == before);

    // A listener that wants no edits is told none, and the edit is the same.
    auto other = ThreeStrokes();
    CWordBoxes unheard(*other);
    // Set before the second preparation, so that this run adds nothing to edits, whose size must
    // still be 1.
    wantsEdits = false;
    unheard.SetListener(this);
    unheard.BuildSegAreas(2);
    ASSERT_TRUE(c.prepare(unheard));
    ASSERT_TRUE(c.edit(unheard));
    EXPECT_EQ(edits.size(), 1u);
    EXPECT_EQ(unheard.Snapshot(), boxes.Snapshot());
}

// confirmSelected has box 0 selected and open while box 1, the last one, is already confirmed.
// takeUp starts from loaded boxes, as a drawn box makes it refuse. propose gives one group of
// strokes per character: 0 and 1 to box 0, 2 to box 1.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditTold,
    ::testing::Values(
        EditCase{"draw", [](CWordBoxes&) { return true; }, DrawFirst, BoxEdit::Draw},
        EditCase{"moveEdge", DrawFirst, [](CWordBoxes& b) { return b.MoveLastBoxEdge(40, 14); }, BoxEdit::MoveEdge},
        EditCase{"moveAnyBox", DrawBoth, [](CWordBoxes& b) { return b.MoveBoxEdge(0, 70, 20); }, BoxEdit::MoveEdge},
        EditCase{"confirm", OpenFirst, [](CWordBoxes& b) { return b.ConfirmLastBox(30, 40); }, BoxEdit::Confirm},
        EditCase{"confirmSelected",
                 [](CWordBoxes& b) { return DrawBoth(b) && b.SelectBox(0) && b.MoveBoxEdge(0, 40, 14); },
                 [](CWordBoxes& b) { return b.ConfirmBoxAt(30, 40); }, BoxEdit::Confirm},
        EditCase{"rebuild", DrawFirst, [](CWordBoxes& b) { b.RebuildBoxes(); return true; }, BoxEdit::Rebuild},
        EditCase{"propose", [](CWordBoxes&) { return true; },
                 [](CWordBoxes& b) { return b.ApplyProposedBoxes({{0, 1}, {2}}); }, BoxEdit::Propose},
        EditCase{"takeUp", Loaded, [](CWordBoxes& b) { return b.TakeUpBoxes(); }, BoxEdit::TakeUp},
        EditCase{"moveStroke", DrawBoth, [](CWordBoxes& b) { return b.MoveStroke(1, 1); }, BoxEdit::MoveStroke}),
    [](const auto& info) { return std::string(info.param.name); });

// Operations that are refused, or leave the boxes as they were: nothing told, nothing changed.
struct NoEditCase {
    const char* name;
    Step prepare;
    Step attempt;  // what it returns: whether the operation was made
    // false for a refusal, true for an operation that is accepted but changes nothing, such as
    // moving an edge to where it already is.
    bool made;
};

class NothingTold : public WordBoxes, public ::testing::WithParamInterface<NoEditCase> {};

TEST_P(NothingTold, AndTheBoxesStayAsTheyWere) {
    const NoEditCase& c = GetParam();
    ASSERT_TRUE(c.prepare(boxes));
    edits.clear();
    notes.clear();
    const BoxSnapshot before = boxes.Snapshot();
    // Compared apart from the snapshot, so that a refused SelectBox is seen to leave the selection
    // alone.
    const std::int32_t selected = boxes.SelectedBox();
    EXPECT_EQ(c.attempt(boxes), c.made);
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(boxes.Snapshot(), before);
    EXPECT_EQ(boxes.SelectedBox(), selected);
}

// For cases that start from freshly built boxes; it returns true because the tests assert on the
// preparation.
const Step kNothing = [](CWordBoxes&) { return true; };

// The two draws compare with the refusal they expect, so false means refused for that very reason;
// another refusal would give true and fail. Strokes run from 0 to 2 and boxes from 0 to 1, so
// stroke 3 and stroke -1 lie just outside, as does box 1 after a single draw. Selecting -1 clears
// the selection, so -2 is the first value refused.
INSTANTIATE_TEST_SUITE_P(
    Attempts, NothingTold,
    ::testing::Values(
        NoEditCase{"drawWhileThePreviousIsOpen", OpenFirst,
                   [](CWordBoxes& b) { return b.DrawNextBox(90, 0, 140, 50) != BoxDraw::PreviousOpen; }, false},
        NoEditCase{"drawPastTheLastCharacter", DrawBoth,
                   [](CWordBoxes& b) { return b.DrawNextBox(0, 0, 200, 200) != BoxDraw::AllDrawn; }, false},
        NoEditCase{"moveWithoutABox", kNothing, [](CWordBoxes& b) { return b.MoveLastBoxEdge(10, 10); }, false},
        NoEditCase{"moveABoxNotDrawn", DrawFirst, [](CWordBoxes& b) { return b.MoveBoxEdge(1, 10, 10); }, false},
        NoEditCase{"moveAnEdgeWhereItIs", OpenFirst, [](CWordBoxes& b) { return b.MoveLastBoxEdge(40, 14); }, true},
        NoEditCase{"confirmOutside", OpenFirst, [](CWordBoxes& b) { return b.ConfirmLastBox(5, 5); }, false},
        NoEditCase{"confirmAConfirmedBox", DrawFirst, [](CWordBoxes& b) { return b.ConfirmBoxAt(30, 40); }, false},
        NoEditCase{"rebuildBoxesJustBuilt", kNothing, [](CWordBoxes& b) { b.RebuildBoxes(); return true; }, true},
        NoEditCase{"takeUpWithABoxDrawn", DrawFirst, [](CWordBoxes& b) { return b.TakeUpBoxes(); }, false},
        NoEditCase{"proposeTooFewGroups", kNothing, [](CWordBoxes& b) { return b.ApplyProposedBoxes({{0, 1, 2}}); }, false},
        NoEditCase{"proposeAnEmptyGroup", kNothing, [](CWordBoxes& b) { return b.ApplyProposedBoxes({{0, 1, 2}, {}}); }, false},
        NoEditCase{"proposeAStrokeNotOfTheWord", kNothing, [](CWordBoxes& b) { return b.ApplyProposedBoxes({{0}, {3}}); }, false},
        NoEditCase{"proposeANegativeStroke", kNothing, [](CWordBoxes& b) { return b.ApplyProposedBoxes({{0}, {-1}}); }, false},
        NoEditCase{"proposeAStrokeTwice", kNothing, [](CWordBoxes& b) { return b.ApplyProposedBoxes({{0, 1}, {1}}); }, false},
        NoEditCase{"moveAStrokeIntoItsOwnBox", DrawBoth, [](CWordBoxes& b) { return b.MoveStroke(2, 1); }, false},
        NoEditCase{"moveAStrokeIntoABoxNotDrawn", DrawFirst, [](CWordBoxes& b) { return b.MoveStroke(1, 1); }, false},
        NoEditCase{"moveAStrokeNotOfTheWord", DrawBoth, [](CWordBoxes& b) { return b.MoveStroke(3, 1); }, false},
        NoEditCase{"moveANegativeStroke", DrawBoth, [](CWordBoxes& b) { return b.MoveStroke(-1, 1); }, false},
                NoEditCase{"selectABoxNotDrawn", DrawFirst, [](CWordBoxes& b) { return b.SelectBox(1); }, false},
        NoEditCase{"selectBelowNone", DrawFirst, [](CWordBoxes& b) { return b.SelectBox(-2); }, false},
        NoEditCase{"snapshotPutBack", DrawBoth, [](CWordBoxes& b) { b.Restore(b.Snapshot()); return true; }, true},
        NoEditCase{"blockMade", Loaded, [](CWordBoxes& b) { return !b.ToBlock().characters.empty(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WordBoxes, AMovedStrokeLeavesItsBoxAndBothFitTheirStrokes) {
    ASSERT_TRUE(DrawBoth(boxes));  // box 0: strokes 0 and 1, box 1: stroke 2
    // The arguments are the stroke and then the box that receives it. The stroke goes to the end
    // of that box's list, hence {2, 1}.
    ASSERT_TRUE(boxes.MoveStroke(1, 1));
    EXPECT_EQ(Strokes(0), std::vector<std::int32_t>{0});
    EXPECT_EQ(Strokes(1), (std::vector<std::int32_t>{2, 1}));
    const CWordSegArea& first = boxes.m_pSegAreas[0];
    // Stroke 0 alone ends at (20, 30), so this box shrinks to right 21 and bottom 31. The other
    // stretches left to 60 and down to 61 for the dot.
    EXPECT_EQ((std::vector<int>{first.left, first.top, first.right, first.bottom}), (std::vector<int>{10, 10, 21, 31}));
    const CWordSegArea& second = boxes.m_pSegAreas[1];
    EXPECT_EQ((std::vector<int>{second.left, second.top, second.right, second.bottom}),
              (std::vector<int>{60, 10, 131, 61}));
    EXPECT_FALSE(boxes.FindStrokeInTwoBoxes());
    EXPECT_FALSE(boxes.RecordingRefusal());
    // And back, in one step each.
    ASSERT_TRUE(boxes.MoveStroke(1, 0));
    EXPECT_EQ(Strokes(0), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(Strokes(1), std::vector<std::int32_t>{2});
    EXPECT_EQ(edits.size(), 4u);  // two boxes drawn, two strokes moved
}

// Distance is measured to the line between a stroke's points, not just to the points: (115, 25)
// lies on stroke 2 but about 21 from either end. (64, 64) is about 5.7 from the dot, so a reach of
// 3 misses it.
TEST_F(WordBoxes, AClickPicksTheStrokeNearestItsInk) {
    struct Case {
        int x, y, reach, stroke;
    } cases[] = {
        {15, 20, 8, 0},   // on stroke 0
        {18, 20, 8, 0},   // beside it
        {62, 58, 8, 1},   // the dot
        {115, 25, 8, 2},  // along stroke 2 between its points
        {40, 40, 8, -1},  // far from all
        {64, 64, 3, -1},  // nearer than 8, not than 3
    };
    for (const Case& c : cases) EXPECT_EQ(boxes.StrokeAt(c.x, c.y, c.reach), c.stroke) << c.x << ", " << c.y;
}

TEST_F(WordBoxes, StrokesTakenFromOtherBoxesOrLeftInNoneAreNoted) {
    ASSERT_TRUE(DrawFirst(boxes));
    EXPECT_TRUE(notes.empty()) << "nothing moved";
    // Box 1 over everything: strokes 0 and 1 (counted from 1: 1 and 2) are taken from box 0.
    ASSERT_EQ(boxes.DrawNextBox(0, 0, 140, 70), BoxDraw::Drawn);
    // The emptied box keeps its place, so the new one is still box 1.
    EXPECT_EQ(Strokes(0), (std::vector<std::int32_t>{}));
    EXPECT_EQ(Strokes(1), (std::vector<std::int32_t>{0, 1, 2}));
    ASSERT_EQ(notes.size(), 1u);
    // The arguments are pairs of stroke and former box, then the receiving box, then the strokes
    // left in no box, all counted from 1. Strokes 0 and 1 going from box 0 to box 1 give {1, 1},
    // {2, 1} and 2.
    EXPECT_EQ(notes[0], text::StrokesMovedStatus({{1, 1}, {2, 1}}, 2, {}));
    // Box 1's bottom edge up above the dot: the dot is in no box now.
    notes.clear();
    // The box reached down to 61 for the dot at 60. With the bottom at 45, strokes 0 and 2, which
    // end at 30 and 40, still fit.
    ASSERT_TRUE(boxes.MoveBoxEdge(1, 100, 45));
    EXPECT_EQ(Strokes(1), (std::vector<std::int32_t>{0, 2}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], text::StrokesMovedStatus({}, 2, {2}));
}

// ---- the proposal ----

TEST_F(WordBoxes, AProposalsConfidenceLastsWhileItsBoxIsAsProposed) {
    // The last argument is the limit below which a box is doubtful: 0.3 is under 0.5, 0.9 is not.
    // The word's own confidence is the lowest among its boxes.
    ASSERT_TRUE(boxes.ApplyProposedBoxes({{0, 1}, {2}}, {0.9, 0.3}, 0.5));
    EXPECT_EQ(boxes.m_nBoxesDrawn, 2);
    EXPECT_EQ(boxes.ProposedConfidence(0), 0.9);
    EXPECT_EQ(boxes.ProposedConfidence(1), 0.3);
    EXPECT_FALSE(boxes.BoxDoubtful(0));
    EXPECT_TRUE(boxes.BoxDoubtful(1));
    EXPECT_EQ(boxes.WordProposedConfidence(), 0.3);
    const BoxSnapshot proposed = boxes.Snapshot();
    EXPECT_EQ(proposed.confidence, (std::vector<std::optional<double>>{0.9, 0.3}));

    ASSERT_TRUE(boxes.MoveBoxEdge(1, 120, 12));  // moved, open: no longer as proposed
    EXPECT_EQ(boxes.ProposedConfidence(1), std::nullopt);
    EXPECT_FALSE(boxes.BoxDoubtful(1));
    // Box 1 no longer counts, which leaves the 0.9 of box 0.
    EXPECT_EQ(boxes.WordProposedConfidence(), 0.9);
    // The top edge goes back to 10 and the box is then confirmed, so edges and state are both as
    // proposed.
    ASSERT_TRUE(boxes.MoveBoxEdge(1, 120, 10));
    ASSERT_TRUE(boxes.ConfirmLastBox(120, 20));
    EXPECT_EQ(boxes.ProposedConfidence(1), 0.3) << "back as it was proposed";

    boxes.RebuildBoxes();
    EXPECT_EQ(boxes.WordProposedConfidence(), std::nullopt);
    boxes.Restore(proposed);  // an undo to the proposal brings its marks back
    EXPECT_TRUE(boxes.BoxDoubtful(1));
    boxes.ForgetProposal();  // another word
    EXPECT_EQ(boxes.WordProposedConfidence(), std::nullopt);

    // Confidences that do not match the groups are none at all.
    ASSERT_TRUE(boxes.ApplyProposedBoxes({{0}, {1, 2}}, {0.9}, 0.5));
    EXPECT_EQ(boxes.WordProposedConfidence(), std::nullopt);
    EXPECT_EQ(Strokes(1), (std::vector<std::int32_t>{1, 2}));
}

// ---- the boxes as a value ----

TEST_F(WordBoxes, ARestoredSnapshotKeepsTheSelectionWhileItsBoxIsDrawn) {
    ASSERT_TRUE(DrawFirst(boxes));
    const BoxSnapshot one = boxes.Snapshot();
    ASSERT_TRUE(Draw(boxes, 90, 0, 140, 50));
    const BoxSnapshot two = boxes.Snapshot();
    ASSERT_TRUE(boxes.SelectBox(0));
    boxes.Restore(one);
    EXPECT_EQ(boxes.Snapshot(), one);
    EXPECT_EQ(boxes.SelectedBox(), 0);
    ASSERT_TRUE(boxes.SelectBox(-1));
    // Brings box 1 back, since a box that is not drawn cannot be selected.
    boxes.Restore(two);
    ASSERT_TRUE(boxes.SelectBox(1));
    boxes.Restore(one);
    EXPECT_EQ(boxes.SelectedBox(), -1) << "box 1 is no longer drawn";
    EXPECT_EQ(boxes.EditedBox(), 0);
    EXPECT_EQ(edits.size(), 2u) << "the two draws; a restore is no edit";
}

TEST_F(WordBoxes, ASnapshotThatDoesNotFitIsTakenAsFarAsItFits) {
    BoxSnapshot s = boxes.Snapshot();
    // The snapshot is wrong in three ways: 99 boxes for two areas, a list of seven with a count of
    // 1000 for a room of three, and one state for two boxes. Restore cuts the first two down, to 2
    // boxes and strokes 2, 1, 0, and the missing state becomes 0.
    s.boxesDrawn = 99;
    s.boxes[0].list = {2, 1, 0, 0, 0, 0, 0};  // more than the word's three strokes of room
    s.boxes[0].strokeCount = 1000;
    s.charState = {1};  // one state for two boxes
    boxes.Restore(s);
    EXPECT_EQ(boxes.m_nBoxesDrawn, 2);
    EXPECT_EQ(Strokes(0), (std::vector<std::int32_t>{2, 1, 0})) << "used strokes never pass the room";
    EXPECT_EQ(boxes.m_pCharState[1], 0);
}

// ---- the checks before recording ----

struct RecordingCase {
    const char* name;
    Step prepare;
    const char* refusal;  // nullptr: may be recorded
    // Strokes in no box, numbered from 0, while the refusal texts count strokes and boxes from 1.
    std::vector<std::int32_t> unboxed;
};

class RecordingChecks : public WordBoxes, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(RecordingChecks, SayTheFirstReason) {
    const RecordingCase& c = GetParam();
    ASSERT_TRUE(c.prepare(boxes));
    // Strokes left in no box are reported by UnboxedStrokes() and do not refuse the recording, as
    // aStrokeInNoBox shows.
    const std::optional<Error> refusal = boxes.RecordingRefusal();
    if (c.refusal) {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->text, c.refusal);
    } else {
        // The text is streamed only when the check fails, so an empty refusal is not read through.
        EXPECT_FALSE(refusal) << refusal->text;
    }
    EXPECT_EQ(boxes.UnboxedStrokes(), c.unboxed);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, RecordingChecks,
    ::testing::Values(
        RecordingCase{"noBox", kNothing, "划定框的数量与目标数量不同！请检查！", {0, 1, 2}},
        RecordingCase{"oneOfTwo", DrawFirst, "划定框的数量与目标数量不同！请检查！", {2}},
        RecordingCase{"whole", DrawBoth, nullptr, {}},
        RecordingCase{"aStrokeInNoBox",
                      [](CWordBoxes& b) { return Draw(b, 55, 55, 65, 65) && Draw(b, 90, 0, 140, 50); },  // the dot, stroke 2
                      nullptr, {0}},
        RecordingCase{"notConfirmed", [](CWordBoxes& b) { return DrawBoth(b) && b.MoveLastBoxEdge(120, 12); },
                      "第2个框还没确定，请双击其确定再保存！", {}},
        // As an older version could record it; a shared stroke is said before an open box.
        RecordingCase{"aStrokeInTwoBoxes",
                      [](CWordBoxes& b) {
                          // A draw takes a stroke out of its former box, so the shared stroke 1 is
                          // brought in through a record instead.
                          if (!b.FromStored(Block({Char(0, {10, 10, 61, 61}, {0, 1}), Char(1, {10, 10, 131, 61}, {1, 2})})) ||
                              !b.TakeUpBoxes())
                              return false;
                          BoxSnapshot open = b.Snapshot();
                          // State 0 makes box 0 open, so two reasons hold at once and the text
                          // shows which is said first.
                          open.charState[0] = 0;
                          b.Restore(open);
                          return true;
                      },
                      "第2笔同时在第1个框和第2个框里，不能保存！请调整这两个框，让每一笔只在一个框里。", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the block ----

struct BlockCase {
    const char* name;
    SgmWord stored;
};

class BlockRoundTrip : public WordBoxes, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockRoundTrip, GivesTheRecordBackWithItsStrokesSortedAndLeavesTheBoxes) {
    const SgmWord& stored = GetParam().stored;
    ASSERT_TRUE(boxes.FromStored(stored));
    EXPECT_EQ(boxes.m_nBoxesDrawn, 0) << "loaded, not drawn";
    EXPECT_FALSE(boxes.SameAs(stored)) << "nothing drawn is not what was recorded";
    ASSERT_TRUE(boxes.TakeUpBoxes());
    EXPECT_TRUE(boxes.SameAs(stored));
    const BoxSnapshot before = boxes.Snapshot();
    // Only the strokes within each character are sorted; the characters keep their order.
    // Comparing the encoded bytes covers the edges as well.
    SgmWord sorted = stored;
    for (SgmCharacter& c : sorted.characters) std::sort(c.strokes.begin(), c.strokes.end());
    EXPECT_EQ(boxes.ToBlock().Encode(), sorted.Encode());
    EXPECT_EQ(boxes.Snapshot(), before) << "the strokes stay in their order in the boxes";
    // SameAs() does not look at stroke order: a record and its sorted copy both match the same
    // boxes.
    EXPECT_TRUE(boxes.SameAs(sorted));
}

// In unsorted the first character holds {1, 0}. aBoxWithoutStrokes has edges (1, 2, 3, 4) that no
// stroke would give, so it shows that stored edges are taken over and not fitted again.
INSTANTIATE_TEST_SUITE_P(
    Records, BlockRoundTrip,
    ::testing::Values(BlockCase{"inOrder", Block({Char(0, {10, 10, 61, 61}, {0, 1}), Char(1, {100, 10, 131, 41}, {2})})},
                      BlockCase{"unsorted", Recorded()},
                      BlockCase{"aBoxWithoutStrokes", Block({Char(0, {10, 10, 131, 61}, {2, 1, 0}), Char(1, {1, 2, 3, 4}, {})})}),
    [](const auto& info) { return std::string(info.param.name); });

struct DifferentCase {
    const char* name;
    SgmWord record;  // held against the boxes taken up from Recorded()
};

class NotAsRecorded : public WordBoxes, public ::testing::WithParamInterface<DifferentCase> {};

TEST_P(NotAsRecorded, IsToBeRecorded) {
    ASSERT_TRUE(boxes.FromStored(Recorded()));
    ASSERT_TRUE(boxes.TakeUpBoxes());
    EXPECT_FALSE(boxes.SameAs(GetParam().record));
}

// Each record differs from Recorded() in one respect: a bottom of 62 for 61, stroke 1 in the other
// box with the edges unchanged, or the second character left out. Writing {0, 1} for {1, 0} is no
// difference.
INSTANTIATE_TEST_SUITE_P(
    Records, NotAsRecorded,
    ::testing::Values(DifferentCase{"anEdgeMoved", Block({Char(0, {10, 10, 61, 62}, {0, 1}), Char(1, {100, 10, 131, 41}, {2})})},
                      DifferentCase{"aStrokeInTheOtherBox", Block({Char(0, {10, 10, 61, 61}, {0}), Char(1, {100, 10, 131, 41}, {1, 2})})},
                      DifferentCase{"oneCharacterLess", Block({Char(0, {10, 10, 61, 61}, {0, 1})})}),
    [](const auto& info) { return std::string(info.param.name); });

struct DamagedCase {
    const char* name;
    SgmWord stored;
    int loaded;  // boxes loaded before the damage
};

class DamagedBlock : public WordBoxes, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedBlock, LoadsTheBoxesBeforeTheDamage) {
    const DamagedCase& c = GetParam();
    EXPECT_FALSE(boxes.FromStored(c.stored));
    // The load reports failure but keeps the boxes already filled; an area it did not fill still
    // has right 0.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(boxes.m_pSegAreas[k].right != 0, k < c.loaded) << k;
}

// Stroke 3 is the first number beyond the word's three, and it is met at the second character,
// after box 0 was filled. A repeated stroke in the first character leaves nothing loaded. With
// three characters, both areas are filled before the third finds no room.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedBlock,
    ::testing::Values(DamagedCase{"aStrokeTheWordHasNot", Block({Char(0, {10, 10, 61, 61}, {0}), Char(1, {1, 2, 3, 4}, {3})}), 1},
                      DamagedCase{"aStrokeTwice", Block({Char(0, {10, 10, 61, 61}, {1, 1})}), 0},
                      DamagedCase{"moreCharactersThanBoxes",
                                  Block({Char(0, {1, 2, 3, 4}, {}), Char(1, {1, 2, 3, 4}, {}), Char(2, {1, 2, 3, 4}, {})}), 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- where a click lands ----

TEST_F(WordBoxes, AClickPicksTheSmallestBoxThere) {
    // Box 1 lies inside box 0.
    ASSERT_TRUE(boxes.FromStored(Block({Char(0, {0, 0, 100, 100}, {}), Char(1, {40, 40, 60, 60}, {})})));
    // The point is in both boxes. Box 1 measures 20 by 20 and box 0 100 by 100, so box 1 is
    // picked.
    EXPECT_EQ(boxes.BoxAt(50, 50), 1);
    EXPECT_EQ(boxes.BoxAt(10, 10), 0);
    // Right lies one past the box, so x = 100 is already out while 99 would be in.
    EXPECT_EQ(boxes.BoxAt(100, 50), -1) << "the right edge is outside";
    EXPECT_EQ(boxes.DrawnBoxAt(50, 50), -1) << "loaded boxes are not drawn ones";
    ASSERT_TRUE(boxes.TakeUpBoxes());
    EXPECT_EQ(boxes.DrawnBoxAt(50, 50), 1);
    EXPECT_EQ(boxes.EditedBox(), 1) << "without a selection, the last box";
}

}  // namespace
}  // namespace virko::test
