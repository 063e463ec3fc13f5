// Projects last saved at an older data version, as a user meets them: the
// program's update run opens the temporary copy through the 5.0 library,
// which brings it to the last data version with the version-update library,
// and the conversion reads it into a 5.1 project. The old folder stays the
// same to the byte.
#include "morvane/ProgramLibraries.h"
#include "qarn/ReleasePtr.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <db51/Elm_Intf.h>
#include <db51/Exports.h>
#include <db51/GenInfo.h>
#include <db51/Map_Intf.h>
#include <db51/ModelInfo.h>
#include <morvane/ElemData.h>
#include <plat/ui/Headless.h>
#include <qarn/L_IdList.h>
#include <testing/ProjectAtVersion.h>
#include <testing/RunFixture.h>
#include <testing/TableRows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

class OldProjectRun : public ::testing::Test {
protected:
    OldProjectRun() {
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
    }

    bool Convert(const fs::path& oldFolder, const fs::path& newFolder) {
        runtest::TBoundLibraries bound(host_, view_);
        morvane::TProgramLibraries& libraries = bound.Libraries();
        morvane::TUpdateRunner runner(view_, libraries.OldProject(), libraries.NewProject(),
                                      libraries.Conversion());
        return runner.Run(oldFolder / "", newFolder);
    }

    std::string Shown() const {
        std::string text;
        for (const auto& [kind, message] : messages_.StandardShown())
            text += message + "\n";
        for (const plat::ui::TMessageRequest& request : messages_.Shown())
            text += request.Caption + ": " + request.Text + "\n";
        return text;
    }

    // A model of the 5.1 project: its type, method and the short names of
    // its items.
    struct TNewModel {
        int Type = 0;
        std::int32_t Method = 0;
        std::vector<std::string> Items;
    };

    // The models of the 5.1 project in Folder by description.
    static std::map<std::string, TNewModel> Models(const fs::path& folder) {
        std::map<std::string, TNewModel> models;
        db51::TDataTypesbaseInterface* db = GetZantorDatabase();
        EXPECT_TRUE(db->Open(folder));
        qarn::TReleasePtr<db51::TMapList> maps(db->GetMapTable()->GetMapList());
        for (int i = 0; i < maps->Count(); ++i) {
            const db51::TMapInfo* map = maps->GetItem(i);
            TNewModel& model = models[map->Description];
            model.Type = map->MapType;
            model.Method = db->GetMapTable()->GetMethodId(map->MapId);
            if (model.Type != 2 || !db->OpenModel(map->MapId))
                continue;
            qarn::TReleasePtr<qarn::TLongIntListCom> ids(db->GetElmTable()->GetItemIds(map->MapId));
            for (int j = 0; j < ids->Count(); ++j) {
                morvane::TElementData* item = db->GetElmTable()->LoadItem(map->MapId, ids->Get(j));
                EXPECT_NE(item, nullptr);
                if (!item)
                    continue;
                model.Items.push_back(item->GetElmInfo()->ShortName());
                item->Release();
            }
            db->CloseModel(map->MapId);
        }
        db->Close();
        db->Release();
        return models;
    }

    TScratchDir scratch_{"zt_old_e2e"};
    const fs::path root_ = scratch_.Path();
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
    runtest::TQuietRunView view_;
};

class OldVersionEndToEnd : public OldProjectRun,
                           public ::testing::WithParamInterface<std::int32_t> {};

