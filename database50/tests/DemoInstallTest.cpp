// Installing the demonstration project: the folder dialog's decisions through
// scripted dialogs, and the installation from the archive the build makes.
#include "ProjectFixture.h"
#include <db50/DemoInstall.h>
#include <db50/WorkDb.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <plat/ui/MessagePresenter.h>
#include <qarn/InstallFolders.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>
#include <qarn/L_Input.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
using db50::testing::NewFolder;

// Answers the input dialog from a script: a text to proceed with, or none to
// cancel. Records the answers the dialog proposed.
class TScriptedInput : public qarn::TInputDialogPresenter {
public:
    // Records the answer the dialog proposed before the script replaces it, then takes the next
    // scripted answer. An empty optional cancels and leaves the form as proposed; a text is set as
    // the answer and accepted. Running out of answers throws, so a test fails when the dialog asks
    // more often than scripted.
    bool Execute(qarn::TInputFormModel& form) override {
        Proposed.push_back(form.Answer());
        EXPECT_EQ(form.Caption(), "Install demonstration project");
        EXPECT_EQ(form.HelpContext(), 1820);
        if (Answers.empty())
            throw plat::Exception("input dialog without a scripted answer");
        const std::optional<std::string> answer = Answers.front();
        Answers.pop_front();
        if (!answer)
            return false;
        form.SetAnswer(*answer);
        return true;
    }
    // Consumed front first, one per dialog shown; std::nullopt stands for Cancel.
    std::deque<std::optional<std::string>> Answers;
    // The form's answer at each call, in order, as the dialog filled it in before the script
    // overwrote it.
    std::vector<std::string> Proposed;
};

class DemoInstall : public ::testing::Test {
protected:
    // Each test gets a fresh configuration folder, so a folder stored by one installation is not
    // proposed in another. The presenter in place before is kept for TearDown.
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(NewFolder("config"));
        before_ = qarn::SetInputDialogPresenter(&input_);
    }
    // Puts back the earlier presenter, since input_ is destroyed with the fixture.
    void TearDown() override { qarn::SetInputDialogPresenter(before_); }

    std::vector<std::string> MessagesShown() const {
        std::vector<std::string> texts;
        for (const auto& shown : presenter_.Shown())
            texts.push_back(shown.Text);
        return texts;
    }

    TScriptedInput input_;
    qarn::TInputDialogPresenter* before_ = nullptr;
    // Declared before installed_, so it is built first and outlives it.
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
};

enum class TContent { Nothing, Demo, OtherProject, OtherFiles };

// Makes a new folder holding what content names. The Demo identity is one the dialog treats as a
// demonstration project, as the replace question in the loop test shows. The OtherProject name is
// not treated that way, and Nothing leaves the folder empty.
fs::path FolderWith(TContent content) {
    const fs::path folder = NewFolder("demo");
    if (content == TContent::Demo)
        db50::testing::WriteIdentity(folder, 1031, 1, "tutorial PROJECT");
    else if (content == TContent::OtherProject)
        db50::testing::WriteIdentity(folder, 1031, 1, "Ringweg Noord");
    else if (content == TContent::OtherFiles)
        std::ofstream(folder / "letter.txt") << "not a project";
    return folder;
}

// One pass through the folder dialog: what the typed folder holds, the message answers queued (0
// for the first button), whether Execute returns true, whether the dialog reports replacing, and
// the message texts expected in order.
struct TLoopCase {
    const char* Label;
    TContent Content;
    std::vector<int> MessageAnswers; // for the questions and errors, in order
    bool Accepted;                   // else the second input is cancelled
    bool Replacing;
    std::vector<std::string> Messages;
};

