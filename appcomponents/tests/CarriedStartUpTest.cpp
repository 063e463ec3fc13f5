/*
 * Checks that splash status messages need a splash form, and that start-up and shut-down create
 * and release the server settings and the program id list.
 */
#include "appc/CarriedStartUp.h"

#include "appc/Server_Types.h"
#include "plat/Files.h"
#include "plat/Settings.h"
#include "plat/ui/Headless.h"
#include "qarn/L_IdList.h"

#include <gtest/gtest.h>

namespace {

// Records every status caption in order.
class TRecordingSplash final : public appc::TSplashForm {
public:
    void SetStatusCaption(const std::string& text) override { Captions.push_back(text); }
    std::vector<std::string> Captions;
};

// Without a splash form a status message runs no event round. With one, each message, an empty one
// too, sets the caption and runs one round. SetSplashForm returns the form it replaces.
TEST(CarriedStartUpTest, SplashStatusOnlyWithASplashForm) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost scoped(host);
    appc::ShowSplashStatus("Method 258");
    EXPECT_EQ(host.EventRounds(), 0);

    TRecordingSplash splash;
    EXPECT_EQ(appc::SetSplashForm(&splash), nullptr);
    appc::ShowSplashStatus("Method 258");
    appc::ShowSplashStatus("");
    EXPECT_EQ(splash.Captions, (std::vector<std::string>{"Method 258", ""}));
    EXPECT_EQ(host.EventRounds(), 2);
    EXPECT_EQ(appc::SetSplashForm(nullptr), &splash);
}

// Start-up leaves the settings and an empty id list in place, and shut-down sets both back to
// null.
TEST(CarriedStartUpTest, StartUpMakesTheSettingsAndTheIdList) {
    plat::TSettings store(plat::ProcessTempFolder() / "carried-settings.ini");
    appc::StartUpCarriedComponents(store);
    EXPECT_NE(appc::ServerSettings, nullptr);
    ASSERT_NE(appc::ProgramIdList, nullptr);
    EXPECT_EQ(appc::ProgramIdList->Count(), 0);
    appc::ShutDownCarriedComponents();
    EXPECT_EQ(appc::ProgramIdList, nullptr);
    EXPECT_EQ(appc::ServerSettings, nullptr);
}

} // namespace
