// The 5.1 database wrapper over the real 5.1 library: opening a model loads
// its items with progress, repairs overlapping kid ranges and asks about
// items far from the rest of the model.
#include "Items.h"
#include "db51/Elm_Intf.h"
#include "db51/Exports.h"
#include "db51/Map_Intf.h"
#include "db51/ModelInfo.h"
#include "morvane/DB_WRAP.h"
#include "morvane/ElemBuf.h"
#include "morvane/MainHub.h"
#include "morvane/StatusLineIntf.h"
#include "morvane/ZTaElement.h"
#include "plat/ui/Headless.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using clienttest::MakeItem;
using clienttest::MakeParent;
using clienttest::PlaceAt;
using morvane::TElementData;

class TRecordingStatusLine : public morvane::TStatusLineAbstract {
public:
    std::int32_t RestartProgress(const std::string& caption, std::int32_t max, bool) override {
        Log.push_back("Restart " + caption + " " + std::to_string(max));
        return 7;
    }
    std::int32_t BeginProgress(const std::string& caption, std::int32_t max, bool) override {
        Log.push_back("Begin " + caption + " " + std::to_string(max));
        return 8;
    }
    void StepProgress(std::int32_t, std::int32_t position, bool) override {
        Log.push_back("Step " + std::to_string(position));
    }
    void EndProgress(std::int32_t handle) override {
        Log.push_back("End " + std::to_string(handle));
    }
    bool SetText(std::int32_t, const std::string&) override { return true; }
    void GetText(std::string&) override {}
    void ShowText(const std::string&) override {}
    bool ShowHelp(std::int32_t) override { return true; }

    std::vector<std::string> Log;
};