TEST_F(DemoInstall, TheFolderLoopDecidesByWhatTheFolderHolds) {
    const std::string exists = "A demonstration project already exists in the selected "
                               "directory.\nReplace this project?";
    const TLoopCase cases[] = {
        {"empty", TContent::Nothing, {}, true, false, {}},
        {"demo, replace", TContent::Demo, {0}, true, true, {exists}},
        {"demo, cancel", TContent::Demo, {1}, false, false, {exists}},
        {"other project",
         TContent::OtherProject,
         {0},
         false,
         false,
         {"A project already exists in the selected directory"}},
        {"other files",
         TContent::OtherFiles,
         {0},
         false,
         false,
         {"Selected directory is not empty"}},
    };
    for (const TLoopCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Each case has a presenter of its own, so the messages of one case are not counted in the
        // next.
        plat::ui::TScriptedMessagePresenter presenter;
        plat::ui::TScopedMessagePresenter installed{presenter};
        for (int answer : c.MessageAnswers)
            presenter.Answer(answer);
        const fs::path folder = FolderWith(c.Content);
        // The folder is typed with a trailing slash, yet chosen must equal the folder itself. When
        // the case is not accepted, the dialog asks again and the queued nullopt cancels it.
        input_.Answers = {folder.string() + "/"};
        if (!c.Accepted)
            input_.Answers.push_back(std::nullopt);

        // For demo, cancel, answer 1 declines the replacement and the input is asked again and
        // cancelled. Execute is then false and Replacing stays false, while chosen still holds the
        // folder typed.
        db50::TDemoFolderDialog dialog;
        fs::path chosen = "/proposed";
        EXPECT_EQ(dialog.Execute(chosen), c.Accepted);
        EXPECT_EQ(dialog.Replacing(), c.Replacing);
        EXPECT_EQ(chosen, folder);
        std::vector<std::string> texts;
        for (const auto& shown : presenter.Shown())
            texts.push_back(shown.Text);
        EXPECT_EQ(texts, c.Messages);
        // Every scripted answer was used, so the dialog asked exactly as often as the case
        // expects.
        EXPECT_TRUE(input_.Answers.empty());
    }
}

TEST_F(DemoInstall, AMissingFolderIsMadeOnRequestElseAskedAgain) {
    // Both new and Demo are missing, so creating the folder must make the whole chain.
    const fs::path missing = NewFolder("base") / "new" / "Demo";
    presenter_.Answer(1); // Cancel: a beep and the input again
    presenter_.Answer(0); // Create
    input_.Answers = {missing.string(), missing.string()};
    int beeps = 0;
    db50::TDemoFolderDialog dialog;
    // Counts the beep instead of sounding it.
    dialog.OnWarningBeep = [&] { ++beeps; };
    fs::path chosen;
    EXPECT_TRUE(dialog.Execute(chosen));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(MessagesShown(), std::vector<std::string>(
                                   2, "Selected directory does not exist.\nCreate new directory?"));
}

// A trailing space makes a name differ, and Tutorial alone is no demonstration name.
TEST_F(DemoInstall, DemonstrationNamesIgnoreTheCaseOfLettersOnly) {
    EXPECT_TRUE(db50::IsDemonstrationName("VOORBEELDPROJECT"));
    EXPECT_TRUE(db50::IsDemonstrationName("demonstration database"));
    EXPECT_FALSE(db50::IsDemonstrationName("Demonstration project "));
    EXPECT_FALSE(db50::IsDemonstrationName("Tutorial"));
}

TEST_F(DemoInstall, ReplacingInstallsTheBuiltArchiveIntoAnEmptiedFolder) {
    const fs::path archive = fs::path(ZT_BIN_DIR) / "Demo50.zip";
    ASSERT_TRUE(fs::exists(archive)) << archive;
    const fs::path folder = FolderWith(TContent::Demo);
    // A file left by an old installation; replacing must remove it.
    std::ofstream(folder / "OLD.DB") << "a table of the old demonstration";

    // First proposal without a stored folder: the program folder + "Demo".
    input_.Answers = {folder.string() + "/"};
    presenter_.Answer(0); // Replace
    db50::TZtWorkDatabase db("ZANLOCAL");
    fs::path installed;
    ASSERT_TRUE(db.InstallDemoProject(archive, installed));
    // No folder is stored yet, so the first proposal is the data folder joined with Demo.
    EXPECT_EQ(input_.Proposed.front(), (qarn::GetDataFolder() / "Demo").string());
    EXPECT_EQ(installed, folder);
    EXPECT_FALSE(fs::exists(folder / "OLD.DB"));
    std::string name;
    EXPECT_TRUE(db.ReadProjectName(folder, name));
    EXPECT_EQ(name, "Demonstration project");
    // The installed folder is stored in the user settings, and the next installation proposes it.
    EXPECT_EQ(qarn::TIniFiles().ReadString("Directories", "Demo", "", qarn::imUser),
              folder.string());

    // The next installation proposes the folder stored; cancelling ends it.
    input_.Answers = {std::nullopt};
    EXPECT_FALSE(db.InstallDemoProject(archive, installed));
    EXPECT_EQ(input_.Proposed.back(), folder.string());
}

} // namespace
