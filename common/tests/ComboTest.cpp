#include "RecordingHints.h"
#include "qarn/C_Check.h"
#include "qarn/C_Combo.h"
#include "qarn/C_Outln.h"

#include <gtest/gtest.h>

using namespace qarn;

TEST(ComboBox, MultiValuesShowNothingUntilFocusedAndTakeThePick) {
    TRecordingHints hints;
    TqarnController controller(hints.Factory());
    TComboBoxModel combo;
    combo.Items = {"a", "b", "c", "d", "e", "f"};
    combo.SetController(&controller);
    combo.SetValue(1);
    EXPECT_EQ(combo.Value(), 1);
    combo.MultiValues.Add(2);
    combo.MultiValues.Add(5);
    EXPECT_EQ(combo.Value(), -1);
    EXPECT_EQ(combo.Color(), controller.MultiEditColor);
    combo.SetValue(4); // ignored while multi-values are held
    EXPECT_EQ(combo.Value(), -1);
    combo.Enter();
    EXPECT_EQ(combo.Value(), 2);
    EXPECT_EQ(combo.Color(), clWindow);
    combo.UserChanged(3);
    EXPECT_EQ(combo.MultiValues.Value(0), 3);
    EXPECT_EQ(combo.MultiValues.Value(1), 3);
    EXPECT_TRUE(combo.MultiValues.Entry(1).IsModified());
    combo.Exit();
    EXPECT_EQ(combo.Value(), 3); // now all equal
    EXPECT_EQ(combo.Color(), controller.MultiEditColor);
}

TEST(ComboBox, ReadOnlyAndEnter) {
    TRecordingHints hints;
    TqarnController controller(hints.Factory());
    TComboBoxModel combo;
    combo.SetController(&controller);
    combo.SetReadOnly(true);
    EXPECT_FALSE(combo.Enabled());
    EXPECT_FALSE(combo.TabStop());
    EXPECT_EQ(combo.Color(), controller.ReadOnlyColor);
    combo.SetReadOnly(false);
    EXPECT_EQ(combo.Color(), clWindow);
    combo.MultiValues.Add(1);
    EXPECT_EQ(combo.Color(), clWindow); // one value is no multi-edit
    combo.MultiValues.Add(0);
    combo.Enter();
    EXPECT_EQ(combo.Value(), 1);
    combo.EnterKey();
    EXPECT_EQ(combo.MultiValues.Value(1), 1);
    EXPECT_EQ(TComboBoxModel::ItemHeightFor(13), 15);
}

TEST(OutlineCombo, LevelsFitUnderTheLastBranch) {
    TOutlineComboModel outline;
    EXPECT_FALSE(outline.AddItem("orphan", 1));
    EXPECT_TRUE(outline.AddItem("a", 0));
    EXPECT_EQ(outline.ItemIndex(), 0);
    EXPECT_FALSE(outline.AddItem("x", 2));
    EXPECT_TRUE(outline.AddItem("b", 1));
    EXPECT_TRUE(outline.AddItem("c", 2));
    EXPECT_TRUE(outline.AddItem("d", 3));
    EXPECT_TRUE(outline.AddItem("e", 2));  // beside c
    EXPECT_FALSE(outline.AddItem("f", 4)); // e has no child of level 3
    EXPECT_TRUE(outline.AddItem("g", 0));
    EXPECT_FALSE(outline.AddItem("h", 2)); // g has no child yet
    ASSERT_EQ(outline.Count(), 6);
    EXPECT_EQ(outline.Parent(3), 2);
    EXPECT_EQ(outline.Parent(4), 1);
    EXPECT_EQ(outline.LastChild(1), 4);
    EXPECT_EQ(outline.LastChild(0), 1);
    EXPECT_EQ(outline.LastChild(5), -1);
    outline.SetItemIndex(3);
    EXPECT_EQ(outline.Item(outline.ItemIndex()).Text, "d");
    outline.Clear();
    EXPECT_EQ(outline.Count(), 0);
    EXPECT_EQ(outline.ItemIndex(), -1);
}

TEST(OutlineCombo, DrawingIndentsAndShortens) {
    TOutlineComboModel outline;
    outline.AddItem("root", 0);
    outline.AddItem("one", 1);
    outline.AddItem("deep", 2);
    outline.AddItem("two", 1);
    const auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 7; };
    const TItemRect row{0, 0, 200, 12}; // w = 12
    // "deep": the root's line continues to "two"; its own connector ends in the middle.
    const TOutlineDrawing deep = outline.DrawItem(2, row, false, width);
    const std::vector<TOutlineLine> expected = {
        {6, 0, 6, 12},  // root has a later child
        {18, 0, 18, 6}, // connector, last child of "one"
        {18, 6, 23, 6}, // stub of 12 * 100 / 120 / 2 = 5
    };
    EXPECT_EQ(deep.Lines, expected);
    EXPECT_EQ(deep.TextX, 26);
    const TOutlineDrawing one = outline.DrawItem(1, row, false, width);
    EXPECT_EQ(one.Lines[0], (TOutlineLine{6, 0, 6, 12}));
    EXPECT_TRUE(outline.DrawItem(0, row, false, width).Lines.empty());
    EXPECT_TRUE(outline.DrawItem(4, row, false, width).Text.empty());

    outline.AddItem("a rather long group name", 0);
    const TOutlineDrawing edit = outline.DrawItem(4, {0, 3, 100, 15}, true, width);
    EXPECT_EQ(edit.Text, "a rather lo...");
    EXPECT_LE(width(edit.Text), 98);
    EXPECT_EQ(outline.DrawItem(0, {0, 3, 100, 15}, true, width).Text, "root");
}

TEST(OutlineCombo, ReadOnlyKeepsAndRestoresColours) {
    TRecordingHints hints;
    TqarnController controller(hints.Factory());
    TOutlineComboModel outline;
    outline.Color = clYellow;
    outline.SetReadOnly(true, &controller);
    EXPECT_FALSE(outline.Enabled());
    EXPECT_EQ(outline.Color, controller.ReadOnlyColor);
    outline.SetReadOnly(false, &controller);
    EXPECT_EQ(outline.Color, clYellow);
}

TEST(CheckBox, ValueMultiValuesAndKeys) {
    TCheckBoxModel box;
    box.SetValue(true);
    EXPECT_EQ(box.State(), cbChecked);
    box.Click();
    EXPECT_FALSE(box.Value());

    TCheckBoxModel multi;
    int redraws = 0;
    multi.OnDisplay = [&] { ++redraws; };
    multi.MultiValues.Add(true);
    multi.MultiValues.Add(false);
    EXPECT_EQ(multi.State(), cbGrayed);
    multi.SpaceKey();
    EXPECT_EQ(multi.State(), cbChecked);
    EXPECT_TRUE(multi.MultiValues.Value(0));
    EXPECT_TRUE(multi.MultiValues.Value(1));
    EXPECT_TRUE(multi.MultiValues.Entry(1).IsModified());

    TCheckBoxModel entered;
    entered.MultiValues.Add(false);
    entered.MultiValues.Add(true);
    entered.Enter();
    EXPECT_EQ(entered.State(), cbUnchecked); // the first value
    entered.EnterKey();
    EXPECT_FALSE(entered.MultiValues.Value(1));

    TCheckBoxModel readOnly;
    readOnly.SetReadOnly(true);
    readOnly.Click();
    readOnly.SpaceKey();
    EXPECT_FALSE(readOnly.Value());
    EXPECT_FALSE(readOnly.Enabled());
}
