// Installing the demonstration project into a new folder the user names.
#include "db51/db_Pdx.h"
#include "plat/ui/Headless.h"
#include "pzip/ZipKit.h"
#include "qarn/L_Identity.h"
#include "qarn/L_Ini.h"
#include "qarn/L_Input.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>

namespace fs = std::filesystem;

namespace db51 {
namespace {

// Answers the input dialog from a script; an empty optional cancels.
class TScriptedInput : public qarn::TInputDialogPresenter {
public:
    // Each call records the answer the form offers and its caption before looking at the script,
    // so a cancelled call is recorded too. Every call that returns true uses up one scripted
    // answer, in order.
    bool Execute(qarn::TInputFormModel& form) override {
        Offered.push_back(form.Answer());
        Captions.push_back(form.Caption());
        if (Answers.empty())
            return false;
        form.SetAnswer(Answers.front());
        Answers.pop_front();
        return true;
    }
    std::deque<std::string> Answers;
    std::vector<std::string> Offered;
    std::vector<std::string> Captions;
};

class DemoProjectTest : public ::testing::Test {
protected:
    // Zips a small pack folder into demo.zip under the scratch folder. It also points
    // ZT_CONFIG_DIR at a private config folder, so the user INI entry the install writes lands
    // inside the scratch area. The scripted dialog is swapped in last and restored in TearDown.
    void SetUp() override {
        qarn::SetProductIdentity("V5.22");
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "pack/Demo.MAP");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        std::ofstream(root_ / "pack/DBID.DB") << "identity";
        std::ofstream(root_ / "pack/Demo.MAP/GROUPS.BTB") << "groups";
        pzip::TZipKit kit;
        kit.SetBaseDirectory(root_ / "pack");
        // The base directory makes the entries relative to "pack", so the install puts DBID.DB
        // straight into the chosen folder. With soRecurse, the Demo.MAP subfolder goes into the
        // archive as well.
        kit.StoreOptions = pzip::soStripDrive | pzip::soRemoveDots | pzip::soRecurse;
        kit.OpenArchive(root_ / "demo.zip");
        kit.AddFiles("*.*", 0);
        kit.Save();
        previous_ = qarn::SetInputDialogPresenter(&input_);
    }
    void TearDown() override { qarn::SetInputDialogPresenter(previous_); }

    TScratchDir scratch_{"db51_demo"};
    const fs::path root_ = scratch_.Path();
    TScriptedInput input_;
    qarn::TInputDialogPresenter* previous_ = nullptr;
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter presenter_{messages_};
    TDataTypesbase db_{"DB510"};
};

TEST_F(DemoProjectTest, AsksForANewFolderAndUnpacksIntoIt) {
    fs::create_directories(root_ / "taken");
    // The first answer names a folder that already exists, so the install shows one message and
    // asks again. The second answer names a new folder.
    input_.Answers = {(root_ / "taken").string(), (root_ / "new/demo").string()};
    fs::path folder;
    ASSERT_TRUE(db_.InstallDemoProject(root_ / "demo.zip", folder));

    EXPECT_EQ(input_.Captions.front(), "Install demonstration project");
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Specified directory already exists. Demonstration project must be installed in a "
              "new direcotory");
    // The chosen folder comes back with a trailing separator.
    EXPECT_EQ(folder, root_ / "new/demo/");
    EXPECT_TRUE(fs::exists(folder / "DBID.DB"));
    EXPECT_TRUE(fs::exists(folder / "Demo.MAP/GROUPS.BTB"));
    EXPECT_EQ(qarn::TIniFiles().ReadString("Directories", "Demo", "", qarn::imUser),
              folder.string());

    // The next installation offers the folder used last.
    fs::path again;
    // No scripted answers remain, so the dialog is cancelled and the install reports false. The
    // dialog still offered the folder stored in the INI file by the first install.
    EXPECT_FALSE(db_.InstallDemoProject(root_ / "demo.zip", again));
    EXPECT_EQ(input_.Offered.back(), folder.string());
}

} // namespace
} // namespace db51
