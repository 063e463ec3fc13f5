#include "plat/Exceptions.h"
#include "plat/ui/Headless.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Input.h"

#include <gtest/gtest.h>

using namespace qarn;

TEST(InputForm, ProceedEnabledOnlyWithAnAnswerWhenRequired) {
    struct Case {
        bool Required;
        const char* Answer;
        bool Enabled;
    } cases[] = {{true, "", false}, {true, "x", true}, {false, "", true}, {false, "x", true}};
    for (const auto& c : cases) {
        TInputFormModel form("Cap", "Q?", "Name", "", "", c.Required, 0, c.Answer);
        EXPECT_EQ(form.OkEnabled(), c.Enabled) << c.Required << c.Answer;
    }
    TInputFormModel form("Cap", "Q?", "Name", "", "", true, 0, "");
    form.SetAnswer("typed");
    EXPECT_TRUE(form.OkEnabled());
    form.SetAnswer("");
    EXPECT_FALSE(form.OkEnabled());
    EXPECT_EQ(form.QuestionFontGrowth(), 1);
}

TEST(InputForm, Layout) {
    TInputFormModel help("Cap", "Q?", "Name", "Go", "", false, 9, "");
    EXPECT_EQ(help.OkCaption(), "Go");
    EXPECT_EQ(help.CancelCaption(), "Cancel");
    EXPECT_TRUE(help.HelpVisible());
    EXPECT_EQ(help.OkButton(), (TRect{84, 139, 68, 22}));
    EXPECT_EQ(help.CancelButton(), (TRect{160, 139, 68, 22}));
    EXPECT_EQ(help.HelpButton(), (TRect{236, 139, 68, 22}));

    // Without help: Proceed and Cancel take the second and third places.
    TInputFormModel plain("Cap", "Q?", "Name", "", "", false, 0, "");
    EXPECT_EQ(plain.OkCaption(), "Proceed");
    EXPECT_FALSE(plain.HelpVisible());
    EXPECT_EQ(plain.OkButton().Left, 160);
    EXPECT_EQ(plain.CancelButton().Left, 236);
    EXPECT_EQ(plain.ClientHeight(), 169);

    // Without a question the panel goes and the rest moves up.
    TInputFormModel bare("Cap", "", "Name", "", "", false, 0, "");
    EXPECT_FALSE(bare.PanelVisible());
    EXPECT_EQ(bare.PromptLabel().Top, 4);
    EXPECT_EQ(bare.AnswerField().Top, 22);
    EXPECT_EQ(bare.OkButton().Top, 49);
    EXPECT_EQ(bare.ClientHeight(), 79);
}

TEST(InputForm, AnswerHoldsAtMost255Characters) {
    TInputFormModel form("Cap", "Q?", "Name", "", "", false, 0, std::string(300, 'a'));
    EXPECT_EQ(form.Answer().size(), 255u);
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "ë";
    form.SetAnswer(umlauts);
    EXPECT_EQ(form.Answer().size(), 510u); // 255 two-byte characters
}

namespace {

// Answers from a script and notes what the desktop showed meanwhile.
struct TScriptedInput : TInputDialogPresenter {
    bool Proceed = true;
    std::string Typed;
    bool Throws = false;
    bool BusyWhileShown = true;
    bool Execute(TInputFormModel& form) override {
        BusyWhileShown = IsBusy();
        if (Throws)
            throw plat::Exception("dialog failed");
        form.SetAnswer(Typed);
        return Proceed;
    }
};

class InputDialogTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetInputDialogPresenter(&input_); }
    void TearDown() override {
        SetInputDialogPresenter(previous_);
        while (IsBusy())
            EndBusy();
    }
    TScriptedInput input_;
    TInputDialogPresenter* previous_ = nullptr;
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost installed_{host_};
};

} // namespace

TEST_F(InputDialogTest, ProceedSetsTheAnswerCancelKeepsIt) {
    std::string answer = "old";
    input_.Typed = "new name";
    EXPECT_TRUE(ShowInputDialog("Cap", "Q?", "Name", "", "", true, 0, answer));
    EXPECT_EQ(answer, "new name");
    input_.Proceed = false;
    input_.Typed = "ignored";
    EXPECT_FALSE(ShowInputDialog("Cap", "Q?", "Name", "", "", true, 0, answer));
    EXPECT_EQ(answer, "new name");
}

TEST_F(InputDialogTest, BusyLevelsAreLiftedAndRestoredAlsoOnFailure) {
    std::string answer;
    BeginBusy();
    BeginBusy();
    EXPECT_TRUE(ShowInputDialog("Cap", "Q?", "Name", "", "", false, 0, answer));
    EXPECT_FALSE(input_.BusyWhileShown);
    EXPECT_TRUE(host_.BusyCursorShown());

    input_.Throws = true;
    EXPECT_THROW(ShowInputDialog("Cap", "Q?", "Name", "", "", false, 0, answer), plat::Exception);
    EXPECT_TRUE(host_.BusyCursorShown());
    EndBusy();
    EXPECT_TRUE(IsBusy()); // both levels came back
    EndBusy();
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(host_.Calls(),
              (std::vector<std::string>{"BeginBusyCursor", "EndBusyCursor", "BeginBusyCursor",
                                        "EndBusyCursor", "BeginBusyCursor", "EndBusyCursor"}));
}

TEST(InputDialog, WithoutPresenterRaises) {
    std::string answer;
    EXPECT_THROW(ShowInputDialog("Cap", "Q?", "Name", "", "", false, 0, answer), plat::Exception);
}
