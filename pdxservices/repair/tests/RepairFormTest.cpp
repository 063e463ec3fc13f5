// The repair dialog's behaviour: its modes, texts, button states and a run.
#include "repair/RepairForm.h"

#include <qarn/L_Busy.h>

#include <gtest/gtest.h>

using namespace repair;

namespace {

// Stands in for the database. It records the path and whether the busy state was on, sends one
// text line and one empty line to the log handler, then throws or answers Answer.
class TFakeDatabase : public TRepairDatabase {
public:
    void SetOnLog(TLogEvent onLog) override { onLog_ = std::move(onLog); }
    bool VerifyAndRepair(const std::string& projectPath) override {
        Path = projectPath;
        BusyDuringRun = qarn::IsBusy();
        if (onLog_) {
            onLog_("Verifying table '/p/dbid.db'");
            onLog_("");
        }
        if (Throw)
            throw std::runtime_error("disk gone");
        return Answer;
    }
    // True while the form's handler is still installed; after every run the tests expect it
    // cleared.
    bool LogSet() const { return static_cast<bool>(onLog_); }

    std::string Path;
    bool Answer = true;
    bool Throw = false;
    bool BusyDuringRun = false;

private:
    TLogEvent onLog_;
};

} // namespace

TEST(RepairForm, ModeFillsTheIntroductionAndActivationShowsStart) {
    TRepairFormModel form;
    EXPECT_EQ(form.RepairMode(), 0);
    EXPECT_EQ(form.HelpContext, 1581);
    EXPECT_FALSE(form.Succeeded);
    form.FormActivate();
    EXPECT_EQ(form.Caption, "Verify and repair");
    EXPECT_FALSE(form.Start.Visible);
    EXPECT_TRUE(form.Lines.empty());

    form.SetRepairMode(1);
    form.FormActivate();
    EXPECT_EQ(form.Caption, "Verify and repair project");
    EXPECT_TRUE(form.Start.Visible);
    // Mode 1 gives thirteen introduction lines, with the level legend among them.
    ASSERT_EQ(form.Lines.size(), 13u);
    EXPECT_EQ(form.Lines[0], "The complete project will be verified and rebuild.");
    EXPECT_EQ(form.Lines[4], "  Level 0:  warning");
    EXPECT_EQ(form.Lines[8], "  Level 4:  irrecoverable damage, restore from backup");
    EXPECT_EQ(form.Lines[12], "NB: Verify and repair is a very lengthy process!");
}

TEST(RepairForm, StartRunsTheRepairWithTheLinesInTheMemo) {
    TRepairFormModel form;
    form.SetRepairMode(1);
    form.ProjectPath = "/projects/p1";
    TFakeDatabase db;
    db.Answer = true;
    bool disabledWhileRepainting = false;
    // The callback must see every button disabled and the lines already cleared.
    form.StartClick(db, [&] {
        disabledWhileRepainting =
            !form.Start.Enabled && !form.Close.Enabled && !form.Help.Enabled && form.Lines.empty();
    });
    EXPECT_TRUE(disabledWhileRepainting);
    EXPECT_TRUE(db.BusyDuringRun);
    EXPECT_FALSE(qarn::IsBusy());
    EXPECT_EQ(db.Path, "/projects/p1");
    EXPECT_FALSE(db.LogSet());
    EXPECT_TRUE(form.Succeeded);
    // Each logged line is shown with one leading space, so the empty line becomes a single space.
    EXPECT_EQ(form.Lines, (std::vector<std::string>{" Verifying table '/p/dbid.db'", " "}));
    // After a run Start stays disabled, and Close becomes the default button and takes the focus.
    EXPECT_FALSE(form.Start.Enabled);
    EXPECT_FALSE(form.Start.Default);
    EXPECT_TRUE(form.Close.Enabled);
    EXPECT_TRUE(form.Close.Default);
    EXPECT_TRUE(form.Help.Enabled);
    EXPECT_TRUE(form.FocusClose);

    // A fresh model over the same fake turns a false answer into Succeeded being false.
    TRepairFormModel failing;
    db.Answer = false;
    failing.StartClick(db);
    EXPECT_FALSE(failing.Succeeded);
}

TEST(RepairForm, AFailingRunLeavesTheDialogClosable) {
    TRepairFormModel form;
    form.SetRepairMode(2);
    TFakeDatabase db;
    db.Throw = true;
    // The exception leaves StartClick, yet Close is enabled again, the handler is cleared and the
    // busy state has ended.
    EXPECT_THROW(form.StartClick(db), std::runtime_error);
    EXPECT_TRUE(form.Close.Enabled);
    EXPECT_FALSE(db.LogSet());
    EXPECT_FALSE(qarn::IsBusy());
}

TEST(RepairForm, WithoutADesktopNoRepairRuns) {
    TFakeDatabase db;
    // Without a desktop the answer is false, and VerifyAndRepair is never called.
    EXPECT_FALSE(ShowRepairDialog(db, 1, "/projects/p1"));
    EXPECT_TRUE(db.Path.empty());
}
