// Projects last saved at an older data version, as a user meets them: the
// program's update run opens the temporary copy through the 5.0 library,
// which brings it to the last data version with the version-update library,
// and the conversion reads it into a 5.1 project. The old folder stays the
// same to the byte.
#include "morvane/ProgramLibraries.h"
#include "qarn/ReleasePtr.h"
#include <DatedFile.h>
#include <FileBytes.h>
#include <ScratchDir.h>
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/Exports.h>
#include <contracts/db51/GenInfo.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/db51/ModelInfo.h>
#include <contracts/elements/ElemData.h>
#include <plat/ui/Headless.h>
#include <qarn/L_IdList.h>
#include <testing/ProjectAtVersion.h>
#include <testing/RunFixture.h>
#include <testing/VersionContent1012.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class OldProjectRun : public runtest::TProgramRunTest {
protected:
    // A model of the 5.1 project: its type, method and the short names of
    // its items.
    struct TNewModel {
        int Type = 0;
        std::int32_t Method = 0;
        std::string CreatedWith;
        std::vector<std::string> Items;
    };

    // The models of the 5.1 project in folder by description.
    static std::map<std::string, TNewModel> Models(const fs::path& folder) {
        std::map<std::string, TNewModel> models;
        db51::TDataTypesbaseInterface* db = GetZantorDatabase();
        EXPECT_TRUE(db->Open(folder));
        qarn::TReleasePtr<db51::TMapList> maps(db->GetMapTable()->GetMapList());
        for (int i = 0; i < maps->Count(); ++i) {
            const db51::TMapInfo* map = maps->GetItem(i);
            TNewModel& model = models[map->Description];
            model.Type = map->MapType;
            model.CreatedWith = map->CreatedWith;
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
};

class OldVersionEndToEnd : public OldProjectRun,
                           public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(OldVersionEndToEnd, ConvertsIntoANewProjectAndLeavesTheOldOneAlone) {
    const std::int32_t version = GetParam();
    const fs::path oldFolder = root_ / "Oud project";
    fs::create_directories(oldFolder);
    const testing50::TVersionProject made =
        testing50::MakeProjectAtVersion(oldFolder, version, {{514, 1282}});
    // At 1011 a variant takes its method from its elements' attribute links.
    if (version == 1011)
        testing50::AddBuildings1011(
            oldFolder, {{made.VariantIds[0], 10, 514, 0, 0}, {made.VariantIds[1], 11, 1282, 0, 0}});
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
    // Every record was made by the program as its start-up names it.
    for (const auto& [name, model] : models)
        EXPECT_EQ(model.CreatedWith, "ZT-V5.00") << name;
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

// The views of the program's 5.0 status line, which the version update
// writes its step texts on; the one object serves as bar, both panels and
// gauge. OnText hears each text.
class TStatusViews final : public morvane::TStatusBarView,
                           public morvane::TStatusPanelView,
                           public morvane::TGaugeView {
public:
    std::function<void(const std::string&)> OnText;

    morvane::TPanelRect PanelRect(const morvane::TStatusPanelView&) const override { return {}; }
    void Repaint() override {}
    int Width() const override { return width_; }
    void SetWidth(int width) override { width_ = width; }
    void SetText(const std::string& text) override {
        if (OnText)
            OnText(text);
    }
    void SetVisible(bool) override {}
    void SetBounds(const morvane::TPanelRect&) override {}
    int MaxValue() const override { return max_; }
    void SetMaxValue(int value) override { max_ = value; }
    int Progress() const override { return progress_; }
    void SetProgress(int value) override { progress_ = value; }
    void SetShowText(bool) override {}
    void SetForeColor(std::uint32_t) override {}
    void SetBackColor(std::uint32_t) override {}

private:
    int width_ = 100;
    int max_ = 100;
    int progress_ = 0;
};

// A stop asked while the version update works (when its first step's text
// shows) reaches it inside the 5.0 library's open: the run ends as stopped,
// with no step after that one, nothing under the new name, the old folder as
// it was and no failure message.
TEST_F(OldProjectRun, AStopDuringTheVersionUpdateEndsTheRunAsStopped) {
    const fs::path oldFolder = root_ / "Oud project";
    fs::create_directories(oldFolder);
    testing50::MakeProjectAtVersion(oldFolder, 1023);
    const auto before = FolderContents(oldFolder);
    const fs::path newFolder = root_ / "Nieuw project" / "";

    TStatusViews views;
    runtest::TBoundLibraries bound(host_, view_);
    morvane::TProgramLibraries& libraries = bound.Libraries();
    morvane::TUpdateRunner runner(view_, libraries.OldProject(), libraries.NewProject(),
                                  libraries.Conversion());
    std::set<std::string> steps; // the texts of the steps begun
    views.OnText = [&](const std::string& text) {
        if (text.find(" data versie ") == std::string::npos)
            return;
        steps.insert(text);
        runner.RequestStop();
    };
    morvane::StatusLine50->SetStatusBar(&views);
    morvane::StatusLine50->SetTextPanel(&views);
    morvane::StatusLine50->SetProgressPanel(&views);
    morvane::StatusLine50->SetGauge(&views);

    EXPECT_FALSE(runner.Run(oldFolder / "", newFolder));

    EXPECT_EQ(steps.size(), 1U) << "the version update went on after the stop";
    EXPECT_EQ(FolderContents(oldFolder), before);
    EXPECT_FALSE(fs::exists(newFolder));
    EXPECT_EQ(Shown(), "Update afgebroken. Er is geen nieuw project gemaakt; het oude project is "
                       "niet gewijzigd.\n");
}

// What the version update noted on its way reaches the user: a 1011 variant
// that nothing names is carried over as a model of the method most variants
// take, the run ends naming the new project's UPDATE.LOG, and that log holds
// the version update's note.
TEST_F(OldProjectRun, TheVersionUpdatesNotesReachTheNewProjectsLog) {
    const fs::path oldFolder = root_ / "Oud project";
    fs::create_directories(oldFolder);
    const testing50::TVersionProject made =
        testing50::MakeProjectAtVersion(oldFolder, 1011, {{514, 514, 1282}});
    testing50::AddBuildings1011(oldFolder, {{made.VariantIds[0], 10, 514, 0, 0},
                                            {made.VariantIds[1], 11, 514, 0, 0},
                                            {made.VariantIds[2], 12, 1282, 0, 0}});
    constexpr std::int32_t kUnnamed = 50;
    testing50::AddUnnamedVariant(oldFolder, kUnnamed, made.VersionId);
    const fs::path newFolder = root_ / "Nieuw project" / "";

    ASSERT_TRUE(Convert(oldFolder, newFolder)) << Shown();

    const auto models = Models(newFolder);
    ASSERT_TRUE(models.count("Variant 50")) << "the variant nothing named was carried over";
    EXPECT_EQ(models.at("Variant 50").Method, 514);
    const fs::path log = newFolder / "UPDATE.LOG";
    EXPECT_NE(Shown().find("opmerkingen genoteerd in " + log.string()), std::string::npos)
        << Shown();
    std::ifstream in(log, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("Variant 50,"), std::string::npos) << text;
}

// A 1011 variant that nothing names takes the method of the version it lies
// under, or, where no method can be told, is left out; either way the new
// project's log names what the version update chose.
TEST_F(OldProjectRun, AVariantThatNothingNamesIsCarriedOverOrNamedAsLeftOut) {
    constexpr std::int32_t kUnnamed = 50;
    struct TCase {
        const char* Name;
        std::vector<std::int32_t> Named;           // the methods of the variants buildings name
        std::optional<std::int32_t> VersionMethod; // of a building of the version's own
        std::optional<std::int32_t> Method;        // what the variant becomes
        std::string Logged;
    };
    const TCase cases[] = {
        {"its version's method",
         {},
         514,
         514,
         "Variant 50, which no element names, carried over as a model of method 514, the "
         "method of its version"},
        {"no method to be told",
         {514, 1282},
         std::nullopt,
         std::nullopt,
         "Variant 50 (Variant 50) not carried over: no element names it and no method of it can "
         "be told"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path oldFolder = root_ / c.Name / "Oud project";
        fs::create_directories(oldFolder);
        testing50::TVersionProjectOptions options;
        options.VariantMethods = c.Named;
        const testing50::TVersionProject made =
            testing50::MakeProjectAtVersion(oldFolder, 1011, options);
        std::vector<testing50::TBuilding1011> buildings;
        for (std::size_t i = 0; i < c.Named.size(); ++i)
            buildings.push_back(
                {made.VariantIds[i], static_cast<std::int32_t>(10 + i), c.Named[i], 0, 0});
        if (c.VersionMethod)
            buildings.push_back({made.VersionId, 20, *c.VersionMethod, 0, 0});
        testing50::AddBuildings1011(oldFolder, buildings);
        testing50::AddUnnamedVariant(oldFolder, kUnnamed, made.VersionId);
        const fs::path newFolder = root_ / c.Name / "Nieuw project" / "";

        ASSERT_TRUE(Convert(oldFolder, newFolder)) << Shown();

        const auto models = Models(newFolder);
        if (c.Method) {
            ASSERT_TRUE(models.count("Variant 50"));
            EXPECT_EQ(models.at("Variant 50").Method, *c.Method);
        } else {
            EXPECT_FALSE(models.count("Variant 50"));
            EXPECT_NE(Shown().find("Update klaar, maar niet alles is overgezet:\n" + c.Logged),
                      std::string::npos)
                << Shown();
        }
        std::ifstream in(newFolder / "UPDATE.LOG", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(text.find(c.Logged + "\r\n"), std::string::npos) << text;
    }
}

// A split variant's print file whose name is taken in its first new model
// goes there under the next free name and reaches the new project with every
// other; the log names each print file moved and the model made from an
// element link alone.
TEST_F(OldProjectRun, APrintFileOfASplitVariantReachesTheNewProject) {
    const fs::path oldFolder = root_ / "Oud project";
    fs::create_directories(oldFolder);
    const testing50::TVersionProject made =
        testing50::MakeProjectAtVersion(oldFolder, 1011, {{514, 1282}});
    // Variant A holds buildings of two methods; variant B one, and an
    // element link of a third.
    const std::int32_t a = made.VariantIds[0];
    const std::int32_t b = made.VariantIds[1];
    testing50::AddBuildings1011(oldFolder,
                                {{a, 10, 514, 0, 0}, {a, 11, 1282, 0, 0}, {b, 12, 1282, 0, 0}});
    testing50::AppendRows(
        oldFolder, "LINKS",
        {{{"MAPID", b}, {"METHODID", 770}, {"ELMID", 12}, {"INDEX", 0}, {"LINKID", 12}}});
    // The first new model takes the id after the last old one, whose print
    // file name a file of no model holds.
    const std::int32_t first = b + 1;
    char name[16];
    std::snprintf(name, sizeof name, "%08X.P01", static_cast<unsigned>(a));
    WriteDatedFile(oldFolder / name, "A", 2004, 3, 3);
    std::snprintf(name, sizeof name, "%08X.P01", static_cast<unsigned>(first));
    WriteDatedFile(oldFolder / name, "of no model", 2001, 1, 1);
    const fs::path newFolder = root_ / "Nieuw project" / "";

    ASSERT_TRUE(Convert(oldFolder, newFolder)) << Shown();

    std::multiset<std::string> printFiles;
    for (const auto& entry : fs::recursive_directory_iterator(newFolder))
        if (entry.path().extension() == ".prn")
            printFiles.insert(entry.path().filename().string());
    EXPECT_EQ(printFiles, (std::multiset<std::string>{"2001-1-1-#1.prn", "2004-3-3-#1.prn",
                                                      "2004-3-3-#1.prn"}));
    std::ifstream in(newFolder / "UPDATE.LOG", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto hex = [](std::int32_t id) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
        return std::string(text);
    };
    const std::string of = "Print file " + hex(a) + ".P01 of variant " + std::to_string(a);
    for (const std::string& line :
         {of + " moved to model " + std::to_string(first) + " as " + hex(first) + ".P02",
          of + " copied to model " + std::to_string(first + 1) + " as " + hex(first + 1) + ".P01",
          "Model " + std::to_string(first + 3) + " made from variant " + std::to_string(b) +
              " for method 770, which only an element link names"})
        EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(EveryOldVersion, OldVersionEndToEnd, ::testing::Range(1011, 1031),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             return "V" + std::to_string(info.param);
                         });

} // namespace
