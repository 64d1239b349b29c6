// The four display switches.

#include <gtest/gtest.h>

#include "DocFixture.h"

namespace virko::test {
namespace {

// Runs the four display commands through the same two tests, one without a set and one with, each
// case giving the flag, its starting value and the notification expected. The flag is a pointer to
// member, so one test body can read whichever document field the command toggles. The tests after
// them use the plain fixture for what is particular to one command: how long drawn boxes last, and
// the check window's need for a set.
struct SwitchCase {
    const char* name;
    int id;
    bool CReadQTMData_V02Doc::*flag;
    bool initial;
    DocChanges change;
    bool restartsReplay;
};

class DisplaySwitch : public DocFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DisplaySwitch, RefusedWithoutASet) {
    const SwitchCase& c = GetParam();
    EXPECT_EQ(doc->IsChecked(c.id), c.initial);
    ui.Expect("还没打开IDX文件呢!");
    doc->OnCommand(c.id);
    EXPECT_EQ((*doc).*c.flag, c.initial);
    EXPECT_EQ(doc->IsChecked(c.id), c.initial);
    EXPECT_EQ(seen->updatesAll + seen->updatesAllButDynamic, 0);
}

TEST_P(DisplaySwitch, TogglesAndUpdatesTheRightViews) {
    const SwitchCase& c = GetParam();
    Open(Write("Set00001.IDX", {Word("我"), Word("们")}));
    // Opening a set may update the views too, so the count is taken here and only the difference
    // is tested.
    const int all = seen->updatesAll;
    doc->OnCommand(c.id);
    EXPECT_EQ((*doc).*c.flag, !c.initial);
    EXPECT_EQ(doc->IsChecked(c.id), !c.initial);
    ASSERT_FALSE(seen->changes.empty());
    EXPECT_EQ(seen->changes.back(), c.change);
    EXPECT_EQ(seen->updatesAll - all, c.restartsReplay ? 1 : 0);
    EXPECT_EQ(seen->updatesAllButDynamic, c.restartsReplay ? 0 : 1);

    // The flag outlives word changes and another set.
    doc->OnCommand(ID_NEXT_WORD);
    Open(Write("Set00002.IDX", {Word("中")}));
    EXPECT_EQ((*doc).*c.flag, !c.initial);
    // A second toggle, now on the other set, brings the flag back to its starting value.
    doc->OnCommand(c.id);
    EXPECT_EQ((*doc).*c.flag, c.initial);
}

// Only the static display starts switched on. The first two cases expect an update of all views,
// the last two one that leaves out the dynamic view.
INSTANTIATE_TEST_SUITE_P(
    Commands, DisplaySwitch,
    ::testing::Values(
        SwitchCase{"static", ID_STATIC_DISPLAY, &CReadQTMData_V02Doc::m_bStaticDisplay, true, kDisplayChanged, true},
        SwitchCase{"dynamic", ID_DYNAMIC_DISPLAY, &CReadQTMData_V02Doc::m_bDynamicDisplay, false, kDisplayChanged,
                   true},
        SwitchCase{"highlight", ID_HIGHLIGHT, &CReadQTMData_V02Doc::m_bHighlight, false, kHighlightChanged, false},
        SwitchCase{"segmentation", ID_SEGMENTATION_STATE, &CReadQTMData_V02Doc::m_bSegmentationState, false,
                   kSegmentationChanged, false}),
    [](const auto& info) { return std::string(info.param.name); });

using Display = DocFixture;

// The switch goes on, off, on and off again. The box outlives the first off and on, and the word
// change clears the count even though the switch is off by then.
TEST_F(Display, SegmentationOffAndOnKeepsTheBoxesUntilTheWordChanges) {
    Open(Write("Set00001.IDX", {Word("我们"), Word("中")}));
    doc->OnCommand(ID_SEGMENTATION_STATE);
    ASSERT_EQ(doc->DrawNextBox(1, 2, 30, 40), BoxDraw::Drawn);
    // A copy, so the later comparison is with the box as first drawn.
    const CRect drawn = doc->Boxes().m_pSegAreas[0];
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_SEGMENTATION_STATE);
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 1);
    EXPECT_EQ(doc->Boxes().m_pSegAreas[0].right, drawn.right);
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->Boxes().m_nBoxesDrawn, 0);
}

TEST_F(Display, TheCheckWindowCommandNeedsASet) {
    ui.Expect("还没打开IDX文件呢!");
    doc->OnCommand(ID_SHOW_CHECK_WINDOW);
    EXPECT_FALSE(doc->m_bCheckWindowShown);
    EXPECT_EQ(seen->Count(kCheckWindowChanged), 0);
    EXPECT_FALSE(doc->OnCommand(ID_APP_ABOUT)) << "About is the application's";
}

}  // namespace
}  // namespace virko::test
