// The run with the new project made through the real 5.1 library.
#include "contracts/program/StatusLineIntf.h"
#include "morvane/DB_WRAP.h"
#include "morvane/ProgramIdentity.h"
#include "morvane/ProgramLibraries.h"
#include <RecordingStatusLine.h>
#include <ScratchDir.h>
#include <contracts/db51/Exports.h>
#include <pdx/Table.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Ini.h>
#include <testing/RunFixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct TOld : morvane::TOldProject {
    int DatabaseType = 1;
    bool Open(const fs::path&) override { return true; }
    bool CanUpdateVersion(std::int32_t) override { return false; }
    std::string GetDescription() override { return "Geluid Noord"; }
    int GetDatabaseType() override { return DatabaseType; }
    bool Close() override { return true; }
    std::string VersionUpdateNotes() override { return {}; }
};

// Records where the open new project is while the model tree would convert.
struct TConversion : morvane::TModelTreeConversion {
    fs::path ProjectPath;
    void ConvertModelTree() override { ProjectPath = morvane::Database51->GetProjectPath(); }
    std::vector<std::string> LeftOut() const override { return {}; }
    std::vector<std::string> Differences() override { return {}; }
};

class NewProjectRunTest : public ::testing::Test {
protected:
    NewProjectRunTest() {
        newFolder_ = root_ / "Noise_v5.22" / "";
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        fs::create_directories(root_ / "Noise");
        std::ofstream(root_ / "Noise" / "DBID.DB") << "x";
        morvane::BindDatabase51(&status_, &host_);
    }
    ~NewProjectRunTest() override {
        delete morvane::Database51;
        morvane::Database51 = nullptr;
    }

    bool Run() {
        morvane::TNewProject51 newProject;
        morvane::TUpdateRunner runner(view_, oldProject_, newProject, conversion_);
        return runner.Run(root_ / "Noise" / "", newFolder_);
    }

    TScratchDir scratch_{"morvane_newproject"};
    const fs::path root_ = scratch_.Path();
    fs::path newFolder_;
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
    TRecordingStatusLine status_;
    runtest::TQuietRunView view_;
    TOld oldProject_;
    TConversion conversion_;
};

// The project is converted in its staging folder (beside the new folder) and
// then stands under the new name, which the library's last-project setting
// names.
TEST_F(NewProjectRunTest, TheNewProjectIsOpenForTheConversionAndOpensAfterwards) {
    morvane::SetProgramIdentity(); // as the program's start-up does
    const fs::path staging = morvane::TUpdateRunner::StagingFolder(newFolder_, ::getpid());
    ASSERT_TRUE(Run()) << (messages_.StandardShown().empty() ? ""
                                                             : messages_.StandardShown()[0].second);
    EXPECT_EQ(conversion_.ProjectPath, staging / "");
    EXPECT_EQ(
        qarn::TIniFiles().ReadString("Directories", "DatabaseDir", "", qarn::imUserOrInstallation),
        newFolder_.string());

    db51::TDataTypesbaseInterface* db = GetZantorDatabase();
    ASSERT_TRUE(db->Open(newFolder_));
    EXPECT_EQ(db->GetDescription(), "Geluid Noord");
    EXPECT_EQ(db->GetDatabaseType(), 1);
    EXPECT_TRUE(db->Close());
    db->Release();
}

// A folder given relative to where the program was started is remembered
// as the absolute folder it names, so that a program started elsewhere
// finds it.
TEST_F(NewProjectRunTest, TheRememberedFolderIsAbsolute) {
    const fs::path before = fs::current_path();
    fs::current_path(root_);
    morvane::TNewProject51().RememberProject("doel/../doel/Groot_v/");
    fs::current_path(before);
    EXPECT_EQ(
        qarn::TIniFiles().ReadString("Directories", "DatabaseDir", "", qarn::imUserOrInstallation),
        (root_ / "doel" / "Groot_v" / "").string());
}

TEST_F(NewProjectRunTest, ACompressedOldProjectLeavesTheNewOneCompressed) {
    oldProject_.DatabaseType = 2;
    morvane::SetProgramIdentity();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(fs::exists(newFolder_ / "DBID.ZAN"));
    EXPECT_EQ(
        qarn::TIniFiles().ReadString("Directories", "DatabaseDir", "", qarn::imUserOrInstallation),
        newFolder_.string());
    pdx::TTable identity;
    identity.SetDatabaseName(newFolder_);
    identity.SetTableName("DBID");
    identity.SetReadOnly(true);
    identity.Open();
    identity.First();
    EXPECT_EQ(identity.FieldByName("DBTYPE").AsInteger(), 2);
}

} // namespace
