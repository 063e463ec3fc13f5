// Inserting into a keyed table with a secondary index, in batches as the
// table grows: the cost per record must stay flat. Then ranging over the
// secondary index.
#include <pdx/Table.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

std::filesystem::path BenchFolder() {
    auto folder = std::filesystem::temp_directory_path() / "pdx_bench_tables";
    std::filesystem::create_directories(folder);
    return folder;
}

void Define(pdx::TTable& t) {
    t.SetDatabaseName(BenchFolder());
    t.SetTableName("ELEMENTS");
    t.FieldDefs() = {{"MAPID", pdx::TFieldType::Long, 0, true},
                     {"ELEMID", pdx::TFieldType::Long, 0, true},
                     {"KIND", pdx::TFieldType::Short, 0, false},
                     {"NAME", pdx::TFieldType::Alpha, 24, false},
                     {"HEIGHT", pdx::TFieldType::Number, 0, false}};
    t.IndexDefs() = {{"ELEMENTS", "MAPID;ELEMID", pdx::ixPrimary | pdx::ixUnique},
                     {"BYKIND", "KIND;NAME", 0}};
}

// Each run inserts 100 000 random keys more into the same table: compare the
// time per record of the first run (empty table) and the last (a million).
void BM_InsertGrowing(benchmark::State& state) {
    static pdx::TTable* table = nullptr;
    static std::mt19937 rng(7);
    if (!table) {
        table = new pdx::TTable;
        Define(*table);
        table->CreateTable();
        table->Open();
    }
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            table->Insert();
            table->Fields(0).SetAsInteger(static_cast<std::int32_t>(rng() % 1000));
            table->Fields(1).SetAsInteger(static_cast<std::int32_t>(rng()));
            table->Fields(2).SetAsInteger(static_cast<std::int32_t>(rng() % 50));
            table->Fields(3).SetAsString("element");
            table->Fields(4).SetAsFloat(1.5);
            try {
                table->Post();
            } catch (const pdx::EDBEngineError&) {
                table->Cancel(); // a repeated random key
            }
        }
    }
    state.counters["records"] = static_cast<double>(table->RecordCount());
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_InsertGrowing)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMillisecond);

void BM_FlushMillion(benchmark::State& state) {
    pdx::TTable t;
    Define(t);
    t.Open();
    for (auto _ : state)
        t.Pack();
    state.counters["records"] = static_cast<double>(t.RecordCount());
}
BENCHMARK(BM_FlushMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

// Opening a table of a million records: read, and its two indexes built.
void BM_OpenMillion(benchmark::State& state) {
    for (auto _ : state) {
        pdx::TTable t;
        Define(t);
        t.SetJoinProcessOpen(false);
        t.SetReadOnly(true);
        t.Open();
        benchmark::DoNotOptimize(t.RecordCount());
    }
}
BENCHMARK(BM_OpenMillion)->Unit(benchmark::kMillisecond);

void BM_RangeOverSecondary(benchmark::State& state) {
    pdx::TTable t;
    Define(t);
    t.Open();
    t.SetIndexName("BYKIND");
    std::int64_t rows = 0;
    for (auto _ : state) {
        for (int kind = 0; kind < 50; ++kind) {
            t.SetRange({kind}, {kind});
            for (t.First(); !t.Eof(); t.Next()) {
                benchmark::DoNotOptimize(t.Fields(4).AsFloat());
                ++rows;
            }
        }
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_RangeOverSecondary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
