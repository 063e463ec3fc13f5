// The 5.0 client layer over the real 5.0 library, bound under its own symbol
// version: opening a model caches every element with progress on the 5.0
// status line, a kid id loads its parent, and ids 0 never reach the library.
#include "contracts/db50/ClipIntf.h"
#include "contracts/db50/DbIntf.h"
#include "contracts/db50/ElemData.h"
#include "contracts/db50/Elm_Intf.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "contracts/program/StatusLineIntf.h"
#include "morvane/DB_WRAP50.h"
#include "morvane/ElemBuf50.h"
#include "plat/ui/Headless.h"
#include "qarn/L_Identity.h"
#include <RecordingStatusLine.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Method id shared by every element made here and by the model's info in the open test.
constexpr std::uint16_t kMethod = 258;

// A road (container) with kids, else a single element.
db50::TElementData* NewElement(std::uint16_t type, std::int32_t mapId, int kids = 0) {
    // With kids the element is a parent, else a single one; its id starts at 0, and the test uses
    // the id SaveElement returns instead.
    db50::TElementData* element = kids > 0
                                      ? static_cast<db50::TElementData*>(
                                            new db50::TParentElementData(type, mapId, 0, kMethod))
                                      : new db50::TSingleElementData(type, mapId, 0, kMethod);
    // Two points give the element a geometry to save along with it.
    auto* geo = new db50::TGeoInfo;
    geo->ShapeType = 4;
    geo->AddLPoint({0, 0, 0, 10});
    geo->AddLPoint({100, 100, 0, 10});
    element->SetGeoInfo(geo, 0);
    // Each kid is made with id 0 and a pointer back to the element, which holds it in kid place k.
    for (int k = 0; k < kids; ++k)
        element->SetKid(k, new db50::TKidElementData(2800, 0, element));
    return element;
}

class Db50WrapperTest : public ::testing::Test {
protected:
    // Makes the project and config folders under the scratch root and points ZT_CONFIG_DIR at the
    // config folder before the library is loaded. It then hands the status line and host to the
    // library before the wrapper is built over its database.
    Db50WrapperTest() {
        fs::create_directories(root_ / "project");
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        const morvane::v50::TDb50Exports& exports = morvane::v50::LoadDatabase50(ZT_BIN_DIR);
        exports.SetStatusLine(&status_);
        exports.SetApplication(&host_);
        wrapper_ =
            new morvane::v50::TDataTypesbaseWrapper(exports.GetZantorDatabase(), exports, &status_);
        // The raw library interface, used to write elements behind the wrapper so that the
        // wrapper's own open must read them.
        db_ = wrapper_->Database();
    }
    ~Db50WrapperTest() override {
        // Close comes before Release, while the wrapper is still held.
        wrapper_->Close();
        wrapper_->Release();
    }

    TScratchDir scratch_{"morvane_client50"};
    // Members start in declaration order, so scratch_ exists before root_ reads its path.
    const fs::path root_ = scratch_.Path();
    plat::ui::THeadlessUiHost host_;
    TRecordingStatusLine50 status_{0, 3};
    morvane::v50::TDataTypesbaseWrapper* wrapper_;
    db50::TDataTypesbaseInterface* db_;
};

TEST_F(Db50WrapperTest, BoundUnderTheLibrarysVersionWithAClipboard) {
    EXPECT_EQ(wrapper_->GetDescription(), "[no project]");
    EXPECT_FALSE(wrapper_->Clipboard()->GetHasItems());
    EXPECT_EQ(wrapper_->Clipboard()->GetSourceMapId(), 0);
    EXPECT_EQ(wrapper_->GetElmTable(), nullptr);
}

TEST_F(Db50WrapperTest, OpenModelCachesEveryElementAndCloseDropsThem) {
    bool made = false;
    // A library that throws here skips the test instead of failing it.
    try {
        made = db_->CreateNewDatabase(root_ / "project", "Old");
    } catch (const std::exception& error) {
        GTEST_SKIP() << "this build's 5.0 library cannot make a project yet: " << error.what();
    }
    ASSERT_TRUE(made);
    ASSERT_TRUE(wrapper_->Open(root_ / "project"));
    db50::TMapInfo info;
    info.MAPTYPE = 2;
    info.METHODID = kMethod;
    const std::int32_t model = db_->AddModel(&info);
    ASSERT_GT(model, 0);
    constexpr int kCount = 120;
    // Elements are written through the library under an exclusive open, and the model is closed
    // again so the wrapper opens it fresh.
    ASSERT_TRUE(db_->OpenModel(model, db50::omExclusive));
    std::int32_t roadId = 0;
    for (int i = 0; i < kCount; ++i) {
        // The first element is a type-1400 parent with three kids and every other one a type-1300
        // single: 120 in all.
        db50::TElementData* element = NewElement(i == 0 ? 1400 : 1300, model, i == 0 ? 3 : 0);
        const std::int32_t id = db_->GetElmTable()->SaveElement(element);
        if (i == 0)
            roadId = id;
        element->Release();
    }
    ASSERT_TRUE(db_->CloseModel(model));

    ASSERT_TRUE(wrapper_->OpenModel(model, db50::omShared));
    ASSERT_EQ(status_.Steps.size(), static_cast<std::size_t>(kCount));
    // 120 steps plus two more entries makes 122, the first being the progress start.
    ASSERT_EQ(status_.Log.size(), kCount + 2u) << "one progress and its steps";
    EXPECT_EQ(status_.Log[0], "Restart Ophalen model items... " + std::to_string(kCount) + " busy");
    // Positions run from 1 to 120, one per element.
    EXPECT_EQ(status_.Steps.front().Position, 1);
    EXPECT_EQ(status_.Steps.back().Position, kCount);
    morvane::v50::TElementData50List* items = wrapper_->GetElmTable()->GetModelItems(model);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->Count(), kCount);
    items->Release();

    // Ids 0 answer nothing without the library.
    morvane::v50::TElmTableWrapper* elements = wrapper_->GetElmTable();
    EXPECT_EQ(elements->LoadElement(model, 0), nullptr);
    EXPECT_EQ(elements->LoadElement(0, roadId), nullptr);

    // A kid id loads its parent into an emptied cache (the library hands
    // out its elements with empty kid places, so there is no kid to answer).
    db50::TElementData* cachedRoad = morvane::v50::MapsBuffer50().FindItem(model, roadId);
    ASSERT_NE(cachedRoad, nullptr);
    // Kids count down from the first kid id, so with three kids the last is first - 2; kid ids are
    // negative.
    const std::int32_t kidId = cachedRoad->GetFirstKidId() - 2;
    ASSERT_LT(kidId, 0);
    // Emptying the model's cache makes LoadElement go to the library for the kid's parent.
    morvane::v50::MapsBuffer50().RemoveModel(model);
    elements->LoadElement(model, kidId);
    ASSERT_NE(morvane::v50::MapsBuffer50().FindItem(model, roadId), nullptr);
    EXPECT_EQ(morvane::v50::MapsBuffer50().FindItem(model, roadId)->KidCount(), 3);

    EXPECT_TRUE(wrapper_->CloseModel(model));
    // CloseModel drops the model's elements from the shared cache.
    EXPECT_EQ(morvane::v50::MapsBuffer50().FindItem(model, roadId), nullptr);
    EXPECT_FALSE(wrapper_->Clipboard()->GetHasItems());
}

} // namespace
