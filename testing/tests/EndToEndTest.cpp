// The whole road as a user meets it: a realistic 5.0 project converted by
// the program's own update run, the new project read back through the 5.1
// library, and the old project folder unchanged to the byte.
#include "morvane/ProgramLibraries.h"
#include "qarn/ReleasePtr.h"
#include "testing/ProjectBuilder.h"
#include <FileBytes.h>
#include <FileFaults.h>
#include <ScratchDir.h>
#include <contracts/db51/Ctl_Intf.h>
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/Exports.h>
#include <contracts/db51/GenInfo.h>
#include <contracts/db51/GroupList.h>
#include <contracts/db51/Grp_Intf.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/db51/ModelInfo.h>
#include <contracts/elements/ElemData.h>
#include <plat/ui/Headless.h>
#include <qarn/L_IdList.h>
#include <testing/RunFixture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class EndToEndTest : public runtest::TProgramRunTest {
protected:
    bool Convert(const testing::TBuiltProject& built, const fs::path& newFolder) {
        return TProgramRunTest::Convert(built.Folder, newFolder);
    }

    // Every model, group, item, category and control value of built in the
    // 5.1 project in folder, with the values the 5.0 project held.
    void ExpectConverted(const testing::TBuiltProject& built, const fs::path& folder) {
        db51::TDataTypesbaseInterface* db = GetZantorDatabase();
        ASSERT_TRUE(db->Open(folder));
        EXPECT_EQ(db->GetDescription(), built.Description);
        qarn::TReleasePtr<db51::TMapList> maps(db->GetMapTable()->GetMapList());
        std::map<std::string, const db51::TMapInfo*> byName;
        for (int i = 0; i < maps->Count(); ++i)
            byName[maps->GetItem(i)->Description] = maps->GetItem(i);
        for (const testing::TBuiltEntry& entry : built.Entries) {
            SCOPED_TRACE(entry.Name);
            ASSERT_EQ(byName.count(entry.Name), 1u);
            const db51::TMapInfo& map = *byName[entry.Name];
            EXPECT_EQ(map.MapType, entry.MapType);
            if (entry.MapType == 2)
                ExpectModel(*db, map.MapId, entry);
        }
        db->Close();
        db->Release();
    }

    void ExpectModel(db51::TDataTypesbaseInterface& db, std::int32_t mapId,
                     const testing::TBuiltEntry& entry) {
        EXPECT_EQ(db.GetMapTable()->GetMethodId(mapId), entry.MethodId);
        ASSERT_TRUE(db.OpenModel(mapId));
        // Groups by name, with their parents' names.
        qarn::TReleasePtr<db51::TGroupList> groups(db.GetGrpTable()->GetGroupList(mapId));
        std::map<std::int32_t, std::string> oldGroupName{{0, ""}}, newGroupName{{0, ""}};
        for (const testing::TBuiltGroup& group : entry.Groups)
            oldGroupName[group.Id] = group.Name;
        for (int i = 0; i < groups->Count(); ++i)
            newGroupName[groups->GetItem(i)->GroupId] = groups->GetItem(i)->Name;
        std::map<std::string, std::string> oldParents, newParents;
        for (const testing::TBuiltGroup& group : entry.Groups)
            oldParents[group.Name] = oldGroupName[group.ParentId];
        for (int i = 0; i < groups->Count(); ++i)
            newParents[groups->GetItem(i)->Name] = newGroupName[groups->GetItem(i)->ParentId];
        EXPECT_EQ(newParents, oldParents);

        // Items by short name: type, text, group and geometry. Containers come
        // over without their kids, which 5.1 hands out anew.
        std::map<std::string, std::int32_t> newItemIds;
        qarn::TReleasePtr<qarn::TLongIntListCom> ids(db.GetElmTable()->GetItemIds(mapId));
        std::map<std::int32_t, std::string> itemNameOfNewId;
        for (int i = 0; i < ids->Count(); ++i) {
            morvane::TElementData* item = db.GetElmTable()->LoadItem(mapId, ids->Get(i));
            ASSERT_NE(item, nullptr);
            newItemIds[item->GetElmInfo()->ShortName()] = ids->Get(i);
            itemNameOfNewId[ids->Get(i)] = item->GetElmInfo()->ShortName();
            item->Release();
        }
        std::map<std::int32_t, std::string> itemNameOfOldId;
        for (const testing::TBuiltItem& built : entry.Items) {
            SCOPED_TRACE(built.ShortName);
            itemNameOfOldId[built.Id] = built.ShortName;
            ASSERT_EQ(newItemIds.count(built.ShortName), 1u);
            morvane::TElementData* item =
                db.GetElmTable()->LoadItem(mapId, newItemIds[built.ShortName]);
            EXPECT_EQ(item->ItemType, built.Type);
            EXPECT_EQ(std::string_view(item->GetElmInfo()->Text), built.Text);
            EXPECT_EQ(newGroupName[item->GetGroupId()], oldGroupName[built.GroupId]);
            ASSERT_NE(item->GetGeoInfo(), nullptr);
            EXPECT_EQ(item->GetGeoInfo()->Count(), built.NodeCount);
            item->Release();
        }

        // Categories by name; control values by category, group and item names.
        std::vector<std::string> categories;
        std::map<std::int32_t, std::string> categoryName;
        qarn::TReleasePtr<qarn::TLongIntListCom> categoryIds(
            db.GetCtlTable()->GetCategoryIds(mapId));
        for (int i = 0; i < categoryIds->Count(); ++i) {
            // The table's own record.
            const db51::TCategoryInfo* category =
                db.GetCtlTable()->GetCategory(mapId, categoryIds->Get(i));
            ASSERT_NE(category, nullptr);
            categories.push_back(category->Name);
            categoryName[category->Id] = category->Name;
        }
        std::vector<std::string> expectedCategories = entry.Categories;
        std::sort(categories.begin(), categories.end());
        std::sort(expectedCategories.begin(), expectedCategories.end());
        EXPECT_EQ(categories, expectedCategories);

        using TValueKey = std::tuple<std::string, std::string, std::string>;
        std::map<TValueKey, std::array<std::int32_t, 5>> oldValues, newValues;
        // A value for a whole group (no item) has no place in 5.1; the levels
        // move up one place, the first going last.
        for (const testing::TBuiltControlValue& value : entry.ControlValues)
            if (value.ItemId > 0)
                oldValues[{value.Category, oldGroupName[value.GroupId],
                           itemNameOfOldId[value.ItemId]}] = {value.Levels[1], value.Levels[2],
                                                              value.Levels[3], value.Levels[4],
                                                              value.Levels[0]};
        qarn::TReleasePtr<qarn::TLongIntListCom> valueIds(
            db.GetCtlTable()->GetControlValueIds(mapId));
        for (int i = 0; i < valueIds->Count(); ++i) {
            // The table's own record.
            const db51::TControlInfo* value =
                db.GetCtlTable()->GetControlValue(mapId, valueIds->Get(i));
            ASSERT_NE(value, nullptr);
            std::array<std::int32_t, 5> levels{};
            std::copy(value->Levels.begin(), value->Levels.end(), levels.begin());
            newValues[{categoryName[value->CategoryId], newGroupName[value->GroupId],
                       itemNameOfNewId[value->ItemId]}] = levels;
        }
        EXPECT_EQ(newValues, oldValues);
        db.CloseModel(mapId);
    }
};

