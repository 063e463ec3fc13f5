// A built project read back through the 5.0 library: every entry, group,
// item and control value the builder reports is stored there.
#include "testing/ProjectBuilder.h"

#include <ScratchDir.h>
#include <contracts/db50/ElemData.h>
#include <contracts/db50/Exports.h>
#include <contracts/db50/GenInfo.h>
#include <contracts/db50/GeoInfo.h>
#include <db50/Ctl_Pdx.h>
#include <db50/Elm_Pdx.h>
#include <db50/Grp_Pdx.h>
#include <db50/Map_Pdx.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace fs = std::filesystem;

namespace {

class ProjectBuilderTest : public ::testing::Test {
protected:
    ProjectBuilderTest() {
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
    }
    TScratchDir scratch_{"zt_builder"};
    const fs::path root_ = scratch_.Path();
};

TEST_F(ProjectBuilderTest, EveryBuiltValueReadsBackThroughTheLibrary) {
    testing::TProjectBuilder builder(ZT_BIN_DIR);
    const testing::TBuiltProject built =
        builder.Build(root_ / "Project Noord", testing::TProjectSize::Tiny);
    // Containers and plain items alike, and no type the definitions store as
    // a kid only.
    EXPECT_NE(std::find(builder.ItemTypes().begin(), builder.ItemTypes().end(), 1400),
              builder.ItemTypes().end());
    EXPECT_EQ(std::find(builder.ItemTypes().begin(), builder.ItemTypes().end(), 2800),
              builder.ItemTypes().end());
    for (const char* name : {"Zantor.ini", "colschem.txt", "Wegen.XPL", "kaart.ipl"})
        EXPECT_TRUE(fs::exists(built.Folder / name)) << name;

    void* library = ::dlopen((fs::path(ZT_BIN_DIR) / "ZTS_DB50.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    const auto getDatabase = reinterpret_cast<db50::TGetZantorDatabase>(
        ::dlvsym(library, db50::kGetZantorDatabase, db50::kDb50SymbolVersion));
    db50::TDataTypesbaseInterface* db = getDatabase();
    ASSERT_TRUE(db->Open(built.Folder));
    std::string description;
    db->GetDescription(description);
    EXPECT_EQ(description, built.Description);

    int models = 0;
    for (const testing::TBuiltEntry& entry : built.Entries) {
        std::string name;
        db->GetMapTable()->GetMapName(entry.MapId, name);
        EXPECT_EQ(name, entry.Name);
        EXPECT_EQ(db->GetMapTable()->GetParentId(entry.MapId), entry.ParentId) << entry.Name;
        if (entry.MapType != 2)
            continue;
        ++models;
        EXPECT_EQ(db->GetMapTable()->GetMethodId(entry.MapId), entry.MethodId);
        ASSERT_TRUE(db->OpenModel(entry.MapId, db50::omShared)) << entry.Name;
        db50::TMapMethodInfo surfaces;
        surfaces.MapId = entry.MapId;
        surfaces.RecordSize = 639;
        db->GetMapMethodTable()->ReadMethodInfo(&surfaces);
        EXPECT_EQ(surfaces.Count(), static_cast<int>(entry.RoadSurfaces.size()));
        for (const testing::TBuiltGroup& group : entry.Groups) {
            db->GetGrpTable()->GetGroupName(entry.MapId, group.Id, name);
            EXPECT_EQ(name, group.Name);
            EXPECT_EQ(db->GetGrpTable()->GetParentGroupId(entry.MapId, group.Id), group.ParentId);
        }
        for (const testing::TBuiltItem& item : entry.Items) {
            db50::TElementData* element = db->GetElmTable()->LoadElement(entry.MapId, item.Id);
            ASSERT_NE(element, nullptr) << item.ShortName;
            EXPECT_EQ(element->ItemType, item.Type);
            EXPECT_EQ(element->GetElmInfo()->ShortName, item.ShortName);
            EXPECT_EQ(element->GetGroupId(), item.GroupId);
            EXPECT_EQ(element->KidCount(), item.KidCount);
            EXPECT_EQ(element->GetGeoInfo()->Count(), item.NodeCount);
            EXPECT_EQ(element->GetGeoInfo()->GetLPoint(0).X, item.X);
            element->Release();
        }
        for (const testing::TBuiltControlValue& value : entry.ControlValues) {
            db50::TControlInfo* info = db->GetCtlTable()->GetControlValue(
                entry.MapId, value.CategoryId, value.GroupId, value.ItemId);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->Levels, value.Levels);
            info->Release();
        }
        EXPECT_TRUE(db->CloseModel(entry.MapId));
    }
    EXPECT_GE(models, 3);
    db->Close();
    db->Release();
    ::dlclose(library);
}

} // namespace
