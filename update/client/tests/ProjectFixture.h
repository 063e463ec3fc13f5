// A new 5.1 project made through the real 5.1 library, with one model, the
// program's 5.1 database wrapper over it and a scripted message presenter.
#pragma once

#include "Items.h"
#include "contracts/db51/Elm_Intf.h"
#include "contracts/db51/Exports.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/program/StatusLineIntf.h"
#include "morvane/DB_WRAP.h"
#include "morvane/ElemBuf.h"
#include "morvane/MainHub.h"
#include "morvane/ZTaElement.h"
#include "plat/ui/Headless.h"
#include <RecordingStatusLine.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace clienttest {

namespace fs = std::filesystem;
using morvane::TElementData;

// Fixture that gives each test a fresh 5.1 project in its own scratch directory, holding one model
// whose method id the derived fixture chooses, with the library, the wrapper, the status line and
// the UI host set up before the test body runs.
class ClientProjectTest : public ::testing::Test {
protected:
    // The presenter scope is built from presenter_, which is declared just before it and so
    // already exists. The default method id of 0 is kept by plain fixtures; ZTaElementTest passes
    // 258.
    explicit ClientProjectTest(std::int16_t methodId = 0) : presenterScope_(presenter_) {
        fs::create_directories(root_ / "project");
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        db_ = GetZantorDatabase();
        SetStatusLine(&status_);
        SetApplication(&host_);
        wrapper_ = new morvane::TDataTypesbaseWrapper(db_, &status_);
        // The wrapper is also published as the global Database51. The destructor clears that
        // global before deleting the wrapper.
        morvane::Database51 = wrapper_;
        EXPECT_TRUE(wrapper_->CreateNewDatabase(root_ / "project", "Client"));
        EXPECT_TRUE(wrapper_->Open(root_ / "project"));
        // The record is handed out with a reference and given back with Release once AddModel has
        // answered the new model's id.
        db51::TMapInfo* info = new db51::TMapInfo();
        info->MapType = db51::mtModel;
        info->Description = "Model";
        info->MethodId = methodId;
        mapId_ = wrapper_->AddModel(*info);
        info->Release();
    }
    // Teardown runs in the reverse order of setup: the model is closed, then the database, then
    // every element object is released while the wrapper still exists. The global is cleared
    // before the wrapper is deleted.
    ~ClientProjectTest() override {
        wrapper_->CloseModel(mapId_);
        wrapper_->Close();
        morvane::ReleaseAllZTaElements();
        morvane::Database51 = nullptr;
        delete wrapper_;
        db_->Release();
        morvane::FreeMainComHub();
    }

    // Stores items straight through the library, as an earlier session left
    // them; the wrapper then finds them when it opens the model.
    void StoreBeforeOpen(std::initializer_list<TElementData*> items) {
        // This goes to the library directly and not through the wrapper, so the model must be
        // closed again before the test opens it through the wrapper. Each item's reference from
        // MakeItem is released once it has been saved.
        ASSERT_TRUE(db_->OpenModel(mapId_));
        for (TElementData* item : items) {
            db_->GetElmTable()->SaveItem(mapId_, item);
            item->Release();
        }
        ASSERT_TRUE(db_->CloseModel(mapId_));
    }
    // Collects the status lines of each model load, from a line beginning "Restart Loading
    // model... [1/2]" up to and including "End 7". rfind(prefix, 0) == 0 is a starts-with test.
    // Lines between two loads are left out.
    std::vector<std::string> LoadingLog() const {
        std::vector<std::string> log;
        bool loading = false;
        for (const std::string& line : status_.Log) {
            if (line.rfind("Restart Loading model... [1/2]", 0) == 0)
                loading = true;
            if (loading)
                log.push_back(line);
            if (line == "End 7")
                loading = false;
        }
        return log;
    }

    TScratchDir scratch_{"morvane_client"};
    // root_ is initialised from scratch_, so scratch_ must stay declared above it.
    const fs::path root_ = scratch_.Path();
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter presenterScope_;
    plat::ui::THeadlessUiHost host_;
    TRecordingStatusLine status_{8, 7};
    db51::TDataTypesbaseInterface* db_ = nullptr;
    morvane::TDataTypesbaseWrapper* wrapper_ = nullptr;
    std::int32_t mapId_ = 0;
};

} // namespace clienttest