class DbWrapperTest : public ::testing::Test {
protected:
    DbWrapperTest()
        : root(fs::temp_directory_path() /
               ("morvane_client_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          presenterScope(presenter) {
        fs::remove_all(root);
        fs::create_directories(root / "project");
        fs::create_directories(root / "config");
        ::setenv("ZT_CONFIG_DIR", (root / "config").c_str(), 1);
        db = GetZantorDatabase();
        SetStatusLine(&status);
        SetApplication(&host);
        wrapper = new morvane::TDataTypesbaseWrapper(db, &status);
        morvane::Database51 = wrapper;
        EXPECT_TRUE(wrapper->CreateNewDatabase(root / "project", "Client"));
        EXPECT_TRUE(wrapper->Open(root / "project"));
        db51::TMapInfo* info = new db51::TMapInfo();
        info->MapType = db51::mtModel;
        info->Description = "Model";
        mapId = wrapper->AddModel(*info);
        info->Release();
    }
    ~DbWrapperTest() override {
        wrapper->CloseModel(mapId);
        wrapper->Close();
        morvane::ReleaseAllZTaElements();
        morvane::Database51 = nullptr;
        delete wrapper;
        db->Release();
        morvane::FreeMainComHub();
        fs::remove_all(root);
    }

    // Stores items straight through the library, as an earlier session left
    // them; the wrapper then finds them when it opens the model.
    void StoreBeforeOpen(std::initializer_list<TElementData*> items) {
        ASSERT_TRUE(db->OpenModel(mapId));
        for (TElementData* item : items) {
            db->GetElmTable()->SaveItem(mapId, item);
            item->Release();
        }
        ASSERT_TRUE(db->CloseModel(mapId));
    }
    std::vector<std::string> LoadingLog() const {
        std::vector<std::string> log;
        bool loading = false;
        for (const std::string& line : status.Log) {
            if (line.rfind("Restart Loading model... [1/2]", 0) == 0)
                loading = true;
            if (loading)
                log.push_back(line);
            if (line == "End 7")
                loading = false;
        }
        return log;
    }

    fs::path root;
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter presenterScope;
    plat::ui::THeadlessUiHost host;
    TRecordingStatusLine status;
    db51::TDataTypesbaseInterface* db = nullptr;
    morvane::TDataTypesbaseWrapper* wrapper = nullptr;
    std::int32_t mapId = 0;
};

TEST_F(DbWrapperTest, EmptyModelOpensWithoutQuestions) {
    ASSERT_GT(mapId, 0);
    ASSERT_TRUE(wrapper->OpenModel(mapId));
    EXPECT_EQ(LoadingLog(),
              (std::vector<std::string>{"Restart Loading model... [1/2] 0", "End 7"}));
    EXPECT_TRUE(presenter.Shown().empty());
}

TEST_F(DbWrapperTest, OpenModelCachesEveryItemWithProgress) {
    StoreBeforeOpen({MakeItem(100, 0), MakeItem(100, 0), MakeParent(0, 2, -1)});
    ASSERT_TRUE(wrapper->OpenModel(mapId));
    EXPECT_EQ(LoadingLog(), (std::vector<std::string>{"Restart Loading model... [1/2] 3", "Step 0",
                                                      "Step 1", "Step 2", "End 7"}));
    morvane::TElementDataList* items = wrapper->GetElmTable()->GetModelItems(mapId);
    EXPECT_EQ(items->Count(), 3);
    items->Release();
    // The library stores kid slots without kids; the cache records the range.
    const morvane::TElementKidInfo* kids = morvane::MapsBuffer51().GetKidInfo(mapId, 3);
    ASSERT_NE(kids, nullptr);
    EXPECT_EQ(kids->FirstKidId, -1);
    EXPECT_EQ(kids->KidCount, 2);
    EXPECT_TRUE(wrapper->CloseModel(mapId));
    EXPECT_EQ(morvane::MapsBuffer51().GetKidInfo(mapId, 3), nullptr);
}

TEST_F(DbWrapperTest, OverlappingKidRangesAreRepairedOnce) {
    // Kids -3, -4 and -1, -2, -3 overlap; a third parent shares first kid id -3.
    StoreBeforeOpen({MakeParent(0, 2, -3), MakeParent(0, 3, -1), MakeParent(0, 1, -3)});
    presenter.Answer(0);
    ASSERT_TRUE(wrapper->OpenModel(mapId));
    ASSERT_EQ(presenter.Shown().size(), 1u);
    EXPECT_EQ(presenter.Shown()[0].Text, "Repaired corrupt items. Results have been deleted.");
    // Every kid id now belongs to one parent only.
    std::set<std::int32_t> kidIds;
    int kids = 0;
    morvane::TElementDataList* items = wrapper->GetElmTable()->GetModelItems(mapId);
    for (int i = 0; i < items->Count(); ++i) {
        TElementData* parent = morvane::ItemAt(*items, i);
        for (int k = 0; k < parent->KidCount(); ++k, ++kids)
            kidIds.insert(parent->GetFirstKidId() - k);
        // The library stored the new range.
        TElementData* stored = db->GetElmTable()->LoadItem(mapId, parent->GetId());
        EXPECT_EQ(stored->GetFirstKidId(), parent->GetFirstKidId());
        stored->Release();
    }
    items->Release();
    EXPECT_EQ(static_cast<int>(kidIds.size()), kids);
}

TEST_F(DbWrapperTest, FarItemsAreAskedAbout) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        int asked;
        int left;
        bool warned;
    } cases[] = {
        // Yes deletes the first; the second, near the deleted one, is still
        // judged by the rest of the model and asked about: No keeps it.
        {"yes, no", {0, 1}, 2, 2, true},
        {"yes to all", {2}, 1, 1, false},
        // A kept far item widens the model, so the next one is near enough.
        {"no", {1}, 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TElementData* nearItem = MakeItem(600, 0);
        PlaceAt(*nearItem, 500, 500);
        TElementData* far1 = MakeItem(600, 0);
        PlaceAt(*far1, 6000000, 50);
        TElementData* far2 = MakeItem(600, 0);
        PlaceAt(*far2, 6000100, 50);
        StoreBeforeOpen({nearItem, far1, far2});
        presenter = plat::ui::TScriptedMessagePresenter();
        for (int answer : c.answers)
            presenter.Answer(answer);
        if (c.warned)
            presenter.Answer(0);
        ASSERT_TRUE(wrapper->OpenModel(mapId));
        ASSERT_EQ(presenter.Shown().size(), c.asked + (c.warned ? 1u : 0u));
        EXPECT_EQ(presenter.Shown()[0].Text,
                  "Point source - \"\" (x: 6000000.00 y: 50.00) is more than 5 000km from rest "
                  "of model. Delete this item?");
        if (c.warned) {
            EXPECT_EQ(presenter.Shown().back().Text,
                      "You have chosen not to remove problem items, this may cause instability");
        }
        EXPECT_EQ(db->GetElmTable()->GetItemCount(mapId), c.left);
        // Clear the model for the next case.
        morvane::TElementDataList* items = wrapper->GetElmTable()->GetModelItems(mapId);
        std::vector<std::int32_t> ids;
        for (int i = 0; i < items->Count(); ++i)
            ids.push_back(morvane::ItemAt(*items, i)->GetId());
        items->Release();
        for (std::int32_t id : ids)
            wrapper->GetElmTable()->DeleteItem(mapId, id);
        ASSERT_TRUE(wrapper->CloseModel(mapId));
    }
}

} // namespace
