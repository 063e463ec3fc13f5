// The kid-numbering test and renumbering of the step to 1023 on projects at
// 1022 of 10,000 placements, spread over one model or over many: the test
// reads each model's rows through the primary index, so its time follows
// the number of rows, not models times rows (a model of 10,000 elements
// stays well under a second).
#include <dbup/Db_UpdUtils.h>
#include <dbup/UpdateTo1023.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <testing/ProjectAtVersion.h>
#include <testing/VersionContent1019.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kKidsPerOwner = 4;

// A project at 1022 with Models models of Elements placements each, every
// placement an owner of four kids numbered as the step to 1021 numbers them.
struct TProject {
    fs::path Folder;
    dbup50::TZantorDatabase Database;
    std::unique_ptr<dbup50::TRunningUpdate> Running;

    TProject(std::int32_t models, std::int32_t elements) {
        Folder = plat::ProcessTempFolder() /
                 ("kids-" + std::to_string(models) + "-" + std::to_string(elements));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        testing50::TVersionProjectOptions options;
        options.VariantMethods.assign(static_cast<std::size_t>(models), 514);
        const testing50::TVersionProject made =
            testing50::MakeProjectAtVersion(Folder, 1022, options);
        std::vector<testing50::TPlacedElement> placed;
        for (std::int32_t model : made.VariantIds) {
            for (std::int32_t e = 0; e < elements; ++e)
                placed.push_back({.MapId = model,
                                  .ElmId = 1 + e,
                                  .Type = 800,
                                  .GeoId = 1,
                                  .FirstKid = -(kKidsPerOwner * e + 1),
                                  .KidCnt = kKidsPerOwner});
            testing50::SetLastKid(Folder, model, -kKidsPerOwner * elements);
        }
        testing50::AddPlacedElements(Folder, placed);
        Database.Path = Folder;
        Running = std::make_unique<dbup50::TRunningUpdate>(Database);
    }
    ~TProject() {
        Running.reset();
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }

    // Gives the first placement of the first model no first kid id.
    void BreakNumbering() {
        pdx::TTable mapElm;
        mapElm.SetDatabaseName(Folder);
        mapElm.SetTableName("MAPELM");
        mapElm.Open();
        mapElm.First();
        mapElm.Edit();
        mapElm.FieldByName("FIRSTKID").SetAsInteger(0);
        mapElm.Post();
    }
};

void BM_KidNumberingTest(benchmark::State& state) {
    TProject project(static_cast<std::int32_t>(state.range(0)),
                     static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        auto map = dbup50::OpenExclusiveTable("MAP");
        auto elm = dbup50::OpenExclusiveTable("MAPELM");
        if (dbup50::NeedsKidRenumbering(*map, *elm))
            state.SkipWithError("the numbering should hold");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_RepairBrokenNumbering(benchmark::State& state) {
    TProject project(static_cast<std::int32_t>(state.range(0)),
                     static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        project.BreakNumbering();
        state.ResumeTiming();
        dbup50::RepairKidNumbers(project.Folder);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

BENCHMARK(BM_KidNumberingTest)->Args({1, 10000})->Args({100, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairBrokenNumbering)
    ->Args({1, 10000})
    ->Args({100, 100})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
