// Saving new elements into a 5.0 model through the project object, as paste,
// import, export and the project builders do: a building of five nodes per
// save, in a group three levels deep, so that each save clears the results
// of the group path (tables and grid-result index) as a user's save does.
// The model is open exclusively, as a builder and an import hold it. Items
// per second stay level as the model grows when the cost per save is flat.
#include "contracts/db50/ElemData.h"
#include "contracts/db50/Elm_Intf.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "contracts/db50/Grp_Intf.h"
#include "db50/DataTypesbase.h"
#include "db50/RecordFactory.h"
#include <ScratchDir.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>
#include <qarn/ReleasePtr.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

using namespace db50;

constexpr std::uint16_t kBuilding = 100;
constexpr std::int16_t kMethod = 1282;
constexpr int kNodes = 5;

// A project with one model open exclusively, and the deepest of its nested groups.
struct TProject {
    TScratchDir Scratch{"db50-element-save"};
    plat::ui::THeadlessUiHost Host;
    plat::ui::TScopedUiHost HostScope{Host};
    plat::ui::TScriptedMessagePresenter Messages;
    plat::ui::TScopedMessagePresenter MessagesScope{Messages};
    std::unique_ptr<TDataTypesbase> Database;
    std::int32_t MapId = 0;
    std::int32_t GroupId = 0;

    TProject() {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(Scratch / "config");
        const auto folder = Scratch / "project";
        std::filesystem::create_directories(folder);
        Database = std::make_unique<TDataTypesbase>("ZANLOCAL");
        if (!Database->CreateNewDatabase(folder, "Bench"))
            throw std::runtime_error("the project was not made");
        TMapInfo info;
        info.MAPTYPE = 2;
        info.METHODID = kMethod;
        info.DESC = "Model";
        MapId = Database->AddModel(&info);
        if (MapId <= 0 || !Database->OpenModel(MapId, omExclusive))
            throw std::runtime_error("the model was not opened");
        for (const char* name : {"Roads", "Province", "North"}) {
            auto* group = new TGroupInfo;
            group->ParentId = GroupId;
            group->Name = name;
            Database->GetGrpTable()->AddGroup(MapId, group);
            GroupId = group->GroupId;
            group->Release();
        }
    }
    ~TProject() {
        Database->CloseModel(MapId);
        Database->Close();
    }

    std::int32_t SaveBuilding(int serial) {
        const auto element = qarn::Adopt(CreateElementData(kBuilding, MapId, 0, kMethod));
        auto* geo = new TGeoInfo;
        geo->ShapeType = 3;
        for (int i = 0; i < kNodes; ++i)
            geo->AddLPoint({155000 + serial * 10 + i, 463000 + (i % 2) * 7, kNoGroundLevel, 150});
        element->SetGeoInfo(geo, 0);
        element->GetElmInfo()->Text = "Building";
        element->SetGroupId(GroupId);
        return Database->GetElmTable()->SaveElement(element.get());
    }
};

void BM_SaveNewElement(benchmark::State& state) {
    TProject project;
    int serial = 0;
    for (auto _ : state)
        if (project.SaveBuilding(++serial) <= 0) {
            state.SkipWithError("a save was refused");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveNewElement)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