// At 1011 a variant takes its calculation method from the methods its
// elements' attribute links name: each variant gets a building with its
// outline and an attribute link of its method.
void AddMethodElements1011(const fs::path& folder, const testing50::TVersionProject& made,
                           const std::vector<std::int32_t>& methods) {
    using testing50::TCell;
    std::vector<std::vector<TCell>> element, mapelm, geo, pnt, mapattr, attribs;
    for (std::size_t i = 0; i < methods.size(); ++i) {
        const std::int32_t id = 10 + static_cast<std::int32_t>(i);
        const std::int32_t model = made.VariantIds[i];
        element.push_back({{"ELMID", id}, {"SHNAME", "B" + std::to_string(id)}});
        mapelm.push_back({{"MAPID", model},
                          {"ELMID", id},
                          {"GEOID", id},
                          {"GROUPID", 0},
                          {"COMPID", 0},
                          {"ELMTYPE", 100}});
        geo.push_back({{"GEOID", id}, {"SHAPE", 3}, {"COUNT", 4}});
        const std::int32_t corners[4][2] = {{0, 0}, {5000, 0}, {5000, 3000}, {0, 3000}};
        for (std::int32_t n = 0; n < 4; ++n)
            pnt.push_back({{"GEOID", id},
                           {"NUMBER", n},
                           {"X", corners[n][0]},
                           {"Y", corners[n][1]},
                           {"M", 0},
                           {"H", 900}});
        mapattr.push_back(
            {{"MAPID", model}, {"ELMID", id}, {"METHODID", methods[i]}, {"ATTRIBID", id}});
        attribs.push_back({{"ATTRIBID", id}, {"ATTRSIZE", 0}});
    }
    testing50::AppendRows(folder, "ELEMENT", element);
    testing50::AppendRows(folder, "MAPELM", mapelm);
    testing50::AppendRows(folder, "GEO", geo);
    testing50::AppendRows(folder, "PNT", pnt);
    testing50::AppendRows(folder, "MAPATTR", mapattr);
    testing50::AppendRows(folder, "ATTRIBS", attribs);
}

TEST_P(OldVersionEndToEnd, ConvertsIntoANewProjectAndLeavesTheOldOneAlone) {
    const std::int32_t version = GetParam();
    const fs::path oldFolder = root_ / "Oud project";
    fs::create_directories(oldFolder);
    const testing50::TVersionProject made =
        testing50::MakeProjectAtVersion(oldFolder, version, {{514, 1282}});
    if (version == 1011)
        AddMethodElements1011(oldFolder, made, {514, 1282});
    const auto before = FolderContents(oldFolder);
    const fs::path newFolder = root_ / "Nieuw project" / "";

    const bool converted = Convert(oldFolder, newFolder);

    EXPECT_EQ(FolderContents(oldFolder), before);
    ASSERT_TRUE(converted) << Shown();
    const auto models = Models(newFolder);
    ASSERT_EQ(models.size(), 4U);
    EXPECT_EQ(models.at("Area").Type, 0);
    EXPECT_EQ(models.at("Version").Type, 1);
    const TNewModel& first = models.at("Variant " + std::to_string(made.VariantIds[0]));
    const TNewModel& second = models.at("Variant " + std::to_string(made.VariantIds[1]));
    EXPECT_EQ(first.Method, 514);
    EXPECT_EQ(second.Method, 1282);
    // The buildings of 1011 came through every step into their models.
    if (version == 1011) {
        EXPECT_EQ(first.Items, std::vector<std::string>{"B10"});
        EXPECT_EQ(second.Items, std::vector<std::string>{"B11"});
    }
}

// A step that fails halfway (a model's information file is gone, so the step
// to 1025 cannot stamp it) ends the run as a failure: no new project, the
// old folder as it was.
TEST_F(OldProjectRun, AStepThatFailsEndsTheRunWithNothingMade) {
    const fs::path oldFolder = root_ / "Oud project";
    fs::create_directories(oldFolder);
    const testing50::TVersionProject made =
        testing50::MakeProjectAtVersion(oldFolder, 1023, {{514, 1282}});
    fs::remove(testing50::ModelFolderPath(oldFolder, made.VariantIds[1]) / "MAPINFO.DAT");
    const auto before = FolderContents(oldFolder);
    const fs::path newFolder = root_ / "Nieuw project" / "";

    EXPECT_FALSE(Convert(oldFolder, newFolder));

    EXPECT_EQ(FolderContents(oldFolder), before);
    EXPECT_FALSE(fs::exists(newFolder));
    EXPECT_NE(Shown().find("Update is niet gelukt"), std::string::npos) << Shown();
}

INSTANTIATE_TEST_SUITE_P(EveryOldVersion, OldVersionEndToEnd, ::testing::Range(1011, 1031),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             return "V" + std::to_string(info.param);
                         });

} // namespace
