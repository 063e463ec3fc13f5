// The items of a model as a conversion writes them: every element saved once
// through the element table, then read back. The cost per item (items per
// second) should not fall as the model grows.
#include "contracts/db51/GenInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "db51/Elm_Pdx.h"
#include "db51/Map_Pdx.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace db51;

namespace {

// A project folder with an item counter in memory.
class TBenchDatabase : public TTableDatabase {
public:
    explicit TBenchDatabase(fs::path folder) : folder_(std::move(folder)) {}
    fs::path GetProjectPath() override { return folder_; }
    std::int32_t GetNextId() override { return ++last_; }
    void UpdateLastId(std::int32_t id) override { last_ = std::max(last_, id); }

private:
    fs::path folder_;
    std::int32_t last_ = 0;
};

// Result tables are not part of what is measured.
class TNoResults : public TElementResults {
public:
    TResTableInterface* GetResTable() override { return nullptr; }
    bool OpenMap(std::int32_t) override { return true; }
    void CloseMap(std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    void CreateTable() override {}
    void OpenTable() override {}
    void CloseTable() override {}
    void FlushTable() override {}
    void DeleteTable() override {}
    bool RegenerateResultTables(repair::TParadoxRepair&) override { return true; }
    bool VerifyResultTables(repair::TParadoxRepair&) override { return true; }
};

// A converted road: five nodes, a short information and 600 attribute bytes.
qarn::TReleasePtr<morvane::TElementData> RoadElement() {
    auto element = qarn::Adopt(morvane::TElementData::CreateElementData(100, 0));
    auto* geometry = new morvane::TGeoInfo();
    geometry->ShapeType = 4;
    for (int i = 0; i < 5; ++i)
        geometry->AddLPoint({i * 1000, i * 500, 0, 450});
    element->SetGeoInfo(geometry);
    element->GetElmInfo()->SetShortName("ROAD");
    element->GetElmInfo()->Text = "converted road";
    element->SetAttributesInfo(new TAttributesInfo());
    element->GetAttributesInfo()->SetDataSize(600);
    return element;
}

struct TBenchProject {
    TBenchProject()
        : Folder(fs::temp_directory_path() / ("zt-bench-items-" + std::to_string(getpid()))),
          Database(Folder) {
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        Maps.Open();
        TMapInfo model;
        model.MapType = mtModel;
        ModelId = Maps.AddMap(&model);
    }
    ~TBenchProject() {
        Maps.Close();
        fs::remove_all(Folder);
    }

    fs::path Folder;
    TBenchDatabase Database;
    TMapTable Maps{Database};
    std::int32_t ModelId = 0;
};

void BM_SaveNewItems(benchmark::State& state) {
    const auto count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TBenchProject project;
        TElmTable table(project.Database, project.Maps, std::make_unique<TNoResults>());
        table.CreateMap(project.ModelId);
        table.OpenMap(project.ModelId);
        auto element = RoadElement();
        state.ResumeTiming();
        for (std::int64_t i = 0; i < count; ++i) {
            element->SetId(0);
            benchmark::DoNotOptimize(table.SaveItem(project.ModelId, element.get()));
        }
        table.CloseMap(project.ModelId);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SaveNewItems)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_OpenAndLoadItems(benchmark::State& state) {
    const auto count = state.range(0);
    TBenchProject project;
    {
        TElmTable table(project.Database, project.Maps, std::make_unique<TNoResults>());
        table.CreateMap(project.ModelId);
        table.OpenMap(project.ModelId);
        auto element = RoadElement();
        for (std::int64_t i = 0; i < count; ++i) {
            element->SetId(0);
            table.SaveItem(project.ModelId, element.get());
        }
    }
    for (auto _ : state) {
        TElmTable table(project.Database, project.Maps, std::make_unique<TNoResults>());
        table.OpenMap(project.ModelId);
        for (int i = 0; i < table.GetItemCount(project.ModelId); ++i) {
            auto* item = table.LoadItem(project.ModelId, table.GetItemIdAt(project.ModelId, i));
            benchmark::DoNotOptimize(item);
            item->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OpenAndLoadItems)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
