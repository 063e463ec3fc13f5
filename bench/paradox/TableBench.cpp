// Inserting into a keyed table with a secondary index, in batches as the
// table grows: the cost per record must stay flat. Then ranging over the
// secondary index.
#include <pdx/Table.h>

#include <benchmark/benchmark.h>

#include <chrono>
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

// A table of rows random records in a folder of its own, made once per size.
std::filesystem::path SizedTable(std::int64_t rows) {
    const auto folder = BenchFolder() / ("rows" + std::to_string(rows));
    std::filesystem::create_directories(folder);
    pdx::TTable t;
    Define(t);
    t.SetDatabaseName(folder);
    if (t.Exists()) {
        t.Open();
        if (t.RecordCount() >= rows)
            return folder;
        t.Close();
    }
    t.CreateTable();
    t.Open();
    std::mt19937 rng(11);
    while (t.RecordCount() < rows) {
        t.Insert();
        t.Fields(0).SetAsInteger(static_cast<std::int32_t>(rng() % 1000));
        t.Fields(1).SetAsInteger(static_cast<std::int32_t>(rng() % 2000000000));
        t.Fields(2).SetAsInteger(static_cast<std::int32_t>(rng() % 50));
        t.Fields(3).SetAsString("element");
        t.Fields(4).SetAsFloat(1.5);
        try {
            t.Post();
        } catch (const pdx::EDBEngineError&) {
            t.Cancel();
        }
    }
    t.FlushBuffers();
    return folder;
}

// One new record at a random place in the key order; its id is above the
// made ones (a run of the program after another skips the ids it posted).
void PostOne(pdx::TTable& t, std::mt19937& rng) {
    static std::int32_t nextId = 2000000000;
    const auto map = static_cast<std::int32_t>(rng() % 1000);
    const auto kind = static_cast<std::int32_t>(rng() % 50);
    for (;;) {
        t.Insert();
        t.Fields(0).SetAsInteger(map);
        t.Fields(1).SetAsInteger(nextId++);
        t.Fields(2).SetAsInteger(kind);
        t.Fields(3).SetAsString("posted");
        t.Fields(4).SetAsFloat(2.5);
        try {
            t.Post();
            return;
        } catch (const pdx::EDBEngineError&) {
            t.Cancel();
        }
    }
}

// A post and a flush on an open table of Rows records: the cost of one
// durable write, to stay flat as the table grows. The first post after the
// open (which builds the secondary order) is not timed: open, post and close
// below times it.
void BM_PostFlush(benchmark::State& state) {
    const auto folder = SizedTable(state.range(0));
    pdx::TTable t;
    Define(t);
    t.SetDatabaseName(folder);
    t.Open();
    std::mt19937 rng(static_cast<unsigned>(state.range(0)));
    PostOne(t, rng);
    t.FlushBuffers();
    for (auto _ : state) {
        PostOne(t, rng);
        t.FlushBuffers();
    }
    state.counters["records"] = static_cast<double>(t.RecordCount());
}
BENCHMARK(BM_PostFlush)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Open, one post, close: reading the table is part of it.
void BM_OpenPostClose(benchmark::State& state) {
    const auto folder = SizedTable(state.range(0));
    std::mt19937 rng(static_cast<unsigned>(state.range(0)) + 1);
    for (auto _ : state) {
        pdx::TTable t;
        Define(t);
        t.SetDatabaseName(folder);
        t.Open();
        PostOne(t, rng);
        t.Close();
    }
}
BENCHMARK(BM_OpenPostClose)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The first change after an open: the secondary index's order is taken from
// its file (or built), and its blocks laid out for writing in place. Only
// the post is timed; the open before it and the close after it are not.
void BM_FirstChange(benchmark::State& state) {
    const auto folder = SizedTable(state.range(0));
    std::mt19937 rng(static_cast<unsigned>(state.range(0)) + 2);
    for (auto _ : state) {
        state.PauseTiming();
        pdx::TTable t;
        Define(t);
        t.SetDatabaseName(folder);
        t.Open();
        state.ResumeTiming();
        PostOne(t, rng);
        state.PauseTiming();
        t.Close();
        // A later time on the data file: the next open reads the table
        // again rather than take the store this one left.
        const auto data = folder / "ELEMENTS.DB";
        std::filesystem::last_write_time(data, std::filesystem::last_write_time(data) +
                                                   std::chrono::seconds(1));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstChange)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Count posts into an empty table, each flushed: the time per post must not
// grow with their number.
void BM_FlushedPosts(benchmark::State& state) {
    const auto folder = BenchFolder() / "flushed";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        pdx::TTable t;
        Define(t);
        t.SetDatabaseName(folder);
        t.CreateTable();
        t.Open();
        std::mt19937 rng(5);
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            PostOne(t, rng);
            t.FlushBuffers();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlushedPosts)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
