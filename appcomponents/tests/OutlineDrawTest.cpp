// The outline drawing: parents and last children, T and L connectors, the
// ancestors' through lines, the indent and the edit part's cut text.
#include "appc/OutlineDraw.h"

#include <gtest/gtest.h>

namespace {

using appc::TOutlineLine;
using appc::TOutlineRect;

// 0 Main, 1 A, 2 A1, 3 A2, 4 B, 5 Other
const std::vector<int> kLevels{0, 1, 2, 2, 1, 0};
const std::vector<std::string> kTexts{"Main", "A", "A1", "A2", "B", "Other"};

int FixedWidth(const std::string& text) {
    return 6 * static_cast<int>(text.size());
}

TEST(OutlineDrawTest, ParentAndLastChildRules) {
    const std::vector<int> parents{-1, 0, 1, 1, 0, -1};
    const std::vector<int> lastChildren{4, 3, -1, -1, -1, -1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(appc::OutlineParent(kLevels, i), parents[i]) << i;
        EXPECT_EQ(appc::OutlineLastChild(kLevels, i), lastChildren[i]) << i;
    }
    // A skipped level is no child; the last item has none.
    EXPECT_EQ(appc::OutlineLastChild({0, 2, 1, 2}, 0), 2);
    EXPECT_EQ(appc::OutlineLastChild({0, 1}, 1), -1);
}

TEST(OutlineDrawTest, ConnectorsByItem) {
    // Height 24: text offset 20, half 12; rows 24 high from y 48.
    const TOutlineRect rect{10, 48, 200, 72};
    struct Case {
        int Index;
        std::vector<TOutlineLine> Lines;
        int TextX;
    };
    const std::vector<Case> cases{
        {0, {}, 10},                                   // level 0: no lines, no indent
        {1, {{22, 48, 22, 72}, {22, 60, 32, 60}}, 34}, // T: A has a later sibling
        {2, {{22, 48, 22, 72}, {46, 48, 46, 72}, {46, 60, 56, 60}}, 58}, // through line of A, T
        {3, {{22, 48, 22, 72}, {46, 48, 46, 60}, {46, 60, 56, 60}}, 58}, // last child: L
        {4, {{22, 48, 22, 60}, {22, 60, 32, 60}}, 34},                   // last child of Main: L
        {5, {}, 10},
    };
    for (const Case& c : cases) {
        const appc::TOutlineItemPlan plan =
            appc::PlanOutlineItem(kTexts, kLevels, c.Index, 24, rect, false, FixedWidth);
        EXPECT_TRUE(plan.Draw);
        EXPECT_EQ(plan.Lines, c.Lines) << c.Index;
        EXPECT_EQ(plan.TextX, c.TextX) << c.Index;
        EXPECT_EQ(plan.TextY, 52) << c.Index;
    }
}

TEST(OutlineDrawTest, EditPartCutsTextAndItemsPastTheListDrawNothing) {
    const TOutlineRect narrow{0, 3, 40, 20};
    const appc::TOutlineItemPlan edit =
        appc::PlanOutlineItem({"Long group name"}, {2}, 0, 17, narrow, true, FixedWidth);
    EXPECT_TRUE(edit.Lines.empty());
    EXPECT_EQ(edit.Text, "Lon...");
    EXPECT_EQ(edit.TextX, 0);
    EXPECT_FALSE(appc::PlanOutlineItem(kTexts, kLevels, 6, 24, narrow, false, FixedWidth).Draw);
    // Above the visible area only the text is placed.
    EXPECT_TRUE(appc::PlanOutlineItem(kTexts, kLevels, 3, 24, {0, -30, 100, -6}, false, FixedWidth)
                    .Lines.empty());
}

} // namespace
