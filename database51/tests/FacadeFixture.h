// What the project-object tests share: a fresh project folder, a config
// folder of their own, the library's help channel, a scripted message
// presenter and a scripted verify-and-repair dialog.
#pragma once

#include "contracts/db51/tb_abs.h"
#include "db51/L_HelpChannel.h"
#include "db51/db_Pdx.h"
#include "plat/Text.h"
#include "plat/ui/Headless.h"
#include "qarn/L_Identity.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace db51::test {

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.22");
        InstallHelpChanneller();
        std::filesystem::create_directories(root_ / "config");
        std::filesystem::create_directories(Project());
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        SetRepairDialog(
            [this](repair::TRepairDatabase& database, const std::filesystem::path& path, int mode) {
                ++repairDialogs_;
                repairMode_ = mode;
                return repair_ ? repair_(database, path) : false;
            });
    }

    void TearDown() override { SetRepairDialog({}); }

    std::filesystem::path Project() const { return root_ / "project"; }
    std::filesystem::path Folder(const std::string& name) const { return root_ / name; }

    // A new empty project in Project(), made by a project object of its own.
    void CreateProject(const std::string& description = "Test project") {
        TDataTypesbase maker("DB510");
        ASSERT_TRUE(maker.CreateNewDatabase(Project(), description));
    }

    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter presenter_{messages_};
    // What the scripted verify-and-repair dialog does; unset: it fails.
    std::function<bool(repair::TRepairDatabase&, const std::filesystem::path&)> repair_;
    int repairDialogs_ = 0;
    int repairMode_ = 0;

private:
    TScratchDir scratch_{"db51_facade"};
    const std::filesystem::path root_ = scratch_.Path();
};

} // namespace db51::test