TEST_F(EndToEndTest, EveryValueOfARealisticProjectReachesTheNewProject) {
    testing::TProjectBuilder builder(ZT_BIN_DIR);
    const testing::TBuiltProject built =
        builder.Build(root_ / "Geluid NOORD", testing::TProjectSize::Tiny);
    const auto before = FolderContents(built.Folder);
    const fs::path newFolder = root_ / "Geluid NOORD_v5.22" / "";

    const bool converted = Convert(built, newFolder);

    // Whatever the run did, the old project is the same to the byte.
    EXPECT_EQ(FolderContents(built.Folder), before);
    ASSERT_TRUE(converted) << Shown();
    ExpectConverted(built, newFolder);
    for (const char* name : {"colschem.txt", "Wegen.XPL", "kaart.ipl"})
        EXPECT_TRUE(fs::exists(newFolder / name)) << name;
}

// The disk fills up while the last files of the new project are written (the
// models' print files, then the extra files, moved in from the temporary copy
// or else copied): every such run fails without "Update klaar" and leaves no
// new folder, so no file is missing or cut short in a project that looks
// whole.
TEST_F(EndToEndTest, ADiskThatFillsUpDuringTheLastCopiesFailsTheRun) {
    testing::TProjectBuilder builder(ZT_BIN_DIR);
    const testing::TBuiltProject built =
        builder.Build(root_ / "Geluid WEST", testing::TProjectSize::Tiny);
    const auto before = FolderContents(built.Folder);
    const auto lastCopies = [](plat::TFileStep step, const fs::path& file) {
        const std::string path = file.string();
        const bool writeOrMove = step == plat::TFileStep::Write || step == plat::TFileStep::Rename;
        return writeOrMove && path.find(".~update-") != std::string::npos &&
               (file.extension() == ".prn" || morvane::TUpdateRunner::IsExtraProjectFile(file));
    };
    int steps = 0;
    {
        TFileFaults counting(0, lastCopies);
        ASSERT_TRUE(Convert(built, root_ / "counted" / "")) << Shown();
        steps = counting.Seen();
    }
    ASSERT_GE(steps, static_cast<int>(built.PrintFiles.size()) + 3);

    // The first print file, one in the middle, the last extra file.
    for (const int full : {1, steps / 2 + 1, steps}) {
        SCOPED_TRACE(full);
        const fs::path newFolder = root_ / ("full " + std::to_string(full)) / "";
        const std::size_t shownBefore = messages_.StandardShown().size();
        TFileFaults faults(full, lastCopies);
        EXPECT_FALSE(Convert(built, newFolder));
        EXPECT_GE(faults.Failed(), 1) << Shown();
        const auto& shown = messages_.StandardShown();
        ASSERT_GT(shown.size(), shownBefore);
        for (std::size_t i = shownBefore; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].first, plat::ui::TStandardKind::Error) << shown[i].second;
        EXPECT_NE(shown[shownBefore].second.find("kon niet"), std::string::npos)
            << shown[shownBefore].second;
        EXPECT_FALSE(fs::exists(newFolder));
    }
    EXPECT_EQ(FolderContents(built.Folder), before);
    // Nothing of the failed runs' staging folders stays beside the new folders.
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// A project stored compressed converts into a compressed new project.
TEST_F(EndToEndTest, ACompressedProjectGivesACompressedNewProject) {
    testing::TProjectBuilder builder(ZT_BIN_DIR);
    const testing::TBuiltProject built =
        builder.Build(root_ / "Geluid ZUID", testing::TProjectSize::Tiny);
    builder.Compress(built.Folder);
    ASSERT_TRUE(fs::exists(built.Folder / "DBID.ZAN"));
    const auto before = FolderContents(built.Folder);
    const fs::path newFolder = root_ / "Geluid ZUID_v5.22" / "";

    const bool converted = Convert(built, newFolder);

    EXPECT_EQ(FolderContents(built.Folder), before);
    ASSERT_TRUE(converted) << Shown();
    EXPECT_TRUE(fs::exists(newFolder / "DBID.ZAN"));
    EXPECT_FALSE(fs::exists(newFolder / "ELEMENTS.BTB"));
    ExpectConverted(built, newFolder);
}

} // namespace
