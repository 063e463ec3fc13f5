// Blob tables at the size of a large model: many small blobs written, indexed
// and read back. The cost per blob (items per second) should not fall as the
// table grows.
#include "db51/BlobTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace db51;

namespace {

// A typical small record: a few dozen bytes.
const std::string kPayload(48, 'b');

fs::path BenchDir() {
    const fs::path dir = fs::temp_directory_path() / ("zt-bench-btb-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// A closed table of count blobs (ids 1..count), made once per size.
fs::path FilledTable(std::int64_t count) {
    const fs::path name = BenchDir() / ("FILLED" + std::to_string(count));
    if (!fs::exists(name.string() + ".BTB")) {
        TBinaryTable table(name);
        table.Open();
        TBlobData blob;
        blob.Stream->WriteBuffer(kPayload.data(), static_cast<std::int64_t>(kPayload.size()));
        for (std::int64_t i = 0; i < count; ++i) {
            blob.Id = 0;
            table.WriteBlob(blob);
        }
    }
    return name;
}

void BM_WriteNewBlobs(benchmark::State& state) {
    const auto count = state.range(0);
    const fs::path name = BenchDir() / "WRITE";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(name.string() + ".BTB");
        TBinaryTable table(name);
        table.Open();
        TBlobData blob;
        blob.Stream->WriteBuffer(kPayload.data(), static_cast<std::int64_t>(kPayload.size()));
        state.ResumeTiming();
        for (std::int64_t i = 0; i < count; ++i) {
            blob.Id = 0;
            benchmark::DoNotOptimize(table.WriteBlob(blob));
        }
        table.Flush();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_OpenAndIndex(benchmark::State& state) {
    const auto count = state.range(0);
    TBinaryTable table(FilledTable(count));
    for (auto _ : state) {
        table.Open();
        benchmark::DoNotOptimize(table.Count());
        table.Close();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ReadBlobsInRandomOrder(benchmark::State& state) {
    const auto count = state.range(0);
    TBinaryTable table(FilledTable(count));
    table.Open();
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
    for (auto _ : state)
        for (const std::int32_t id : ids)
            benchmark::DoNotOptimize(table.ReadBlob(id));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_RewriteInPlace(benchmark::State& state) {
    const auto count = state.range(0);
    TBinaryTable table(FilledTable(count));
    table.Open();
    TBlobData blob;
    blob.Stream->WriteBuffer(kPayload.data(), 40);
    for (auto _ : state)
        for (std::int32_t id = 1; id <= count; ++id) {
            blob.Id = id;
            benchmark::DoNotOptimize(table.WriteBlob(blob));
        }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_WriteNewBlobs)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndIndex)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBlobsInRandomOrder)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteInPlace)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(BenchDir());
}
