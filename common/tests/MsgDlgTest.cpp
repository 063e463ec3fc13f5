#include "plat/ui/Headless.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"

#include <gtest/gtest.h>

using namespace qarn;
using plat::ui::TMessageKind;

namespace {

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override { SetProductIdentity("V5.22"); }
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(MessageTest, MessageStringsReachThePresenter) {
    struct Case {
        const char* Msg;
        std::vector<plat::TFormatArg> Args;
        int Scripted;
        TMessageKind Kind;
        std::string Caption;
        Strings Buttons;
        std::string Text;
        int Answer;
    } cases[] = {
        {"3|Error|Disk full", {}, 0, TMessageKind::Error, "Error", {"&OK"}, "Disk full", 0},
        {"1|Cap|Yes|No|Delete?",
         {},
         0,
         TMessageKind::Information,
         "Cap",
         {"Yes", "No"},
         "Delete?",
         0},
        {"1|Cap|Yes|No|Delete?",
         {},
         -1,
         TMessageKind::Information,
         "Cap",
         {"Yes", "No"},
         "Delete?",
         -1},
        {"1|Cap|A|B|C|Text", {}, 2, TMessageKind::Information, "Cap", {"A", "B", "C"}, "Text", 2},
        {"1|Cap|A||B|Text", {}, 1, TMessageKind::Information, "Cap", {"A", "B"}, "Text", 1},
        {"1|Cap|Text|", {}, 0, TMessageKind::Information, "Cap", {"&OK"}, "Text", 0},
        {"1|Cap", {}, 0, TMessageKind::Information, "Cap", {"&OK"}, "", 0},
        {"1||Text", {}, 0, TMessageKind::Information, "Zantor", {"&OK"}, "Text", 0},
        {"4|Cap|OK|Value %d$too high",
         {7},
         0,
         TMessageKind::Question,
         "Cap",
         {"OK"},
         "Value 7\ntoo high",
         0},
        {"4|Cap|OK|Value %d$too high",
         {},
         0,
         TMessageKind::Question,
         "Cap",
         {"OK"},
         "Value %d\ntoo high",
         0},
        {"2|Version mismatch|OK||Module %s not loaded, module-version older than %s version",
         {"ZTM1538", "V5.22"},
         0,
         TMessageKind::Warning,
         "Version mismatch",
         {"OK"},
         "Module ZTM1538 not loaded, module-version older than V5.22 version",
         0},
        // A "$" inside an argument is part of the argument, not a line break.
        {"3|Copy|Cannot copy %s$to %s",
         {"\\\\srv\\c$\\old", "D:\\new"},
         0,
         TMessageKind::Error,
         "Copy",
         {"&OK"},
         "Cannot copy \\\\srv\\c$\\old\nto D:\\new",
         0},
    };
    for (const auto& c : cases) {
        presenter_.Answer(c.Scripted);
        EXPECT_EQ(MessageStrIndex(c.Msg, c.Args), c.Answer) << c.Msg;
        const plat::ui::TMessageRequest& shown = presenter_.Shown().back();
        EXPECT_EQ(shown.Kind, c.Kind) << c.Msg;
        EXPECT_EQ(shown.Caption, c.Caption) << c.Msg;
        EXPECT_EQ(shown.Buttons, c.Buttons) << c.Msg;
        EXPECT_EQ(shown.Text, c.Text) << c.Msg;
        EXPECT_EQ(shown.DefaultButton, 0);
        EXPECT_EQ(shown.CancelButton, 1);
    }
}

// A string that is not a message string is shown as it stands and never
// counts as the first button of a question it could not ask.
TEST_F(MessageTest, InvalidStringsShowTheirTextAndAnswerCancel) {
    for (const char* msg : {"5|Cap|Text", "12|Cap|Text", "Text", "|Cap|Text", "4"}) {
        presenter_.Answer(0);
        EXPECT_FALSE(MessageStr(msg)) << msg;
        const auto& shown = presenter_.Shown().back();
        EXPECT_EQ(shown.Text, msg);
        EXPECT_EQ(shown.Buttons, Strings{"&OK"});
        EXPECT_EQ(shown.Caption, "Zantor");
        presenter_.Answer(0);
        EXPECT_EQ(MessageStrIndex(msg, {}), -1);
    }
}

TEST_F(MessageTest, MessageStrFormatsWithOneNullPointer) {
    presenter_.Answer(0);
    EXPECT_TRUE(MessageStr("1|Cap|100%% done$now", 42));
    EXPECT_EQ(presenter_.Shown().back().Text, "100% done\nnow");
    EXPECT_EQ(presenter_.Shown().back().HelpContext, 42);
    presenter_.Answer(-1);
    EXPECT_FALSE(MessageStrFmt("4|Cap|Yes|No|Delete %s?", {"model"}));
}

TEST_F(MessageTest, ShowMessageDialogDirectly) {
    presenter_.Answer(1);
    EXPECT_EQ(ShowWarningDialog("", "Line 1$Line 2", {"Retry", "Ignore", "Abort"}, 0, 2, 0), 1);
    const auto& shown = presenter_.Shown().back();
    EXPECT_EQ(shown.Kind, TMessageKind::Warning);
    EXPECT_EQ(shown.Caption, "Zantor");
    EXPECT_EQ(shown.Text, "Line 1\nLine 2");
    EXPECT_EQ(shown.DefaultButton, 2);
    EXPECT_EQ(shown.CancelButton, -1); // a cancel button applies only above 0
}

namespace {

// Lines of text at 13 pixels each.
int MeasureLines(const std::string& text, int) {
    return 13 * static_cast<int>(1 + std::count(text.begin(), text.end(), '\n'));
}

TMessageDialogModel MakeDialog(const std::string& text, Strings buttons, int helpContext,
                               int ppi = 96) {
    TMessageDialogModel model(MeasureLines, ppi);
    model.SetCaption("Cap");
    model.SetKind(mdkQuestion);
    model.SetText(text);
    model.SetHelpContext(helpContext);
    model.SetButtons(std::move(buttons));
    model.SetDefaultButton(0);
    model.SetCancelButton(1);
    return model;
}

} // namespace

TEST(MessageDialogLayout, Table) {
    struct Case {
        const char* Name;
        std::string Text;
        Strings Buttons;
        int Help, Ppi;
        std::vector<int> Lefts;
        int Top, ClientWidth, ClientHeight, PanelWidth;
    } cases[] = {
        {"one button centred", "x", {"OK"}, 0, 96, {116}, 81, 300, 108, 292},
        {"no buttons: OK", "x", {}, 0, 96, {116}, 81, 300, 108, 292},
        {"two at the right", "x", {"Yes", "No"}, 0, 96, {151, 227}, 81, 300, 108, 292},
        {"three", "x", {"A", "B", "C"}, 0, 96, {75, 151, 227}, 81, 300, 108, 292},
        {"four widen the dialog",
         "x",
         {"A", "B", "C", "D"},
         0,
         96,
         {6, 82, 158, 234},
         81,
         309,
         108,
         301},
        {"help follows", "x", {"OK"}, 7, 96, {151, 227}, 81, 300, 108, 292},
        {"long text grows", "1$2$3$4$5$6$7", {"OK"}, 0, 96, {116}, 115, 300, 142, 292},
        {"scaled", "x", {"Yes", "No"}, 0, 120, {189, 284}, 102, 375, 135, 365},
    };
    for (const auto& c : cases) {
        std::string text = c.Text;
        std::replace(text.begin(), text.end(), '$', '\n');
        const TMessageDialogModel model = MakeDialog(text, c.Buttons, c.Help, c.Ppi);
        ASSERT_EQ(model.Buttons().size(), c.Lefts.size()) << c.Name;
        for (std::size_t i = 0; i < c.Lefts.size(); ++i) {
            EXPECT_EQ(model.Buttons()[i].Bounds.Left, c.Lefts[i]) << c.Name << " button " << i;
            EXPECT_EQ(model.Buttons()[i].Bounds.Top, c.Top) << c.Name;
        }
        EXPECT_EQ(model.ClientWidth(), c.ClientWidth) << c.Name;
        EXPECT_EQ(model.ClientHeight(), c.ClientHeight) << c.Name;
        EXPECT_EQ(model.MessagePanel().Width, c.PanelWidth) << c.Name;
    }
}

TEST(MessageDialogLayout, DefaultCancelAndHelpButtons) {
    TMessageDialogModel model = MakeDialog("x", {"Yes", "No", "All"}, 12);
    ASSERT_EQ(model.Buttons().size(), 4u);
    EXPECT_EQ(model.Buttons()[3].Caption, "&Help");
    EXPECT_TRUE(model.Buttons()[3].Help);
    EXPECT_TRUE(model.Buttons()[0].Default);
    EXPECT_TRUE(model.Buttons()[1].Cancel);
    model.SetDefaultButton(2);
    model.SetCancelButton(9);   // ignored
    model.SetDefaultButton(-1); // ignored
    EXPECT_FALSE(model.Buttons()[0].Default);
    EXPECT_TRUE(model.Buttons()[2].Default);
    EXPECT_TRUE(model.Buttons()[1].Cancel);
}

TEST(MessageDialogLayout, ClicksAnswerTheIndexCancelAndHelp) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost installed(host);
    TMessageDialogModel model = MakeDialog("x", {"A", "B", "C"}, 5);
    model.Prepare();
    EXPECT_EQ(model.Result(), -1);
    EXPECT_FALSE(model.Click(3)); // help stays open
    EXPECT_EQ(host.HelpRequests().at(0).second, 5);
    EXPECT_TRUE(model.Click(1)); // the cancel button closes without an index
    EXPECT_EQ(model.Result(), -1);
    EXPECT_TRUE(model.Click(2));
    EXPECT_EQ(model.Result(), 2);
}

TEST(MessageDialogLayout, PrepareFillsCaptionAndButton) {
    SetProductIdentity("V5.22");
    TMessageDialogModel model(MeasureLines);
    model.Prepare();
    EXPECT_EQ(model.Caption(), "Zantor");
    ASSERT_EQ(model.Buttons().size(), 1u);
    EXPECT_EQ(model.Buttons()[0].Caption, "&OK");
}
