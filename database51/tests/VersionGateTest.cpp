// The version gate: which data versions open, which the update module brings
// up to date, and what the user is told otherwise.
#include "db51/VersionGate.h"

#include "db51/HostStatusLine.h"
#include "db51/L_HelpChannel.h"
#include "plat/ui/Headless.h"
#include "qarn/L_Identity.h"
#include <FileBytes.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace db51 {
namespace {

// Folders holding a module ZTS_DBUP.so of each version, built with the tests.
const fs::path kModules = fs::path(ZT_TEST_MODULES_DIR);

class VersionGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallHelpChanneller();
        qarn::SetProductIdentity("V5.22");
    }

    std::string Note() const { return ReadFileBytes(project_ / "updated.txt"); }

    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter presenter_{messages_};
    TScratchDir scratch_{"db51_gate"};
    const fs::path project_ = scratch_.Path();
};

TEST_F(VersionGateTest, OldFormatIsForTheUpdateProgram) {
    EXPECT_FALSE(PassVersionGate(1031, project_, kModules / "current"));
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].first, plat::ui::TStandardKind::Information);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Project is older than V5.1. Use the Morvane program to update project.");
    EXPECT_TRUE(messages_.Shown().empty());
    EXPECT_EQ(Note(), "");
}

TEST_F(VersionGateTest, CurrentVersionOpensWithoutTheModule) {
    EXPECT_TRUE(PassVersionGate(1035, project_, project_));
    EXPECT_TRUE(messages_.Shown().empty());
    EXPECT_TRUE(messages_.StandardShown().empty());
}

TEST_F(VersionGateTest, MissingModuleIsReported) {
    messages_.Answer(0);
    EXPECT_FALSE(PassVersionGate(1033, project_, project_));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Kind, plat::ui::TMessageKind::Information);
    EXPECT_EQ(messages_.Shown()[0].Caption, "Project Update");
    EXPECT_EQ(messages_.Shown()[0].Text, "The project update could not be performed because "
                                         "the update-module is not available!");
}

TEST_F(VersionGateTest, ModuleOfAnOlderVersionIsRefused) {
    messages_.Answer(0);
    EXPECT_FALSE(PassVersionGate(1033, project_, kModules / "older"));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Kind, plat::ui::TMessageKind::Error);
    EXPECT_EQ(messages_.Shown()[0].Text,
              "The selected project was created with an older version of Zantor. Updating the "
              "project to the current version of the program is not possible.");
    EXPECT_EQ(Note(), "");
}

TEST_F(VersionGateTest, CurrentModuleUpdatesTheProject) {
    plat::ui::THeadlessUiHost host;
    SetHostApplication(&host);
    EXPECT_TRUE(PassVersionGate(1034, project_, kModules / "current"));
    SetHostApplication(nullptr);
    EXPECT_TRUE(messages_.Shown().empty());
    // Title and version of this library, no status line lent yet, and the
    // host application; the main window was locked while the module ran.
    EXPECT_EQ(Note(), "Zantor|V5.22|0|1");
    EXPECT_TRUE(host.MainWindowEnabled());
    EXPECT_NE(std::find(host.Calls().begin(), host.Calls().end(), "SetMainWindowEnabled(0)"),
              host.Calls().end());
}

} // namespace
} // namespace db51
