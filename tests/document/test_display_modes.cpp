// The four display switches.

#include <gtest/gtest.h>

#include "DocFixture.h"

namespace virko::test {
namespace {

struct SwitchCase {
    const char* name;
    int id;
    bool CReadQTMData_V02Doc::*flag;
    bool initial;
    ViewUpdate update;
};

class DisplaySwitch : public DocFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DisplaySwitch, RefusedWithoutASet) {
    const SwitchCase& c = GetParam();
    EXPECT_EQ(doc->IsChecked(c.id), c.initial);
    ui.Expect("还没打开IDX文件呢!");
    doc->OnCommand(c.id);
    EXPECT_EQ((*doc).*c.flag, c.initial);
    EXPECT_EQ(doc->IsChecked(c.id), c.initial);
    EXPECT_EQ(ui.updatesAll + ui.updatesAllButDynamic, 0);
}

TEST_P(DisplaySwitch, TogglesAndUpdatesTheRightViews) {
    const SwitchCase& c = GetParam();
    Open(Write("Set00001.IDX", {Word("我"), Word("们")}));
    const int all = ui.updatesAll;
    doc->OnCommand(c.id);
    EXPECT_EQ((*doc).*c.flag, !c.initial);
    EXPECT_EQ(doc->IsChecked(c.id), !c.initial);
    EXPECT_EQ(ui.updatesAll - all, c.update == ViewUpdate::All ? 1 : 0);
    EXPECT_EQ(ui.updatesAllButDynamic, c.update == ViewUpdate::AllButDynamic ? 1 : 0);

    // The flag outlives word changes and another set.
    doc->OnCommand(ID_NEXT_WORD);
    Open(Write("Set00002.IDX", {Word("中")}));
    EXPECT_EQ((*doc).*c.flag, !c.initial);
    doc->OnCommand(c.id);
    EXPECT_EQ((*doc).*c.flag, c.initial);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DisplaySwitch,
    ::testing::Values(
        SwitchCase{"static", ID_STATIC_DISPLAY, &CReadQTMData_V02Doc::m_bStaticDisplay, true, ViewUpdate::All},
        SwitchCase{"dynamic", ID_DYNAMIC_DISPLAY, &CReadQTMData_V02Doc::m_bDynamicDisplay, false, ViewUpdate::All},
        SwitchCase{"highlight", ID_HIGHLIGHT, &CReadQTMData_V02Doc::m_bHighlight, false, ViewUpdate::AllButDynamic},
        SwitchCase{"segmentation", ID_SEGMENTATION_STATE, &CReadQTMData_V02Doc::m_bSegmentationState, false,
                   ViewUpdate::AllButDynamic}),
    [](const auto& info) { return std::string(info.param.name); });

using Display = DocFixture;

TEST_F(Display, SegmentationOffAndOnKeepsTheBoxesUntilTheWordChanges) {
    Open(Write("Set00001.IDX", {Word("我们"), Word("中")}));
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->m_pSegAreas[0].SetBox({1, 2, 30, 40});
    doc->m_pCharState[0] = 1;
    doc->m_nBoxesDrawn = 1;
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_SEGMENTATION_STATE);
    EXPECT_EQ(doc->m_nBoxesDrawn, 1);
    EXPECT_EQ(doc->m_pSegAreas[0].right, 30);
    doc->OnCommand(ID_SEGMENTATION_STATE);
    doc->OnCommand(ID_NEXT_WORD);
    EXPECT_EQ(doc->m_nBoxesDrawn, 0);
}

TEST_F(Display, TheCheckWindowCommandNeedsASet) {
    ui.Expect("还没打开IDX文件呢!");
    doc->OnCommand(ID_SHOW_CHECK_WINDOW);
    EXPECT_FALSE(ui.checkWindowVisible);
    EXPECT_FALSE(doc->OnCommand(ID_APP_ABOUT)) << "About is the application's";
}

}  // namespace
}  // namespace virko::test
