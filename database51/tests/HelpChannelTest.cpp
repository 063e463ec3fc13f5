// The library's application: help requests reach the host's status line, and
// everything else reaches the host application once it is lent.
#include "db51/HostStatusLine.h"
#include "db51/L_HelpChannel.h"
#include "plat/Settings.h"
#include "plat/ui/Headless.h"
#include "qarn/InstallFolders.h"
#include "qarn/L_Busy.h"
#include "repair/ParadoxRepair.h"
#include <RecordingStatusLine.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <vector>

namespace db51 {
namespace {

class HelpChannelTest : public ::testing::Test {
protected:
    void SetUp() override { InstallHelpChanneller(); }
    void TearDown() override {
        SetHostStatusLine(nullptr);
        SetHostApplication(nullptr);
    }
};

TEST_F(HelpChannelTest, HelpBeforeAStatusLineIsDropped) {
    plat::ui::THeadlessUiHost host;
    SetHostApplication(&host);
    plat::ui::UiHost().ShowHelp("ZANTOR.CHM", 1350);
    EXPECT_TRUE(host.HelpRequests().empty());
}

TEST_F(HelpChannelTest, HelpGoesToTheStatusLineNeverToTheHostsViewer) {
    plat::ui::THeadlessUiHost host;
    TRecordingStatusLine statusLine(0, 0);
    SetHostApplication(&host);
    SetHostStatusLine(&statusLine);
    plat::ui::UiHost().ShowHelp("ZANTOR.CHM", 1820);
    EXPECT_EQ(statusLine.Help, std::vector<std::int32_t>{1820});
    EXPECT_TRUE(host.HelpRequests().empty());
}

TEST_F(HelpChannelTest, BusyStateReachesTheHostApplication) {
    plat::ui::THeadlessUiHost host;
    SetHostApplication(&host);
    qarn::BeginLock();
    EXPECT_TRUE(host.BusyCursorShown());
    EXPECT_FALSE(host.MainWindowEnabled());
    qarn::EndLock();
    EXPECT_FALSE(host.BusyCursorShown());
    EXPECT_TRUE(host.MainWindowEnabled());
}

TEST_F(HelpChannelTest, StartUpNamesTheHelpFileAndRaisesASmallBlockSize) {
    TScratchDir dir("db51_start");
    plat::TSettings config(dir.Path() / "engine.ini");
    config.OpenKey(repair::kTableCreateKey, true);
    config.WriteString(repair::kBlockSizeName, "4096");
    config.CloseKey();
    InitDatabaseLibrary(config);
    EXPECT_EQ(HelpChanneller().HelpFile, qarn::GetDataFolder() / "ZANTOR.CHM");
    ASSERT_TRUE(config.OpenKey(repair::kTableCreateKey, false));
    EXPECT_EQ(config.ReadString(repair::kBlockSizeName), "16384");
}

} // namespace
} // namespace db51
