// What the tests of the whole update run share: old projects made by the 5.0
// library, a quiet status line and view and the program's libraries bound headless.
#pragma once

#include "contracts/program/StatusLineIntf.h"
#include "morvane/DB_WRAP.h"
#include "morvane/DB_WRAP50.h"
#include "morvane/HeadlessProgram.h"
#include "morvane/ProgramLibraries.h"
#include "morvane/StatusL50.h"
#include "testing/ConvertedModels.h"
#include <RecordingStatusLine.h>
#include <ScratchDir.h>
#include <contracts/db50/DbIntf.h>
#include <contracts/db50/ElemData.h>
#include <contracts/db50/Elm_Intf.h>
#include <contracts/db50/GenInfo.h>
#include <contracts/db50/GeoInfo.h>
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/Exports.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/db51/ModelInfo.h>
#include <db50/RecordFactory.h>
#include <plat/ui/Headless.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace runtest {

namespace fs = std::filesystem;

using morvane::TQuietRunView;

// A 5.0 project made through the 5.0 library in Folder: a top entry with one
// model (method 513) of Items roads. The project object stays open for the
// caller, who releases it.
struct TOldProjectMaker {
    db50::TDataTypesbaseInterface* Db = nullptr;
    std::int32_t ModelId = 0;

    TOldProjectMaker(const fs::path& folder, const std::string& description, int items) {
        Db = morvane::v50::LoadDatabase50(ZT_BIN_DIR).GetZantorDatabase();
        fs::create_directories(folder);
        EXPECT_TRUE(Db->CreateNewDatabase(folder, description));
        EXPECT_TRUE(Db->Open(folder));
        const std::int32_t top = AddMap(0, 0, "Top");
        ModelId = AddMap(2, top, "Model");
        EXPECT_TRUE(Db->OpenModel(ModelId, db50::omExclusive));
        for (int i = 0; i < items; ++i) {
            db50::TElementData* item = db50::CreateElementData(1300, ModelId, 0, 513);
            auto* geo = new db50::TGeoInfo;
            geo->ShapeType = 4;
            geo->AddLPoint({100 * i, 0, 0, 10});
            geo->AddLPoint({100 * i + 50, 100, 0, 10});
            item->SetGeoInfo(geo, 0);
            EXPECT_GT(Db->GetElmTable()->SaveElement(item), 0);
            item->Release();
        }
        EXPECT_TRUE(Db->CloseModel(ModelId));
    }
    ~TOldProjectMaker() {
        Db->Close();
        Db->Release();
    }

    std::int32_t AddMap(std::uint8_t type, std::int32_t parent, const std::string& name) {
        db50::TMapInfo info;
        db50::FillDefaultPeriods(info.Periods, 0);
        info.MAPTYPE = type;
        info.PARENTID = parent;
        info.METHODID = 513;
        info.DESC = name;
        const std::int32_t id = Db->AddModel(&info);
        EXPECT_GT(id, 0) << name;
        return id;
    }
};

// The program put together as main does it (morvane::TProgram), its libraries
// bound as the update form binds them (unless the form itself is to bind
// them); unbound and ended afterwards.
class TBoundLibraries {
public:
    TBoundLibraries() : program_(ZT_BIN_DIR, timers_) { statusLine51_.Quiet = true; }
    TBoundLibraries(plat::ui::TUiHost& host, morvane::TUpdateRunView& view) : TBoundLibraries() {
        program_.Libraries().Bind(&statusLine51_, &host, view);
        program_.ReportUnfinishedPublishes();
    }

    morvane::TProgramLibraries& Libraries() { return program_.Libraries(); }

private:
    morvane::TNoTimers timers_;
    TRecordingStatusLine statusLine51_;
    morvane::TProgram program_;
};

// A test of whole update runs: a scratch folder with the settings in it, a
// headless host, scripted messages, and a run of the program's update from an
// old project folder into a new one.
class TProgramRunTest : public ::testing::Test {
protected:
    TProgramRunTest() {
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
    }

    // Runs the program's update of oldFolder into newFolder; answers the
    // run's result, with every message it showed in Shown.
    bool Convert(const fs::path& oldFolder, const fs::path& newFolder) {
        TBoundLibraries bound(host_, view_);
        morvane::TProgramLibraries& libraries = bound.Libraries();
        morvane::TUpdateRunner runner(view_, libraries.OldProject(), libraries.NewProject(),
                                      libraries.Conversion());
        return runner.Run(oldFolder / "", newFolder);
    }

    std::string Shown() const {
        std::string text;
        for (const auto& [kind, message] : messages_.StandardShown())
            text += message + "\n";
        return text;
    }

    TScratchDir scratch_{"zt_run"};
    const fs::path root_ = scratch_.Path();
    plat::ui::TScriptedMessagePresenter messages_;
    // The host lends the presenter to the libraries, as a host without a
    // desktop does.
    plat::ui::THeadlessUiHost host_{messages_};
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
    TQuietRunView view_;
};

} // namespace runtest
